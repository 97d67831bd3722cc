// The game's address for tests that link the launcher's parts without its
// entry point, which defines the real one.
#include "launcher.h"

const wchar_t gameUrl[] = L"https://play.test.invalid/?app=windows";
