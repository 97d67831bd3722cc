// How many browser exits a run recovers from, how often a page whose process
// died is reloaded, and how long the waiting page waits between retries,
// in-process: the launcher's parts drive a real view of the development
// runtime in a test window, on a clock the test moves and timers the test
// fires (minutes are too long to wait for end to end).
// The counts are the run's, process-wide: ctest runs each test in a process
// of its own, and so must anyone running them by hand.
#include "devcontrol.h"
#include "launcher.h"
#include "support.h"

#include <gtest/gtest.h>

#include <ostream>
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
        handlers_.processFailed = onProcessFailed;
        webviewSetHandlers(webView, handlers_);
        ASSERT_TRUE(webviewEmbed(webView, window_));
        showGame(window_);
        ASSERT_EQ(1, navigations());
    }

    // Log lines starting with prefix.
    int lines(const char* prefix) const
    {
        int n = 0;
        for (const std::string& line : readLines(log_))
            n += line.rfind(prefix, 0) == 0;
        return n;
    }

    int navigations() const { return lines("Navigate "); }

    // The browser exits; true once the game is back in a new view.
    bool exitAndComeBack()
    {
        const int before = navigations();
        HWND view = FindWindowExW(window_, nullptr, devViewClass, nullptr);
        return view && PostMessageW(view, devProcessFailedMessage, 0, 0) &&
               waitUntil(15000, [&] { return navigations() == before + 1; });
    }

    // The page's process dies; true once the launcher has heard of it.
    bool pageExits()
    {
        const int before = lines("event ProcessFailed 1");
        HWND view = FindWindowExW(window_, nullptr, devViewClass, nullptr);
        return view && PostMessageW(view, devProcessFailedMessage, 1, 0) &&
               waitUntil(15000, [&] { return lines("event ProcessFailed 1") == before + 1; });
    }

    std::wstring log_;
    HWND window_ = nullptr;
    WebViewHandlers handlers_ = {};
};

// Browser exits on the test clock, each this long after the one before (the
// first after start-up): every one comes back but, if the row says so, the
// last, which ends the run.
struct ExitTimes {
    const char* name;
    std::vector<ULONGLONG> gaps;
    bool lastEndsTheRun;
};

void PrintTo(const ExitTimes& c, std::ostream* out)
{
    *out << c.name;
}

const ExitTimes exitTimes[] = {
    // Minutes 1, 2, 3, then 10:59.999.
    {"a fourth within ten minutes of the first", {60000, 60000, 60000, 479999}, true},
    // A session of days: never more than three in any ten minutes.
    {"every four minutes", {240000, 240000, 240000, 240000, 240000, 240000, 240000, 240000}, false},
    // Minutes 1, 3, 5 and 11 (ten after the first), then 12:59.999.
    {"a fifth within ten minutes of the second", {60000, 120000, 120000, 360000, 119999}, true},
};

class TenMinutes : public RecoveryLimits, public ::testing::WithParamInterface<ExitTimes> {};

TEST_P(TenMinutes, AtMostThreeRecreationsInAnyTenMinutes)
{
    const ExitTimes& c = GetParam();
    for (size_t exit = 0; exit < c.gaps.size(); exit++) {
        now += c.gaps[exit];
        if (exit + 1 < c.gaps.size() || !c.lastEndsTheRun) {
            ASSERT_TRUE(exitAndComeBack()) << "exit " << exit + 1;
        } else {
            // No error handler here: the fatal path ends the process at once.
            EXPECT_EXIT(exitAndComeBack(), ::testing::ExitedWithCode(1), "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RecoveryLimits, TenMinutes, ::testing::ValuesIn(exitTimes),
                         [](const ::testing::TestParamInfo<ExitTimes>& info) {
                             return testCaseName(info.param.name);
                         });

TEST_F(RecoveryLimits, AnExitWithinAMinuteOfTheLastRecreationEndsTheRun)
{
    now += 60000;
    ASSERT_TRUE(exitAndComeBack());
    now += 59999;
    EXPECT_EXIT(exitAndComeBack(), ::testing::ExitedWithCode(1), "");
}

// Lets go of what the runtime holds back, every half second: from the
// thread's own timer, so that it comes inside whatever wait the launcher's
// code is in.
void CALLBACK releaseHeld(HWND, UINT, UINT_PTR, DWORD)
{
    for (HWND queue = nullptr; (queue = FindWindowExW(HWND_MESSAGE, queue, devQueueClass, nullptr));) {
        DWORD owner = 0;
        GetWindowThreadProcessId(queue, &owner);
        if (owner == GetCurrentProcessId())
            PostMessageW(queue, devReleaseHeldMessage, 0, 0);
    }
}

// Each recreation waits for the exit event of its own old browser: the
// first's having come says nothing of the second's, held until the
// recreation has begun.
TEST_F(RecoveryLimits, EachRecreationWaitsForItsOwnBrowsersExitEvent)
{
    SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_HOLD", L"BrowserProcessExited@2");
    now += 60000;
    ASSERT_TRUE(exitAndComeBack());
    now += 60000;
    UINT_PTR releasing = SetTimer(nullptr, 0, 500, releaseHeld);
    ASSERT_NE(0u, releasing);
    EXPECT_TRUE(exitAndComeBack());
    KillTimer(nullptr, releasing);
    std::vector<std::string> log = readLines(log_);
    auto nth = [&](const char* prefix, int n) {
        for (size_t i = 0; i < log.size(); i++) {
            if (log[i].rfind(prefix, 0) == 0 && --n == 0)
                return i;
        }
        return log.size();
    };
    EXPECT_LT(nth("event BrowserProcessExited", 2), nth("CreateWebViewEnvironmentWithOptionsInternal", 3))
        << "the third environment came before the second browser's exit event";
}

// A page that dies again within a minute of its reload shows the runtime's
// page until the minute is up, and is reloaded then; never more than once a
// minute, however often it dies.
TEST_F(RecoveryLimits, APageThatDiesAgainWithinAMinuteIsReloadedWhenTheMinuteIsUp)
{
    ASSERT_TRUE(pageExits());
    EXPECT_EQ(1, lines("Reload"));

    now += 59000;
    const DWORD start = GetTickCount();
    ASSERT_TRUE(pageExits());
    EXPECT_EQ(1, lines("Reload")) << "within the minute";
    ASSERT_TRUE(waitUntil(15000, [&] { return lines("Reload") == 2; })) << "not when the minute was up";
    EXPECT_GE(GetTickCount() - start, 900u) << "the rest of the minute is a second";

    ASSERT_TRUE(pageExits());
    ASSERT_TRUE(pageExits());
    EXPECT_EQ(2, lines("Reload")) << "within the minute";

    // The minute is up before the reload's timer comes: the page is reloaded
    // at once, and the timer dropped.
    now += 60000;
    ASSERT_TRUE(pageExits());
    EXPECT_EQ(3, lines("Reload"));
    EXPECT_FALSE(KillTimer(window_, reloadTimer)) << "a second reload was still to come";

    // A reload meant for the page of a view the browser's exit replaced is
    // dropped: the new view loads the game.
    ASSERT_TRUE(pageExits());
    ASSERT_TRUE(exitAndComeBack());
    EXPECT_FALSE(KillTimer(window_, reloadTimer)) << "the old page's reload was still to come";
    EXPECT_EQ(3, lines("Reload"));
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
        handlers_.navigation = onNavigationCompleted;
        webviewSetHandlers(webView, handlers_);
        view_ = FindWindowExW(window_, nullptr, devViewClass, nullptr);
        ASSERT_NE(nullptr, view_);
        dispatchPending();
        ASSERT_TRUE(showsTheGame());
    }

    void network(bool on)
    {
        SendMessageW(view_, devNetworkMessage, on, 0);
    }

    // Fires the pending retry, as its timer would, and delivers how it ends.
    void retry()
    {
        SendMessageW(window_, WM_TIMER, retryTimer, 0);
        dispatchPending();
    }

    // The network goes and the game's address is loaded again (the page's
    // own navigation, F5): the delays set after it and `retries - 1` retries
    // fail in a row.
    std::vector<UINT> outage(int retries)
    {
        network(false);
        retryDelays.clear();
        webviewNavigate(webView, gameUrl);
        dispatchPending();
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
