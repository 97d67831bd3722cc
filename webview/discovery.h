// Finding an installed WebView2 runtime the way the system's loader does:
// channels stable, beta, dev, canary in that order, machine-wide before
// per-user within each, the first usable candidate wins.
#pragma once

#include <windows.h>
#include <string>

// The oldest runtime that the interfaces we use work with; also the version
// we ask the runtime to stay compatible with.
extern const wchar_t minimumRuntimeVersion[];

struct RuntimeInfo {
    std::wstring version;     // "120.0.2210.91", with " beta", " dev" or " canary" for those channels
    std::wstring clientDll;   // full path of the 64-bit client library
};

// Four-part version "a.b.c.d", each part decimal digits only; anything else
// (fewer parts, signs, spaces, overflow) is rejected.
bool parseVersion(const wchar_t* text, unsigned long long parts[4]);

// Searches under the given "Software" keys (machine first, then user).
HRESULT findRuntimeUnder(HKEY machineSoftware, HKEY userSoftware, RuntimeInfo* found);

// Searches the real registry: HKLM\SOFTWARE in the 32-bit view, HKCU\Software.
HRESULT findRuntime(RuntimeInfo* found);
