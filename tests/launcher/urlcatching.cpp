#include "urlcatching.h"

#include "support.h"

#include <gtest/gtest.h>

namespace {

const wchar_t httpsCommand[] = L"Software\\Classes\\https\\shell\\open\\command";

void setCommand(const std::wstring& command)
{
    EXPECT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_LOCAL_MACHINE, httpsCommand, nullptr, REG_SZ, command.c_str(),
                                             static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))));
}

}  // namespace

std::wstring catchHttpsUrls()
{
    wchar_t old[1024] = L"";
    DWORD size = sizeof old;
    std::wstring saved;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, httpsCommand, nullptr, RRF_RT_REG_SZ, nullptr, old, &size) == ERROR_SUCCESS)
        saved = old;
    setCommand(L"\"" + windowsPath(URL_CATCHER_EXE) + L"\" \"%1\"");
    return saved;
}

void releaseHttpsUrls(const std::wstring& saved)
{
    setCommand(saved);
}
