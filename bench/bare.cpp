// The baseline of the benchmark: the least a Win32 program does to show a
// maximized window and run its loop, with the same compiler and flags as the
// launcher, and to switch to a borderless monitor-sized popup and back. It
// writes QueryPerformanceCounter readings to the file named on its command
// line, in the stand-in runtime's timing format: when the window was shown
// ("shown" takes the place of "navigate"), when its loop dispatched the first
// message, and for each switch the counts from the request to the last WM_SIZE.
#include <windows.h>

#include "devcontrol.h"

#include <stdio.h>

namespace {

const wchar_t className[] = L"VestralBenchBare";
const UINT loopMessage = WM_APP;

const wchar_t* timingPath;
LONGLONG shownAt;
LONGLONG sizedAt;
int sizes;
WINDOWPLACEMENT placement;

LONGLONG now()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

void writeLine(const char* text, int n)
{
    HANDLE file = CreateFileW(timingPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;  // the harness times out and says so
    DWORD written;
    WriteFile(file, text, static_cast<DWORD>(n), &written, nullptr);
    CloseHandle(file);
}

void switchFullScreen(HWND hwnd, bool on)
{
    LONGLONG requestedAt = now();
    sizes = 0;
    if (on) {
        placement.length = sizeof placement;
        GetWindowPlacement(hwnd, &placement);
        MONITORINFO info = {};
        info.cbSize = sizeof info;
        if (!GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info))
            return;  // no reading: the harness reports the missing switch
        const RECT& r = info.rcMonitor;
        SetWindowLongPtrW(hwnd, GWL_STYLE, WS_POPUP | WS_VISIBLE);
        SetWindowPos(hwnd, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_FRAMECHANGED);
    } else {
        SetWindowLongPtrW(hwnd, GWL_STYLE, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        SetWindowPlacement(hwnd, &placement);
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
    }
    char text[96];
    int n = snprintf(text, sizeof text, "fullscreen %d %lld 0 %d\n", on ? 1 : 0, sizes ? sizedAt - requestedAt : 0,
                     sizes);
    writeLine(text, n);
}

LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case loopMessage: {
        char text[96];
        int n = snprintf(text, sizeof text, "shown %lld 0\nloop %lld 0\n", shownAt, now());
        writeLine(text, n);
        return 0;
    }
    case devFullScreenMessage:
        switchFullScreen(hwnd, wParam == 1);
        return 0;
    case WM_SIZE:
        sizedAt = now();
        ++sizes;
        break;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) return 2;
    timingPath = argv[1];
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_SCROLLBAR + 1));
    wc.lpszClassName = className;
    if (!RegisterClassExW(&wc)) return 1;
    HWND window = CreateWindowExW(0, className, L"bare", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 1280,
                                  800, nullptr, nullptr, instance, nullptr);
    if (!window) return 1;
    ShowWindow(window, SW_SHOWMAXIMIZED);
    UpdateWindow(window);
    shownAt = now();
    if (!PostMessageW(window, loopMessage, 0, 0)) return 1;

    MSG msg;
    while (static_cast<int>(GetMessageW(&msg, nullptr, 0, 0)) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
