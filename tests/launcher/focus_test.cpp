// The keyboard focus end to end, with the development runtime refusing
// MoveFocus while the window is minimized, as the real one does: moving the
// focus is best effort, never asked for while minimized, and the focus is
// in the view once the window is back.
#include "devcontrol.h"
#include "launch.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

void minimize(HWND window)
{
    PostMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
}

void restore(HWND window)
{
    PostMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
}

// Answered once the launcher is done with what it is handling now.
bool settled(HWND window)
{
    DWORD_PTR answer;
    return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, startTimeout, &answer) != 0;
}

// The player minimizes the window while the view is still being created;
// the game loads meanwhile.
void minimizedWhileCreating(Launch& run, HWND* window)
{
    *window = waitForWindow(run.id(), L"KelmixVestral", startTimeout);
    ASSERT_NE(nullptr, *window);
    ASSERT_TRUE(waitUntil(startTimeout, [&] { return run.logHas("hold ControllerCompleted"); }));
    minimize(*window);
    ASSERT_TRUE(waitUntil(startTimeout, [&] { return IsIconic(*window) != FALSE; }));
    HWND queue = findDevQueue(run.id());
    ASSERT_NE(nullptr, queue);
    ASSERT_TRUE(PostMessageW(queue, devReleaseHeldMessage, 0, 0));
    ASSERT_TRUE(waitUntil(startTimeout, [&] { return run.logHas("event NavigationCompleted"); }));
    ASSERT_TRUE(settled(*window));
    EXPECT_TRUE(IsIconic(*window));
    // The new view is hidden before the game loads in it, and not focused.
    std::vector<std::string> log = run.log();
    auto at = [&](const char* prefix) {
        size_t i = 0;
        while (i < log.size() && !startsWith(log[i], prefix))
            i++;
        return i;
    };
    EXPECT_LT(at("put_IsVisible 0"), at("Navigate "));
    EXPECT_LT(at("Navigate "), log.size());
    EXPECT_FALSE(run.logHas("MoveFocus"));
}

// Clicks on the taskbar button, as Windows answers them: minimizing hands
// the foreground to another window (here the test's own, since Wine keeps a
// minimized window active), and a click on the button of the minimized
// window brings it to the foreground and asks it to restore; clicked
// quickly, the window is activated while still minimized.
void quickCycles(Launch& run, HWND* window)
{
    *window = run.waitForGame();
    ASSERT_NE(nullptr, *window);
    HWND elsewhere = newTestWindow(L"FocusTestElsewhere", DefWindowProcW, WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                   {0, 0, 300, 200});
    ASSERT_NE(nullptr, elsewhere);
    for (int cycle = 0; cycle < 20; cycle++) {
        SCOPED_TRACE(cycle);
        minimize(*window);
        ASSERT_TRUE(waitUntil(startTimeout, [&] { return IsIconic(*window) != FALSE; }));
        SetForegroundWindow(elsewhere);
        ASSERT_TRUE(waitUntil(startTimeout, [&] { return GetForegroundWindow() != *window; }));
        SetForegroundWindow(*window);
        restore(*window);
        ASSERT_TRUE(waitUntil(startTimeout, [&] { return !IsIconic(*window); }));
    }
    DestroyWindow(elsewhere);
}

// The window disabled (a modal box of the system's over it, say): the
// runtime refuses the focus with E_INVALIDARG, which is no browser exit.
void refusedWhileDisabled(Launch& run, HWND* window)
{
    *window = run.waitForGame();
    ASSERT_NE(nullptr, *window);
    EnableWindow(*window, FALSE);
    PostMessageW(*window, WM_SETFOCUS, 0, 0);
    ASSERT_TRUE(waitUntil(startTimeout, [&] { return run.logHas("MoveFocus -> 0x80070057"); }));
    ASSERT_TRUE(settled(*window));
    EnableWindow(*window, TRUE);
    PostMessageW(*window, WM_SETFOCUS, 0, 0);
}

struct FocusCase {
    const char* name;
    std::vector<EnvChange> env;
    // Brings the launcher to the moment checked, with its main window.
    void (*play)(Launch& run, HWND* window);
    // The refusal the row has the runtime give on purpose, or NULL: any
    // other was asked for while minimized.
    const char* refusal;
};

void PrintTo(const FocusCase& c, std::ostream* out)
{
    *out << c.name;
}

const FocusCase focusCases[] = {
    {"minimized while the view is created", {{L"VESTRAL_DEVRUNTIME_HOLD", L"ControllerCompleted"}},
     minimizedWhileCreating, nullptr},
    {"twenty quick minimize and restore cycles", {}, quickCycles, nullptr},
    {"refused while the window is disabled", {}, refusedWhileDisabled, "MoveFocus -> 0x80070057"},
};

class Focus : public ::testing::TestWithParam<FocusCase> {};

TEST_P(Focus, NeverAskedWhileMinimizedAndInTheViewOnceBack)
{
    const FocusCase& c = GetParam();
    Launch run(c.env);
    ASSERT_TRUE(run.started());
    HWND window = nullptr;
    ASSERT_NO_FATAL_FAILURE(c.play(run, &window));

    if (IsIconic(window))
        restore(window);
    // The desktop may give the window the focus again at any time, and each
    // time the launcher moves it into the view: what counts is that it went
    // there after the window last came back.
    EXPECT_TRUE(waitUntil(startTimeout, [&] { return !IsIconic(window) && focusedSinceHidden(run.log()); }))
        << "no focus into the view after the window came back";
    // And the game is on screen, over the whole window.
    RECT client;
    GetClientRect(window, &client);
    EXPECT_TRUE(IsWindowVisible(FindWindowExW(window, nullptr, devViewClass, nullptr)));
    EXPECT_EQ(rectText(client), rectText(viewBounds(window)));
    int environments = 0;
    for (const std::string& line : run.log()) {
        EXPECT_FALSE(startsWith(line, "MoveFocus -> ") && !(c.refusal && line == c.refusal))
            << "asked while minimized: " << line;
        environments += startsWith(line, "CreateWebViewEnvironmentWithOptionsInternal");
    }
    EXPECT_EQ(1, environments) << "a refused focus taken for the browser's exit";

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0, run.exitCode()) << "a notice would keep the process";
}

INSTANTIATE_TEST_SUITE_P(Window, Focus, ::testing::ValuesIn(focusCases),
                         [](const ::testing::TestParamInfo<FocusCase>& info) { return testCaseName(info.param.name); });

}  // namespace
