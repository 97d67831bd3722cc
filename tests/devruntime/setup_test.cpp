// Installing and removing development runtimes. The registry hives are
// redirected to a scratch key for the test, so the prefix's real
// registrations (which other tests use) stay untouched.
#include "devcontrol.h"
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

bool exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// An install folder and what the installer put there.
void removeInstall(const std::wstring& folder)
{
    for (const wchar_t* file : {L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll", L"\\EBWebView\\x64\\devruntime-dependency.dll"})
        DeleteFileW((folder + file).c_str());
    DeleteFileW((folder + L"\\" + devRemovalMarker).c_str());
    RemoveDirectoryW((folder + L"\\EBWebView\\x64").c_str());
    RemoveDirectoryW((folder + L"\\EBWebView").c_str());
    RemoveDirectoryW(folder.c_str());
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
        EXPECT_TRUE(exists(folder + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"));
        EXPECT_TRUE(exists(folder + L"\\EBWebView\\x64\\" + devDependencyDll)) << "the dependency comes along";
        removeInstall(folder);
    }

    std::wstring error;
    ASSERT_TRUE(removeDevRuntimes(&error)) << testing::PrintToString(error);
    for (const Case& c : cases) EXPECT_EQ(registered(c.hive, c.channel), L"");
    EXPECT_TRUE(removeDevRuntimes(&error)) << "removing nothing is fine";
}

// Another version into the same channel and hive is an update: the folder
// it replaces is marked to go once unused; installing there again unmarks it.
// Another channel replaces nothing.
TEST_F(DevRuntimeSetup, AnUpdateMarksTheVersionItReplaces)
{
    const std::wstring source = ownExe();
    const std::wstring pid = std::to_wstring(GetCurrentProcessId());
    struct Step {
        DevChannel channel;
        const wchar_t* version;
        bool olderMarked;
        bool newerMarked;
    };
    const std::wstring older = L"1.2.3." + pid, newer = L"1.2.4." + pid;
    const Step steps[] = {
        {DevChannel::stable, older.c_str(), false, false},
        {DevChannel::beta, newer.c_str(), false, false},
        {DevChannel::stable, newer.c_str(), true, false},
        {DevChannel::stable, older.c_str(), false, true},
    };
    std::wstring folders[2];  // stable's older and newer
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(step.channel) << " " << testing::PrintToString(step.version));
        std::wstring folder, error;
        ASSERT_TRUE(installDevRuntime(source.c_str(), step.channel, DevHive::user, step.version, &folder, &error))
            << testing::PrintToString(error);
        if (step.channel == DevChannel::beta) {
            removeInstall(folder);
            continue;
        }
        folders[step.version == newer ? 1 : 0] = folder;
        EXPECT_EQ(exists(folders[0] + L"\\" + devRemovalMarker), step.olderMarked);
        if (!folders[1].empty()) {
            EXPECT_EQ(exists(folders[1] + L"\\" + devRemovalMarker), step.newerMarked);
        }
    }
    for (const std::wstring& folder : folders) removeInstall(folder);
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
