#include "discovery.h"

#include <string.h>
#include <wchar.h>

namespace {

struct Channel {
    const wchar_t* clientStateKey;
    const wchar_t* versionSuffix;
};

// EdgeUpdate's application ids, in the order the loader searches them.
const Channel channels[] = {
    {L"Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}", L""},
    {L"Microsoft\\EdgeUpdate\\ClientState\\{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}", L" beta"},
    {L"Microsoft\\EdgeUpdate\\ClientState\\{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}", L" dev"},
    {L"Microsoft\\EdgeUpdate\\ClientState\\{65C35B14-6C1D-4122-AC46-7148CC9D6497}", L" canary"},
};

const wchar_t clientDllTail[] = L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";

// The versioned install folder from the channel's EBWebView value, at most
// `capacity` characters with the terminator. Only a string counts (RegGetValueW
// expands an expandable one and guarantees the terminator); trailing NULs
// stored with the data are dropped by reading up to the first one.
// The key is opened in `view`, the registry view its root was opened in: a
// key below one opened in the 32-bit view must be opened in it too.
bool readInstallFolder(HKEY software, REGSAM view, const wchar_t* key, wchar_t* folder, DWORD capacity)
{
    HKEY clientState;
    if (RegOpenKeyExW(software, key, 0, KEY_QUERY_VALUE | view, &clientState) != ERROR_SUCCESS)
        return false;
    DWORD bytes = capacity * sizeof(wchar_t);
    LSTATUS status = RegGetValueW(clientState, nullptr, L"EBWebView", RRF_RT_REG_SZ, nullptr, folder, &bytes);
    RegCloseKey(clientState);
    return status == ERROR_SUCCESS && folder[0] != L'\0';
}

bool atLeastMinimum(const unsigned long long v[4])
{
    unsigned long long minimum[4];
    parseVersion(minimumRuntimeVersion, minimum);
    for (int i = 0; i < 4; i++) {
        if (v[i] != minimum[i])
            return v[i] > minimum[i];
    }
    return true;
}

bool isFile(const wchar_t* path)
{
    DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool usableCandidate(HKEY software, REGSAM view, const Channel& channel, RuntimeInfo* found)
{
    const size_t tailLength = ARRAYSIZE(clientDllTail) - 1;
    wchar_t dll[MAX_PATH];
    if (!software || !readInstallFolder(software, view, channel.clientStateKey, dll, MAX_PATH - tailLength))
        return false;
    size_t folderLength = wcslen(dll);
    size_t versionStart = folderLength;
    while (versionStart > 0 && dll[versionStart - 1] != L'\\' && dll[versionStart - 1] != L'/')
        versionStart--;
    unsigned long long parts[4];
    if (!parseVersion(dll + versionStart, parts) || !atLeastMinimum(parts))
        return false;
    memcpy(dll + folderLength, clientDllTail, sizeof clientDllTail);  // the folder was read with room for it
    if (!isFile(dll))
        return false;
    // parseVersion bounds every part, so version and suffix fit.
    size_t versionLength = folderLength - versionStart;
    memcpy(found->version, dll + versionStart, versionLength * sizeof(wchar_t));
    wcscpy(found->version + versionLength, channel.versionSuffix);
    memcpy(found->clientDll, dll, sizeof dll);
    return true;
}

}  // namespace

const wchar_t minimumRuntimeVersion[] = L"86.0.616.0";

bool parseVersion(const wchar_t* text, unsigned long long parts[4])
{
    const wchar_t* p = text;
    for (int i = 0; i < 4; i++) {
        if (i > 0 && *p++ != L'.')
            return false;
        if (*p < L'0' || *p > L'9')
            return false;
        unsigned long long value = 0;
        int digits = 0;
        for (; *p >= L'0' && *p <= L'9'; p++) {
            if (++digits > 9)  // keeps every part far inside 64 bits
                return false;
            value = value * 10 + (*p - L'0');
        }
        parts[i] = value;
    }
    return *p == L'\0';
}

HRESULT findRuntimeUnder(HKEY machineSoftware, HKEY userSoftware, RuntimeInfo* found)
{
    for (const Channel& channel : channels) {
        if (usableCandidate(machineSoftware, KEY_WOW64_32KEY, channel, found) ||
            usableCandidate(userSoftware, 0, channel, found))
            return S_OK;
    }
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
}

HRESULT findRuntime(RuntimeInfo* found)
{
    // EdgeUpdate is a 32-bit program: its machine-wide keys live in the
    // 32-bit registry view. The per-user keys are not redirected.
    HKEY machine = nullptr;
    HKEY user = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, KEY_READ | KEY_WOW64_32KEY, &machine) != ERROR_SUCCESS)
        machine = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &user) != ERROR_SUCCESS)
        user = nullptr;
    HRESULT hr = findRuntimeUnder(machine, user, found);
    if (machine)
        RegCloseKey(machine);
    if (user)
        RegCloseKey(user);
    return hr;
}
