// Stands in for the game in the installer tests: a window of the launcher's
// class (or of the class given), until it is closed. Packed as the launcher
// of the tests' earlier and newer setups, so an installed copy of it is a
// running installed launcher whose bytes differ from the real one's.
#include <windows.h>

#include <wchar.h>

namespace {

LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY || (message == WM_TIMER && wParam == 1)) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const wchar_t* className = argc > 1 ? argv[1] : L"KelmixVestral";
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = className;
    if (!RegisterClassExW(&wc)) return 1;
    HWND window = CreateWindowExW(0, className, L"game", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 320, 200, nullptr,
                                  nullptr, wc.hInstance, nullptr);
    if (!window) return 1;
    SetTimer(window, 1, 5 * 60 * 1000, nullptr);  // bounded, in case a test dies before closing it
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
