// Process-wide state of the game window shell, on the UI thread only.
#include "launcher.h"

WebView* webView = nullptr;
bool viewReady = false;

bool fullScreen = false;
WINDOWPLACEMENT savedPlacement;
