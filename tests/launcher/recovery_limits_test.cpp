// How many browser exits a run recovers from, and how long the waiting page
// waits between retries, in-process: the launcher's parts drive a real view
// of the development runtime in a test window, on a clock the test moves and
// timers the test fires (minutes are too long to wait for end to end).
// The counts are the run's, process-wide: ctest runs each test in a process
// of its own, and so must anyone running them by hand.
#include "devcontrol.h"
#include "launcher.h"
#include "support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// The retry timer's delays as the launcher sets them; other timers are real.
std::vector<UINT> retryDelays;
decltype(&SetTimer) realSetTimer = nullptr;

UINT_PTR WINAPI recordingSetTimer(HWND window, UINT_PTR id, UINT ms, TIMERPROC procedure)
{
    if (id != retryTimer)
        return realSetTimer(window, id, ms, procedure);
    retryDelays.push_back(ms);
    return id;
}

// The same game in a test window, its retries waiting on timers the test fires.
class Backoff : public RecoveryLimits {
protected:
    void SetUp() override
    {
        realSetTimer = reinterpret_cast<decltype(&SetTimer)>(
            patchImport("user32.dll", "SetTimer", reinterpret_cast<void*>(&recordingSetTimer)));
        ASSERT_NE(nullptr, realSetTimer);
        ASSERT_NO_FATAL_FAILURE(RecoveryLimits::SetUp());
        webviewSetNavigationHandler(webView, onNavigationCompleted);
        view_ = FindWindowExW(window_, nullptr, devViewClass, nullptr);
        ASSERT_NE(nullptr, view_);
        deliver();
        ASSERT_TRUE(showsTheGame());
    }

    // The runtime's answers are posted to this thread: delivers them all.
    static void deliver()
    {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }

    void network(bool on)
    {
        SendMessageW(view_, devNetworkMessage, on, 0);
    }

    // Fires the pending retry, as its timer would, and delivers how it ends.
    void retry()
    {
        SendMessageW(window_, WM_TIMER, retryTimer, 0);
        deliver();
    }

    // The network goes and the game's address is loaded again (the page's
    // own navigation, F5): the delays set after it and `retries - 1` retries
    // fail in a row.
    std::vector<UINT> outage(int retries)
    {
        network(false);
        retryDelays.clear();
        webviewNavigate(webView, gameUrl);
        deliver();
        for (int n = 1; n < retries && int(retryDelays.size()) == n; n++)
            retry();
        return retryDelays;
    }

    bool showsTheGame() const
    {
        wchar_t text[512] = L"";
        GetWindowTextW(view_, text, 512);
        const wchar_t* page = wcschr(text, L'\n');
        return page && wcscmp(page + 1, gameUrl) == 0;
    }

    HWND view_ = nullptr;
};

TEST_F(Backoff, DoublesFrom2sToAMinute)
{
    EXPECT_EQ(std::vector<UINT>({2000, 4000, 8000, 16000, 32000, 60000, 60000}), outage(7));
}

TEST_F(Backoff, StartsOverOnceTheGameLoaded)
{
    ASSERT_EQ(std::vector<UINT>({2000, 4000, 8000, 16000}), outage(4));
    network(true);
    retry();
    ASSERT_TRUE(showsTheGame());
    EXPECT_EQ(std::vector<UINT>({2000, 4000}), outage(2));
}

}  // namespace
