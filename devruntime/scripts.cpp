// What the app's script does with the view's pages: scripts to run on every
// new document, kept under the id AddScriptCompleted brings (no page here
// runs script); running a script, web messages both ways and host objects
// are not implemented.
#include "probes.h"
#include "runtime.h"
#include "trace.h"

namespace {

class AddScriptCompleted final : public Pending {
public:
    AddScriptCompleted(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler, std::wstring id)
        : handler_(handler), id_(std::move(id))
    {
        handler_->AddRef();
    }
    ~AddScriptCompleted() override { handler_->Release(); }
    const char* name() const override { return "AddScriptCompleted"; }
    void deliver() override
    {
        logLine("invoke AddScriptCompleted " + hresultText(S_OK));
        handler_->Invoke(S_OK, id_.c_str());
    }

private:
    ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler_;
    std::wstring id_;
};

}  // namespace

HRESULT __stdcall CoreView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR javaScript, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler)
{
    const char* method = "AddScriptToExecuteOnDocumentCreated";
    HRESULT hr = enter(method, utf8(javaScript));
    if (FAILED(hr)) return hr;
    if (!javaScript) return fail(method, E_INVALIDARG);
    probeHandler("AddScriptToExecuteOnDocumentCreatedCompleted", handler);
    if (handler && !environment_->onOwnThread()) return fail(method, RPC_E_WRONG_THREAD);
    std::wstring id = std::to_wstring(++lastScriptId_);
    if (handler) {
        hr = environment_->post(new AddScriptCompleted(handler, id), 0);
        if (FAILED(hr)) return fail(method, hr);
    }
    scripts_.emplace_back(id, javaScript);
    return S_OK;
}

HRESULT __stdcall CoreView::RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id)
{
    HRESULT hr = enter("RemoveScriptToExecuteOnDocumentCreated", utf8(id));
    if (FAILED(hr)) return hr;
    if (!id) return fail("RemoveScriptToExecuteOnDocumentCreated", E_INVALIDARG);
    for (auto it = scripts_.begin(); it != scripts_.end(); ++it) {
        if (it->first == id) {
            scripts_.erase(it);
            break;
        }
    }
    return S_OK;
}

HRESULT __stdcall CoreView::ExecuteScript(LPCWSTR javaScript, ICoreWebView2ExecuteScriptCompletedHandler*)
{
    return notImplemented("ExecuteScript", utf8(javaScript));
}

HRESULT __stdcall CoreView::PostWebMessageAsJson(LPCWSTR webMessageAsJson)
{
    return notImplemented("PostWebMessageAsJson", utf8(webMessageAsJson));
}

HRESULT __stdcall CoreView::PostWebMessageAsString(LPCWSTR webMessageAsString)
{
    return notImplemented("PostWebMessageAsString", utf8(webMessageAsString));
}

HRESULT __stdcall CoreView::add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler*,
                                                   EventRegistrationToken*)
{
    return notImplemented("add_WebMessageReceived");
}

HRESULT __stdcall CoreView::remove_WebMessageReceived(EventRegistrationToken token)
{
    return notImplemented("remove_WebMessageReceived", tokenText(token));
}

HRESULT __stdcall CoreView::AddHostObjectToScript(LPCWSTR name, VARIANT*)
{
    return notImplemented("AddHostObjectToScript", utf8(name));
}

HRESULT __stdcall CoreView::RemoveHostObjectFromScript(LPCWSTR name)
{
    return notImplemented("RemoveHostObjectFromScript", utf8(name));
}
