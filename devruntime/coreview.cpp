#include "probes.h"
#include "runtime.h"
#include "timing.h"
#include "trace.h"

#include <wctype.h>

namespace {

// Addresses need a scheme ("https:", "about:") and no spaces or control characters.
bool validAddress(const wchar_t* uri)
{
    if (!uri || !iswalpha(uri[0])) return false;
    const wchar_t* p = uri + 1;
    while (iswalnum(*p) || *p == L'+' || *p == L'-' || *p == L'.') ++p;
    if (*p != L':' || p[1] == L'\0') return false;
    for (p = uri; *p; ++p)
        if (*p <= L' ') return false;
    return true;
}

// The browser process running now; views remember the one they started with.
unsigned runningBrowser = 0;

class ProcessFailedArgs final : public ICoreWebView2ProcessFailedEventArgs {
public:
    explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind_(kind) {}

    HRESULT __stdcall QueryInterface(REFIID iid, void** object) override
    {
        if (!object) return E_POINTER;
        if (iid == IID_IUnknown || iid == iidProcessFailedEventArgs) {
            *object = static_cast<ICoreWebView2ProcessFailedEventArgs*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG __stdcall AddRef() override { return ++refs_; }
    ULONG __stdcall Release() override
    {
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT __stdcall get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override
    {
        if (!kind) return E_POINTER;
        *kind = kind_;
        return S_OK;
    }

private:
    ~ProcessFailedArgs() = default;
    ULONG refs_ = 1;
    COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

class ProcessFailedRaised final : public Pending {
public:
    ProcessFailedRaised(CoreView* view, COREWEBVIEW2_PROCESS_FAILED_KIND kind) : view_(view), kind_(kind)
    {
        view_->AddRef();
    }
    ~ProcessFailedRaised() override { view_->Release(); }
    const char* name() const override { return "ProcessFailed"; }
    void deliver() override { view_->raiseProcessFailed(kind_); }

private:
    CoreView* view_;
    COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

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

// --- Settings ----------------------------------------------------------------

HRESULT __stdcall Settings::QueryInterface(REFIID iid, void** object)
{
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == iidCoreWebView2Settings) {
        *object = static_cast<ICoreWebView2Settings*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG __stdcall Settings::AddRef()
{
    return ++refs_;
}

ULONG __stdcall Settings::Release()
{
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

#define DEVRUNTIME_SETTING(Name, member)                                 \
    HRESULT __stdcall Settings::get_##Name(BOOL* value)                  \
    {                                                                    \
        HRESULT hr = enter("get_" #Name);                                \
        if (FAILED(hr)) return hr;                                       \
        if (!value) return fail("get_" #Name, E_POINTER);                \
        *value = member;                                                 \
        return S_OK;                                                     \
    }                                                                    \
    HRESULT __stdcall Settings::put_##Name(BOOL value)                   \
    {                                                                    \
        HRESULT hr = enter("put_" #Name, value ? "1" : "0");             \
        if (FAILED(hr)) return hr;                                       \
        member = value ? TRUE : FALSE;                                   \
        return S_OK;                                                     \
    }
DEVRUNTIME_SETTING(IsScriptEnabled, isScriptEnabled_)
DEVRUNTIME_SETTING(IsWebMessageEnabled, isWebMessageEnabled_)
DEVRUNTIME_SETTING(AreDefaultScriptDialogsEnabled, areDefaultScriptDialogsEnabled_)
DEVRUNTIME_SETTING(IsStatusBarEnabled, isStatusBarEnabled_)
DEVRUNTIME_SETTING(AreDevToolsEnabled, areDevToolsEnabled_)
DEVRUNTIME_SETTING(AreDefaultContextMenusEnabled, areDefaultContextMenusEnabled_)
DEVRUNTIME_SETTING(AreHostObjectsAllowed, areHostObjectsAllowed_)
DEVRUNTIME_SETTING(IsZoomControlEnabled, isZoomControlEnabled_)
DEVRUNTIME_SETTING(IsBuiltInErrorPageEnabled, isBuiltInErrorPageEnabled_)
#undef DEVRUNTIME_SETTING

// --- CoreView ----------------------------------------------------------------

CoreView::CoreView(Environment* environment)
    : environment_(environment), settings_(new Settings), browser_(runningBrowser)
{
    environment_->AddRef();
}

HRESULT CoreView::enter(const char* method, const std::string& args) const
{
    HRESULT hr = ::enter(method, args);
    return SUCCEEDED(hr) && browserExited() ? fail(method, browserExitedError) : hr;
}

HRESULT CoreView::notImplemented(const char* method, const std::string& args) const
{
    HRESULT hr = enter(method, args);
    return FAILED(hr) ? hr : fail(method, E_NOTIMPL);
}

void CoreView::endBrowser()
{
    if (browserExited()) return;
    logLine("browser exited");
    timingBrowserExited();
    ++runningBrowser;
    const COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
    if (FAILED(environment_->post(new ProcessFailedRaised(this, kind), 0))) raiseProcessFailed(kind);
}

bool CoreView::browserExited() const
{
    return browser_ != runningBrowser;
}

void CoreView::crashPage()
{
    logLine("page crashed");
    crashed_ = true;
    if (window) InvalidateRect(window, nullptr, FALSE);
}

void CoreView::raiseProcessFailed(COREWEBVIEW2_PROCESS_FAILED_KIND kind)
{
    logLine(format("event ProcessFailed %d", static_cast<int>(kind)));
    // Handlers may add or remove handlers, or release this view, while they run.
    AddRef();
    auto handlers = processFailedHandlers_;
    for (auto& entry : handlers) entry.second->AddRef();
    ProcessFailedArgs* args = new ProcessFailedArgs(kind);
    {
        AppWork app;
        for (auto& entry : handlers) {
            entry.second->Invoke(this, args);
            entry.second->Release();
        }
    }
    args->Release();
    Release();
}

CoreView::~CoreView()
{
    dropHandlers();
    settings_->Release();
    environment_->Release();
}

void CoreView::dropHandlers()
{
    auto fullScreen = std::move(fullScreenHandlers_);
    fullScreenHandlers_.clear();
    for (auto& entry : fullScreen) entry.second->Release();
    auto processFailed = std::move(processFailedHandlers_);
    processFailedHandlers_.clear();
    for (auto& entry : processFailed) entry.second->Release();
}

void CoreView::setFullScreen(bool on)
{
    if (on == fullScreen_) return;
    fullScreen_ = on;
    logLine(on ? "event ContainsFullScreenElementChanged 1" : "event ContainsFullScreenElementChanged 0");
    // Handlers may add or remove handlers, or release this view, while they run.
    AddRef();
    auto handlers = fullScreenHandlers_;
    for (auto& entry : handlers) entry.second->AddRef();
    timingFullScreenRaised(on);
    {
        AppWork app;
        for (auto& entry : handlers) {
            entry.second->Invoke(this, nullptr);
            entry.second->Release();
        }
    }
    timingFullScreenHandled();
    Release();
}

HRESULT __stdcall CoreView::QueryInterface(REFIID iid, void** object)
{
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == iidCoreWebView2) {
        *object = static_cast<ICoreWebView2*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG __stdcall CoreView::AddRef()
{
    return ++refs_;
}

ULONG __stdcall CoreView::Release()
{
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT __stdcall CoreView::get_Settings(ICoreWebView2Settings** settings)
{
    HRESULT hr = enter("get_Settings");
    if (FAILED(hr)) return hr;
    if (!settings) return fail("get_Settings", E_POINTER);
    settings_->AddRef();
    *settings = settings_;
    return S_OK;
}

HRESULT __stdcall CoreView::get_Source(LPWSTR* uri)
{
    HRESULT hr = enter("get_Source");
    if (FAILED(hr)) return hr;
    if (!uri) return fail("get_Source", E_POINTER);
    std::wstring text = source_.empty() ? L"about:blank" : source_;
    size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    *uri = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*uri) return fail("get_Source", E_OUTOFMEMORY);
    memcpy(*uri, text.c_str(), bytes);
    return S_OK;
}

HRESULT __stdcall CoreView::Navigate(LPCWSTR uri)
{
    timingNavigate();
    HRESULT hr = enter("Navigate", utf8(uri));
    if (FAILED(hr)) return hr;
    if (!validAddress(uri)) return fail("Navigate", E_INVALIDARG);
    source_ = uri;
    if (window) InvalidateRect(window, nullptr, FALSE);
    return S_OK;
}

HRESULT __stdcall CoreView::NavigateToString(LPCWSTR htmlContent)
{
    return notImplemented("NavigateToString", format("(%u characters)", htmlContent ? unsigned(wcslen(htmlContent)) : 0u));
}

HRESULT __stdcall CoreView::add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler*, EventRegistrationToken*)
{
    return notImplemented("add_NavigationStarting");
}

HRESULT __stdcall CoreView::remove_NavigationStarting(EventRegistrationToken token)
{
    return notImplemented("remove_NavigationStarting", tokenText(token));
}

HRESULT __stdcall CoreView::add_ContentLoading(ICoreWebView2ContentLoadingEventHandler*, EventRegistrationToken*)
{
    return notImplemented("add_ContentLoading");
}

HRESULT __stdcall CoreView::remove_ContentLoading(EventRegistrationToken token)
{
    return notImplemented("remove_ContentLoading", tokenText(token));
}

HRESULT __stdcall CoreView::add_SourceChanged(ICoreWebView2SourceChangedEventHandler*, EventRegistrationToken*)
{
    return notImplemented("add_SourceChanged");
}

HRESULT __stdcall CoreView::remove_SourceChanged(EventRegistrationToken token)
{
    return notImplemented("remove_SourceChanged", tokenText(token));
}

HRESULT __stdcall CoreView::add_HistoryChanged(ICoreWebView2HistoryChangedEventHandler*, EventRegistrationToken*)
{
    return notImplemented("add_HistoryChanged");
}

HRESULT __stdcall CoreView::remove_HistoryChanged(EventRegistrationToken token)
{
    return notImplemented("remove_HistoryChanged", tokenText(token));
}

HRESULT __stdcall CoreView::add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler*,
                                                    EventRegistrationToken*)
{
    return notImplemented("add_NavigationCompleted");
}

HRESULT __stdcall CoreView::remove_NavigationCompleted(EventRegistrationToken token)
{
    return notImplemented("remove_NavigationCompleted", tokenText(token));
}

HRESULT __stdcall CoreView::add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler*,
                                                        EventRegistrationToken*)
{
    return notImplemented("add_FrameNavigationStarting");
}

HRESULT __stdcall CoreView::remove_FrameNavigationStarting(EventRegistrationToken token)
{
    return notImplemented("remove_FrameNavigationStarting", tokenText(token));
}

HRESULT __stdcall CoreView::add_FrameNavigationCompleted(ICoreWebView2NavigationCompletedEventHandler*,
                                                         EventRegistrationToken*)
{
    return notImplemented("add_FrameNavigationCompleted");
}

HRESULT __stdcall CoreView::remove_FrameNavigationCompleted(EventRegistrationToken token)
{
    return notImplemented("remove_FrameNavigationCompleted", tokenText(token));
}

HRESULT __stdcall CoreView::add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler*,
                                                    EventRegistrationToken*)
{
    return notImplemented("add_ScriptDialogOpening");
}

HRESULT __stdcall CoreView::remove_ScriptDialogOpening(EventRegistrationToken token)
{
    return notImplemented("remove_ScriptDialogOpening", tokenText(token));
}

HRESULT __stdcall CoreView::add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler*,
                                                    EventRegistrationToken*)
{
    return notImplemented("add_PermissionRequested");
}

HRESULT __stdcall CoreView::remove_PermissionRequested(EventRegistrationToken token)
{
    return notImplemented("remove_PermissionRequested", tokenText(token));
}

HRESULT __stdcall CoreView::add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                              EventRegistrationToken* token)
{
    const char* method = "add_ProcessFailed";
    HRESULT hr = enter(method);
    if (FAILED(hr)) return hr;
    if (!handler || !token) return fail(method, E_POINTER);
    probeHandler("ProcessFailed", handler);
    handler->AddRef();
    processFailedHandlers_.emplace_back(++lastToken_, handler);
    token->value = lastToken_;
    return S_OK;
}

HRESULT __stdcall CoreView::remove_ProcessFailed(EventRegistrationToken token)
{
    HRESULT hr = enter("remove_ProcessFailed", tokenText(token));
    if (FAILED(hr)) return hr;
    for (auto it = processFailedHandlers_.begin(); it != processFailedHandlers_.end(); ++it) {
        if (it->first == token.value) {
            auto* handler = it->second;
            processFailedHandlers_.erase(it);
            handler->Release();
            break;
        }
    }
    return S_OK;
}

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

HRESULT __stdcall CoreView::CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT imageFormat, IStream*,
                                           ICoreWebView2CapturePreviewCompletedHandler*)
{
    return notImplemented("CapturePreview", format("%d", static_cast<int>(imageFormat)));
}

HRESULT __stdcall CoreView::Reload()
{
    HRESULT hr = enter("Reload");
    if (FAILED(hr)) return hr;
    if (crashed_) {
        logLine("page reloaded");
        crashed_ = false;
    }
    if (window) InvalidateRect(window, nullptr, FALSE);
    return S_OK;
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

HRESULT __stdcall CoreView::CallDevToolsProtocolMethod(LPCWSTR methodName, LPCWSTR,
                                                       ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*)
{
    return notImplemented("CallDevToolsProtocolMethod", utf8(methodName));
}

HRESULT __stdcall CoreView::get_BrowserProcessId(UINT32*)
{
    return notImplemented("get_BrowserProcessId");
}

HRESULT __stdcall CoreView::get_CanGoBack(BOOL*)
{
    return notImplemented("get_CanGoBack");
}

HRESULT __stdcall CoreView::get_CanGoForward(BOOL*)
{
    return notImplemented("get_CanGoForward");
}

HRESULT __stdcall CoreView::GoBack()
{
    return notImplemented("GoBack");
}

HRESULT __stdcall CoreView::GoForward()
{
    return notImplemented("GoForward");
}

HRESULT __stdcall CoreView::GetDevToolsProtocolEventReceiver(LPCWSTR eventName,
                                                             ICoreWebView2DevToolsProtocolEventReceiver**)
{
    return notImplemented("GetDevToolsProtocolEventReceiver", utf8(eventName));
}

HRESULT __stdcall CoreView::Stop()
{
    return notImplemented("Stop");
}

HRESULT __stdcall CoreView::add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler*,
                                                   EventRegistrationToken*)
{
    return notImplemented("add_NewWindowRequested");
}

HRESULT __stdcall CoreView::remove_NewWindowRequested(EventRegistrationToken token)
{
    return notImplemented("remove_NewWindowRequested", tokenText(token));
}

HRESULT __stdcall CoreView::add_DocumentTitleChanged(ICoreWebView2DocumentTitleChangedEventHandler*,
                                                     EventRegistrationToken*)
{
    return notImplemented("add_DocumentTitleChanged");
}

HRESULT __stdcall CoreView::remove_DocumentTitleChanged(EventRegistrationToken token)
{
    return notImplemented("remove_DocumentTitleChanged", tokenText(token));
}

HRESULT __stdcall CoreView::get_DocumentTitle(LPWSTR*)
{
    return notImplemented("get_DocumentTitle");
}

HRESULT __stdcall CoreView::AddHostObjectToScript(LPCWSTR name, VARIANT*)
{
    return notImplemented("AddHostObjectToScript", utf8(name));
}

HRESULT __stdcall CoreView::RemoveHostObjectFromScript(LPCWSTR name)
{
    return notImplemented("RemoveHostObjectFromScript", utf8(name));
}

HRESULT __stdcall CoreView::OpenDevToolsWindow()
{
    return notImplemented("OpenDevToolsWindow");
}

HRESULT __stdcall CoreView::add_ContainsFullScreenElementChanged(
    ICoreWebView2ContainsFullScreenElementChangedEventHandler* handler, EventRegistrationToken* token)
{
    const char* method = "add_ContainsFullScreenElementChanged";
    HRESULT hr = enter(method);
    if (FAILED(hr)) return hr;
    if (!handler || !token) return fail(method, E_POINTER);
    probeHandler("ContainsFullScreenElementChanged", handler);
    handler->AddRef();
    fullScreenHandlers_.emplace_back(++lastToken_, handler);
    token->value = lastToken_;
    return S_OK;
}

HRESULT __stdcall CoreView::remove_ContainsFullScreenElementChanged(EventRegistrationToken token)
{
    HRESULT hr = enter("remove_ContainsFullScreenElementChanged", tokenText(token));
    if (FAILED(hr)) return hr;
    for (auto it = fullScreenHandlers_.begin(); it != fullScreenHandlers_.end(); ++it) {
        if (it->first == token.value) {
            auto* handler = it->second;
            fullScreenHandlers_.erase(it);
            handler->Release();
            break;
        }
    }
    return S_OK;
}

HRESULT __stdcall CoreView::get_ContainsFullScreenElement(BOOL* containsFullScreenElement)
{
    HRESULT hr = enter("get_ContainsFullScreenElement");
    if (FAILED(hr)) return hr;
    if (!containsFullScreenElement) return fail("get_ContainsFullScreenElement", E_POINTER);
    *containsFullScreenElement = fullScreen_ ? TRUE : FALSE;
    return S_OK;
}

HRESULT __stdcall CoreView::add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler*,
                                                     EventRegistrationToken*)
{
    return notImplemented("add_WebResourceRequested");
}

HRESULT __stdcall CoreView::remove_WebResourceRequested(EventRegistrationToken token)
{
    return notImplemented("remove_WebResourceRequested", tokenText(token));
}

HRESULT __stdcall CoreView::AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext)
{
    return notImplemented("AddWebResourceRequestedFilter", utf8(uri) + format(" %d", static_cast<int>(resourceContext)));
}

HRESULT __stdcall CoreView::RemoveWebResourceRequestedFilter(LPCWSTR uri,
                                                             COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext)
{
    return notImplemented("RemoveWebResourceRequestedFilter",
                          utf8(uri) + format(" %d", static_cast<int>(resourceContext)));
}

HRESULT __stdcall CoreView::add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler*,
                                                     EventRegistrationToken*)
{
    return notImplemented("add_WindowCloseRequested");
}

HRESULT __stdcall CoreView::remove_WindowCloseRequested(EventRegistrationToken token)
{
    return notImplemented("remove_WindowCloseRequested", tokenText(token));
}
