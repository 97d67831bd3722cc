/* Stands in for a system DLL of the same name. If anything loads it, it
   appends its own path to the file named by VESTRAL_PLANT_MARKER. Built
   without the C runtime so that it can carry any name, msvcrt.dll included. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    WCHAR marker[MAX_PATH], me[MAX_PATH + 1];
    DWORD n = GetEnvironmentVariableW(L"VESTRAL_PLANT_MARKER", marker, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return TRUE;
    DWORD len = GetModuleFileNameW(self, me, MAX_PATH);
    me[len] = L'\n';
    HANDLE f = CreateFileW(marker, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, NULL);
    if (f == INVALID_HANDLE_VALUE) return TRUE;
    DWORD written;
    WriteFile(f, me, (len + 1) * sizeof(WCHAR), &written, NULL);
    CloseHandle(f);
    return TRUE;
}
