// The page's own «Выход»: a game that knows it runs here (?app=windows) ends
// itself with window.close(), and the launcher closes its window as the
// player would, windowed or full screen (exit 0).
#include "launcher.h"

void onCloseRequested(HWND window)
{
    // Inside the runtime's event the view must not be destroyed under it:
    // the close comes from the message loop. Only a full queue refuses it,
    // and then the player's own close still works.
    PostMessageW(window, WM_CLOSE, 0, 0);
}
