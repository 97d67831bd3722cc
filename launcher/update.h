// Updates from the studio's server, in a build with the update settings:
// what the update files share. The manifest says which setup is next; its
// signature, the setup's hash and the setup's own signature are all checked
// before anything runs.
#pragma once

#include <windows.h>

#include <bcrypt.h>
#include <softpub.h>
#include <wincrypt.h>
#include <winhttp.h>
#include <wintrust.h>

// What the update path calls in system libraries that are not known DLLs
// (updateapi.cpp): each one's index in the list of libraries, and its name.
#define UPDATE_FUNCTIONS(F)                                                                                       \
    F(0, BCryptOpenAlgorithmProvider)                                                                             \
    F(0, BCryptCloseAlgorithmProvider)                                                                            \
    F(0, BCryptCreateHash)                                                                                        \
    F(0, BCryptHashData)                                                                                          \
    F(0, BCryptFinishHash)                                                                                        \
    F(0, BCryptDestroyHash)                                                                                       \
    F(0, BCryptImportKeyPair)                                                                                     \
    F(0, BCryptVerifySignature)                                                                                   \
    F(0, BCryptDestroyKey)                                                                                        \
    F(1, WinHttpOpen)                                                                                             \
    F(1, WinHttpSetTimeouts)                                                                                      \
    F(1, WinHttpConnect)                                                                                          \
    F(1, WinHttpOpenRequest)                                                                                      \
    F(1, WinHttpSetOption)                                                                                        \
    F(1, WinHttpSendRequest)                                                                                      \
    F(1, WinHttpReceiveResponse)                                                                                  \
    F(1, WinHttpQueryHeaders)                                                                                     \
    F(1, WinHttpReadData)                                                                                         \
    F(1, WinHttpCloseHandle)                                                                                      \
    F(2, WinVerifyTrust)                                                                                          \
    F(2, WTHelperProvDataFromStateData)                                                                           \
    F(2, WTHelperGetProvSignerFromChain)                                                                          \
    F(3, CertGetNameStringW)
struct UpdateApi {
#define UPDATE_POINTER(library, name) decltype(&::name) name;
    UPDATE_FUNCTIONS(UPDATE_POINTER)
#undef UPDATE_POINTER
};
// Filled by loadUpdateApi, before any function below that calls them;
// false when a library or function is missing (no update path then).
extern UpdateApi api;
bool loadUpdateApi();

// What a build updates from and with (a test gives its own).
struct UpdateSettings {
    const wchar_t* host;
    WORD port;
    const wchar_t* folder;     // "/stable/": where the manifest and the setups are on the host
    const wchar_t* manifest;   // the manifest's name in that folder
    const wchar_t* publisher;  // the subject common name of the setups' signer
    const BYTE* key;           // the manifest's public key, X then Y (64 bytes)
    const char* version;       // the running launcher's
};

const size_t manifestMost = 4096;
const ULONGLONG setupMost = 64ull << 20;

// What a manifest says of its setup. The version is 1 to 4 decimal numbers
// without leading zeros, so that it names one file.
struct UpdateManifest {
    char version[40];
    ULONGLONG size;
    BYTE sha256[32];
};

// The manifest's exact format and its signature by `key`; false for anything else.
bool readManifest(const char* text, size_t length, const BYTE* key, UpdateManifest* manifest);
// Whether a version (1 to 4 dot-separated numbers) is above another, number
// by number; missing numbers count as 0. False when either is malformed.
bool versionAbove(const char* version, const char* than);
// A manifest the running launcher installs: well-formed, signed by the
// settings' key, of a version above the running one, a setup of at most 64 MB.
bool acceptManifest(const char* text, size_t length, const UpdateSettings& settings, UpdateManifest* manifest);

// SHA-256 over data given in pieces (BCrypt); every call false on failure,
// and sha256End frees the hash whatever it returns.
struct Sha256 {
    BCRYPT_ALG_HANDLE algorithm;
    BCRYPT_HASH_HANDLE hash;
};
bool sha256Begin(Sha256* sha);
bool sha256Add(Sha256* sha, const void* data, ULONG length);
bool sha256End(Sha256* sha, BYTE digest[32]);
// Whether `signature` (r then s) is an ECDSA P-256 signature of `digest` by `key` (X then Y).
bool signatureValid(const BYTE digest[32], const BYTE signature[64], const BYTE key[64]);

// Appends `text` to the string in `buffer` of `size` characters; false,
// with the buffer as it was, when it does not fit.
bool appendText(wchar_t* buffer, size_t size, const wchar_t* text);

// The update folder (updatefile.cpp). Paths are MAX_PATH long at most; false
// when LocalAppData is unknown or too long.
bool updatePath(const wchar_t* name, wchar_t path[MAX_PATH]);
bool makeUpdateFolder();
void setupName(const char* version, wchar_t name[64]);
// Deletes every file in the folder but the setup `keep` and the manifest;
// everything when `keep` is NULL.
void clearUpdateFolder(const wchar_t* keep);
// The manifest kept beside its setup, when the running launcher still accepts it.
bool readKeptManifest(const UpdateSettings& settings, UpdateManifest* manifest);
bool writeKeptManifest(const char* text, size_t length);
// The manifest's setup, opened for reading with writers denied.
HANDLE openSetup(const UpdateManifest& manifest, wchar_t path[MAX_PATH]);
// Whether the open file at `path` is the manifest's setup: its size and
// SHA-256, and an Authenticode signature that Windows trusts, by `publisher`.
bool setupMatches(HANDLE file, const wchar_t* path, const UpdateManifest& manifest, const wchar_t* publisher);

// One check on a thread of its own (updatefetch.cpp): the manifest, and when
// it names a new version not yet here, its setup, kept in the folder once it
// passed every check. The thread posts updateCheckedMessage to `reply` when
// it is done, whatever came of it; its handle, or NULL when it cannot start.
const UINT updateCheckedMessage = WM_APP + 1;
HANDLE startCheck(const UpdateSettings& settings, HWND reply);

// The schedule and the install (update.cpp), on the UI thread. updateStart
// once the game's view exists; updateOnNavigation for each of its
// navigations (the first check comes a minute after the game first loaded,
// the next every day); updateAtClose when the player closed the game.
bool updateStart(const UpdateSettings& settings);
struct WebViewNavigation;
void updateOnNavigation(const WebViewNavigation& navigation);
void updateAtClose();
