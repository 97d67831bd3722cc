// The game's address for tests that link the launcher's parts in-process:
// the executable's entry file defines the real one.
#include "launcher.h"

const wchar_t gameUrl[] = L"https://game.invalid/?app=windows";
