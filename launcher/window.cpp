#include "launcher.h"

const wchar_t windowClassName[] = L"KelmixVestral";
const wchar_t windowTitle[] = L"Вестрал  •  kelmix";

bool registerWindowClass(HINSTANCE instance)
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    // The icon group is resource 2; 1 is tried first by convention.
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    if (!wc.hIcon)
        wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(2));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_SCROLLBAR + 1));
    wc.lpszClassName = windowClassName;
    wc.hIconSm = wc.hIcon;
    return RegisterClassExW(&wc) != 0;
}

HWND createMainWindow(HINSTANCE instance)
{
    return CreateWindowExW(0, windowClassName, windowTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 1280,
                           800, nullptr, nullptr, instance, nullptr);
}
