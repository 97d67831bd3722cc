// The view's own events, other than its navigations: each reaches the
// caller's handler on the UI thread, for the current view only.
#include "handler.h"

namespace {

class FullScreenChanged final
    : public Handler<FullScreenChanged, ICoreWebView2ContainsFullScreenElementChangedEventHandler,
                     iidContainsFullScreenElementChangedEventHandler> {
public:
    using Handler::Handler;
    HRESULT __stdcall Invoke(ICoreWebView2* sender, IUnknown* args) override
    {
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
        if (!current() || !args || FAILED(args->get_ProcessFailedKind(&kind)))
            return S_OK;
        if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED)
            lost(view_);
        else if (view_->on.processFailed)
            view_->on.processFailed(view_->window, kind);
        return S_OK;
    }
};

}  // namespace

void listenToView(WebView* view, ICoreWebView2* core)
{
    listen<FullScreenChanged>(view, core, &ICoreWebView2::add_ContainsFullScreenElementChanged);
    listen<ProcessFailed>(view, core, &ICoreWebView2::add_ProcessFailed);
    listenForNavigations(view, core);
}
