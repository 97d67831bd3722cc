// The runtime's process failures over a long session: a browser that exited
// gives way to a new view, a page whose process died is reloaded, and
// neither may turn into a loop.
#include "launcher.h"

namespace {

// A browser exit this soon after the last recreation, or past the third one,
// is not recovered: the runtime keeps failing, and the player is told.
const ULONGLONG quietMs = 60000;
const int mostRecreations = 3;

int recreations = 0;
ULONGLONG lastRecreation = 0;  // when the last new view was made
bool reloaded = false;
ULONGLONG lastReload = 0;

bool within(ULONGLONG since, ULONGLONG ms)
{
    return GetTickCount64() - since < ms;
}

}  // namespace

void onProcessFailed(HWND window, COREWEBVIEW2_PROCESS_FAILED_KIND kind)
{
    switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
        // The layer has marked the view dead: nothing reaches it any more.
        // Inside the runtime's callback nothing waits or shows a box; the new
        // view is made from the message loop. Only a full queue refuses the
        // post, and then nothing could bring the game back.
        if (!PostMessageW(window, recoverMessage, 0, 0))
            webviewFail(webView, HRESULT_FROM_WIN32(GetLastError()));
        return;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
        // Once a minute at most: a page that dies again keeps the runtime's
        // error page, where F5 still works.
        if (reloaded && within(lastReload, quietMs))
            return;
        reloaded = true;
        lastReload = GetTickCount64();
        webviewReload(webView);
        return;
    }
    // The others are the runtime's to handle (it restarts a GPU or utility
    // process itself), or the page's and the player's (an unresponsive page,
    // a frame's process).
}

void recover(HWND window)
{
    if (recreations == mostRecreations || (recreations > 0 && within(lastRecreation, quietMs)))
        webviewFail(webView, HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
    // The new page starts windowed, as if the old one had left full screen.
    setFull(window, false);
    if (!webviewRecreate(webView)) {
        // The player closed the window meanwhile. The wait took the quit
        // message; the main loop needs it to end the run.
        PostQuitMessage(0);
        return;
    }
    recreations++;
    lastRecreation = GetTickCount64();
    // A retry meant for the old view is not needed: the new one loads the game.
    reconnectReset(window);
    showGame(window);
}
