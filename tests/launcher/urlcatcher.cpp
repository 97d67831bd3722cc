// Stands in for the browser in tests: writes the address it was asked to
// open to the file named by VESTRAL_TEST_URL_FILE.
#include <windows.h>
#include <shellapi.h>

#include <string>

int main()
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    wchar_t file[MAX_PATH];
    if (!argv || argc < 2 || !GetEnvironmentVariableW(L"VESTRAL_TEST_URL_FILE", file, MAX_PATH))
        return 2;
    int n = WideCharToMultiByte(CP_UTF8, 0, argv[1], -1, nullptr, 0, nullptr, nullptr);
    std::string url(n > 0 ? n - 1 : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, argv[1], -1, &url[0], n, nullptr, nullptr);
    url += '\n';
    HANDLE out = CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    WriteFile(out, url.data(), static_cast<DWORD>(url.size()), &written, nullptr);
    CloseHandle(out);
    return 0;
}
