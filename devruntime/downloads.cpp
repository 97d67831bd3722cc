// Downloads (ICoreWebView2_4, DownloadStarting): a navigation the server
// answers with a file to save, as devruntime-control download sets one up.
// Nothing is written anywhere: the log says what became of the file.
#include "runtime.h"
#include "trace.h"

namespace {

// Microsoft's reference for ICoreWebView2DownloadStartingEventArgs: Cancel
// drops the file, Handled keeps the download without the runtime's dialog;
// neither saves it to the default folder with the dialog shown.
class DownloadStartingArgs final
    : public EventArgs<DownloadStartingArgs, ICoreWebView2DownloadStartingEventArgs, iidDownloadStartingEventArgs> {
public:
    HRESULT __stdcall get_DownloadOperation(ICoreWebView2DownloadOperation**) override
    {
        return ::notImplemented("get_DownloadOperation");
    }
    HRESULT __stdcall get_Cancel(BOOL* cancel) override
    {
        if (!cancel) return E_POINTER;
        *cancel = cancel_;
        return S_OK;
    }
    HRESULT __stdcall put_Cancel(BOOL cancel) override
    {
        cancel_ = cancel;
        return S_OK;
    }
    HRESULT __stdcall get_ResultFilePath(LPWSTR*) override { return ::notImplemented("get_ResultFilePath"); }
    HRESULT __stdcall put_ResultFilePath(LPCWSTR) override { return ::notImplemented("put_ResultFilePath"); }
    HRESULT __stdcall get_Handled(BOOL* handled) override
    {
        if (!handled) return E_POINTER;
        *handled = handled_;
        return S_OK;
    }
    HRESULT __stdcall put_Handled(BOOL handled) override
    {
        handled_ = handled;
        return S_OK;
    }
    HRESULT __stdcall GetDeferral(ICoreWebView2Deferral**) override { return ::notImplemented("GetDeferral"); }

    const char* outcome() const
    {
        return cancel_ ? "cancelled" : handled_ ? "goes on without the runtime's dialog"
                                                : "saved to the default folder, the runtime's dialog shown";
    }

private:
    friend class EventArgs;
    ~DownloadStartingArgs() = default;
    BOOL cancel_ = FALSE;
    BOOL handled_ = FALSE;
};

}  // namespace

void CoreView::raiseDownloadStarting(const std::wstring& uri)
{
    logLine("event DownloadStarting " + utf8(uri.c_str()));
    DownloadStartingArgs* args = new DownloadStartingArgs;
    downloadHandlers_.raise(this, args);
    logLine(std::string("download ") + args->outcome());
    args->Release();
}

HRESULT __stdcall CoreView::add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* handler,
                                                 EventRegistrationToken* token)
{
    HRESULT hr = enter("add_DownloadStarting");
    return FAILED(hr) ? hr : downloadHandlers_.add("DownloadStarting", handler, token, &lastToken_);
}

HRESULT __stdcall CoreView::remove_DownloadStarting(EventRegistrationToken token)
{
    HRESULT hr = enter("remove_DownloadStarting", tokenText(token));
    if (FAILED(hr)) return hr;
    downloadHandlers_.remove(token);
    return S_OK;
}

HRESULT __stdcall CoreView::add_FrameCreated(ICoreWebView2FrameCreatedEventHandler*, EventRegistrationToken*)
{
    return notImplemented("add_FrameCreated");
}

HRESULT __stdcall CoreView::remove_FrameCreated(EventRegistrationToken token)
{
    return notImplemented("remove_FrameCreated", tokenText(token));
}
