// A page that stops answering: the runtime reports it again every few
// seconds, and a reload may bring it back. The player is asked once whether
// to restart the game; no means waiting, and no question for a while.
#include "launcher.h"

namespace {

const ULONGLONG quietAfterNoMs = 120000;

bool asking = false;  // the question is on screen, or on its way
bool declined = false;
ULONGLONG declinedAt = 0;
// Counts the pages that went away; an answer serves only the page it was asked about.
WPARAM page = 0;

}  // namespace

void onUnresponsive(HWND window)
{
    if (asking || (declined && GetTickCount64() - declinedAt < quietAfterNoMs))
        return;
    // Inside the runtime's callback nothing waits or shows a box: the
    // question comes from the message loop. Refused (a full queue), the next
    // report asks again.
    asking = PostMessageW(window, askRestartMessage, page, 0) != 0;
}

void askRestart(HWND, WPARAM askedAbout)
{
    const bool yes = askedAbout == page && box(noticeUnresponsive, MB_YESNO | MB_ICONWARNING) == IDYES;
    asking = false;
    // Meanwhile its process may have exited or the view been replaced: the
    // answer was about a page no longer there.
    if (askedAbout != page || !viewReady)
        return;
    if (yes) {
        // The player asked: not held to the once-a-minute rule of reloads.
        webviewReload(webView);
        return;
    }
    declined = true;
    declinedAt = GetTickCount64();
}

void unresponsivePageGone()
{
    page++;
    declined = false;
}
