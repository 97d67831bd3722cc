// A setup in the update tests' place: it only writes its command line to
// the file VESTRAL_TEST_SETUP_LOG names, so a test sees whether and how the
// launcher started it.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    wchar_t log[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(L"VESTRAL_TEST_SETUP_LOG", log, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return 2;
    HANDLE file = CreateFileW(log, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 2;
    const wchar_t* line = GetCommandLineW();
    char text[2048];
    int bytes = WideCharToMultiByte(CP_UTF8, 0, line, -1, text, sizeof text - 1, nullptr, nullptr);
    DWORD written = 0;
    if (bytes > 0) {
        text[bytes - 1] = '\n';
        WriteFile(file, text, bytes, &written, nullptr);
    }
    CloseHandle(file);
    return 0;
}
