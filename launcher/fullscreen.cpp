#include "launcher.h"

namespace {

const LONG_PTR fullScreenStyle = WS_POPUP | WS_VISIBLE;
const LONG_PTR windowedStyle = WS_OVERLAPPEDWINDOW | WS_VISIBLE;

void enter(HWND hwnd)
{
    savedPlacement.length = sizeof savedPlacement;
    GetWindowPlacement(hwnd, &savedPlacement);

    RECT r;
    if (!wholeMonitor(hwnd, &r)) {
        fullScreen = false;  // stay windowed; the next request tries again
        return;
    }
    SetWindowLongPtrW(hwnd, GWL_STYLE, fullScreenStyle);
    SetWindowPos(hwnd, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_FRAMECHANGED);
}

void leave(HWND hwnd)
{
    // WS_MAXIMIZE stays out of the style: the saved placement brings the
    // maximized state back at the right rectangle.
    WINDOWPLACEMENT placement = savedPlacement;
    UINT activation = 0;
    if (IsIconic(hwnd)) {
        // Minimized (a browser exit, say), the window stays so, neither shown
        // nor activated; restored, it comes back as it was saved. (The
        // system keeps WS_MINIMIZE whatever style it is given.)
        placement.showCmd = SW_SHOWMINNOACTIVE;
        placement.flags = savedPlacement.showCmd == SW_SHOWMAXIMIZED ? WPF_RESTORETOMAXIMIZED : 0;
        activation = SWP_NOACTIVATE;
    }
    SetWindowLongPtrW(hwnd, GWL_STYLE, windowedStyle);
    SetWindowPlacement(hwnd, &placement);
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED | activation);
}

}  // namespace

bool wholeMonitor(HWND hwnd, RECT* area)
{
    return monitorArea(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), area);
}

bool monitorArea(HMONITOR monitor, RECT* area)
{
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(monitor, &info))
        return false;
    // The whole monitor, not its work area: the taskbar is covered too.
    *area = info.rcMonitor;
    return true;
}

void setFull(HWND hwnd, bool full)
{
    if (full == fullScreen)
        return;
    fullScreen = full;
    if (full)
        enter(hwnd);
    else
        leave(hwnd);
}

void onFullScreenElementChanged(HWND window, ICoreWebView2* sender, IUnknown*)
{
    bool full;
    if (FAILED(webviewContainsFullScreen(sender, &full)))
        return;
    setFull(window, full);
}
