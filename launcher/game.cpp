// A newly created view, brought to the game. Start-up and the recovery from a
// browser exit both come through here, so a new view is always set up alike.
#include "launcher.h"

namespace {

// Settings are written before the first navigation, so the game's document
// never sees them on. Without a settings object the runtime's defaults stay.
void applySettings()
{
    ICoreWebView2Settings* settings;
    if (FAILED(webviewSettings(webView, &settings)))
        return;
    settings->put_IsStatusBarEnabled(FALSE);
    settings->put_AreDefaultContextMenusEnabled(FALSE);
    settings->put_IsWebMessageEnabled(FALSE);
    settings->put_IsZoomControlEnabled(FALSE);
    settings->put_AreDevToolsEnabled(FALSE);
    settings->Release();
}

}  // namespace

void showGame(HWND window)
{
    applySettings();
    viewReady = true;
    loadingDone(window);
    webviewBackground(webView, 19, 24, 24, 255);  // #131818 until the page paints
    // Minimized, the view is hidden with its bounds; proc shows and fits it
    // when the window comes back.
    if (IsIconic(window))
        webviewSetVisible(webView, false);
    else
        webviewFit(webView);
    webviewNavigate(webView, gameUrl);
    // The runtime refuses the focus while minimized; proc gives it when the
    // window comes back.
    if (!IsIconic(window))
        webviewFocus(webView);
}
