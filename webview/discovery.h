// Finding an installed WebView2 runtime the way the system's loader does:
// channels stable, beta, dev, canary in that order, machine-wide before
// per-user within each, the first usable candidate wins.
#pragma once

#include <windows.h>

// The oldest runtime that the interfaces we use work with; also the version
// we ask the runtime to stay compatible with.
extern const wchar_t minimumRuntimeVersion[];

struct RuntimeInfo {
    // "120.0.2210.91", with " beta", " dev" or " canary" for those channels:
    // four parts of at most nine digits, three dots and the longest suffix.
    wchar_t version[48];
    // Full path of the 64-bit client library; a longer path could not be loaded.
    wchar_t clientDll[MAX_PATH];
};

// Four-part version "a.b.c.d", each part decimal digits only; anything else
// (fewer parts, signs, spaces, overflow) is rejected.
bool parseVersion(const wchar_t* text, unsigned long long parts[4]);

// Searches under the given "Software" keys (machine first, then user). Keys
// below machineSoftware are opened in the 32-bit registry view, as it was.
HRESULT findRuntimeUnder(HKEY machineSoftware, HKEY userSoftware, RuntimeInfo* found);

// Searches the real registry: HKLM\SOFTWARE in the 32-bit view, HKCU\Software.
HRESULT findRuntime(RuntimeInfo* found);
