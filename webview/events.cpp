// The view's own events, other than its navigations: each reaches the
// caller's handler on the UI thread, for the current view only.
#include "handler.h"

namespace {

// Handlers are never unregistered. One made at generation 1 may still be called once the view is
// at generation 2, and current() then turns the call away.
class FullScreenChanged final
    : public Handler<FullScreenChanged, ICoreWebView2ContainsFullScreenElementChangedEventHandler,
                     iidContainsFullScreenElementChangedEventHandler> {
public:
    using Handler::Handler;
    HRESULT __stdcall Invoke(ICoreWebView2* sender, IUnknown* args) override
    {
        // The arguments do not say whether full screen was entered or left. The caller gets the
        // sender so it can ask, as webviewContainsFullScreen does.
        if (view_->on.fullScreen && sender && current())
            view_->on.fullScreen(view_->window, sender, args);
        return S_OK;
    }
};

class ProcessFailed final
    : public Handler<ProcessFailed, ICoreWebView2ProcessFailedEventHandler, iidProcessFailedEventHandler> {
public:
    using Handler::Handler;
    HRESULT __stdcall Invoke(ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) override
    {
        COREWEBVIEW2_PROCESS_FAILED_KIND kind;
        // The order matters: args is tested before it is used, and kind is set only once the
        // getter has succeeded. If a failed call has already led to lost(), gone is set and this
        // event ends here, so the exit is not reported twice.
        if (!current() || !args || FAILED(args->get_ProcessFailedKind(&kind)))
            return S_OK;
        // lost() marks the view gone before it tells the caller, so operations called from that
        // handler do nothing. Other kinds leave the view usable.
        if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED)
            lost(view_);
        else if (view_->on.processFailed)
            view_->on.processFailed(view_->window, kind);
        return S_OK;
    }
};

// Whether the page gave window.open a size or a position; false when the
// features cannot be read.
bool readSized(ICoreWebView2NewWindowRequestedEventArgs* args, bool* sized)
{
    ICoreWebView2WindowFeatures* features = nullptr;
    if (FAILED(args->get_WindowFeatures(&features)) || !features)
        return false;
    BOOL hasSize = FALSE, hasPosition = FALSE;
    // Either flag is enough: no size but a position gives sized = true. If one read fails, the
    // result is false and *sized must not be used.
    const bool read = SUCCEEDED(features->get_HasSize(&hasSize)) && SUCCEEDED(features->get_HasPosition(&hasPosition));
    features->Release();
    *sized = hasSize || hasPosition;
    return read;
}

class NewWindowRequested final
    : public Handler<NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler,
                     iidNewWindowRequestedEventHandler> {
public:
    using Handler::Handler;
    HRESULT __stdcall Invoke(ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) override
    {
        if (!view_->on.newWindow || !args || !current())
            return S_OK;
        // A request that cannot be read in full stays the runtime's.
        WebViewNewWindow request = {};
        LPWSTR address = nullptr;
        BOOL user = FALSE;
        if (SUCCEEDED(args->get_Uri(&address)) && address && SUCCEEDED(args->get_IsUserInitiated(&user)) &&
            readSized(args, &request.sized)) {
            // The string belongs to this call and is freed below, after the handler has returned.
            request.address = address;
            request.userInitiated = user != FALSE;
            // Refused, the runtime opens its popup as well; nothing else
            // here could stop it.
            if (view_->on.newWindow(view_->window, request))
                args->put_Handled(TRUE);
        }
        // Also reached when a read failed; CoTaskMemFree accepts null.
        CoTaskMemFree(address);
        return S_OK;
    }
};

class WindowCloseRequested final
    : public Handler<WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler,
                     iidWindowCloseRequestedEventHandler> {
public:
    using Handler::Handler;
    HRESULT __stdcall Invoke(ICoreWebView2*, IUnknown*) override
    {
        if (view_->on.close && current())
            view_->on.close(view_->window);
        return S_OK;
    }
};

}  // namespace

// view->generation must already be the new view's, since each handler copies it when constructed.
// core is passed in because view->core may not be set yet.
void listenToView(WebView* view, ICoreWebView2* core)
{
    listen<FullScreenChanged>(view, core, &ICoreWebView2::add_ContainsFullScreenElementChanged);
    listen<ProcessFailed>(view, core, &ICoreWebView2::add_ProcessFailed);
    listen<NewWindowRequested>(view, core, &ICoreWebView2::add_NewWindowRequested);
    listen<WindowCloseRequested>(view, core, &ICoreWebView2::add_WindowCloseRequested);
    listenForNavigations(view, core);
}
