#include "launcher.h"

#include <string.h>
#include <wctype.h>

namespace {

// Length of the volume at the start of `path` (separators already '\'):
// "C:", or "\\server\share" for a UNC path; 0 when there is none.
size_t volumeLength(const wchar_t* path)
{
    if (iswalpha(path[0]) && path[1] == L':')
        return 2;
    if (path[0] == L'\\' && path[1] == L'\\' && path[2] && path[2] != L'\\') {
        const wchar_t* p = path + 2;
        while (*p && *p != L'\\')  // server
            p++;
        if (*p)
            p++;
        while (*p && *p != L'\\')  // share
            p++;
        return p - path;
    }
    return 0;
}

bool isDotDot(const wchar_t* part, size_t length)
{
    return length == 2 && part[0] == L'.' && part[1] == L'.';
}

}  // namespace

void normalisePath(wchar_t* path)
{
    for (wchar_t* p = path; *p; p++) {
        if (*p == L'/')
            *p = L'\\';
    }
    const size_t volume = volumeLength(path);
    const bool rooted = path[volume] == L'\\';
    // Components are copied down in place; the output never outruns the input.
    wchar_t* const first = path + volume + (rooted ? 1 : 0);
    wchar_t* out = first;
    const wchar_t* in = path + volume;
    for (;;) {
        while (*in == L'\\')
            in++;
        if (!*in)
            break;
        const wchar_t* end = in;
        while (*end && *end != L'\\')
            end++;
        size_t length = end - in;
        if (length == 1 && in[0] == L'.') {
            in = end;
            continue;
        }
        wchar_t* last = out;  // start of the last component written
        while (last > first && last[-1] != L'\\')
            last--;
        if (isDotDot(in, length) && out > first && !isDotDot(last, out - last)) {
            out = last > first ? last - 1 : first;
        } else if (!isDotDot(in, length) || !rooted) {
            // A relative path may climb; a rooted one stops at its root.
            if (out > first)
                *out++ = L'\\';
            memmove(out, in, length * sizeof(wchar_t));
            out += length;
        }
        in = end;
    }
    if (out == path)
        *out++ = L'.';
    *out = L'\0';
}

wchar_t* dataFolder()
{
    static const wchar_t product[] = L"\\kelmix\\Vestral\\WebView";
    DWORD size = GetEnvironmentVariableW(L"LocalAppData", nullptr, 0);
    if (size <= 1)  // unset, or only the terminator of an empty value
        return nullptr;
    wchar_t* folder = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, (size + ARRAYSIZE(product)) * sizeof(wchar_t)));
    if (!folder)
        return nullptr;
    DWORD length = GetEnvironmentVariableW(L"LocalAppData", folder, size);
    if (length == 0 || length >= size) {
        HeapFree(GetProcessHeap(), 0, folder);
        return nullptr;
    }
    memcpy(folder + length, product, sizeof product);
    normalisePath(folder);
    return folder;
}
