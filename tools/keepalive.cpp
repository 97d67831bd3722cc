// Sits idle in the test prefix so that Wine's services stay up between the
// short-lived test processes, and so does the desktop. Wine ends a desktop
// (its explorer.exe) a second after its last process leaves it; the next
// test to open a window then starts a new one, which inherits that test's
// output pipe, so ctest waits on the test until the desktop empties again
// (under load, past the test's time limit). A window of its own makes this
// process one of the desktop's for the whole run. ./dev ends it with the rest
// of the prefix.
#include <windows.h>

int main()
{
    // Hidden; its messages are pumped, so nothing sent to every window waits on it.
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    // Bounded, in case nobody ends it.
    SetTimer(nullptr, 0, 2 * 60 * 60 * 1000, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0 && msg.message != WM_TIMER)
        DispatchMessageW(&msg);
    if (window)
        DestroyWindow(window);
    return 0;
}
