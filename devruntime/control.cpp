// devruntime-control.exe fullscreen on|off
// devruntime-control.exe scale FACTOR
// devruntime-control.exe release
// devruntime-control.exe processfailed KIND
// Plays the page's and the system's part against the running launcher: asks
// the development runtime's view to enter or leave full screen (as F11 and
// Esc would), tells it that its monitor's scale changed to FACTOR (0.5 to 5,
// e.g. 1.5 for 150 %), releases the completions VESTRAL_DEVRUNTIME_HOLD
// kept back, or has one of the view's processes fail: KIND is the
// COREWEBVIEW2_PROCESS_FAILED_KIND, 0 to 9 (0 the browser process exited,
// 1 the page's process exited, ...).
#include "console.h"
#include "devcontrol.h"

#include <wchar.h>
#include <wctype.h>

namespace {

const wchar_t usage[] =
    L"usage: devruntime-control.exe fullscreen on|off | scale FACTOR | release | processfailed KIND (0-9)";

BOOL CALLBACK findView(HWND window, LPARAM found)
{
    wchar_t name[32];
    if (GetClassNameW(window, name, ARRAYSIZE(name)) && !wcscmp(name, devViewClass)) {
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

// A scale factor as percent, from "1", "1.5" or "1.25"; 0 when it is not one
// or lies outside 50 to 500 %.
WPARAM scalePercent(const wchar_t* text)
{
    unsigned whole = 0, hundredths = 0;
    const wchar_t* p = text;
    if (!iswdigit(*p)) return 0;
    for (; iswdigit(*p) && whole < 100; p++) whole = whole * 10 + (*p - L'0');
    if (*p == L'.') {
        p++;
        for (unsigned place = 10; iswdigit(*p) && place > 0; p++, place /= 10) hundredths += (*p - L'0') * place;
        if (p[-1] == L'.') return 0;
    }
    if (*p) return 0;
    unsigned percent = whole * 100 + hundredths;
    return percent >= 50 && percent <= 500 ? percent : 0;
}

int post(HWND window, UINT message, WPARAM wParam, const wchar_t* done)
{
    if (!PostMessageW(window, message, wParam, 0))
        return failWith(L"cannot post to the launcher, error " + std::to_wstring(GetLastError()));
    writeText(STD_OUTPUT_HANDLE, done);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) return failWith(usage);
    const wchar_t* command = argv[1];
    const bool fullScreen = !wcscmp(command, L"fullscreen") && argc == 3 &&
                            (!wcscmp(argv[2], L"on") || !wcscmp(argv[2], L"off"));
    const WPARAM percent = !wcscmp(command, L"scale") && argc == 3 ? scalePercent(argv[2]) : 0;
    const bool release = !wcscmp(command, L"release") && argc == 2;
    // The kinds the runtime defines are 0 to 9.
    const bool processFailed = !wcscmp(command, L"processfailed") && argc == 3 && iswdigit(argv[2][0]) && !argv[2][1];
    if (!fullScreen && !percent && !release && !processFailed) return failWith(usage);

    HWND launcher = FindWindowW(L"KelmixVestral", nullptr);
    if (!launcher) return failWith(L"no launcher window (class KelmixVestral) is open");
    if (release) {
        DWORD processId = 0;
        GetWindowThreadProcessId(launcher, &processId);
        // Every environment's queue in the launcher's process (message-only
        // windows of other processes may carry the same class): one whose
        // browser exited may still hold what was kept back.
        int queues = 0;
        for (HWND queue = nullptr; (queue = FindWindowExW(HWND_MESSAGE, queue, devQueueClass, nullptr));) {
            DWORD owner = 0;
            GetWindowThreadProcessId(queue, &owner);
            if (owner != processId) continue;
            if (!PostMessageW(queue, devReleaseHeldMessage, 0, 0))
                return failWith(L"cannot post to the launcher, error " + std::to_wstring(GetLastError()));
            queues++;
        }
        if (!queues) return failWith(L"the launcher has no development runtime environment");
        writeText(STD_OUTPUT_HANDLE, L"Released the held completions.\n");
        return 0;
    }
    HWND view = nullptr;
    EnumChildWindows(launcher, findView, reinterpret_cast<LPARAM>(&view));
    if (!view) return failWith(L"the launcher window has no development runtime view (class VestralDevView)");
    if (percent) return post(view, devMonitorScaleMessage, percent, L"Told the view its monitor's scale changed.\n");
    if (processFailed)
        return post(view, devProcessFailedMessage, argv[2][0] - L'0', L"Told the view one of its processes failed.\n");
    const bool enter = !wcscmp(argv[2], L"on");
    return post(view, devFullScreenMessage, enter ? 1 : 0,
                enter ? L"Asked the page to enter full screen.\n" : L"Asked the page to leave full screen.\n");
}
