// devruntime-control.exe fullscreen on|off
// devruntime-control.exe scale FACTOR
// devruntime-control.exe release
// devruntime-control.exe network off|on
// devruntime-control.exe navfail STATUS [HTTP]
// devruntime-control.exe processfailed KIND
// devruntime-control.exe stop | go URL | back | reload
// devruntime-control.exe download STATUS | hang on|off | close | newwindow FLAGS URL
// Plays the page's and the system's part against the running launcher: asks
// the development runtime's view to enter or leave full screen (as F11 and
// Esc would), tells it that its monitor's scale changed to FACTOR (0.5 to 5,
// e.g. 1.5 for 150 %), releases the completions VESTRAL_DEVRUNTIME_HOLD
// kept back, takes the network away or gives it back (while it is off,
// navigations to http and https addresses fail as disconnected), makes the
// next navigation to an address fail with web error STATUS (0 to 18),
// reporting HTTP as the server's answer (default 0: none), or has one of the
// view's processes fail: KIND is the COREWEBVIEW2_PROCESS_FAILED_KIND, 0 to 9
// (0 the browser process exited, 1 the page's process exited, ...), or does
// what the page and the player do: window.stop() (the navigation loading
// now ends aborted), the page navigating itself to URL (a link, or its
// script; mailto: and other schemes the browser does not load go to their
// program), Back (Alt+Left, the mouse's back button) and F5; the server
// answering the next navigation to an http or https address with a file (a
// download ending with STATUS, 9 or 0), the page that stops answering and
// answers again, window.close(), and a request for a new window for URL
// (FLAGS "-" or any of u: from a click, s: a size given, p: a position given).
#include "console.h"
#include "devcontrol.h"

#include <wchar.h>
#include <wctype.h>

namespace {

const wchar_t usage[] =
    L"usage: devruntime-control.exe fullscreen on|off | scale FACTOR | release | network off|on | "
    L"navfail STATUS [HTTP] | processfailed KIND (0-9) | stop | go URL | back | reload | download 9|0 | "
    L"hang on|off | close | newwindow FLAGS URL";

BOOL CALLBACK findView(HWND window, LPARAM found)
{
    wchar_t name[32];
    if (GetClassNameW(window, name, ARRAYSIZE(name)) && !wcscmp(name, devViewClass)) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

// A launcher window with the development runtime's view in it. Other
// windows of the launcher's class may be open beside it (a test's own, made
// in-process without a view): the first found is not necessarily the game.
BOOL CALLBACK findLauncherWithView(HWND window, LPARAM found)
{
    wchar_t name[32];
    HWND view = nullptr;
    if (!GetClassNameW(window, name, ARRAYSIZE(name)) || wcscmp(name, L"KelmixVestral")) return TRUE;
    EnumChildWindows(window, findView, reinterpret_cast<LPARAM>(&view));
    if (!view) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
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

// A whole number from `low` to `high`, written in decimal digits; -1 otherwise.
long number(const wchar_t* text, long low, long high)
{
    long value = 0;
    if (!*text) return -1;
    for (const wchar_t* p = text; *p; p++) {
        if (!iswdigit(*p) || value > high) return -1;
        value = value * 10 + (*p - L'0');
    }
    return value >= low && value <= high ? value : -1;
}

int post(HWND window, UINT message, WPARAM wParam, const wchar_t* done, LPARAM lParam = 0)
{
    if (!PostMessageW(window, message, wParam, lParam))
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
    const bool network = !wcscmp(command, L"network") && argc == 3 &&
                         (!wcscmp(argv[2], L"on") || !wcscmp(argv[2], L"off"));
    const bool navfail = !wcscmp(command, L"navfail") && (argc == 3 || argc == 4);
    const long status = navfail ? number(argv[2], 0, 18) : -1;
    const long http = navfail && argc == 4 ? number(argv[3], 0, 999) : 0;
    if (navfail && (status < 0 || http < 0)) return failWith(usage);
    // The kinds the runtime defines are 0 to 9.
    const long kind = !wcscmp(command, L"processfailed") && argc == 3 ? number(argv[2], 0, 9) : -1;
    const bool processFailed = kind >= 0;
    const UINT pageMessage = argc != 2                      ? 0
                             : !wcscmp(command, L"stop")   ? devStopMessage
                             : !wcscmp(command, L"back")   ? devBackMessage
                             : !wcscmp(command, L"reload") ? devReloadMessage
                                                           : 0;
    const bool go = !wcscmp(command, L"go") && argc == 3 && devValidAddress(argv[2]);
    // A download's navigation ends aborted or, on some runtimes, unknown.
    const bool download = !wcscmp(command, L"download") && argc == 3 &&
                          (!wcscmp(argv[2], L"9") || !wcscmp(argv[2], L"0"));
    const bool hang = !wcscmp(command, L"hang") && argc == 3 && (!wcscmp(argv[2], L"on") || !wcscmp(argv[2], L"off"));
    const bool close = !wcscmp(command, L"close") && argc == 2;
    const bool newWindow = !wcscmp(command, L"newwindow") && argc == 4 && argv[2][0] &&
                           wcsspn(argv[2], L"-usp") == wcslen(argv[2]) && argv[3][0];
    if (!fullScreen && !percent && !release && !network && !navfail && !processFailed && !pageMessage && !go &&
        !download && !hang && !close && !newWindow)
        return failWith(usage);

    HWND launcher = nullptr;
    EnumWindows(findLauncherWithView, reinterpret_cast<LPARAM>(&launcher));
    if (!launcher) return failWith(L"no launcher window (class KelmixVestral) with a development runtime view is open");
    if (release) {
        DWORD processId = 0;
        GetWindowThreadProcessId(launcher, &processId);
        // Every environment's queue in the launcher's process (message-only
        // windows of other processes may carry the same class): one whose
        // browser exited may still hold what was kept back. A search that
        // reaches another program's queue being destroyed ends early: it is
        // started over a few times (a second release changes nothing).
        int queues = 0;
        for (int search = 0; search < 20 && !queues; search++) {
            for (HWND queue = nullptr; (queue = FindWindowExW(HWND_MESSAGE, queue, devQueueClass, nullptr));) {
                DWORD owner = 0;
                GetWindowThreadProcessId(queue, &owner);
                if (owner != processId) continue;
                if (!PostMessageW(queue, devReleaseHeldMessage, 0, 0))
                    return failWith(L"cannot post to the launcher, error " + std::to_wstring(GetLastError()));
                queues++;
            }
            if (!queues) Sleep(10);
        }
        if (!queues) return failWith(L"the launcher has no development runtime environment");
        writeText(STD_OUTPUT_HANDLE, L"Released the held completions.\n");
        return 0;
    }
    HWND view = nullptr;
    EnumChildWindows(launcher, findView, reinterpret_cast<LPARAM>(&view));
    if (!view) return failWith(L"the launcher's development runtime view (class VestralDevView) is gone");
    if (percent) return post(view, devMonitorScaleMessage, percent, L"Told the view its monitor's scale changed.\n");
    if (network) {
        const bool on = !wcscmp(argv[2], L"on");
        return post(view, devNetworkMessage, on ? 1 : 0,
                    on ? L"Gave the network back.\n" : L"Took the network away.\n");
    }
    if (navfail)
        return post(view, devNavigationFailMessage, status, L"The next navigation fails.\n", http);
    if (processFailed)
        return post(view, devProcessFailedMessage, kind, L"Told the view one of its processes failed.\n");
    if (pageMessage)
        return post(view, pageMessage, 0, L"Told the page.\n");
    if (download)
        return post(view, devDownloadMessage, argv[2][0] - L'0', L"The next navigation becomes a download.\n");
    if (hang) {
        const bool on = !wcscmp(argv[2], L"on");
        return post(view, devHangMessage, on ? 1 : 0,
                    on ? L"The page stops answering.\n" : L"The page answers again.\n");
    }
    if (close) return post(view, devCloseMessage, 0, L"The page calls window.close().\n");
    std::wstring request = newWindow ? std::wstring(argv[2]) + L" " + argv[3] : std::wstring();
    if (go || newWindow) {
        wchar_t* text = go ? argv[2] : &request[0];
        COPYDATASTRUCT data = {go ? devGoMessage : devNewWindowMessage,
                               static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t)), text};
        DWORD_PTR taken = FALSE;
        if (!SendMessageTimeoutW(view, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 10000,
                                 &taken))
            return failWith(L"the launcher does not answer, error " + std::to_wstring(GetLastError()));
        if (!taken) return failWith(L"the view refused the address");
        writeText(STD_OUTPUT_HANDLE, go ? L"Told the page to navigate.\n" : L"The page asks for a new window.\n");
        return 0;
    }
    const bool enter = !wcscmp(argv[2], L"on");
    return post(view, devFullScreenMessage, enter ? 1 : 0,
                enter ? L"Asked the page to enter full screen.\n" : L"Asked the page to leave full screen.\n");
}
