// The runtime's process failures over a long session: a browser that exited
// gives way to a new view, a page whose process died is reloaded, and
// neither may turn into a loop; a page that stops answering is the player's
// to restart (unresponsive.cpp).
#include "launcher.h"

namespace {

// A browser exit this soon after the last recreation, or that would make a
// fourth recreation within ten minutes, is not recovered: the runtime keeps
// failing, and the player is told. Exits further apart go on being recovered
// however long the session.
const ULONGLONG quietMs = 60000;
const ULONGLONG recreationWindowMs = 600000;
const int mostRecreations = 3;

// When the last recreations were made, the latest first; the first
// `recreations` are known.
ULONGLONG recreatedAt[mostRecreations];
int recreations = 0;
bool reloaded = false;
ULONGLONG lastReload = 0;

bool within(ULONGLONG since, ULONGLONG ms)
{
    return GetTickCount64() - since < ms;
}

void recreated()
{
    for (int i = mostRecreations - 1; i > 0; i--)
        recreatedAt[i] = recreatedAt[i - 1];
    recreatedAt[0] = GetTickCount64();
    if (recreations < mostRecreations)
        recreations++;
}

void reload(HWND window)
{
    KillTimer(window, reloadTimer);
    reloaded = true;
    lastReload = GetTickCount64();
    webviewReload(webView);
}

}  // namespace

void onProcessFailed(HWND window, COREWEBVIEW2_PROCESS_FAILED_KIND kind)
{
    switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
        unresponsivePageGone();
        // The layer has marked the view dead: nothing reaches it any more.
        // Its window is gone with it: until the new view exists the window
        // shows its own picture, not its class's grey. Inside the runtime's
        // callback nothing waits or shows a box; the new view is made from
        // the message loop. Only a full queue refuses the post, and then
        // nothing could bring the game back.
        viewReady = false;
        showLoadingAgain(window);
        if (!PostMessageW(window, recoverMessage, 0, 0))
            webviewFail(webView, HRESULT_FROM_WIN32(GetLastError()));
        return;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
        unresponsivePageGone();
        // Once a minute at most: a page that dies again sooner keeps the
        // runtime's error page (where F5 still works) until the minute is up.
        // Should the timer be refused, that page stays.
        if (reloaded && within(lastReload, quietMs))
            SetTimer(window, reloadTimer, static_cast<UINT>(quietMs - (GetTickCount64() - lastReload)), nullptr);
        else
            reload(window);
        return;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
        onUnresponsive(window);
        return;
    }
    // The others are the runtime's to handle (it restarts a GPU or utility
    // process itself), or the page's (a frame's process).
}

void onReloadTimer(HWND window)
{
    reload(window);  // which ends the timer
}

void recover(HWND window)
{
    if ((recreations > 0 && within(recreatedAt[0], quietMs)) ||
        (recreations == mostRecreations && within(recreatedAt[mostRecreations - 1], recreationWindowMs)))
        webviewFail(webView, HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
    // The new page starts windowed, as if the old one had left full screen.
    setFull(window, false);
    if (!webviewRecreate(webView)) {
        // The player closed the window meanwhile. The wait took the quit
        // message; the main loop needs it to end the run.
        PostQuitMessage(0);
        return;
    }
    recreated();
    // A retry or reload meant for the old view is not needed: the new one
    // loads the game.
    reconnectReset(window);
    KillTimer(window, reloadTimer);
    showGame(window);
}
