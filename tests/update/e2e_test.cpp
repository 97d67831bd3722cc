// A launcher built with update settings, end to end in the prefix's
// development runtime: a setup kept by an earlier run is started when the
// player closes the game, and not when Windows ends the session; the run
// ends with status 0 either way. (The schedule and the downloads are the
// in-process rows': they take a minute and a day.)
#include "support.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string readAll(const std::wstring& path)
{
    std::vector<std::string> lines = readLines(path);
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

class UpdatingLauncher : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::wstring folder = newTempFolder(L"updating");
        ASSERT_FALSE(folder.empty());
        localAppData_ = folder + L"\\Local";
        update_ = localAppData_ + L"\\kelmix\\Vestral\\Update";
        setupLog_ = folder + L"\\setup.log";
        runtimeLog_ = folder + L"\\runtime.log";
        // The fixture's CA, so the kept setup's signature is trusted.
        std::string ca = bytes(windowsPath(UPDATE_FIXTURES) + L"\\keys\\ca.der");
        ASSERT_TRUE(CertAddEncodedCertificateToSystemStoreW(L"Root", reinterpret_cast<const BYTE*>(ca.data()),
                                                            static_cast<DWORD>(ca.size())));
        // What an earlier run downloaded: a setup and the manifest signed with
        // the key this launcher embeds.
        std::wstring kept = windowsPath(UPDATE_FIXTURES) + L"\\www\\e2e\\";
        ASSERT_EQ(0, SHCreateDirectoryExW(nullptr, update_.c_str(), nullptr));
        ASSERT_TRUE(CopyFileW((kept + L"update.txt").c_str(), (update_ + L"\\update.txt").c_str(), FALSE));
        ASSERT_TRUE(CopyFileW((kept + L"Vestral-1.2.0-setup.exe").c_str(),
                              (update_ + L"\\Vestral-1.2.0-setup.exe").c_str(), FALSE));
    }

    static std::string bytes(const std::wstring& path)
    {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        std::string data;
        char buffer[4096];
        DWORD got;
        while (file != INVALID_HANDLE_VALUE && ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got)
            data.append(buffer, got);
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
        return data;
    }

    // Starts the launcher and waits until it shows the game; its main window.
    HWND startGame()
    {
        std::vector<EnvChange> env = {{L"LocalAppData", localAppData_},
                                      {L"VESTRAL_DEVRUNTIME_LOG", runtimeLog_},
                                      {L"VESTRAL_TEST_SETUP_LOG", setupLog_}};
        if (!startProcess(windowsPath(UPDATING_LAUNCHER_EXE), env, &child_))
            return nullptr;
        HWND window = waitForWindow(child_.id, L"KelmixVestral", 15000);
        bool navigated = window && waitUntil(15000, [&] {
            for (const std::string& line : readLines(runtimeLog_)) {
                if (line.rfind("event NavigationCompleted", 0) == 0)
                    return true;
            }
            return false;
        });
        return navigated ? window : nullptr;
    }

    std::wstring localAppData_, update_, setupLog_, runtimeLog_;
    Child child_;
};

TEST_F(UpdatingLauncher, StartsTheKeptSetupWhenThePlayerClosesTheGame)
{
    HWND window = startGame();
    ASSERT_NE(nullptr, window);
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0, waitExit(&child_, 10000));
    ASSERT_TRUE(waitUntil(10000, [&] { return !readLines(setupLog_).empty(); })) << "no setup started";
    EXPECT_EQ("\"" + utf8(update_) + "\\Vestral-1.2.0-setup.exe\" /S /UPDATE=" + std::to_string(child_.id) + "\n",
              readAll(setupLog_));
}

TEST_F(UpdatingLauncher, StartsNothingWhenWindowsEndsTheSession)
{
    HWND window = startGame();
    ASSERT_NE(nullptr, window);
    // As Windows sends them, to every top-level window of the process.
    for (HWND each : processWindows(child_.id)) {
        DWORD_PTR answer;
        SendMessageTimeoutW(each, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP, SMTO_NORMAL, 5000, &answer);
        SendMessageTimeoutW(each, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP, SMTO_NORMAL, 5000, &answer);
    }
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0, waitExit(&child_, 10000));
    // A setup started would have written its line by now.
    EXPECT_FALSE(waitUntil(3000, [&] { return !readLines(setupLog_).empty(); }));
    EXPECT_TRUE(CopyFileW((update_ + L"\\update.txt").c_str(), (update_ + L"\\still-kept.txt").c_str(), TRUE))
        << "the kept manifest is gone";
}

}  // namespace
