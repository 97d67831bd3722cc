// Runtime discovery over a table of registry layouts. Each case gets its own
// pair of "Software" keys standing in for the machine and user hives, and a
// folder where the listed install folders (with or without the client
// library) are laid out.
#include "discovery.h"
#include "support.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

enum Hive { machine, user };
enum Channel { stable, beta, dev, canary };

const wchar_t* const channelKeys[] = {
    L"Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",
    L"Microsoft\\EdgeUpdate\\ClientState\\{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}",
    L"Microsoft\\EdgeUpdate\\ClientState\\{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}",
    L"Microsoft\\EdgeUpdate\\ClientState\\{65C35B14-6C1D-4122-AC46-7148CC9D6497}",
};

enum Value { sz, szWithTrailingNuls, expandSz, multiSz, binary, dword, noValue };

struct Entry {
    Hive hive;
    Channel channel;
    const wchar_t* folder;  // last component of the install folder
    bool withDll = true;
    Value value = sz;
};

struct Case {
    const char* name;
    std::vector<Entry> entries;
    const wchar_t* expected;  // nullptr: no runtime
};

const Case cases[] = {
    {"nothing installed", {}, nullptr},
    {"stable alone", {{machine, stable, L"120.0.2210.91"}}, L"120.0.2210.91"},
    {"beta alone", {{user, beta, L"121.0.2277.4"}}, L"121.0.2277.4 beta"},
    {"dev alone", {{machine, dev, L"122.0.2300.1"}}, L"122.0.2300.1 dev"},
    {"canary alone", {{user, canary, L"123.0.2310.0"}}, L"123.0.2310.0 canary"},
    {"machine before user in a channel", {{user, stable, L"130.0.1.1"}, {machine, stable, L"120.0.1.1"}}, L"120.0.1.1"},
    {"channel order before hive order", {{machine, beta, L"130.0.1.1"}, {user, stable, L"120.0.1.1"}}, L"120.0.1.1"},
    {"first channel wins, not the newest", {{machine, canary, L"140.0.1.1"}, {user, dev, L"100.0.1.1"}}, L"100.0.1.1 dev"},
    {"beta before dev", {{machine, dev, L"130.0.1.1"}, {machine, beta, L"121.0.1.1"}}, L"121.0.1.1 beta"},
    {"too old", {{machine, stable, L"86.0.615.99"}}, nullptr},
    {"oldest accepted", {{machine, stable, L"86.0.616.0"}}, L"86.0.616.0"},
    {"too old falls through to the next channel", {{machine, stable, L"85.9.9999.9"}, {machine, canary, L"90.0.1.1"}}, L"90.0.1.1 canary"},
    {"0.0.0.0 in machine, good user", {{machine, stable, L"0.0.0.0"}, {user, stable, L"120.0.2210.91"}}, L"120.0.2210.91"},
    {"folder without the library", {{machine, stable, L"120.0.1.1", false}, {user, stable, L"119.0.1.1"}}, L"119.0.1.1"},
    {"only folders without the library", {{machine, stable, L"120.0.1.1", false}, {user, beta, L"121.0.1.1", false}}, nullptr},
    {"trailing NULs in the data", {{machine, stable, L"120.0.2210.91", true, szWithTrailingNuls}}, L"120.0.2210.91"},
    {"key without the value", {{machine, stable, L"120.0.1.1", true, noValue}, {user, stable, L"119.0.1.1"}}, L"119.0.1.1"},
    {"wrong value types",
     {{machine, stable, L"120.0.1.1", true, dword},
      {user, stable, L"120.0.1.2", true, binary},
      {machine, beta, L"120.0.1.3", true, multiSz},
      {machine, dev, L"120.0.1.5"}},
     L"120.0.1.5 dev"},
    // RegGetValueW expands an expandable string; it is still a path.
    {"expandable string", {{user, beta, L"120.0.1.4", true, expandSz}}, L"120.0.1.4 beta"},
    {"junk versions",
     {{machine, stable, L"abc"},
      {user, stable, L"120.0.1"},
      {machine, beta, L"120.0.1.2.3"},
      {user, beta, L"120.0.-1.2"},
      {machine, dev, L"1.2.3.4x"},
      {user, dev, L" 120.0.1.2"},
      {machine, canary, L"9999999999.0.0.0"},
      {user, canary, L"120..1.2"}},
     nullptr},
    // The client library's path would be too long to load.
    {"install folder too long", {{machine, stable, L"a123456789b123456789c123456789d123456789e123456789f123456789g123456789h123456789i123456789j123456789k123456789l123456789m123456789n123456789o123456789p123456789q123456789r123456789s123456789t123456789\\120.0.1.1"}, {user, stable, L"119.0.1.1"}}, L"119.0.1.1"},
    {"Cyrillic install folder", {{user, stable, L"Веб\\120.0.2210.91"}}, L"120.0.2210.91"},
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class Discovery : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        root_ = L"Software\\VestralTests\\" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(GetTickCount());
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, (root_ + L"\\machine").c_str(), 0, nullptr, 0,
                                                 KEY_ALL_ACCESS, nullptr, &hives_[machine], nullptr));
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, (root_ + L"\\user").c_str(), 0, nullptr, 0,
                                                 KEY_ALL_ACCESS, nullptr, &hives_[user], nullptr));
        folder_ = newTempFolder(L"discovery");
        ASSERT_FALSE(folder_.empty());
    }

    void TearDown() override
    {
        for (HKEY& key : hives_) {
            if (key)
                RegCloseKey(key);
        }
        RegDeleteTreeW(HKEY_CURRENT_USER, root_.c_str());
    }

    void lay(const Entry& e)
    {
        std::wstring install = folder_ + L"\\" + std::to_wstring(e.hive) + L"-" + std::to_wstring(e.channel) + L"\\" +
                               e.folder;
        if (e.withDll) {
            ASSERT_EQ(ERROR_SUCCESS, createFolders(install + L"\\EBWebView\\x64"));
            ASSERT_TRUE(writeFile(install + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll", "MZ"));
        }
        HKEY key;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(hives_[e.hive], channelKeys[e.channel], 0, nullptr, 0, KEY_ALL_ACCESS,
                                                 nullptr, &key, nullptr));
        std::wstring data = install;
        DWORD type = REG_SZ;
        DWORD number = 1;
        switch (e.value) {
        case sz: break;
        case szWithTrailingNuls: data.append(3, L'\0'); break;
        case expandSz: type = REG_EXPAND_SZ; break;
        case multiSz: type = REG_MULTI_SZ; data += L'\0'; break;
        case binary: type = REG_BINARY; break;
        case dword: type = REG_DWORD; break;
        case noValue: RegCloseKey(key); return;
        }
        const BYTE* bytes = reinterpret_cast<const BYTE*>(data.c_str());
        DWORD size = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
        if (type == REG_DWORD) {
            bytes = reinterpret_cast<const BYTE*>(&number);
            size = sizeof number;
        }
        EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, L"EBWebView", 0, type, bytes, size));
        RegCloseKey(key);
    }

    static LONG createFolders(const std::wstring& path)
    {
        // Creates every missing folder along the path.
        for (size_t i = path.find(L'\\', 3); ; i = path.find(L'\\', i + 1)) {
            std::wstring part = path.substr(0, i);
            if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
                return static_cast<LONG>(GetLastError());
            if (i == std::wstring::npos)
                return ERROR_SUCCESS;
        }
    }

    std::wstring root_;
    std::wstring folder_;
    HKEY hives_[2] = {};
};

TEST_P(Discovery, FindsTheFirstUsableRuntime)
{
    const Case& c = GetParam();
    for (const Entry& e : c.entries)
        lay(e);
    RuntimeInfo found;
    HRESULT hr = findRuntimeUnder(hives_[machine], hives_[user], &found);
    if (!c.expected) {
        EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), hr);
        return;
    }
    ASSERT_EQ(S_OK, hr);
    EXPECT_EQ(utf8(c.expected), utf8(found.version));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(found.clientDll)) << utf8(found.clientDll);
    EXPECT_NE(nullptr, wcsstr(found.clientDll, L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"));
}

std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    std::string name;
    for (const char* p = info.param.name; *p; p++)
        name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Layouts, Discovery, ::testing::ValuesIn(cases), caseName);

// Every way discovery reaches a key below the two hives: opening it, or
// reading a value through a subkey path. Each access records the hive it is
// below, its path from there, and the registry view it asked for.
struct KeyAccess {
    Hive hive;
    std::wstring path;
    REGSAM view;  // KEY_WOW64_32KEY, KEY_WOW64_64KEY or 0
};
std::vector<KeyAccess> accesses;
// Handles below a hive, with that hive and their path from it.
struct OpenKey {
    HKEY handle;
    Hive hive;
    std::wstring path;
};
std::vector<OpenKey> openKeys;
decltype(&RegOpenKeyExW) realRegOpenKeyExW;
decltype(&RegGetValueW) realRegGetValueW;

const OpenKey* below(HKEY key)
{
    for (auto it = openKeys.rbegin(); it != openKeys.rend(); ++it) {
        if (it->handle == key)
            return &*it;
    }
    return nullptr;
}

std::wstring joined(const std::wstring& path, const wchar_t* subKey)
{
    return path.empty() ? subKey : path + L"\\" + subKey;
}

LSTATUS WINAPI recordedRegOpenKeyExW(HKEY parent, LPCWSTR key, DWORD options, REGSAM access, PHKEY opened)
{
    LSTATUS status = realRegOpenKeyExW(parent, key, options, access, opened);
    if (const OpenKey* from = below(parent)) {
        OpenKey child = {status == ERROR_SUCCESS ? *opened : nullptr, from->hive, joined(from->path, key ? key : L"")};
        accesses.push_back({child.hive, child.path, access & KEY_WOW64_RES});
        if (child.handle)
            openKeys.push_back(child);
    }
    return status;
}

LSTATUS WINAPI recordedRegGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR value, DWORD flags, LPDWORD type, PVOID data,
                                    LPDWORD bytes)
{
    const OpenKey* from = below(key);
    if (from && subKey && *subKey) {
        REGSAM view = (flags & RRF_SUBKEY_WOW6432KEY ? KEY_WOW64_32KEY : 0) |
                      (flags & RRF_SUBKEY_WOW6464KEY ? KEY_WOW64_64KEY : 0);
        accesses.push_back({from->hive, joined(from->path, subKey), view});
    }
    return realRegGetValueW(key, subKey, value, flags, type, data, bytes);
}

// The machine-wide keys live in the 32-bit registry view, and a key below
// one opened in that view must be opened in it too; the per-user keys are
// not redirected. Wine resolves them right either way, so the accesses
// are checked: however discovery reaches a channel's key (opening it, or
// reading through a subkey path), machine-wide it asks for the 32-bit
// view, per user it does not.
class DiscoveryCalls : public Discovery {};

TEST_F(DiscoveryCalls, ReachMachineKeysInThe32BitViewAndUserKeysOutsideIt)
{
    for (Hive hive : {machine, user}) {
        for (Channel channel : {stable, beta, dev, canary})
            lay({hive, channel, L"120.0.1.1", false});  // nothing usable: every candidate is looked at
    }
    accesses.clear();
    openKeys = {{hives_[machine], machine, L""}, {hives_[user], user, L""}};
    // Whichever of the two the code does not call is not imported: nothing to record.
    realRegOpenKeyExW = reinterpret_cast<decltype(&RegOpenKeyExW)>(
        patchImport("advapi32.dll", "RegOpenKeyExW", reinterpret_cast<void*>(&recordedRegOpenKeyExW)));
    realRegGetValueW = reinterpret_cast<decltype(&RegGetValueW)>(
        patchImport("advapi32.dll", "RegGetValueW", reinterpret_cast<void*>(&recordedRegGetValueW)));
    ASSERT_TRUE(realRegOpenKeyExW || realRegGetValueW);
    RuntimeInfo found;
    HRESULT hr = findRuntimeUnder(hives_[machine], hives_[user], &found);
    if (realRegOpenKeyExW)
        patchImport("advapi32.dll", "RegOpenKeyExW", reinterpret_cast<void*>(realRegOpenKeyExW));
    if (realRegGetValueW)
        patchImport("advapi32.dll", "RegGetValueW", reinterpret_cast<void*>(realRegGetValueW));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), hr);

    for (Hive hive : {machine, user}) {
        for (const wchar_t* key : channelKeys) {
            bool reached = false;
            for (const KeyAccess& a : accesses)
                reached = reached || (a.hive == hive && a.path == key);
            EXPECT_TRUE(reached) << "hive " << hive << " " << utf8(key);
        }
    }
    for (const KeyAccess& a : accesses) {
        if (a.hive == machine)
            EXPECT_EQ(KEY_WOW64_32KEY, a.view) << "machine-wide " << utf8(a.path);
        else
            EXPECT_FALSE(a.view & KEY_WOW64_32KEY) << "per user " << utf8(a.path);
    }
}

TEST(VersionParsing, AcceptsOnlyFourDecimalParts)
{
    unsigned long long v[4];
    EXPECT_TRUE(parseVersion(L"120.0.2210.91", v));
    EXPECT_EQ(120u, v[0]);
    EXPECT_EQ(91u, v[3]);
    for (const wchar_t* junk : {L"", L"1", L"1.2.3", L"1.2.3.4.5", L"1.2.3.", L".1.2.3", L"a.b.c.d", L"1.2.3.4 beta",
                                L"+1.2.3.4", L"1.2.3.4\n", L"1234567890.0.0.0"})
        EXPECT_FALSE(parseVersion(junk, v)) << utf8(junk);
}

}  // namespace
