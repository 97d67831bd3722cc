// The update folder, %LocalAppData%\kelmix\Vestral\Update: one setup and the
// manifest that named it, nothing else; and the checks a setup passes there
// before it may run: its size and hash as the manifest says, and a valid
// Authenticode signature by the studio.
#include "launcher.h"
#include "update.h"

#include <softpub.h>
#include <string.h>
#include <wintrust.h>

namespace {

const wchar_t folderTail[] = L"\\kelmix\\Vestral\\Update";

// The folder itself; false when LocalAppData is unknown or too long.
bool folderPath(wchar_t path[MAX_PATH])
{
    DWORD length = GetEnvironmentVariableW(L"LocalAppData", path, MAX_PATH);
    if (length == 0 || length + ARRAYSIZE(folderTail) + 64 > MAX_PATH)
        return false;
    memcpy(path + length, folderTail, sizeof folderTail);
    normalisePath(path);
    return true;
}

// The signer's certificate of the signature WinVerifyTrust checked.
bool signerIs(HANDLE state, const wchar_t* publisher)
{
    CRYPT_PROVIDER_DATA* data = api.WTHelperProvDataFromStateData(state);
    CRYPT_PROVIDER_SGNR* signer = data ? api.WTHelperGetProvSignerFromChain(data, 0, FALSE, 0) : nullptr;
    if (!signer || signer->csCertChain == 0 || !signer->pasCertChain || !signer->pasCertChain[0].pCert)
        return false;
    wchar_t name[256];
    DWORD length = api.CertGetNameStringW(signer->pasCertChain[0].pCert, CERT_NAME_ATTR_TYPE, 0,
                                          const_cast<char*>(szOID_COMMON_NAME), name, ARRAYSIZE(name));
    return length > 1 && wcscmp(name, publisher) == 0;
}

}  // namespace

bool appendText(wchar_t* buffer, size_t size, const wchar_t* text)
{
    size_t length = wcslen(buffer), added = wcslen(text);
    if (length + added >= size)
        return false;
    memcpy(buffer + length, text, (added + 1) * sizeof(wchar_t));
    return true;
}

bool updatePath(const wchar_t* name, wchar_t path[MAX_PATH])
{
    return folderPath(path) && appendText(path, MAX_PATH, L"\\") && appendText(path, MAX_PATH, name);
}

bool makeUpdateFolder()
{
    wchar_t path[MAX_PATH];
    if (!folderPath(path))
        return false;
    // Each level in turn: the profile's folder may not exist yet either.
    for (wchar_t* p = path + wcslen(path) - ARRAYSIZE(folderTail) + 2; *p; p++) {
        if (*p != L'\\')
            continue;
        *p = L'\0';
        CreateDirectoryW(path, nullptr);
        *p = L'\\';
    }
    return CreateDirectoryW(path, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

void setupName(const char* version, wchar_t name[64])
{
    // Versions are digits and dots, 39 at most.
    wchar_t wide[sizeof UpdateManifest().version];
    size_t i = 0;
    for (; version[i] && i + 1 < ARRAYSIZE(wide); i++)
        wide[i] = version[i];
    wide[i] = L'\0';
    name[0] = L'\0';
    appendText(name, 64, L"Vestral-");
    appendText(name, 64, wide);
    appendText(name, 64, L"-setup.exe");
}

void clearUpdateFolder(const wchar_t* keep)
{
    wchar_t pattern[MAX_PATH];
    if (!updatePath(L"*", pattern))
        return;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern, &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        wchar_t path[MAX_PATH];
        bool kept = keep && (!_wcsicmp(found.cFileName, keep) || !_wcsicmp(found.cFileName, L"update.txt"));
        if (kept || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        // A file still in use (the setup that runs) goes at a later check.
        if (updatePath(found.cFileName, path))
            DeleteFileW(path);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

bool readKeptManifest(const UpdateSettings& settings, UpdateManifest* manifest)
{
    wchar_t path[MAX_PATH];
    if (!updatePath(L"update.txt", path))
        return false;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    char text[manifestMost + 1];
    DWORD length = 0;
    bool read = ReadFile(file, text, sizeof text, &length, nullptr) != 0;
    CloseHandle(file);
    return read && acceptManifest(text, length, settings, manifest);
}

bool writeKeptManifest(const char* text, size_t length)
{
    wchar_t path[MAX_PATH];
    if (!updatePath(L"update.txt", path))
        return false;
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool done = WriteFile(file, text, static_cast<DWORD>(length), &written, nullptr) && written == length;
    done = CloseHandle(file) && done;
    if (!done)
        DeleteFileW(path);
    return done;
}

bool setupMatches(HANDLE file, const wchar_t* path, const UpdateManifest& manifest, const wchar_t* publisher)
{
    LARGE_INTEGER start = {};
    Sha256 sha;
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN) || !sha256Begin(&sha))
        return false;
    BYTE buffer[32768];
    ULONGLONG size = 0;
    bool read = true;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr) || !sha256Add(&sha, buffer, got)) {
            read = false;
            break;
        }
        if (got == 0)
            break;
        size += got;
    }
    BYTE digest[32];
    if (!sha256End(&sha, digest) || !read || size != manifest.size || memcmp(digest, manifest.sha256, 32) != 0)
        return false;

    // Authenticode, checked on this handle: no UI, no revocation check over
    // the network; anything but success refuses the file.
    WINTRUST_FILE_INFO fileInfo = {};
    fileInfo.cbStruct = sizeof fileInfo;
    fileInfo.pcwszFilePath = path;
    fileInfo.hFile = file;
    WINTRUST_DATA trust = {};
    trust.cbStruct = sizeof trust;
    trust.dwUIChoice = WTD_UI_NONE;
    trust.fdwRevocationChecks = WTD_REVOKE_NONE;
    trust.dwUnionChoice = WTD_CHOICE_FILE;
    trust.pFile = &fileInfo;
    trust.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    LONG status = api.WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &trust);
    bool signedByStudio = status == ERROR_SUCCESS && signerIs(trust.hWVTStateData, publisher);
    trust.dwStateAction = WTD_STATEACTION_CLOSE;
    api.WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &trust);
    return signedByStudio;
}

HANDLE openSetup(const UpdateManifest& manifest, wchar_t path[MAX_PATH])
{
    wchar_t name[64];
    setupName(manifest.version, name);
    if (!updatePath(name, path))
        return INVALID_HANDLE_VALUE;
    // Nobody writes to it while it is checked and started.
    return CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
}
