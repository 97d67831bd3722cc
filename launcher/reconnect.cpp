// No connection to the game's server: the waiting page, then the game's
// address again after a delay, by itself. The delay doubles after each failed
// attempt, up to a minute, and starts over at 2 s once the game loads.
#include "launcher.h"

namespace {

const UINT firstDelay = 2000;  // ms
const UINT longestDelay = 60000;

UINT delay = firstDelay;

}  // namespace

bool networkFailure(const WebViewNavigation& navigation)
{
    if (navigation.success)
        return false;
    switch (navigation.status) {
    case COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE:
    case COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET:
    case COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT:
    case COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED:
        return true;
    case COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN:
        // Some runtimes report a network failure as unknown; it is one only
        // when no server answered. An answer is the server's own page.
        return navigation.httpStatus == 0;
    }
    // Certificate errors above all keep the runtime's page: never hidden.
    return false;
}

void onNavigationCompleted(HWND window, const WebViewNavigation& navigation)
{
    // The waiting page's own completion changes nothing; after WM_DESTROY
    // there is no view to show anything in.
    if (navigation.shownHtml || !viewReady)
        return;
    // Whatever became of the game's address decides what comes next: a
    // retry still pending (the page's own button may have got ahead of it)
    // is not needed any more.
    KillTimer(window, retryTimer);
    if (navigation.success) {
        delay = firstDelay;
        return;
    }
    if (!networkFailure(navigation))
        return;
    webviewShowHtml(webView, waitingPage);
    // Should the timer be refused, the page's button still retries.
    SetTimer(window, retryTimer, delay, nullptr);
    delay = delay * 2 < longestDelay ? delay * 2 : longestDelay;
}

void onRetryTimer(HWND window)
{
    KillTimer(window, retryTimer);
    if (viewReady)
        webviewNavigate(webView, gameUrl);
}

void reconnectReset(HWND window)
{
    KillTimer(window, retryTimer);
    delay = firstDelay;
}
