// The check for an update, on a thread of its own: the manifest, then the
// setup it names, over HTTPS with the system's proxy settings. A download
// can take minutes and a server can stall; the game's thread never waits
// for the network. What came of it reaches the UI thread as a message.
#include "update.h"

#include <string.h>
#include <winhttp.h>

namespace {

struct Check {
    UpdateSettings settings;
    HWND reply;
    // A version whose setup did not match its manifest: not fetched again in this run.
    char refused[sizeof UpdateManifest().version];
};
// Only the check's thread touches it while the thread runs.
Check check;

// A GET of `name` in the settings' folder that the server answered with 200;
// NULL otherwise (redirects are not followed: the setup comes from the
// manifest's folder and nowhere else).
HINTERNET get(HINTERNET connection, const wchar_t* name)
{
    wchar_t path[512] = L"";
    if (!appendText(path, ARRAYSIZE(path), check.settings.folder) || !appendText(path, ARRAYSIZE(path), name))
        return nullptr;
    HINTERNET request =
        api.WinHttpOpenRequest(connection, L"GET", path, nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                               WINHTTP_FLAG_SECURE | WINHTTP_FLAG_REFRESH);
    if (!request)
        return nullptr;
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    DWORD status = 0, size = sizeof status;
    if (api.WinHttpSetOption(request, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never) &&
        api.WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) &&
        api.WinHttpReceiveResponse(request, nullptr) &&
        api.WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX) &&
        status == 200)
        return request;
    api.WinHttpCloseHandle(request);
    return nullptr;
}

// Up to `most` bytes of the answer; false on a failure or when there are more.
bool readAll(HINTERNET request, char* buffer, size_t most, size_t* length)
{
    *length = 0;
    for (;;) {
        DWORD got = 0;
        // One byte more than allowed tells a body that is too long.
        DWORD room = static_cast<DWORD>(most + 1 - *length);
        if (!api.WinHttpReadData(request, buffer + *length, room, &got))
            return false;
        if (got == 0)
            return true;
        *length += got;
        if (*length > most)
            return false;
    }
}

// What came of a download: the manifest's setup; an answer that is not it
// (the server announced or sent another size, or the bytes have another
// hash); or a failure along the way (the network, the disk, an answer cut
// off before the manifest's size), tried again at the next check.
enum class Download { matches, differs, failed };

// The setup streamed into `part`, hashed as it comes. The file is closed
// either way.
Download download(HINTERNET request, HANDLE part, const UpdateManifest& manifest)
{
    // A length over 4 GB does not read as a number: the stream tells then.
    DWORD announced = 0;
    DWORD announcedSize = sizeof announced;
    if (api.WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER,
                                WINHTTP_HEADER_NAME_BY_INDEX, &announced, &announcedSize, WINHTTP_NO_HEADER_INDEX) &&
        announced != manifest.size) {
        CloseHandle(part);
        return Download::differs;
    }
    const DWORD bufferSize = 65536;
    char* buffer = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, bufferSize));
    Sha256 sha;
    if (!buffer || !sha256Begin(&sha)) {
        HeapFree(GetProcessHeap(), 0, buffer);
        CloseHandle(part);
        return Download::failed;
    }
    ULONGLONG size = 0;
    Download result = Download::failed;
    for (;;) {
        DWORD got = 0, written = 0;
        if (!api.WinHttpReadData(request, buffer, bufferSize, &got))
            break;
        if (got == 0) {
            if (size == manifest.size)
                result = Download::matches;
            break;
        }
        size += got;
        if (size > manifest.size) {
            result = Download::differs;
            break;
        }
        if (!sha256Add(&sha, buffer, got) || !WriteFile(part, buffer, got, &written, nullptr) || written != got)
            break;
    }
    HeapFree(GetProcessHeap(), 0, buffer);
    BYTE digest[32];
    bool hashed = sha256End(&sha, digest);
    if (!CloseHandle(part) || !hashed)
        return Download::failed;
    if (result == Download::matches && memcmp(digest, manifest.sha256, 32) != 0)
        return Download::differs;
    return result;
}

// The setup the manifest names, already here and whole.
bool alreadyKept(const UpdateManifest& manifest)
{
    UpdateManifest kept;
    if (!readKeptManifest(check.settings, &kept) || strcmp(kept.version, manifest.version) != 0 ||
        memcmp(kept.sha256, manifest.sha256, 32) != 0)
        return false;
    wchar_t path[MAX_PATH];
    HANDLE file = openSetup(kept, path);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool matches = setupMatches(file, path, kept, check.settings.publisher);
    CloseHandle(file);
    return matches;
}

// The manifest's setup downloaded, checked and kept with its manifest, the
// folder's other files gone; false when anything failed.
bool fetchSetup(HINTERNET connection, const UpdateManifest& manifest, const char* text, size_t length)
{
    if (!makeUpdateFolder())
        return false;
    wchar_t name[64], partName[80], path[MAX_PATH], partPath[MAX_PATH];
    setupName(manifest.version, name);
    partName[0] = L'\0';
    appendText(partName, ARRAYSIZE(partName), name);
    appendText(partName, ARRAYSIZE(partName), L".part");
    if (!updatePath(name, path) || !updatePath(partName, partPath))
        return false;
    HINTERNET request = get(connection, name);
    if (!request)
        return false;
    HANDLE part = CreateFileW(partPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    Download result = part != INVALID_HANDLE_VALUE ? download(request, part, manifest) : Download::failed;
    api.WinHttpCloseHandle(request);
    if (result != Download::matches || !MoveFileExW(partPath, path, MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileW(partPath);
        // What came was not the manifest's setup: this version is done with
        // for the run. A failure on the way is tried again at the next check.
        if (result == Download::differs)
            strcpy(check.refused, manifest.version);
        return false;
    }
    HANDLE file = openSetup(manifest, path);
    bool matches = file != INVALID_HANDLE_VALUE && setupMatches(file, path, manifest, check.settings.publisher);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    if (!matches || !writeKeptManifest(text, length)) {
        DeleteFileW(path);
        if (!matches)
            strcpy(check.refused, manifest.version);
        return false;
    }
    clearUpdateFolder(name);
    return true;
}

// Only the kept setup and its manifest stay, and only while the running
// launcher would still install them; anything else is from before.
void tidyFolder()
{
    UpdateManifest kept;
    wchar_t name[64];
    if (readKeptManifest(check.settings, &kept)) {
        setupName(kept.version, name);
        clearUpdateFolder(name);
    } else {
        clearUpdateFolder(nullptr);
    }
}

void runCheck()
{
    tidyFolder();
    HINTERNET session = api.WinHttpOpen(L"Vestral", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                        WINHTTP_NO_PROXY_BYPASS, 0);
    if (!session)
        return;
    // A stalled server ends the check, not the game: the check is tried again later.
    HINTERNET connection = nullptr;
    if (api.WinHttpSetTimeouts(session, 15000, 15000, 15000, 30000))
        connection = api.WinHttpConnect(session, check.settings.host, check.settings.port, 0);
    HINTERNET request = connection ? get(connection, check.settings.manifest) : nullptr;
    char text[manifestMost + 1];
    size_t length = 0;
    UpdateManifest manifest;
    bool accepted = request && readAll(request, text, manifestMost, &length) &&
                    acceptManifest(text, length, check.settings, &manifest) && strcmp(manifest.version, check.refused);
    if (request)
        api.WinHttpCloseHandle(request);
    if (accepted && !alreadyKept(manifest))
        fetchSetup(connection, manifest, text, length);
    if (connection)
        api.WinHttpCloseHandle(connection);
    api.WinHttpCloseHandle(session);
}

DWORD WINAPI checkThread(void*)
{
    runCheck();
    PostMessageW(check.reply, updateCheckedMessage, 0, 0);
    return 0;
}

}  // namespace

HANDLE startCheck(const UpdateSettings& settings, HWND reply)
{
    check.settings = settings;
    check.reply = reply;
    return CreateThread(nullptr, 0, checkThread, nullptr, 0, nullptr);
}
