// The update manifest: five lines in a fixed order, the last a signature
// over the bytes before it. Anything that is not exactly that is refused, so
// no reading of it can differ from the studio's.
#include "update.h"

#include <string.h>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// One line "<name> <value>\n" at *at: its value, and *at moved past it.
bool line(const char* text, size_t length, size_t* at, const char* name, const char** value, size_t* valueLength)
{
    const size_t nameLength = strlen(name);
    const char* start = text + *at;
    const size_t left = length - *at;
    if (left < nameLength + 1 || memcmp(start, name, nameLength) != 0 || start[nameLength] != ' ')
        return false;
    const char* end = static_cast<const char*>(memchr(start, '\n', left));
    if (!end)
        return false;
    *value = start + nameLength + 1;
    *valueLength = end - *value;
    *at = end + 1 - text;
    return true;
}

// Lowercase hex only: one spelling per value.
bool hexBytes(const char* text, size_t length, BYTE* bytes, size_t count)
{
    if (length != count * 2)
        return false;
    for (size_t i = 0; i < length; i++) {
        char c = text[i];
        int nibble = isDigit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
        if (nibble < 0)
            return false;
        if (i % 2 == 0)
            bytes[i / 2] = static_cast<BYTE>(nibble << 4);
        else
            bytes[i / 2] |= static_cast<BYTE>(nibble);
    }
    return true;
}

// A decimal number of 1 to `most` digits, without a leading zero.
bool number(const char* text, size_t length, size_t most, ULONGLONG* value)
{
    if (length == 0 || length > most || (text[0] == '0' && length > 1))
        return false;
    *value = 0;
    for (size_t i = 0; i < length; i++) {
        if (!isDigit(text[i]))
            return false;
        *value = *value * 10 + (text[i] - '0');
    }
    return true;
}

// A version's numbers; 9 digits each at most, so they fit and compare.
bool versionNumbers(const char* text, size_t length, ULONGLONG numbers[4])
{
    int count = 0;
    size_t start = 0;
    for (size_t i = 0; i <= length; i++) {
        if (i < length && text[i] != '.')
            continue;
        if (count == 4 || !number(text + start, i - start, 9, &numbers[count]))
            return false;
        count++;
        start = i + 1;
    }
    for (; count < 4; count++)
        numbers[count] = 0;
    return true;
}

}  // namespace

bool versionAbove(const char* version, const char* than)
{
    ULONGLONG a[4], b[4];
    if (!versionNumbers(version, strlen(version), a) || !versionNumbers(than, strlen(than), b))
        return false;
    for (int i = 0; i < 4; i++) {
        if (a[i] != b[i])
            return a[i] > b[i];
    }
    return false;
}

bool readManifest(const char* text, size_t length, const BYTE* key, UpdateManifest* manifest)
{
    static const char first[] = "vestral-update 1\n";
    if (length > manifestMost || length < sizeof first - 1 || memcmp(text, first, sizeof first - 1) != 0)
        return false;
    size_t at = sizeof first - 1;
    const char* value;
    size_t valueLength;
    ULONGLONG unused[4];
    if (!line(text, length, &at, "version", &value, &valueLength) || valueLength >= sizeof manifest->version ||
        !versionNumbers(value, valueLength, unused))
        return false;
    memcpy(manifest->version, value, valueLength);
    manifest->version[valueLength] = '\0';
    if (!line(text, length, &at, "size", &value, &valueLength) || !number(value, valueLength, 19, &manifest->size))
        return false;
    if (!line(text, length, &at, "sha256", &value, &valueLength) ||
        !hexBytes(value, valueLength, manifest->sha256, 32))
        return false;
    const size_t signedLength = at;
    BYTE signature[64];
    if (!line(text, length, &at, "signature", &value, &valueLength) || !hexBytes(value, valueLength, signature, 64) ||
        at != length)
        return false;
    Sha256 sha;
    BYTE digest[32];
    if (!sha256Begin(&sha))
        return false;
    bool hashed = sha256Add(&sha, text, static_cast<ULONG>(signedLength));
    if (!sha256End(&sha, digest) || !hashed)
        return false;
    return signatureValid(digest, signature, key);
}

bool acceptManifest(const char* text, size_t length, const UpdateSettings& settings, UpdateManifest* manifest)
{
    return readManifest(text, length, settings.key, manifest) && manifest->size <= setupMost &&
           versionAbove(manifest->version, settings.version);
}
