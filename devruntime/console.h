// Text output of the two console tools: wide text on a console, UTF-8 when
// redirected (so Cyrillic paths survive in logs and pipes).
#pragma once

#include <windows.h>

#include <string>

inline void writeText(DWORD stream, const std::wstring& text)
{
    HANDLE handle = GetStdHandle(stream);
    DWORD mode;
    DWORD written;
    if (GetConsoleMode(handle, &mode)) {
        WriteConsoleW(handle, text.c_str(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                   nullptr);
    std::string bytes(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &bytes[0], size, nullptr, nullptr);
    WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}
