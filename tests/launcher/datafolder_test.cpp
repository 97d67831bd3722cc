#include "launcher.h"
#include "support.h"

#include <gtest/gtest.h>

namespace {

struct PathCase {
    const wchar_t* in;
    const wchar_t* out;
};

TEST(NormalisePath, CleansLexicallyAndKeepsTheVolume)
{
    const PathCase cases[] = {
        {L"C:\\Users\\p\\AppData\\Local", L"C:\\Users\\p\\AppData\\Local"},
        {L"C:/Users/p/AppData/Local/", L"C:\\Users\\p\\AppData\\Local"},
        {L"C:\\\\Users\\\\\\p\\", L"C:\\Users\\p"},
        {L"C:\\Users\\.\\p\\.", L"C:\\Users\\p"},
        {L"C:\\Users\\p\\..\\q", L"C:\\Users\\q"},
        {L"C:\\a\\b\\..\\..\\..\\..\\c", L"C:\\c"},  // never above the drive root
        {L"C:\\", L"C:\\"},
        {L"C:\\..", L"C:\\"},
        {L"c:/", L"c:\\"},
        {L"\\\\server\\share\\Users\\p", L"\\\\server\\share\\Users\\p"},
        {L"//server/share//Users/./p/", L"\\\\server\\share\\Users\\p"},
        {L"\\\\server\\share\\..\\..\\p", L"\\\\server\\share\\p"},  // the share is the root
        {L"\\Users\\p\\..", L"\\Users"},
        {L"a\\..\\..\\b", L"..\\b"},
        {L"..\\..\\a\\..", L"..\\.."},
        {L"", L"."},
        {L"C:\\Пользователи\\Иван\\AppData\\Local", L"C:\\Пользователи\\Иван\\AppData\\Local"},
        {L"C:\\Пользователи\\Иван\\..\\Ёжик", L"C:\\Пользователи\\Ёжик"},
    };
    for (const PathCase& c : cases) {
        std::wstring path = c.in;
        normalisePath(&path[0]);
        EXPECT_EQ(utf8(c.out), utf8(path.c_str())) << utf8(c.in);
    }
}

struct FolderCase {
    const wchar_t* localAppData;  // nullptr: unset
    const wchar_t* folder;        // nullptr: none
};

TEST(DataFolder, JoinsLocalAppDataWithTheProductPath)
{
    const FolderCase cases[] = {
        {L"C:\\Users\\p\\AppData\\Local", L"C:\\Users\\p\\AppData\\Local\\kelmix\\Vestral\\WebView"},
        {L"C:/Users/p/AppData/Local/", L"C:\\Users\\p\\AppData\\Local\\kelmix\\Vestral\\WebView"},
        {L"\\\\nas\\home\\p\\Local", L"\\\\nas\\home\\p\\Local\\kelmix\\Vestral\\WebView"},
        {L"D:\\Профиль\\Локальные", L"D:\\Профиль\\Локальные\\kelmix\\Vestral\\WebView"},
        {L"", nullptr},
        {nullptr, nullptr},
    };
    for (const FolderCase& c : cases) {
        SetEnvironmentVariableW(L"LocalAppData", c.localAppData);
        wchar_t* folder = dataFolder();
        if (c.folder) {
            ASSERT_NE(nullptr, folder);
            EXPECT_EQ(utf8(c.folder), utf8(folder));
        } else {
            EXPECT_EQ(nullptr, folder) << (c.localAppData ? "empty" : "unset");
        }
        if (folder)
            HeapFree(GetProcessHeap(), 0, folder);
    }
}

}  // namespace
