#include "probe.h"

#include "support.h"

#include <wincrypt.h>

namespace {

const DWORD windowTimeoutMs = 30000;

const wchar_t* buttonName(int id)
{
    switch (id) {
    case IDRETRY: return L"retry";
    case IDCANCEL: return L"cancel";
    case IDYES: return L"yes";
    case IDNO: return L"no";
    case IDOK: return L"ok";
    }
    return nullptr;
}

}  // namespace

int buttonId(const wchar_t* name)
{
    for (int id : {IDRETRY, IDCANCEL, IDYES, IDNO, IDOK}) {
        if (!wcscmp(buttonName(id), name)) return id;
    }
    return 0;
}

int waitForClass(const wchar_t* className)
{
    return waitUntil(windowTimeoutMs, [&] { return FindWindowW(className, nullptr) != nullptr; }) ? 0 : 1;
}

int closeClass(const wchar_t* className)
{
    HWND window = FindWindowW(className, nullptr);
    if (!window) return 1;
    PostMessageW(window, WM_CLOSE, 0, 0);
    return waitUntil(windowTimeoutMs, [&] { return FindWindowW(className, nullptr) == nullptr; }) ? 0 : 1;
}

int printProcessId(const wchar_t* className)
{
    DWORD id = 0;
    HWND window = FindWindowW(className, nullptr);
    if (!window || !GetWindowThreadProcessId(window, &id)) return 1;
    print(std::to_wstring(id) + L"\n");
    return 0;
}

int trustCertificate(const wchar_t* derFile)
{
    HANDLE file = CreateFileW(derFile, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    BYTE der[16384];
    DWORD length = 0;
    bool read = ReadFile(file, der, sizeof der, &length, nullptr) && length < sizeof der;
    CloseHandle(file);
    return read && CertAddEncodedCertificateToSystemStoreW(L"Root", der, length) ? 0 : 1;
}

int answerDialog(const wchar_t* button, const wchar_t* commandLine)
{
    int id = buttonId(button);
    if (!id) {
        print(L"unknown button " + std::wstring(button) + L"\n");
        return 2;
    }
    JobChild child;
    if (!startInJob(commandLine, &child)) {
        print(L"cannot start " + std::wstring(commandLine) + L"\n");
        closeJob(&child);
        return 1;
    }
    MessageBoxSeen box;
    bool seen = waitForMessageBox(child.id, windowTimeoutMs, &box);
    if (seen) {
        print(L"caption=" + box.caption + L"\ntext=" + box.text + L"\n");
        answerMessageBox(box.window, id);
    } else {
        print(L"no message box\n");
    }
    long code = seen ? waitForExit(&child, 30000) : -1;
    closeJob(&child);
    print(L"exit=" + std::to_wstring(code) + L"\n");
    return seen && code != -1 ? 0 : 1;
}
