// Installing and removing development runtimes. The registry hives are
// redirected to a scratch key for the test, so the prefix's real
// registrations (which other tests use) stay untouched.
#include "setup.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <gtest/gtest.h>

namespace {

std::wstring knownFolder(REFKNOWNFOLDERID id)
{
    wchar_t* raw = nullptr;
    EXPECT_EQ(SHGetKnownFolderPath(id, 0, nullptr, &raw), S_OK);
    std::wstring path = raw ? raw : L"";
    CoTaskMemFree(raw);
    return path;
}

std::wstring ownExe()
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::wstring(path, n);
}

class DevRuntimeSetup : public ::testing::Test {
protected:
    void SetUp() override
    {
        scratch_ = L"Software\\VestralDevRuntimeSetupTest" + std::to_wstring(GetCurrentProcessId());
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (scratch_ + L"\\machine").c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &machine_, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (scratch_ + L"\\user").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &user_, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegOverridePredefKey(HKEY_LOCAL_MACHINE, machine_), ERROR_SUCCESS);
        ASSERT_EQ(RegOverridePredefKey(HKEY_CURRENT_USER, user_), ERROR_SUCCESS);
        // Writing through the predefined keys must land in the scratch keys,
        // or the removal below would wipe the prefix's real registrations.
        for (auto [predefined, scratch] : {std::pair{HKEY_LOCAL_MACHINE, machine_}, std::pair{HKEY_CURRENT_USER, user_}}) {
            DWORD one = 1;
            ASSERT_EQ(RegSetKeyValueW(predefined, nullptr, L"probe", REG_DWORD, &one, sizeof one), ERROR_SUCCESS);
            ASSERT_EQ(RegGetValueW(scratch, nullptr, L"probe", RRF_RT_REG_DWORD, nullptr, nullptr, nullptr),
                      ERROR_SUCCESS);
        }
    }

    void TearDown() override
    {
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        RegCloseKey(machine_);
        RegCloseKey(user_);
        RegDeleteTreeW(HKEY_CURRENT_USER, scratch_.c_str());
    }

    // The EBWebView value of a channel, or "" when its key is missing.
    static std::wstring registered(DevHive hive, DevChannel channel)
    {
        std::wstring key = std::wstring(hive == DevHive::machine ? L"SOFTWARE" : L"Software") +
                           L"\\Microsoft\\EdgeUpdate\\ClientState\\" + devChannelGuid(channel);
        wchar_t value[MAX_PATH] = L"";
        DWORD size = sizeof value;
        DWORD flags = RRF_RT_REG_SZ | (hive == DevHive::machine ? RRF_SUBKEY_WOW6432KEY : 0);
        RegGetValueW(hive == DevHive::machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, key.c_str(), L"EBWebView",
                     flags, nullptr, value, &size);
        return value;
    }

    std::wstring scratch_;
    HKEY machine_ = nullptr;
    HKEY user_ = nullptr;
};

TEST_F(DevRuntimeSetup, InstallsIntoTheChannelsFolderAndRegistersIt)
{
    struct Case {
        DevChannel channel;
        DevHive hive;
        const wchar_t* product;
    };
    const Case cases[] = {
        {DevChannel::stable, DevHive::machine, L"\\Microsoft\\EdgeWebView\\Application\\"},
        {DevChannel::beta, DevHive::machine, L"\\Microsoft\\Edge Beta\\Application\\"},
        {DevChannel::dev, DevHive::user, L"\\Microsoft\\Edge Dev\\Application\\"},
        {DevChannel::canary, DevHive::user, L"\\Microsoft\\Edge SxS\\Application\\"},
    };
    const std::wstring version = L"1.2.3." + std::to_wstring(GetCurrentProcessId());
    // Any file will do as the DLL; the test program itself is at hand, with
    // the runtime's dependency beside it (the build puts it there).
    const std::wstring source = ownExe();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.channel));
        std::wstring folder;
        std::wstring error;
        ASSERT_TRUE(installDevRuntime(source.c_str(), c.channel, c.hive, version.c_str(), &folder, &error))
            << testing::PrintToString(error);
        std::wstring root =
            knownFolder(c.hive == DevHive::machine ? FOLDERID_ProgramFilesX86 : FOLDERID_LocalAppData);
        EXPECT_EQ(folder, root + c.product + version);
        EXPECT_EQ(registered(c.hive, c.channel), folder);
        std::wstring dll = folder + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
        std::wstring dependency = folder + L"\\EBWebView\\x64\\" + devDependencyDll;
        EXPECT_NE(GetFileAttributesW(dll.c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_NE(GetFileAttributesW(dependency.c_str()), INVALID_FILE_ATTRIBUTES) << "the dependency comes along";
        DeleteFileW(dll.c_str());
        DeleteFileW(dependency.c_str());
        RemoveDirectoryW((folder + L"\\EBWebView\\x64").c_str());
        RemoveDirectoryW((folder + L"\\EBWebView").c_str());
        RemoveDirectoryW(folder.c_str());
    }

    std::wstring error;
    ASSERT_TRUE(removeDevRuntimes(&error)) << testing::PrintToString(error);
    for (const Case& c : cases) EXPECT_EQ(registered(c.hive, c.channel), L"");
    EXPECT_TRUE(removeDevRuntimes(&error)) << "removing nothing is fine";
}

TEST_F(DevRuntimeSetup, RefusesBadVersionsAndMissingFiles)
{
    const std::wstring source = ownExe();
    struct Case {
        const wchar_t* dll;
        const wchar_t* version;
    };
    const Case cases[] = {
        {source.c_str(), L""},
        {source.c_str(), nullptr},
        {source.c_str(), L"1.2.3"},
        {source.c_str(), L"1.2.3.4.5"},
        {source.c_str(), L"1..2.3"},
        {source.c_str(), L"1.2.3.x"},
        {source.c_str(), L"1.2.3.4\\..\\..\\x"},
        {L"C:\\no such folder\\EmbeddedBrowserWebView.dll", L"1.2.3.4"},
        {nullptr, L"1.2.3.4"},
    };
    for (const Case& c : cases) {
        std::wstring folder;
        std::wstring error;
        EXPECT_FALSE(installDevRuntime(c.dll, DevChannel::stable, DevHive::user, c.version, &folder, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(registered(DevHive::user, DevChannel::stable), L"");
    }
}

}  // namespace
