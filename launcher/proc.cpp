#include "launcher.h"

namespace {

LRESULT onDestroy(HWND hwnd)
{
    reconnectReset(hwnd);
    unmarkProfileWindow(hwnd);
    viewReady = false;
    PostQuitMessage(0);
    return 0;
}

LRESULT onMove()
{
    if (viewReady)
        webviewParentMoved(webView);
    return 0;
}

// The system changed the monitors under the window, which may not be in
// front: it neither takes the focus nor comes forward.
void place(HWND hwnd, const RECT& r)
{
    SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The window was last minimized; the next other size brings it back.
bool minimized = false;

LRESULT onSize(HWND hwnd, WPARAM kind)
{
    if (!viewReady)
        return 0;
    // Minimized, the page is hidden: it stops rendering, and a game can pause
    // on visibilitychange. The view keeps its last bounds meanwhile.
    if (kind == SIZE_MINIMIZED) {
        minimized = true;
        webviewSetVisible(webView, false);
        return 0;
    }
    // Nothing was placed while minimized, whatever the monitors did:
    // coming back, full screen covers its monitor again.
    bool back = minimized;
    minimized = false;
    RECT monitor;
    if (back && fullScreen && wholeMonitor(hwnd, &monitor))
        place(hwnd, monitor);
    webviewSetVisible(webView, true);
    webviewFit(webView);
    // Activated while minimized, the window kept the focus itself; coming
    // back brings no WM_SETFOCUS, so the focus goes into the view here.
    if (GetFocus() == hwnd)
        webviewFocus(webView);
    return 0;
}

// The runtime refuses the focus while the window is minimized (activated
// from the taskbar, say); it is given when the window comes back.
LRESULT onSetFocus(HWND hwnd)
{
    if (viewReady && !IsIconic(hwnd))
        webviewFocus(webView);
    return 0;
}

LRESULT onDpiChanged(HWND hwnd, LPARAM suggested)
{
    RECT r = *reinterpret_cast<const RECT*>(suggested);
    if (fullScreen) {
        // Minimized, it is placed when it comes back (onSize).
        if (IsIconic(hwnd))
            return 0;
        // The suggestion is the window scaled on the monitor it goes to,
        // which may not be the one it is on yet; full screen must go on
        // covering that whole monitor instead.
        monitorArea(MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST), &r);
    }
    place(hwnd, r);
    // Its picture at the new scale, whatever the new size.
    if (!viewReady)
        InvalidateRect(hwnd, nullptr, TRUE);
    return 0;
}

// A monitor was unplugged or its resolution changed: the system moves a
// popup onto a remaining monitor but keeps its size. A maximized window is
// the system's to fit; a minimized one is placed when it comes back (onSize).
LRESULT onDisplayChange(HWND hwnd)
{
    RECT r;
    if (fullScreen && !IsIconic(hwnd) && wholeMonitor(hwnd, &r))
        place(hwnd, r);
    return 0;
}

LRESULT onTimer(HWND hwnd, WPARAM id)
{
    if (id == retryTimer)
        onRetryTimer(hwnd);
    else if (id == reloadTimer)
        onReloadTimer(hwnd);
    else if (id == slowStartTimer)
        onSlowStartTimer(hwnd);
    return 0;
}

}  // namespace

LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_DESTROY:
        return onDestroy(hwnd);
    case WM_MOVE:
        return onMove();
    case WM_SIZE:
        return onSize(hwnd, wParam);
    case WM_SETFOCUS:
        return onSetFocus(hwnd);
    case WM_DPICHANGED:
        return onDpiChanged(hwnd, lParam);
    case WM_TIMER:
        return onTimer(hwnd, wParam);
    case recoverMessage:
        recover(hwnd);
        return 0;
    case askRestartMessage:
        askRestart(hwnd, wParam);
        return 0;
    case WM_DISPLAYCHANGE:
        return onDisplayChange(hwnd);
    case bringForwardMessage:
        onBringForward(hwnd);
        return 0;
    // Until the view covers it, the window paints itself.
    case WM_ERASEBKGND:
        if (!viewReady)
            return eraseLoading(hwnd, reinterpret_cast<HDC>(wParam));
        break;
    case WM_PAINT:
        if (!viewReady)
            return paintLoading(hwnd);
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}
