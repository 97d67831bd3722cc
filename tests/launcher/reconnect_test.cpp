// No connection, end to end: the development runtime's network is off, a
// navigation fails with a given status or the server answers with an error,
// or the page and the player navigate on their own; the launcher either shows
// its waiting page and retries the game by itself, retries behind the
// server's own page, or leaves the page on screen.
// What the player sees is read from the view window's text; what the launcher
// asked for, and when, from the runtime's log as it grows.
#include "devcontrol.h"
#include "launch.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string.h>
#include <string>
#include <vector>

namespace {

const std::string gameNavigate = std::string("Navigate ") + EXPECTED_GAME_URL;
const char waitingTitle[] = "Нет соединения с сервером игры";
const char retryButton[] = "Повторить сейчас";

// The log's lines with the moment this test first saw each one.
class Timeline {
public:
    explicit Timeline(const Launch& run) : run_(run) {}

    void update()
    {
        std::vector<std::string> lines = run_.log();
        for (size_t i = lines_.size(); i < lines.size(); i++) {
            lines_.push_back(lines[i]);
            seen_.push_back(GetTickCount());
        }
    }
    int count(const std::string& prefix)
    {
        update();
        int n = 0;
        for (const std::string& line : lines_)
            n += startsWith(line, prefix.c_str());
        return n;
    }
    // When the k-th line (from 0) starting with `prefix` was seen; 0 if not yet.
    DWORD when(const std::string& prefix, int k)
    {
        update();
        for (size_t i = 0; i < lines_.size(); i++) {
            if (startsWith(lines_[i], prefix.c_str()) && k-- == 0)
                return seen_[i];
        }
        return 0;
    }
    // Whether a line starting with `prefix` comes after the first starting with `after`.
    bool after(const std::string& after, const std::string& prefix)
    {
        update();
        bool passed = false;
        for (const std::string& line : lines_) {
            if (passed && startsWith(line, prefix.c_str()))
                return true;
            passed = passed || startsWith(line, after.c_str());
        }
        return false;
    }

private:
    const Launch& run_;
    std::vector<std::string> lines_;
    std::vector<DWORD> seen_;
};

std::string viewText(HWND view)
{
    int n = GetWindowTextLengthW(view);
    std::wstring text(n + 1, L'\0');
    GetWindowTextW(view, &text[0], n + 1);
    text.resize(n);
    return utf8(text);
}

bool showsWaitingPage(HWND view)
{
    std::string text = viewText(view);
    return text.find(waitingTitle) != std::string::npos && text.find(retryButton) != std::string::npos;
}

struct Session {
    Launch& launch;
    Timeline& log;
    HWND window;
    HWND view;
};

// Waits until the game's address is shown again, the page loaded.
bool gameShown(Session& r, DWORD timeoutMs)
{
    return waitUntil(timeoutMs, [&] { return viewText(r.view).find(std::string("\n") + EXPECTED_GAME_URL) != std::string::npos; });
}

// The launcher's own retries: its navigations to the game after the first.
int retries(Session& r)
{
    return r.log.count(gameNavigate) - 1;
}

// No waiting page and no retry after `completion`: what the view shows stays.
void keepsTheRuntimesPage(Session& r, const char* completion)
{
    ASSERT_TRUE(waitUntil(startTimeout, [&] { return r.log.count(completion) == 1; }));
    // Past the first retry's delay, nothing more may come.
    EXPECT_FALSE(waitUntil(3500, [&] { return retries(r) > 0 || r.log.count("NavigateToString") > 0; }));
    EXPECT_EQ(0, retries(r));
    EXPECT_EQ(0, r.log.count("NavigateToString"));
    EXPECT_FALSE(showsWaitingPage(r.view)) << viewText(r.view);
}

// The network comes back at once: a control run through Wine can take
// longer than the first retry's delay on a loaded machine.
bool networkOn(Session& r)
{
    return PostMessageW(r.view, devNetworkMessage, 1, 0) != FALSE;
}

void offAtStartThenOn(Session& r)
{
    ASSERT_TRUE(waitUntil(startTimeout, [&] { return showsWaitingPage(r.view); })) << viewText(r.view);
    EXPECT_EQ(0, retries(r));
    ASSERT_TRUE(networkOn(r));
    // The first retry comes 2 s after the waiting page.
    ASSERT_TRUE(gameShown(r, 6000)) << viewText(r.view);
    EXPECT_EQ(1, retries(r));
    EXPECT_EQ(1, r.log.count("NavigateToString"));
}

void delaysGrow(Session& r)
{
    ASSERT_TRUE(waitUntil(40000, [&] { return retries(r) >= 3; }));
    const double expected[] = {2, 4, 8};
    for (int k = 0; k < 3; k++) {
        double delay = (r.log.when(gameNavigate, k + 1) - r.log.when("NavigateToString", k)) / 1000.0;
        EXPECT_GE(delay, expected[k] - 0.3) << "retry " << k + 1;
        EXPECT_LE(delay, expected[k] + 2.0) << "retry " << k + 1;
    }
}

void certificateError(Session& r)
{
    keepsTheRuntimesPage(r, "event NavigationCompleted id=1 success=0 status=2 ");
    EXPECT_NE(std::string::npos, viewText(r.view).find("error 2")) << viewText(r.view);
}

void cancelled(Session& r)
{
    keepsTheRuntimesPage(r, "event NavigationCompleted id=1 success=0 status=14 ");
}


void unknownWithoutAnswer(Session& r)
{
    EXPECT_TRUE(waitUntil(startTimeout, [&] { return showsWaitingPage(r.view); })) << viewText(r.view);
}

// A runtime too old to tell the HTTP status: whether a server answered is
// unknown, so unknown is not taken for a lost connection.
void unknownFromAnOlderRuntime(Session& r)
{
    keepsTheRuntimesPage(r, "event NavigationCompleted id=1 success=0 status=0 ");
}

// Retries at 2 s and 6 s after the first waiting page (then 14 s): two in
// 10 s, each followed by its own waiting page, never more.
void noRetryLoop(Session& r)
{
    ASSERT_TRUE(waitUntil(startTimeout, [&] { return r.log.count("NavigateToString") == 1; }));
    DWORD start = r.log.when("NavigateToString", 0);
    bool storm = waitUntil(30000, [&] {
        return retries(r) > 2 || r.log.count("NavigateToString") > 3 || GetTickCount() - start >= 10000;
    });
    ASSERT_TRUE(storm);
    EXPECT_EQ(2, retries(r));
    EXPECT_EQ(retries(r) + 1, r.log.count("NavigateToString"));
}

void buttonRetriesNow(Session& r)
{
    ASSERT_TRUE(waitUntil(startTimeout, [&] { return showsWaitingPage(r.view); })) << viewText(r.view);
    ASSERT_TRUE(PostMessageW(r.view, devNetworkMessage, 1, 0));
    ASSERT_TRUE(PostMessageW(r.view, WM_LBUTTONDOWN, MK_LBUTTON, 0));
    ASSERT_TRUE(gameShown(r, startTimeout)) << viewText(r.view) << "\n" << testing::PrintToString(r.launch.log());
    EXPECT_EQ(1, r.log.count(std::string("page follows ") + EXPECTED_GAME_URL));
    // The game is on: the retry that was pending must not navigate away.
    EXPECT_FALSE(waitUntil(3500, [&] { return retries(r) > 0; }));
}

// Closed with the first retry pending (the test's end closes it): no retry
// is made for the destroyed window.
void closedWhileWaiting(Session& r)
{
    ASSERT_TRUE(waitUntil(startTimeout, [&] { return showsWaitingPage(r.view); })) << viewText(r.view);
}

void noRetryAfterClosing(Session& r)
{
    EXPECT_EQ(0, retries(r));
}

// The network's answer arrives after the window is gone: nothing may be shown
// in it, nor a retry set up for it.
void closedBeforeTheAnswer(Session& r)
{
    ASSERT_TRUE(waitUntil(startTimeout, [&] { return r.log.count("hold NavigationCompleted") == 1; }));
    HWND queue = findDevQueue(r.launch.id());
    ASSERT_NE(nullptr, queue);
    // The answer comes after the close, before the quit message the close brings.
    ASSERT_TRUE(postTogether({r.window, WM_CLOSE}, {queue, devReleaseHeldMessage}));
}

void nothingShownAfterClosing(Session& r)
{
    EXPECT_EQ(1, r.log.count("release NavigationCompleted"));
    EXPECT_EQ(1, r.log.count("event NavigationCompleted id=1 success=0 status=11 "));
    EXPECT_FALSE(r.log.after("release NavigationCompleted", "NavigateToString"));
}

// The browser exits while a retry is pending with the delay already grown:
// the new view starts afresh, its first retry 2 s after its waiting page.
void newViewStartsAfresh(Session& r)
{
    ASSERT_TRUE(waitUntil(20000, [&] { return r.log.count("NavigateToString") == 2; }));  // next delay 4 s, then 8
    ASSERT_TRUE(PostMessageW(r.view, devProcessFailedMessage, 0, 0));
    ASSERT_TRUE(waitUntil(startTimeout, [&] { return r.log.count("NavigateToString") == 3; }));
    EXPECT_EQ(2, r.log.count("CreateWebViewEnvironmentWithOptionsInternal")) << "no new view";
    ASSERT_TRUE(waitUntil(20000, [&] { return retries(r) >= 3; }));
    double delay = (r.log.when(gameNavigate, 3) - r.log.when("NavigateToString", 2)) / 1000.0;
    EXPECT_GE(delay, 2 - 0.3);
    EXPECT_LE(delay, 2 + 2.0);
}

// The game's first navigation is held back until released.
void gameLoading(Session& r)
{
    ASSERT_TRUE(waitUntil(startTimeout, [&] { return r.log.count("hold NavigationCompleted") == 1; }));
}

// window.stop() before the game finished loading: aborted, with the answer's 200.
void stoppedByThePage(Session& r)
{
    ASSERT_NO_FATAL_FAILURE(gameLoading(r));
    ASSERT_EQ(0, devruntimeControl(L"stop"));
    ASSERT_EQ(0, devruntimeControl(L"release"));
    keepsTheRuntimesPage(r, "event NavigationCompleted id=1 success=0 status=9 http=200");
    EXPECT_TRUE(gameShown(r, 0)) << viewText(r.view);
}

// The page goes on by itself before its first load ended: that load ends
// aborted after the newer one loaded.
void overtakenByThePage(Session& r)
{
    ASSERT_NO_FATAL_FAILURE(gameLoading(r));
    ASSERT_EQ(0, devruntimeControl(L"go https://lobby.example/"));
    ASSERT_TRUE(waitUntil(startTimeout, [&] { return r.log.count("event NavigationCompleted id=2 success=1 ") == 1; }));
    ASSERT_EQ(0, devruntimeControl(L"release"));
    keepsTheRuntimesPage(r, "event NavigationCompleted id=1 success=0 status=9 http=0");
    EXPECT_NE(std::string::npos, viewText(r.view).find("\nhttps://lobby.example/")) << viewText(r.view);
}

// The game opens a mail link: the mail program gets it, the game stays.
void mailLinkFromThePage(Session& r)
{
    ASSERT_TRUE(gameShown(r, startTimeout)) << viewText(r.view);
    ASSERT_EQ(0, devruntimeControl(L"go mailto:support@example.com"));
    keepsTheRuntimesPage(r, "event NavigationCompleted id=2 success=0 status=9 http=0");
    EXPECT_TRUE(gameShown(r, 0)) << viewText(r.view);
}

// The game offers a file (WebView2Feedback #2163, #5172): the navigation
// that became the download ends as a lost connection would, but loaded no
// document; the game stays, and the download is the runtime's.
void downloadFromThePage(Session& r, const char* status)
{
    ASSERT_TRUE(gameShown(r, startTimeout)) << viewText(r.view);
    ASSERT_EQ(0, devruntimeControl(L"download " + std::wstring(status, status + strlen(status))));
    ASSERT_EQ(0, devruntimeControl(L"go https://play.vestral.example/replays/17.vrp"));
    keepsTheRuntimesPage(r, (std::string("event NavigationCompleted id=2 success=0 status=") + status + " http=0").c_str());
    EXPECT_TRUE(gameShown(r, 0)) << viewText(r.view);
    EXPECT_EQ(1, r.log.count("download saved to the default folder, the runtime's dialog shown"));
}

void abortedDownloadFromThePage(Session& r)
{
    downloadFromThePage(r, "9");
}

void unknownDownloadFromThePage(Session& r)
{
    downloadFromThePage(r, "0");
}

// The player presses F5 while the game's first load is failing: the failing
// load ends aborted, overtaken, and the reload brings the game.
void reloadDuringAFailingLoad(Session& r)
{
    ASSERT_NO_FATAL_FAILURE(gameLoading(r));
    ASSERT_EQ(0, devruntimeControl(L"reload"));
    ASSERT_TRUE(waitUntil(startTimeout, [&] { return r.log.count("event NavigationCompleted id=2 success=1 ") == 1; }));
    ASSERT_EQ(0, devruntimeControl(L"release"));
    keepsTheRuntimesPage(r, "event NavigationCompleted id=1 success=0 status=9 http=0");
    EXPECT_TRUE(gameShown(r, 0)) << viewText(r.view);
}

// After a retry loaded the game, Back shows the waiting page from history:
// its promise holds, a retry comes after the first delay again.
void backIntoTheWaitingPage(Session& r)
{
    ASSERT_TRUE(waitUntil(startTimeout, [&] { return showsWaitingPage(r.view); })) << viewText(r.view);
    ASSERT_TRUE(networkOn(r));
    ASSERT_TRUE(gameShown(r, startTimeout)) << viewText(r.view);
    const int before = retries(r);
    const int waitingPages = r.log.count("NavigateToString");
    ASSERT_EQ(0, devruntimeControl(L"back"));
    // The page before the game in the view's history is the waiting page, the
    // only one made from HTML; it shows only until the retry.
    ASSERT_TRUE(waitUntil(startTimeout, [&] { return retries(r) == before + 1; }));
    EXPECT_EQ(1, r.log.count("history back to about:blank"));
    // The game had loaded: the first delay, 2 s, however long the wait after
    // it. A machine under load can only make it look longer.
    double delay = (r.log.when(gameNavigate, before + 1) - r.log.when("history back to ", 0)) / 1000.0;
    EXPECT_GE(delay, 2 - 0.3);
    EXPECT_LE(delay, 2 + 4.0);
    EXPECT_TRUE(gameShown(r, startTimeout)) << viewText(r.view);
    EXPECT_EQ(waitingPages, r.log.count("NavigateToString")) << "the page came back from history";
}

// The server restarts behind its gateway: the waiting page, and the retry
// finds it back.
void serverDown(Session& r)
{
    // Read from the log: the waiting page shows only until the retry.
    ASSERT_TRUE(waitUntil(startTimeout, [&] { return r.log.count("NavigateToString") == 1; }));
    EXPECT_TRUE(gameShown(r, startTimeout)) << viewText(r.view);
    EXPECT_EQ(1, retries(r));
    EXPECT_EQ(1, r.log.count("NavigateToString"));
}

// 503: the server's own page stays (its maintenance notice), and the game's
// address is loaded again after the first delay.
void serverUnavailable(Session& r)
{
    const char answered[] = "event NavigationCompleted id=1 success=0 status=0 http=503";
    ASSERT_TRUE(waitUntil(startTimeout, [&] { return r.log.count(answered) == 1; }));
    ASSERT_TRUE(gameShown(r, startTimeout)) << viewText(r.view);
    EXPECT_EQ(1, retries(r));
    EXPECT_EQ(0, r.log.count("NavigateToString"));
    double delay = (r.log.when(gameNavigate, 1) - r.log.when(answered, 0)) / 1000.0;
    EXPECT_GE(delay, 2 - 0.3);
    EXPECT_LE(delay, 2 + 4.0);
}

// Any other error answer is the server's page to show, with no retry.
void serverPageStays(Session& r)
{
    keepsTheRuntimesPage(r, "event NavigationCompleted id=1 success=0 status=0 http=404");
    EXPECT_NE(std::string::npos, viewText(r.view).find("HTTP 404")) << viewText(r.view);
}

struct ReconnectCase {
    const char* name;
    std::vector<EnvChange> env;
    void (*steps)(Session& r);
    void (*afterExit)(Session& r);  // checks once the launcher has ended, or NULL
};

void PrintTo(const ReconnectCase& c, std::ostream* out)
{
    *out << c.name;
}

const EnvChange networkOff = {L"VESTRAL_DEVRUNTIME_NETWORK", L"off"};

const ReconnectCase cases[] = {
    {"network off at start then on", {networkOff}, offAtStartThenOn, nullptr},
    {"network off for three retries", {networkOff}, delaysGrow, nullptr},
    {"certificate error", {{L"VESTRAL_DEVRUNTIME_NAVFAIL", L"2"}}, certificateError, nullptr},
    {"cancelled", {{L"VESTRAL_DEVRUNTIME_NAVFAIL", L"14"}}, cancelled, nullptr},
    {"unknown status without an answer", {{L"VESTRAL_DEVRUNTIME_NAVFAIL", L"0,0"}}, unknownWithoutAnswer, nullptr},
    {"unknown status from a runtime without the HTTP status",
     {{L"VESTRAL_DEVRUNTIME_NAVFAIL", L"0,0"}, {L"VESTRAL_DEVRUNTIME_FAIL", L"NavigationCompletedEventArgs2"}},
     unknownFromAnOlderRuntime, nullptr},
    {"no retry loop over 10 s", {networkOff}, noRetryLoop, nullptr},
    {"button retries now", {networkOff}, buttonRetriesNow, nullptr},
    {"a new view after the browser exited starts afresh", {networkOff}, newViewStartsAfresh, nullptr},
    {"closed while waiting", {networkOff}, closedWhileWaiting, noRetryAfterClosing},
    {"closed before the answer", {networkOff, {L"VESTRAL_DEVRUNTIME_HOLD", L"NavigationCompleted"}},
     closedBeforeTheAnswer, nothingShownAfterClosing},
};

const EnvChange firstLoadHeld = {L"VESTRAL_DEVRUNTIME_HOLD", L"NavigationCompleted@1"};

EnvChange answer(const wchar_t* statusAndHttp)
{
    return {L"VESTRAL_DEVRUNTIME_NAVFAIL", statusAndHttp};
}

// Navigations that fail for other reasons than the network.
const ReconnectCase navigationCases[] = {
    {"window stop before the game loaded", {firstLoadHeld}, stoppedByThePage, nullptr},
    {"the page navigates again before its first load ends", {firstLoadHeld}, overtakenByThePage, nullptr},
    {"a mailto link from the page", {}, mailLinkFromThePage, nullptr},
    {"a download from the page ending aborted", {}, abortedDownloadFromThePage, nullptr},
    {"a download from the page ending unknown", {}, unknownDownloadFromThePage, nullptr},
    {"F5 during a failing load", {firstLoadHeld, answer(L"12")}, reloadDuringAFailingLoad, nullptr},
    // The reload's start cannot be read: no end decides until the next start.
    {"F5 during a failing load, its start unreadable",
     {firstLoadHeld, answer(L"12"), {L"VESTRAL_DEVRUNTIME_FAIL", L"NavigationStartingId@2"}}, reloadDuringAFailingLoad,
     nullptr},
};

const ReconnectCase historyCases[] = {
    {"Back into the waiting page after a reconnect", {networkOff}, backIntoTheWaitingPage, nullptr},
};

// The server restarting, or answering with an error.
const ReconnectCase serverCases[] = {
    {"502 bad gateway", {answer(L"0,502")}, serverDown, nullptr},
    {"504 gateway timeout", {answer(L"0,504")}, serverDown, nullptr},
    {"invalid answer", {answer(L"8")}, serverDown, nullptr},
    {"503 unavailable", {answer(L"0,503")}, serverUnavailable, nullptr},
    {"404 the server's page stays", {answer(L"0,404")}, serverPageStays, nullptr},
};

class Reconnect : public ::testing::TestWithParam<ReconnectCase> {};

TEST_P(Reconnect, ShowsTheWaitingPageOnlyForNetworkFailuresAndRetriesOnItsOwn)
{
    const ReconnectCase& c = GetParam();
    Launch launch(c.env);
    ASSERT_TRUE(launch.started());
    HWND window = waitForWindow(launch.id(), L"KelmixVestral", startTimeout);
    ASSERT_NE(nullptr, window);
    HWND view = nullptr;
    ASSERT_TRUE(waitUntil(startTimeout, [&] { return (view = FindWindowExW(window, nullptr, devViewClass, nullptr)); }));
    Timeline log(launch);
    Session r = {launch, log, window, view};
    c.steps(r);

    // However it went, closing ends the launcher cleanly: no notice holds it open.
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0, launch.exitCode());
    if (c.afterExit)
        c.afterExit(r);
    // Nothing was loaded from the waiting page but the game.
    for (const std::string& line : launch.log()) {
        if (startsWith(line, "page follows ")) {
            EXPECT_EQ(std::string("page follows ") + EXPECTED_GAME_URL, line);
        }
    }
}

std::string caseName(const ::testing::TestParamInfo<ReconnectCase>& info)
{
    return testCaseName(info.param.name);
}

INSTANTIATE_TEST_SUITE_P(Network, Reconnect, ::testing::ValuesIn(cases), caseName);
INSTANTIATE_TEST_SUITE_P(Navigations, Reconnect, ::testing::ValuesIn(navigationCases), caseName);
INSTANTIATE_TEST_SUITE_P(History, Reconnect, ::testing::ValuesIn(historyCases), caseName);
INSTANTIATE_TEST_SUITE_P(Server, Reconnect, ::testing::ValuesIn(serverCases), caseName);

// The page's controls take nothing else: the launcher's page is left as it was.
TEST(PageControls, RefuseWhatIsNotTheirs)
{
    Launch launch;
    ASSERT_TRUE(launch.started());
    HWND window = launch.waitForGame();
    ASSERT_NE(nullptr, window);
    for (const wchar_t* arguments : {L"go", L"go nowhere", L"go \"https://a b/\"", L"go https://a.example/ again",
                                     L"stop now", L"back 1", L"reload all"})
        EXPECT_EQ(1, devruntimeControl(arguments)) << utf8(arguments);
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0, launch.exitCode());
    for (const char* done : {"page goes", "page stops", "page reloads", "history back"})
        EXPECT_FALSE(launch.logHas(done)) << done;
}

}  // namespace
