// The view's operations, for the launcher: each does nothing before the
// view exists and while it is gone, and a failure is fatal unless it is the
// runtime's answer on a closed view, which is the browser's exit.
#include "heap.h"
#include "layer.h"

namespace {

// Set once a fatal failure is being reported. The notice's modal loop keeps
// dispatching the window's messages; from then on the view counts as gone,
// so nothing it dispatches can fail again and stack a second notice.
bool failed = false;

}  // namespace

bool failing()
{
    return failed;
}

[[noreturn]] void fatal(WebView* view, HRESULT error)
{
    if (!failed) {
        failed = true;
        if (view->on.error)
            view->on.error(error);
    }
    ExitProcess(1);
}

// The view is closed, its browser gone: reported once, as the runtime's event is.
void lost(WebView* view)
{
    if (view->gone)
        return;
    view->gone = true;
    if (view->on.processFailed)
        view->on.processFailed(view->window, COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
}

// A call on the view failed. ERROR_INVALID_STATE is the runtime's answer once
// the browser has exited, and the view's window can go (taking the focus
// back to ours) before the event says so: that is the browser's exit, not a
// fault of ours. Anything else is fatal.
void check(WebView* view, HRESULT hr)
{
    if (hr == closedView)
        lost(view);
    else if (FAILED(hr))
        fatal(view, hr);
}

// Whether the view exists and can be called.
bool usable(const WebView* view)
{
    return !failed && !view->gone && view->core;
}

WebView* webviewCreate()
{
    return heapNew<WebView>();
}

bool webviewSetUserDataFolder(WebView* view, const wchar_t* folder)
{
    wchar_t* copy = heapCopy(folder);
    if (!copy)
        return false;
    heapFree(view->userDataFolder);
    view->userDataFolder = copy;
    return true;
}

void webviewSetHandlers(WebView* view, const WebViewHandlers& handlers)
{
    view->on = handlers;
}

[[noreturn]] void webviewFail(WebView* view, HRESULT error)
{
    fatal(view, error);
}

HRESULT webviewSettings(WebView* view, ICoreWebView2Settings** settings)
{
    *settings = nullptr;
    if (!usable(view))
        return closedView;
    HRESULT hr = view->core->get_Settings(settings);
    if (SUCCEEDED(hr) && !*settings)
        hr = E_POINTER;
    return hr;
}

void webviewBackground(WebView* view, BYTE red, BYTE green, BYTE blue, BYTE alpha)
{
    if (!usable(view) || !view->controller2)
        return;
    COREWEBVIEW2_COLOR color = {alpha, red, green, blue};
    check(view, view->controller2->put_DefaultBackgroundColor(color));
}

void webviewFit(WebView* view)
{
    if (!usable(view))
        return;
    RECT client;
    if (!GetClientRect(view->window, &client))
        fatal(view, HRESULT_FROM_WIN32(GetLastError()));
    check(view, view->controller->put_Bounds(client));
}

void webviewNavigate(WebView* view, const wchar_t* url)
{
    if (usable(view))
        check(view, view->core->Navigate(url));
}

void webviewFocus(WebView* view)
{
    if (usable(view) && view->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC) == closedView)
        lost(view);
}

void webviewReload(WebView* view)
{
    if (usable(view) && view->core->Reload() == closedView)
        lost(view);
}

void webviewSetVisible(WebView* view, bool visible)
{
    if (!usable(view) || view->visible == visible)
        return;
    HRESULT hr = view->controller->put_IsVisible(visible ? TRUE : FALSE);
    if (SUCCEEDED(hr))
        view->visible = visible;
    else if (hr == closedView)
        lost(view);
}

void webviewParentMoved(WebView* view)
{
    if (usable(view) && view->controller->NotifyParentWindowPositionChanged() == closedView)
        lost(view);
}

HRESULT webviewContainsFullScreen(ICoreWebView2* sender, bool* full)
{
    BOOL contains = FALSE;
    HRESULT hr = sender->get_ContainsFullScreenElement(&contains);
    if (SUCCEEDED(hr))
        *full = contains != FALSE;
    return hr;
}
