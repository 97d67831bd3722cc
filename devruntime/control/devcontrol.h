// How other programs reach the development runtime inside a running app: the
// classes of its windows, the messages they take, and the file its install
// tool leaves for it. Shared by the runtime, its tools, the tests and the
// benchmark, so each has one name and one value, and no two messages share a
// value.
#pragma once

#include <windows.h>
#include <wctype.h>

// The view window, a child of the app's window.
inline constexpr wchar_t devViewClass[] = L"VestralDevView";
// The completion queue, a message-only window of the app's UI thread.
inline constexpr wchar_t devQueueClass[] = L"VestralDevRuntimeQueue";

// The completion queue of the runtime in process `processId`, or NULL.
// Message-only windows are found only by searching their class, one window
// after another, and a search that reaches a window being destroyed (another
// program's runtime closing meanwhile) ends early: it is started over a few
// times before the answer is NULL.
inline HWND findDevQueue(DWORD processId)
{
    for (int search = 0; search < 20; search++) {
        for (HWND queue = nullptr; (queue = FindWindowExW(HWND_MESSAGE, queue, devQueueClass, nullptr));) {
            DWORD owner = 0;
            GetWindowThreadProcessId(queue, &owner);
            if (owner == processId) return queue;
        }
        Sleep(10);
    }
    return nullptr;
}

// Left by the install tool in the install folder of a version it replaced,
// which the real runtime's updater removes once nothing uses it: a copy of
// the runtime loaded from there acts as removed once its browser has exited.
inline constexpr wchar_t devRemovalMarker[] = L"removed-when-unused";

// An address as the runtime takes one: a scheme ("https:", "mailto:"), then
// something, and no spaces or control characters.
inline bool devValidAddress(const wchar_t* uri)
{
    if (!uri || !iswalpha(uri[0])) return false;
    const wchar_t* p = uri + 1;
    while (iswalnum(*p) || *p == L'+' || *p == L'-' || *p == L'.') ++p;
    if (*p != L':' || p[1] == L'\0') return false;
    for (p = uri; *p; ++p)
        if (*p <= L' ') return false;
    return true;
}

// To the queue. Delivery is the runtime's own; the other is a control.
inline constexpr UINT devDeliverMessage = WM_APP;          // lParam: the completion to deliver
inline constexpr UINT devReleaseHeldMessage = WM_APP + 1;  // deliver what VESTRAL_DEVRUNTIME_HOLD kept back

// To the view window.
inline constexpr UINT devFullScreenMessage = WM_APP + 10;    // wParam 1: the page enters full screen, 0: leaves
inline constexpr UINT devMonitorScaleMessage = WM_APP + 11;  // wParam: the monitor's new scale, in percent
inline constexpr UINT devTimingLoopMessage = WM_APP + 12;    // the benchmark's probe of the app's message loop
inline constexpr UINT devProcessFailedMessage = WM_APP + 13; // wParam: the COREWEBVIEW2_PROCESS_FAILED_KIND of a process that failed
inline constexpr UINT devNetworkMessage = WM_APP + 14;       // wParam 1: the network comes back, 0: it goes
// wParam: the web error status the next navigation to an address fails
// with; lParam: the HTTP status it reports (0: no server answered).
inline constexpr UINT devNavigationFailMessage = WM_APP + 15;
// The page's own doings: window.stop(), Back (Alt+Left or the mouse's back
// button), F5. To the view window, as the others.
inline constexpr UINT devStopMessage = WM_APP + 16;
inline constexpr UINT devBackMessage = WM_APP + 17;
inline constexpr UINT devReloadMessage = WM_APP + 18;
// The page navigates itself (a link, or its script): sent as WM_COPYDATA
// with this in dwData and the address, NUL-terminated UTF-16, as the data.
// The view posts this to itself and navigates when it comes, from its queue.
inline constexpr UINT devGoMessage = WM_APP + 19;
// The page's requests besides its navigations. devDownloadMessage, wParam
// the web error status (9 or 0) it ends with: the next navigation to an http
// or https address is answered with a file, a download. devHangMessage,
// wParam 1: the page stops answering, 0: it answers again.
// devCloseMessage: the page calls window.close(). To the view window.
inline constexpr UINT devDownloadMessage = WM_APP + 20;
inline constexpr UINT devHangMessage = WM_APP + 21;
inline constexpr UINT devCloseMessage = WM_APP + 22;
// The page asks for a new window: sent as WM_COPYDATA with this in dwData
// and, NUL-terminated UTF-16, "FLAGS ADDRESS": FLAGS is "-" or any of 'u'
// (from a user gesture), 's' (a size given), 'p' (a position given); the
// address is taken as it is, whatever it holds, as a page may ask anything.
inline constexpr UINT devNewWindowMessage = WM_APP + 23;
