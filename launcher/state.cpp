// Process-wide state of the game window shell, on the UI thread only.
#include "buildconfig.h"
#include "launcher.h"

const wchar_t gameUrl[] = GAME_URL;

WebView* webView = nullptr;
bool viewReady = false;

bool fullScreen = false;
WINDOWPLACEMENT savedPlacement;
