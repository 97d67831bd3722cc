// Updates from the studio's server, in a build with the update settings:
// what the update files share. The manifest says which setup is next; its
// signature, the setup's hash and the setup's own signature are all checked
// before anything runs.
#pragma once

#include <windows.h>

#include <bcrypt.h>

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
