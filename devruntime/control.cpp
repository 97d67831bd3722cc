// devruntime-control.exe fullscreen on|off
// Plays the page's part: asks the development runtime's view in the running
// launcher to enter or leave full screen, as F11 and Esc would.
#include "console.h"

#include <wchar.h>

namespace {

BOOL CALLBACK findView(HWND window, LPARAM found)
{
    wchar_t name[32];
    if (GetClassNameW(window, name, ARRAYSIZE(name)) && !wcscmp(name, L"VestralDevView")) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

int failWith(const std::wstring& message)
{
    writeText(STD_ERROR_HANDLE, L"devruntime-control: " + message + L"\n");
    return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3 || wcscmp(argv[1], L"fullscreen") || (wcscmp(argv[2], L"on") && wcscmp(argv[2], L"off")))
        return failWith(L"usage: devruntime-control.exe fullscreen on|off");
    HWND launcher = FindWindowW(L"KelmixVestral", nullptr);
    if (!launcher) return failWith(L"no launcher window (class KelmixVestral) is open");
    HWND view = nullptr;
    EnumChildWindows(launcher, findView, reinterpret_cast<LPARAM>(&view));
    if (!view) return failWith(L"the launcher window has no development runtime view (class VestralDevView)");
    WPARAM enter = !wcscmp(argv[2], L"on") ? 1 : 0;
    if (!PostMessageW(view, WM_APP + 1, enter, 0))
        return failWith(L"cannot post to the view, error " + std::to_wstring(GetLastError()));
    writeText(STD_OUTPUT_HANDLE, enter ? L"Asked the page to enter full screen.\n"
                                       : L"Asked the page to leave full screen.\n");
    return 0;
}
