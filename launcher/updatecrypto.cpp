// The update path's cryptography, from the system's BCrypt: SHA-256 and the
// check of an ECDSA P-256 signature. Nothing here is kept between calls.
#include "update.h"

#include <string.h>

bool sha256Begin(Sha256* sha)
{
    // Null until the hash exists, so a start that fails at the provider leaves no stray handle in
    // the struct.
    sha->hash = nullptr;
    if (!BCRYPT_SUCCESS(api.BCryptOpenAlgorithmProvider(&sha->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
        return false;
    if (BCRYPT_SUCCESS(api.BCryptCreateHash(sha->algorithm, &sha->hash, nullptr, 0, nullptr, 0, 0)))
        return true;
    // After a failed begin the caller must not call sha256End: the provider is closed here
    // already.
    api.BCryptCloseAlgorithmProvider(sha->algorithm, 0);
    return false;
}

bool sha256Add(Sha256* sha, const void* data, ULONG length)
{
    return BCRYPT_SUCCESS(api.BCryptHashData(sha->hash, static_cast<PUCHAR>(const_cast<void*>(data)), length, 0));
}

// Frees both handles even when finishing fails, so every successful sha256Begin needs exactly one
// End, also after a failed sha256Add.
bool sha256End(Sha256* sha, BYTE digest[32])
{
    bool done = BCRYPT_SUCCESS(api.BCryptFinishHash(sha->hash, digest, 32, 0));
    api.BCryptDestroyHash(sha->hash);
    api.BCryptCloseAlgorithmProvider(sha->algorithm, 0);
    return done;
}

bool signatureValid(const BYTE digest[32], const BYTE signature[64], const BYTE key[64])
{
    BCRYPT_ALG_HANDLE algorithm;
    if (!BCRYPT_SUCCESS(api.BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0)))
        return false;
    // The public key blob: its header, then X and Y.
    BYTE blob[sizeof(BCRYPT_ECCKEY_BLOB) + 64];
    // 32 is the length in bytes of one coordinate; X and Y together fill the 64 bytes after the
    // header.
    BCRYPT_ECCKEY_BLOB header = {BCRYPT_ECDSA_PUBLIC_P256_MAGIC, 32};
    memcpy(blob, &header, sizeof header);
    memcpy(blob + sizeof header, key, 64);
    BCRYPT_KEY_HANDLE handle;
    bool valid = false;
    if (BCRYPT_SUCCESS(
            api.BCryptImportKeyPair(algorithm, nullptr, BCRYPT_ECCPUBLIC_BLOB, &handle, blob, sizeof blob, 0))) {
        // The signature goes in raw, r then s at 32 bytes each, not as DER; a mismatch is just
        // another nonzero status here.
        valid = api.BCryptVerifySignature(handle, nullptr, const_cast<PUCHAR>(digest), 32,
                                          const_cast<PUCHAR>(signature), 64, 0) == 0;  // STATUS_SUCCESS
        api.BCryptDestroyKey(handle);
    }
    api.BCryptCloseAlgorithmProvider(algorithm, 0);
    return valid;
}
