// The game's server out of reach (no connection, or the server restarting
// behind its gateway): the waiting page, then the game's address again after
// a delay, by itself. The delay doubles after each failed attempt, up to a
// minute, and starts over at 2 s once the game loads.
#include "launcher.h"

#include <wchar.h>

namespace {

const UINT firstDelay = 2000;  // ms
const UINT longestDelay = 60000;

UINT delay = firstDelay;
bool retryPending = false;

void scheduleRetry(HWND window)
{
    // Should the timer be refused, the waiting page's button still retries.
    retryPending = SetTimer(window, retryTimer, delay, nullptr) != 0;
    delay = delay * 2 < longestDelay ? delay * 2 : longestDelay;
}

void cancelRetry(HWND window)
{
    KillTimer(window, retryTimer);
    retryPending = false;
}

bool overHttp(const wchar_t* address)
{
    return !_wcsnicmp(address, L"http:", 5) || !_wcsnicmp(address, L"https:", 6);
}

}  // namespace

Outage outage(const WebViewNavigation& navigation)
{
    if (navigation.success)
        return Outage::none;
    // A server restarting behind its gateway: the gateway's answer, or none
    // that makes sense.
    if (navigation.httpStatus == 502 || navigation.httpStatus == 504 ||
        navigation.status == COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE)
        return Outage::unreachable;
    // Its page is often the studio's maintenance notice: worth keeping on screen.
    if (navigation.httpStatus == 503)
        return Outage::unavailable;
    switch (navigation.status) {
    case COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE:
    case COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT:
    case COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT:
    case COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED:
        return Outage::unreachable;
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET:
        // With an answer, the server was reached: the page stopped itself
        // (window.stop() comes with 200), or its connection ended after.
        return navigation.httpStatus > 0 ? Outage::none : Outage::unreachable;
    case COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN:
        // Some runtimes report a network failure as unknown; it is one only
        // when no server answered. An answer is the server's own page.
        return navigation.httpStatus == 0 ? Outage::unreachable : Outage::none;
    }
    // Certificate errors above all keep the runtime's page: never hidden.
    return Outage::none;
}

void onNavigationCompleted(HWND window, const WebViewNavigation& navigation)
{
    // An overtaken navigation, or one whose start was not seen, says nothing
    // of what the view shows now; after WM_DESTROY there is no view to show
    // anything in.
    if (!navigation.latest || !viewReady)
        return;
    if (navigation.ownPage) {
        // The waiting page promises to reconnect by itself, also when history
        // brings it back after the game had loaded.
        if (!retryPending)
            scheduleRetry(window);
        return;
    }
    // Only the game's server decides: a link the page hands to another
    // program (mailto:), or a page of the browser's own, leaves the game and
    // any retry as they are. So does a navigation that loaded no document,
    // not even the runtime's error page: the page on screen stayed. That is
    // how a download ends (aborted or unknown, no HTTP status, as a lost
    // connection would), and the game must stay. (The launcher leaves the
    // runtime's error page on, so a failure to connect always loads one.)
    if (!overHttp(navigation.address) || !navigation.committed)
        return;
    // Whatever became of the game's address decides what comes next: a
    // retry still pending (the page's own button may have got ahead of it)
    // is not needed any more.
    cancelRetry(window);
    if (navigation.success) {
        delay = firstDelay;
        return;
    }
    switch (outage(navigation)) {
    case Outage::unreachable:
        webviewShowHtml(webView, waitingPage);
        scheduleRetry(window);
        return;
    case Outage::unavailable:
        scheduleRetry(window);
        return;
    case Outage::none:
        return;
    }
}

void onRetryTimer(HWND window)
{
    cancelRetry(window);
    if (viewReady)
        webviewNavigate(webView, gameUrl);
}

void reconnectReset(HWND window)
{
    cancelRetry(window);
    delay = firstDelay;
}
