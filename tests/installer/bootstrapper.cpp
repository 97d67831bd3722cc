// Stands in for Microsoft's WebView2 bootstrapper in the installer tests:
// appends its arguments as one line to the file named by
// VESTRAL_BOOTSTRAPPER_LOG, then exits with VESTRAL_BOOTSTRAPPER_EXIT (0).
#include <windows.h>

#include <stdlib.h>
#include <string>

int wmain()
{
    // The arguments exactly as passed: the command line after the program.
    const wchar_t* p = GetCommandLineW();
    if (*p == L'"') {
        p = wcschr(p + 1, L'"');
        p = p ? p + 1 : L"";
    } else {
        while (*p && *p != L' ' && *p != L'\t') ++p;
    }
    while (*p == L' ' || *p == L'\t') ++p;

    wchar_t logPath[MAX_PATH];
    if (!GetEnvironmentVariableW(L"VESTRAL_BOOTSTRAPPER_LOG", logPath, MAX_PATH)) return 90;
    HANDLE log = CreateFileW(logPath, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (log == INVALID_HANDLE_VALUE) return 91;
    std::wstring line = std::wstring(p) + L"\n";
    int size = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0, nullptr,
                                   nullptr);
    std::string bytes(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), &bytes[0], size, nullptr, nullptr);
    DWORD written = 0;
    bool ok = WriteFile(log, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(log);
    if (!ok) return 92;

    wchar_t exitCode[16];
    if (GetEnvironmentVariableW(L"VESTRAL_BOOTSTRAPPER_EXIT", exitCode, 16)) return _wtoi(exitCode);
    return 0;
}
