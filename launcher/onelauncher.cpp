// One launcher per profile. Two launchers on one profile folder would share
// one browser, and a recovery in one would race the other; a player who
// clicks again while the game is starting or hidden wants the game in front.
// So the first launcher claims its profile with a named mutex and marks its
// window; a later start for the same profile brings that window forward and
// ends. The claim is a kernel object, not a file: the launcher writes none,
// and the object goes with the process however it ends.
#include "launcher.h"

namespace {

// The window property whose value is the profile's key.
const wchar_t markName[] = L"kelmix.Vestral.profile";
// How long a second start waits for the running launcher's window (it may
// still be checking for the runtime, or asking about it).
const DWORD windowWaitMs = 5000;

// The key of this process's profile, claimed or found held by another launcher.
UINT64 claimedKey;

// FNV-1a over the UTF-16 code units.
UINT64 hashUnits(UINT64 hash, const wchar_t* units, int count)
{
    for (int i = 0; i < count; i++) {
        for (int shift = 0; shift < 16; shift += 8) {
            hash ^= (units[i] >> shift) & 0xFF;
            hash *= 1099511628211ull;
        }
    }
    return hash;
}

HWND profileWindow(UINT64 key)
{
    for (HWND window = nullptr; (window = FindWindowExW(nullptr, window, windowClassName, nullptr));) {
        if (reinterpret_cast<UINT_PTR>(GetPropW(window, markName)) == key)
            return window;
    }
    return nullptr;
}

}  // namespace

UINT64 profileKey(const wchar_t* folder)
{
    // Folder names compare without regard to case, as the file system does
    // (Cyrillic included). The mapping keeps the length, so the path goes
    // through in pieces of a fixed buffer.
    UINT64 hash = 14695981039346656037ull;
    wchar_t upper[128];
    for (size_t left = wcslen(folder); left > 0;) {
        int count = left < ARRAYSIZE(upper) ? static_cast<int>(left) : ARRAYSIZE(upper);
        int mapped = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, folder, count, upper, ARRAYSIZE(upper),
                                   nullptr, nullptr, 0);
        // Should the mapping ever fail, the path's own spelling still keys it.
        hash = mapped == count ? hashUnits(hash, upper, count) : hashUnits(hash, folder, count);
        folder += count;
        left -= count;
    }
    return hash;
}

bool claimProfile(const wchar_t* folder)
{
    claimedKey = profileKey(folder);
    // Object names hold no backslash and are short: the key, in hex, stands
    // for the path.
    static const wchar_t hex[] = L"0123456789abcdef";
    wchar_t name[] = L"Local\\kelmix.Vestral.profile.0000000000000000";
    for (int i = 0; i < 16; i++)
        name[ARRAYSIZE(name) - 2 - i] = hex[(claimedKey >> (4 * i)) & 15];
    // Only one thread can own the mutex, so of two starts at the same moment
    // exactly one gets it. The handle stays open for the process's life.
    HANDLE claim = CreateMutexW(nullptr, FALSE, name);
    // Opening an existing mutex asks for full access, which the claim of a
    // launcher started as administrator refuses a normal start: it is held.
    // Any other failure leaves no claim to be had: start as launchers always did.
    if (!claim)
        return GetLastError() != ERROR_ACCESS_DENIED;
    DWORD taken = WaitForSingleObject(claim, 0);
    // Abandoned: the last owner ended without letting go; the profile is free.
    return taken == WAIT_OBJECT_0 || taken == WAIT_ABANDONED;
}

void markProfileWindow(HWND window)
{
    SetPropW(window, markName, reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(claimedKey)));
    // Run as administrator, the window would drop the bring-forward message
    // of a normal start (a message above WM_USER from a lower integrity
    // level); it lets that one message through. Refused, nothing is lost
    // where both run alike.
    ChangeWindowMessageFilterEx(window, bringForwardMessage, MSGFLT_ALLOW, nullptr);
}

// A window must give up its properties before it is gone.
void unmarkProfileWindow(HWND window)
{
    RemovePropW(window, markName);
}

void bringForwardRunning()
{
    HWND window;
    const DWORD start = GetTickCount();
    while (!(window = profileWindow(claimedKey))) {
        if (GetTickCount() - start >= windowWaitMs)
            return;
        Sleep(50);
    }
    // This process was started by the player, so it may pass the right to
    // come to the front on to the running launcher, which then takes it.
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    AllowSetForegroundWindow(process);
    DWORD_PTR answer;
    SendMessageTimeoutW(window, bringForwardMessage, 0, 0, SMTO_ABORTIFHUNG, windowWaitMs, &answer);
}

void onBringForward(HWND window)
{
    // Back to the state it was minimized from: maximized, normal or full screen.
    if (IsIconic(window))
        ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
}
