// Sits idle in the test prefix so that Wine's services stay up between the
// short-lived test processes; ./dev ends it with the rest of the prefix.
#include <windows.h>

int main()
{
    Sleep(2 * 60 * 60 * 1000);  // bounded, in case nobody ends it
    return 0;
}
