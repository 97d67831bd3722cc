#include "probe.h"

#include <objbase.h>
#include <shlobj.h>

int printShortcut(const wchar_t* lnkPath)
{
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    IShellLinkW* link = nullptr;
    IPersistFile* file = nullptr;
    int result = 1;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link))) &&
        SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
        SUCCEEDED(file->Load(lnkPath, STGM_READ))) {
        wchar_t target[MAX_PATH] = L"";
        wchar_t arguments[1024] = L"";
        wchar_t folder[MAX_PATH] = L"";
        PIDLIST_ABSOLUTE item = nullptr;
        // The target as the shell resolves it: from the item list, which
        // keeps names in Unicode (Wine stores the plain path in the ANSI
        // code page only).
        if (SUCCEEDED(link->GetIDList(&item)) && item && SHGetPathFromIDListW(item, target) &&
            SUCCEEDED(link->GetArguments(arguments, 1024)) &&
            SUCCEEDED(link->GetWorkingDirectory(folder, MAX_PATH))) {
            print(std::wstring(L"target=") + target + L"\narguments=" + arguments + L"\nfolder=" + folder + L"\n");
            result = 0;
        }
        CoTaskMemFree(item);
    }
    if (file) file->Release();
    if (link) link->Release();
    CoUninitialize();
    return result;
}
