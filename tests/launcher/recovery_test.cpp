// The runtime's process failures end to end: the development runtime's view
// is told one of its processes failed (what devruntime-control processfailed
// does), and the launcher brings the game back, reloads it, or leaves it.
#include "devcontrol.h"
#include "launch.h"
#include "loading_picture.h"
#include "setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include <string.h>

namespace {

const wchar_t errorText[] =
    L"Ошибка WebView2. Проверьте, что среда Microsoft Edge WebView2 обновлена, и перезапустите игру.";
const char environmentCall[] = "CreateWebViewEnvironmentWithOptionsInternal";
// The longest the launcher waits for the old browser's exit event before a new environment.
const DWORD exitEventWait = 10000;
// A recovery may take that wait, then as long as a start.
const DWORD recoveryTimeout = exitEventWait + startTimeout;

// The runtime's log without the completions and page states it reports on its own.
std::vector<std::string> calls(const Launch& run)
{
    std::vector<std::string> out;
    for (const std::string& line : run.log()) {
        if (!startsWith(line, "invoke ") && !startsWith(line, "page "))
            out.push_back(line);
    }
    return out;
}

int count(const std::vector<std::string>& lines, const char* prefix)
{
    int n = 0;
    for (const std::string& line : lines)
        n += startsWith(line, prefix);
    return n;
}

// The index of the nth (from 1) line starting with prefix; lines.size() if none.
size_t nth(const std::vector<std::string>& lines, const char* prefix, int n)
{
    for (size_t i = 0; i < lines.size(); i++) {
        if (startsWith(lines[i], prefix) && --n == 0)
            return i;
    }
    return lines.size();
}

// The log from the browser's first exit on, to show when a check fails.
std::string sinceExit(const std::vector<std::string>& lines)
{
    std::string text = "the runtime's log from the exit on:";
    for (size_t i = nth(lines, "browser exited", 1); i < lines.size(); i++)
        text += "\n  " + lines[i];
    return text;
}

bool failProcess(HWND window, int kind)
{
    HWND view = FindWindowExW(window, nullptr, devViewClass, nullptr);
    return view && PostMessageW(view, devProcessFailedMessage, kind, 0);
}

// Until the game has been navigated `times` times and the launcher is done
// with that view: focused after the navigation, or, made hidden before it
// (the window minimized), not focused until the window comes back.
bool waitForNavigation(const Launch& run, int times, DWORD timeoutMs = startTimeout)
{
    return waitUntil(timeoutMs, [&] {
        std::vector<std::string> lines = calls(run);
        size_t at = nth(lines, "Navigate ", times);
        if (at == lines.size() || nth(lines, "Navigate ", times + 1) != lines.size())
            return false;
        size_t created = nth(lines, "CreateCoreWebView2Controller", count(lines, "CreateCoreWebView2Controller"));
        return count(std::vector<std::string>(lines.begin() + at, lines.end()), "MoveFocus 0") > 0 ||
               (created < at && count(std::vector<std::string>(lines.begin() + created, lines.begin() + at),
                                      "put_IsVisible 0") > 0);
    });
}

LONG style(HWND hwnd)
{
    return GetWindowLongW(hwnd, GWL_STYLE) & ~(WS_CLIPSIBLINGS | WS_MAXIMIZE);
}

void expectViewFills(HWND window)
{
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(rectText(client), rectText(viewBounds(window)));
}

bool endsWith(const std::string& s, const char* suffix)
{
    size_t n = strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// What the launcher shows once the game is back: the calls after the exit
// repeat start-up's, in its order, then the game's navigation and the focus.
// Once the launcher knows of the exit (the event, or a call the closed view
// refused, whichever came first), nothing reaches the old view but Close,
// and that exactly once, before the new environment is asked for.
void expectStartUpAgain(const Launch& run, HWND window, const char* fit)
{
    std::vector<std::string> all = calls(run);
    SCOPED_TRACE(sinceExit(all));
    size_t exit = nth(all, "browser exited", 1), again = nth(all, environmentCall, 2);
    ASSERT_LT(again, all.size());
    size_t known = exit + 1;
    while (known < again && !endsWith(all[known], " -> 0x8007139F") && !startsWith(all[known], "event ProcessFailed 0"))
        known++;
    // The runtime's events, and what it kept back of them, are no calls.
    for (size_t i = known + 1; i < again; i++) {
        EXPECT_TRUE(startsWith(all[i], "Close") || startsWith(all[i], "event ") || startsWith(all[i], "hold ") ||
                    startsWith(all[i], "release "))
            << all[i];
    }
    EXPECT_EQ(1, std::count(all.begin(), all.end(), std::string("Close")));
    size_t close = nth(all, "Close", 1);
    EXPECT_TRUE(exit < close && close < again) << "the old controller closed before the new environment";

    // The events may come at any point of the recreation; they are no calls.
    std::vector<std::string> lines;
    for (const std::string& line : all) {
        if (!startsWith(line, "event ProcessFailed") && !startsWith(line, "event BrowserProcessExited"))
            lines.push_back(line);
    }
    size_t firstStart = nth(lines, environmentCall, 1), firstEnd = nth(lines, "put_DefaultBackgroundColor", 1);
    size_t newStart = nth(lines, environmentCall, 2), newEnd = nth(lines, "put_DefaultBackgroundColor", 2);
    ASSERT_LT(newEnd + 2, lines.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin() + firstStart, lines.begin() + firstEnd + 1),
              std::vector<std::string>(lines.begin() + newStart, lines.begin() + newEnd + 1));
    EXPECT_EQ(fit, lines[newEnd + 1]);
    EXPECT_EQ(std::string("Navigate ") + EXPECTED_GAME_URL, lines[newEnd + 2]);
    std::vector<std::string> after(lines.begin() + newEnd + 3, lines.end());
    if (IsIconic(window)) {
        EXPECT_EQ(0, count(after, "MoveFocus")) << "the runtime refuses the focus while minimized";
    } else {
        ASSERT_FALSE(after.empty());
        EXPECT_EQ("MoveFocus 0", after[0]);
    }
    EXPECT_EQ(2, count(lines, "Navigate "));
    EXPECT_EQ(2, count(lines, environmentCall));
    if (!IsIconic(window))
        expectViewFills(window);
}

std::string fitted(HWND window)
{
    RECT client;
    GetClientRect(window, &client);
    return "put_Bounds " + rectText(client);
}

// How a browser exit ends.
enum class Outcome {
    back,    // the game is back; closing the window then exits 0
    notice,  // the web view error notice, then exit 1
    closed,  // the player closed the window during the recreation: exit 0, no notice
};

struct ExitCase {
    const char* name;
    std::vector<EnvChange> env;
    // What the player does before the browser exits (the window is maximized
    // on the game); NULL for nothing.
    void (*before)(const Launch& run, HWND window);
    // Right after the exit is posted, before the launcher sees it; NULL for nothing.
    void (*after)(const Launch& run, HWND window);
    // Browser exits, each once the game is back from the one before; with 0,
    // `after` brings the exit itself.
    int exits;
    Outcome outcome;
    // The row's own checks once it is over (before closing, if the game is back).
    void (*check)(const Launch& run, HWND window);
};

void PrintTo(const ExitCase& c, std::ostream* out)
{
    *out << c.name;
}

RECT maximized;

void goFullScreen(const Launch& run, HWND window)
{
    maximized = windowRect(window);
    RECT monitor = monitorRect(window);
    HWND view = FindWindowExW(window, nullptr, devViewClass, nullptr);
    ASSERT_TRUE(PostMessageW(view, devFullScreenMessage, 1, 0));
    ASSERT_TRUE(waitUntil(startTimeout, [&] {
        return style(window) == LONG(WS_POPUP | WS_VISIBLE) && rectText(windowRect(window)) == rectText(monitor) &&
               run.logHas(("put_Bounds 0 0 " + std::to_string(monitor.right - monitor.left)).c_str());
    }));
}

void minimize(const Launch&, HWND window)
{
    PostMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(waitUntil(startTimeout, [&] { return IsIconic(window) != FALSE; }));
}

void fullScreenThenMinimize(const Launch& run, HWND window)
{
    ASSERT_NO_FATAL_FAILURE(goFullScreen(run, window));
    ASSERT_NO_FATAL_FAILURE(minimize(run, window));
}

// Size, focus and move reach the window after the exit, before the recreation.
void nudge(const Launch&, HWND window)
{
    RECT client;
    GetClientRect(window, &client);
    PostMessageW(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
    PostMessageW(window, WM_SETFOCUS, 0, 0);
    PostMessageW(window, WM_MOVE, 0, 0);
    PostMessageW(window, WM_SIZE, SIZE_MINIMIZED, 0);
    PostMessageW(window, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(client.right, client.bottom));
}

// The development runtime's queues in the launcher's process, one per
// environment alive. A search that passes another program's queue being
// destroyed ends early: callers search again until what they need shows.
std::vector<HWND> queuesOf(const Launch& run)
{
    std::vector<HWND> queues;
    for (HWND queue = nullptr; (queue = FindWindowExW(HWND_MESSAGE, queue, devQueueClass, nullptr));) {
        DWORD owner = 0;
        GetWindowThreadProcessId(queue, &owner);
        if (owner == run.id())
            queues.push_back(queue);
    }
    return queues;
}

// Releases what the runtime kept back until `released` is in its log. To
// every environment's queue, the old ones' included: any may hold it (a
// second release changes nothing).
bool releaseUntil(const Launch& run, const char* released)
{
    return waitUntil(startTimeout, [&] {
        for (HWND queue : queuesOf(run))
            PostMessageW(queue, devReleaseHeldMessage, 0, 0);
        return run.logHas(released);
    });
}

// The event is held back until the launcher, told by a refused call, has
// made the new view; then the old view's event arrives.
void eventAfterTheNewView(const Launch& run, HWND window)
{
    ASSERT_TRUE(waitUntil(startTimeout, [&] { return run.logHas("hold ProcessFailed"); }));
    RECT client;
    GetClientRect(window, &client);
    PostMessageW(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
    ASSERT_TRUE(waitForNavigation(run, 2));
    ASSERT_TRUE(releaseUntil(run, "event ProcessFailed 0"));
    // Answered once the launcher is done with the event: whatever that
    // posted comes before what the test posts next.
    DWORD_PTR result;
    ASSERT_TRUE(SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, startTimeout, &result));
}

// The exit, a resize and the release of the exit's held event reach the
// launcher together: a call on the dead view is refused, then the event
// comes, both before the launcher can make the new view.
void refusedCallThenTheEvent(const Launch& run, HWND window)
{
    HWND view = FindWindowExW(window, nullptr, devViewClass, nullptr);
    HWND queue = findDevQueue(run.id());
    ASSERT_TRUE(view && queue);
    ASSERT_TRUE(postTogether({{view, devProcessFailedMessage}, {window, WM_SIZE}, {queue, devReleaseHeldMessage}}));
}

// The event is held back: the focus, given to the window, is the first to
// find the view closed (its browser exited), which is not a refusal to ignore.
void focusWhileTheEventIsHeld(const Launch& run, HWND window)
{
    ASSERT_TRUE(waitUntil(startTimeout, [&] { return run.logHas("hold ProcessFailed"); }));
    PostMessageW(window, WM_SETFOCUS, 0, 0);
}

void closeWhenHeld(const Launch& run, HWND window)
{
    ASSERT_TRUE(waitUntil(startTimeout, [&] { return count(run.log(), "hold ") == 1; }));
    PostMessageW(window, WM_CLOSE, 0, 0);
}

// When the row's last browser exit was posted, and when the test let go of
// what the runtime held back.
DWORD exitPostedAt;
DWORD releasedAt;

// The old browser's exit event is held while the launcher, which knows of
// the exit, makes no new environment; then it comes.
void exitEventAfterTheRecoveryBegan(const Launch& run, HWND)
{
    ASSERT_TRUE(waitUntil(startTimeout, [&] {
        return run.logHas("hold BrowserProcessExited") && run.logHas("event ProcessFailed 0");
    }));
    // Long enough for a launcher that does not wait to make its environment.
    EXPECT_FALSE(waitUntil(2000, [&] { return count(calls(run), environmentCall) == 2; }))
        << "a new environment before the old browser's exit event";
    ASSERT_TRUE(releaseUntil(run, "event BrowserProcessExited"));
}

// While the new environment is held back, the view's window is gone: the
// window shows its early picture, then the game comes back.
void pictureWhileHeld(const Launch& run, HWND window)
{
    ASSERT_TRUE(waitUntil(recoveryTimeout, [&] { return run.logHas("hold EnvironmentCompleted"); }));
    EXPECT_EQ(nullptr, FindWindowExW(window, nullptr, devViewClass, nullptr));
    const UINT dpi = GetDpiForWindow(window);
    const int size = MulDiv(128, dpi, 96);
    EXPECT_TRUE(showsLoading(window, emblemReference(size, EmblemFrom::from256), size,
                             messageLineWidth(L"Загрузка игры…", dpi)));
    ASSERT_TRUE(releaseUntil(run, "release EnvironmentCompleted"));
}

// The close comes while the launcher waits for the old browser's exit
// event: it has let go of the old view, and is in the wait.
void closeWhileTheExitEventIsHeld(const Launch& run, HWND window)
{
    ASSERT_TRUE(waitUntil(startTimeout, [&] { return run.logHas("hold BrowserProcessExited") && run.logHas("Close"); }));
    PostMessageW(window, WM_CLOSE, 0, 0);
}

void releaseWhenHeld(const Launch& run, HWND)
{
    ASSERT_TRUE(waitUntil(startTimeout, [&] { return count(run.log(), "hold ") == 1; }));
    releasedAt = GetTickCount();
    ASSERT_TRUE(releaseUntil(run, "release "));
}

// The held creation fails, and the close comes while the launcher waits to
// try again: both reach its thread together, the failure first.
void failThenClose(const Launch& run, HWND window)
{
    ASSERT_TRUE(waitUntil(startTimeout, [&] { return count(run.log(), "hold ") == 1; }));
    std::vector<Posted> messages;
    ASSERT_TRUE(waitUntil(startTimeout, [&] {
        messages.clear();
        for (HWND queue : queuesOf(run))
            messages.push_back({queue, devReleaseHeldMessage});
        return !messages.empty();
    }));
    messages.push_back({window, WM_CLOSE});
    ASSERT_TRUE(postTogether(messages));
}

void checkStartUpAgain(const Launch& run, HWND window)
{
    expectStartUpAgain(run, window, fitted(window).c_str());
}

void checkWindowedAgain(const Launch& run, HWND window)
{
    EXPECT_EQ(WS_OVERLAPPEDWINDOW | WS_VISIBLE, style(window));
    EXPECT_TRUE(IsZoomed(window));
    EXPECT_EQ(rectText(maximized), rectText(windowRect(window)));
    expectStartUpAgain(run, window, fitted(window).c_str());
}

// The new view is hidden, not fitted, until the window comes back.
void checkHiddenUntilRestored(const Launch& run, HWND window)
{
    EXPECT_TRUE(IsIconic(window));
    expectStartUpAgain(run, window, "put_IsVisible 0");
    std::vector<std::string> lines = calls(run);
    SCOPED_TRACE(sinceExit(lines));
    size_t created = nth(lines, "CreateCoreWebView2Controller", 2);
    EXPECT_EQ(0, count(std::vector<std::string>(lines.begin() + created, lines.end()), "put_Bounds "));

    PostMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
    ASSERT_TRUE(waitUntil(startTimeout, [&] {
        RECT client;
        GetClientRect(window, &client);
        return !IsIconic(window) && rectText(viewBounds(window)) == rectText(client) && client.right > 0;
    }));
    HWND view = FindWindowExW(window, nullptr, devViewClass, nullptr);
    EXPECT_TRUE(view && IsWindowVisible(view));
    lines = calls(run);
    std::vector<std::string> restored(lines.begin() + nth(lines, "put_IsVisible 0", 1), lines.end());
    EXPECT_EQ(1, count(restored, "put_IsVisible 1"));
    EXPECT_TRUE(waitUntil(startTimeout, [&] { return focusedSinceHidden(run.log()); }))
        << "no focus into the view after the window came back";
}

// Still minimized, windowed underneath as if the page had left full screen;
// restored, the window is maximized where it was before full screen.
void checkWindowedUnderneath(const Launch& run, HWND window)
{
    EXPECT_EQ(WS_OVERLAPPEDWINDOW | WS_VISIBLE, style(window) & ~WS_MINIMIZE);
    checkHiddenUntilRestored(run, window);
    EXPECT_TRUE(IsZoomed(window));
    EXPECT_EQ(rectText(maximized), rectText(windowRect(window)));
}

void checkOneMoreTry(const Launch& run, HWND)
{
    EXPECT_EQ(3, count(calls(run), environmentCall));
}

void checkRecoveredOnRetry(const Launch& run, HWND window)
{
    checkOneMoreTry(run, window);
    EXPECT_EQ(2, count(calls(run), "Navigate "));
    expectViewFills(window);
}

void checkNoThirdView(const Launch& run, HWND)
{
    EXPECT_EQ(2, count(calls(run), environmentCall));
    EXPECT_EQ(2, count(calls(run), "Navigate "));
}

void checkNoNewView(const Launch& run, HWND)
{
    EXPECT_EQ(1, count(calls(run), "Navigate "));
}

void checkNoNewEnvironment(const Launch& run, HWND)
{
    EXPECT_EQ(1, count(calls(run), environmentCall));
}

// Without waiting for an exit event that came before the recovery began.
void checkBackAtOnce(const Launch& run, HWND window)
{
    checkStartUpAgain(run, window);
    std::vector<std::string> lines = run.log();
    EXPECT_LT(nth(lines, "event BrowserProcessExited", 1), nth(lines, "event ProcessFailed 0", 1));
    EXPECT_LT(GetTickCount() - exitPostedAt, exitEventWait);
}

void checkNewEnvironmentAfterTheExitEvent(const Launch& run, HWND window)
{
    checkStartUpAgain(run, window);
    std::vector<std::string> lines = calls(run);
    EXPECT_LT(nth(lines, "event BrowserProcessExited", 1), nth(lines, environmentCall, 2));
}

// An older runtime has no exit event to wait for: the game is back well
// before the longest wait would have ended.
void checkBackWithoutWaiting(const Launch& run, HWND window)
{
    checkStartUpAgain(run, window);
    EXPECT_LT(GetTickCount() - exitPostedAt, exitEventWait / 2);
}

// The exit event never came: the launcher went on after its longest wait.
void checkBackAfterTheLongestWait(const Launch& run, HWND window)
{
    checkStartUpAgain(run, window);
    EXPECT_FALSE(run.logHas("event BrowserProcessExited"));
    EXPECT_GE(GetTickCount() - exitPostedAt, exitEventWait - 100);
}

// The failed creation's second try came no sooner than 3 s after the failure.
void checkRetriedLater(const Launch& run, HWND window)
{
    checkRecoveredOnRetry(run, window);
    EXPECT_GE(GetTickCount() - releasedAt, 3000u - 100);
}

void checkBack(const Launch& run, HWND window)
{
    EXPECT_EQ(2, count(calls(run), "Navigate "));
    expectViewFills(window);
}

void checkNoRetry(const Launch& run, HWND)
{
    EXPECT_TRUE(run.logHas("invoke EnvironmentCompleted 0x80004005"));
    EXPECT_EQ(2, count(calls(run), environmentCall));
}

EnvChange failing(const wchar_t* names)
{
    return {L"VESTRAL_DEVRUNTIME_FAIL", names};
}

EnvChange holding(const wchar_t* names)
{
    return {L"VESTRAL_DEVRUNTIME_HOLD", names};
}

const EnvChange exitEventFirst = {L"VESTRAL_DEVRUNTIME_BROWSER_EXITED_FIRST", L"1"};

// The start-up creation is the first of each name (@1), a recreation's the second.
const ExitCase exitCases[] = {
    {"maximized", {}, nullptr, nullptr, 1, Outcome::back, checkStartUpAgain},
    {"full screen", {}, goFullScreen, nullptr, 1, Outcome::back, checkWindowedAgain},
    {"minimized", {}, minimize, nullptr, 1, Outcome::back, checkHiddenUntilRestored},
    {"full screen, minimized", {}, fullScreenThenMinimize, nullptr, 1, Outcome::back, checkWindowedUnderneath},
    {"messages before the recreation", {}, nullptr, nudge, 1, Outcome::back, checkStartUpAgain},
    {"the old view's event after the new view", {holding(L"ProcessFailed")}, nullptr, eventAfterTheNewView, 1,
     Outcome::back, checkStartUpAgain},
    {"the event after a refused call, before the new view", {holding(L"ProcessFailed")}, nullptr,
     refusedCallThenTheEvent, 0, Outcome::back, checkStartUpAgain},
    {"the focus finds the view closed", {holding(L"ProcessFailed")}, nullptr, focusWhileTheEventIsHeld, 1,
     Outcome::back, checkStartUpAgain},
    // The event first, then the view's window goes, its focus back at the
    // launcher's window before the recovery runs: no call finds the view
    // closed, and the exit is not reported twice.
    {"the event, then the view's window goes", {{L"VESTRAL_DEVRUNTIME_PROCESS_FAILED_FIRST", L"1"}}, nullptr, nullptr,
     1, Outcome::back, checkStartUpAgain},
    {"twice within a minute", {}, nullptr, nullptr, 2, Outcome::notice, checkNoThirdView},
    {"every new environment fails", {failing(L"EnvironmentCompleted@2,EnvironmentCompleted@3")}, nullptr, nullptr,
     1, Outcome::notice, checkOneMoreTry},
    {"the new controller fails once", {failing(L"ControllerCompleted@2")}, nullptr, nullptr, 1, Outcome::back,
     checkRecoveredOnRetry},
    {"closed while the new controller is pending", {holding(L"ControllerCompleted@2")}, nullptr, closeWhenHeld, 1,
     Outcome::closed, checkNoNewView},
    {"closed while the new environment is pending", {holding(L"EnvironmentCompleted@2")}, nullptr, closeWhenHeld, 1,
     Outcome::closed, checkNoNewView},
    // The old browser's exit event (Environment5) and ProcessFailed come in no fixed order.
    {"the exit event before ProcessFailed", {exitEventFirst}, nullptr, nullptr, 1, Outcome::back, checkBackAtOnce},
    {"the exit event after the recovery began", {holding(L"BrowserProcessExited")}, nullptr,
     exitEventAfterTheRecoveryBegan, 1, Outcome::back, checkNewEnvironmentAfterTheExitEvent},
    {"no exit event", {holding(L"BrowserProcessExited")}, nullptr, nullptr, 1, Outcome::back,
     checkBackAfterTheLongestWait},
    {"the early picture until the new view exists", {holding(L"EnvironmentCompleted@2")}, nullptr, pictureWhileHeld,
     1, Outcome::back, checkBack},
    {"an older runtime without the exit event", {failing(L"Environment5")}, nullptr, nullptr, 1, Outcome::back,
     checkBackWithoutWaiting},
    {"closed while waiting for the exit event", {holding(L"BrowserProcessExited")}, nullptr,
     closeWhileTheExitEventIsHeld, 1, Outcome::closed, checkNoNewEnvironment},
    {"a failed creation is tried again later",
     {failing(L"EnvironmentCompleted@2"), holding(L"EnvironmentCompleted@2")}, nullptr, releaseWhenHeld, 1,
     Outcome::back, checkRetriedLater},
    {"closed while a failed creation waits to be tried again",
     {failing(L"EnvironmentCompleted@2"), holding(L"EnvironmentCompleted@2")}, nullptr, failThenClose, 1,
     Outcome::closed, checkNoRetry},
};

class BrowserExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(BrowserExit, EndsAsItShould)
{
    const ExitCase& c = GetParam();
    Launch run(c.env);
    ASSERT_TRUE(run.started());
    HWND window = run.waitForGame();
    ASSERT_NE(nullptr, window);
    if (c.before) {
        ASSERT_NO_FATAL_FAILURE(c.before(run, window));
    }
    for (int exit = 1; exit <= c.exits; exit++) {
        exitPostedAt = GetTickCount();
        ASSERT_TRUE(failProcess(window, 0));  // the browser process exited
        if (exit < c.exits) {
            ASSERT_TRUE(waitForNavigation(run, exit + 1)) << "exit " << exit;
        }
    }
    if (c.after) {
        ASSERT_NO_FATAL_FAILURE(c.after(run, window));
    }

    switch (c.outcome) {
    case Outcome::back: {
        ASSERT_TRUE(waitForNavigation(run, 2, recoveryTimeout));
        c.check(run, window);
        PostMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_EQ(0, run.exitCode()) << "a notice would keep the process";
        break;
    }
    case Outcome::notice: {
        MessageBoxSeen box;
        ASSERT_TRUE(waitForMessageBox(run.id(), startTimeout, &box));
        EXPECT_EQ(utf8(errorText), utf8(box.text));
        c.check(run, window);
        answerMessageBox(box.window, IDOK);
        EXPECT_EQ(1, run.exitCode());
        break;
    }
    case Outcome::closed:
        EXPECT_EQ(0, run.exitCode()) << "a notice would keep the process";
        c.check(run, window);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Kind0, BrowserExit, ::testing::ValuesIn(exitCases),
                         [](const ::testing::TestParamInfo<ExitCase>& info) { return testCaseName(info.param.name); });

// A newer runtime installed while the game runs: the folder of the version in
// use is removed once its browser has exited (the development runtime acts
// so), and after a browser exit the game comes back from the new version's
// library. Each row installs into the test prefix and puts its registration
// back as it found it, also when the row fails.
struct UpdateCase {
    const char* name;
    std::vector<EnvChange> env;
};

void PrintTo(const UpdateCase& c, std::ostream* out)
{
    *out << c.name;
}

const UpdateCase updateCases[] = {
    {"Environment5", {}},
    {"older runtime without Environment5", {failing(L"Environment5")}},
};

const wchar_t newerVersion[] = L"121.0.2277.4";
const wchar_t clientDllTail[] = L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";

class RuntimeUpdate : public ::testing::TestWithParam<UpdateCase> {
protected:
    void SetUp() override
    {
        wchar_t folder[MAX_PATH] = L"";
        DWORD size = sizeof folder;
        ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_LOCAL_MACHINE, key().c_str(), L"EBWebView",
                                              RRF_RT_REG_SZ | RRF_SUBKEY_WOW6432KEY, nullptr, folder, &size))
            << "the prefix's runtime registration";
        registered_ = folder;
    }

    void TearDown() override
    {
        if (registered_.empty())
            return;
        HKEY stable;
        LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, key().c_str(), 0, KEY_SET_VALUE | KEY_WOW64_32KEY, &stable);
        if (status == ERROR_SUCCESS) {
            status = RegSetValueExW(stable, L"EBWebView", 0, REG_SZ, reinterpret_cast<const BYTE*>(registered_.c_str()),
                                    static_cast<DWORD>((registered_.size() + 1) * sizeof(wchar_t)));
            RegCloseKey(stable);
        }
        EXPECT_EQ(ERROR_SUCCESS, status) << "the registration put back";
        DeleteFileW((registered_ + L"\\" + devRemovalMarker).c_str());
        if (!installed_.empty()) {
            std::wstring dlls = installed_ + L"\\EBWebView\\x64\\";
            DeleteFileW((dlls + L"EmbeddedBrowserWebView.dll").c_str());
            DeleteFileW((dlls + devDependencyDll).c_str());
            DeleteFileW((installed_ + L"\\" + devRemovalMarker).c_str());
            RemoveDirectoryW(dlls.c_str());
            RemoveDirectoryW((installed_ + L"\\EBWebView").c_str());
            EXPECT_TRUE(RemoveDirectoryW(installed_.c_str())) << utf8(installed_);
        }
    }

    static std::wstring key()
    {
        return std::wstring(L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\") + devChannelGuid(DevChannel::stable);
    }

    std::wstring registered_;  // the install folder registered before the row
    std::wstring installed_;   // the newer version's, once installed
};

TEST_P(RuntimeUpdate, TheGameComesBackFromTheNewVersion)
{
    Launch run(GetParam().env);
    ASSERT_TRUE(run.started());
    HWND window = run.waitForGame();
    ASSERT_NE(nullptr, window);
    std::wstring error;
    ASSERT_TRUE(installDevRuntime(windowsPath(DEVRUNTIME_DLL).c_str(), DevChannel::stable, DevHive::machine,
                                  newerVersion, &installed_, &error))
        << utf8(error);
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((registered_ + L"\\" + devRemovalMarker).c_str()))
        << "the version in use is to go once nothing uses it";

    ASSERT_TRUE(failProcess(window, 0));
    ASSERT_TRUE(waitForNavigation(run, 2, recoveryTimeout));
    std::vector<std::string> libraries;
    for (const std::string& line : run.log()) {
        if (startsWith(line, "library "))
            libraries.push_back(line);
    }
    const std::vector<std::string> expected = {"library " + utf8(registered_ + clientDllTail),
                                               "library " + utf8(installed_ + clientDllTail)};
    EXPECT_EQ(expected, libraries);
    expectViewFills(window);
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0, run.exitCode()) << "a notice would keep the process";
}

INSTANTIATE_TEST_SUITE_P(Update, RuntimeUpdate, ::testing::ValuesIn(updateCases),
                         [](const ::testing::TestParamInfo<UpdateCase>& info) { return testCaseName(info.param.name); });

// The other kinds: a page's exit is reloaded once a minute at most; a page
// that stops answering brings one question, however many reports, and a
// reload on Yes; the rest get no call at all.
struct OtherKindCase {
    const char* name;
    std::vector<int> kinds;
    int reloads;
    int answer = 0;  // to the question the reports bring; 0: none comes
};

void PrintTo(const OtherKindCase& c, std::ostream* out)
{
    *out << c.name;
}

const OtherKindCase otherKindCases[] = {
    {"page exited", {1}, 1},
    {"page exited twice within a minute", {1, 1}, 1},
    {"page unresponsive twice, GPU process exited, yes", {2, 2, 6}, 1, IDYES},
};

class OtherKinds : public ::testing::TestWithParam<OtherKindCase> {};

TEST_P(OtherKinds, ReloadOnlyAPageThatExited)
{
    const OtherKindCase& c = GetParam();
    Launch run;
    ASSERT_TRUE(run.started());
    HWND window = run.waitForGame();
    ASSERT_NE(nullptr, window);
    const size_t mark = calls(run).size();
    for (int kind : c.kinds)
        ASSERT_EQ(0, devruntimeControl(L"processfailed " + std::to_wstring(kind)));
    if (c.answer) {
        MessageBoxSeen box;
        ASSERT_TRUE(waitForMessageBox(run.id(), startTimeout, &box));
        EXPECT_EQ("Игра не отвечает. Перезапустить её?", utf8(box.text));
        EXPECT_EQ("Вестрал", utf8(box.caption));
        EXPECT_TRUE(box.yes && box.no && !box.ok && !box.cancel);
        EXPECT_TRUE(messageBoxShowsIcon(box.window, IDI_WARNING)) << "the warning icon";
        std::vector<std::string> asked = calls(run);
        EXPECT_EQ(0, count(std::vector<std::string>(asked.begin() + mark, asked.end()), "Reload"))
            << "no reload before the answer";
        answerMessageBox(box.window, c.answer);
        ASSERT_TRUE(waitUntil(startTimeout, [&] { return !IsWindow(box.window); }));
        EXPECT_FALSE(waitForMessageBox(run.id(), 1000, &box)) << "a second question";
    }
    // The view takes these in order: once the scale change shows, the
    // launcher has answered every event before it.
    ASSERT_EQ(0, devruntimeControl(L"scale 1.25"));
    ASSERT_TRUE(waitUntil(startTimeout, [&] { return run.logHas("monitor scale 1.25"); }));

    std::vector<std::string> lines = calls(run);
    std::vector<std::string> after(lines.begin() + mark, lines.begin() + nth(lines, "monitor scale 1.25", 1));
    EXPECT_EQ(int(c.kinds.size()), count(after, "event ProcessFailed "));
    EXPECT_EQ(c.reloads, count(after, "Reload"));
    // Nothing else answers the events. The focus is the system's to give:
    // when another program's window on the test desktop closes, the system
    // may activate this one again, and the launcher then passes the focus to
    // the page, at whatever moment that comes.
    for (const std::string& line : after) {
        EXPECT_TRUE(startsWith(line, "event ProcessFailed ") || startsWith(line, "page ") || line == "Reload" ||
                    line == "MoveFocus 0")
            << "no other call: " << line;
    }
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0, run.exitCode());
    EXPECT_EQ(1, count(calls(run), environmentCall)) << "no new view";
}

INSTANTIATE_TEST_SUITE_P(Kinds, OtherKinds, ::testing::ValuesIn(otherKindCases),
                         [](const ::testing::TestParamInfo<OtherKindCase>& info) {
                             return testCaseName(info.param.name);
                         });

TEST(ProcessFailedControl, RefusesAKindThatIsNotOne)
{
    Launch run;
    ASSERT_TRUE(run.started());
    HWND window = run.waitForGame();
    ASSERT_NE(nullptr, window);
    for (const wchar_t* arguments : {L"processfailed", L"processfailed 10", L"processfailed x", L"processfailed 1 2"})
        EXPECT_EQ(1, devruntimeControl(arguments)) << utf8(arguments);
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0, run.exitCode());
    EXPECT_FALSE(run.logHas("event ProcessFailed"));
}

}  // namespace
