// Paths of build outputs, handed to the tests as the build machine spells them.
#pragma once

#include <windows.h>

#include <string>

// A Unix path (a build under Wine) is reached through Wine's drive Z:, which
// maps the Unix root; a Windows path only gets its separators normalised.
inline std::wstring buildPath(const char* utf8) {
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring path(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, &path[0], n);
    path.resize(static_cast<size_t>(n - 1));
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    if (!path.empty() && path[0] == L'\\') path = L"Z:" + path;
    return path;
}

inline std::wstring launcherPath() { return buildPath(VESTRAL_EXE); }
