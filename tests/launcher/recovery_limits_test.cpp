// How many browser exits a run recovers from, in-process: the launcher's
// parts drive a real view of the development runtime in a test window, on a
// clock the test moves (a minute apart is too long to wait for end to end).
// The counts are the run's, process-wide: ctest runs each test in a process
// of its own, and so must anyone running them by hand.
#include "devcontrol.h"
#include "launcher.h"
#include "support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

ULONGLONG now = 1000000;

ULONGLONG WINAPI testClock()
{
    return now;
}

class RecoveryLimits : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(nullptr, patchImport("kernel32.dll", "GetTickCount64", reinterpret_cast<void*>(&testClock)));
        std::wstring folder = newTempFolder(L"limits");
        log_ = folder + L"\\runtime.log";
        SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_LOG", log_.c_str());
        window_ = newTestWindow(L"RecoveryLimitsTest", proc, WS_OVERLAPPEDWINDOW, {100, 100, 900, 700});
        ASSERT_NE(nullptr, window_);
        ShowWindow(window_, SW_SHOWNORMAL);
        webView = webviewCreate();
        ASSERT_TRUE(webviewSetUserDataFolder(webView, (folder + L"\\profile").c_str()));
        webviewSetProcessFailedHandler(webView, onProcessFailed);
        ASSERT_TRUE(webviewEmbed(webView, window_));
        showGame(window_);
        ASSERT_EQ(1, navigations());
    }

    int navigations() const
    {
        int n = 0;
        for (const std::string& line : readLines(log_))
            n += line.rfind("Navigate ", 0) == 0;
        return n;
    }

    // The browser exits; true once the game is back in a new view.
    bool exitAndComeBack()
    {
        const int before = navigations();
        HWND view = FindWindowExW(window_, nullptr, devViewClass, nullptr);
        return view && PostMessageW(view, devProcessFailedMessage, 0, 0) &&
               waitUntil(15000, [&] { return navigations() == before + 1; });
    }

    std::wstring log_;
    HWND window_ = nullptr;
};

TEST_F(RecoveryLimits, ThreeExitsAMinuteApartComeBackAndTheFourthEndsTheRun)
{
    for (int exit = 1; exit <= 3; exit++) {
        now += 60000;
        ASSERT_TRUE(exitAndComeBack()) << "exit " << exit;
    }
    now += 3600000;
    // No error handler here: the fatal path ends the process at once.
    EXPECT_EXIT(exitAndComeBack(), ::testing::ExitedWithCode(1), "");
}

TEST_F(RecoveryLimits, AnExitWithinAMinuteOfTheLastRecreationEndsTheRun)
{
    now += 60000;
    ASSERT_TRUE(exitAndComeBack());
    now += 59999;
    EXPECT_EXIT(exitAndComeBack(), ::testing::ExitedWithCode(1), "");
}

}  // namespace
