// The launcher end to end: the real executable under Wine, with the
// development runtime registered in the test prefix. Each test reads what the
// player would see (windows, notices, exit status) and what the runtime was
// asked to do (its call log).
#include "devcontrol.h"
#include "launch.h"
#include "loading_picture.h"
#include "registration.h"
#include "urlcatching.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

const wchar_t caption[] = L"Вестрал";
const wchar_t runtimeMissingText[] =
    L"Для запуска нужен Microsoft Edge WebView2 Runtime. Открыть официальный сайт Microsoft?";
const wchar_t profileText[] = L"Не удалось открыть папку пользователя.";
const wchar_t errorText[] =
    L"Ошибка WebView2. Проверьте, что среда Microsoft Edge WebView2 обновлена, и перезапустите игру.";
const char downloadUrl[] = "https://developer.microsoft.com/microsoft-edge/webview2/";
const wchar_t loadingLine[] = L"Загрузка игры…";

// The runtime's log without the completions it reports on its own, and
// without those a test held back and released.
std::vector<std::string> calls(const std::vector<std::string>& log)
{
    std::vector<std::string> out;
    for (const std::string& line : log) {
        if (!startsWith(line, "invoke ") && !startsWith(line, "hold ") && !startsWith(line, "release "))
            out.push_back(line);
    }
    return out;
}

// The player sees the window at once: maximized and painted while the
// runtime is still making the environment; the view comes after.
TEST(Startup, ShowsTheWindowAtOnceThenTheGameInTheRuntimeOrderAndExitsZeroWhenClosed)
{
    // A profile path with Cyrillic letters must reach the runtime intact.
    Launch run({{L"VESTRAL_DEVRUNTIME_HOLD", L"EnvironmentCompleted"}}, L"\\Пользователь\\AppData\\Local");
    ASSERT_TRUE(run.started());
    HWND early = waitForWindow(run.id(), L"KelmixVestral", startTimeout);
    ASSERT_NE(nullptr, early);
    ASSERT_TRUE(waitUntil(startTimeout, [&] { return run.logHas("hold EnvironmentCompleted"); }));
    EXPECT_TRUE(IsWindowVisible(early));
    EXPECT_TRUE(IsZoomed(early));
    const UINT dpi = GetDpiForWindow(early);
    const int size = MulDiv(128, dpi, 96);
    EXPECT_TRUE(showsLoading(early, emblemReference(size, EmblemFrom::from256), size,
                             messageLineWidth(loadingLine, dpi)));
    HWND queue = findDevQueue(run.id());
    ASSERT_NE(nullptr, queue);
    ASSERT_TRUE(PostMessageW(queue, devReleaseHeldMessage, 0, 0));

    run.playGame([&](HWND window) {
        EXPECT_EQ(early, window);
        wchar_t title[64] = L"";
        GetWindowTextW(window, title, 64);
        EXPECT_EQ(utf8(L"Вестрал  •  kelmix"), utf8(title));
        EXPECT_TRUE(IsWindowVisible(window));
        EXPECT_TRUE(IsZoomed(window));
        EXPECT_EQ(WS_OVERLAPPEDWINDOW, GetWindowLongW(window, GWL_STYLE) & WS_OVERLAPPEDWINDOW);

        // Per-monitor aware. (Wine reports this even without a manifest; the
        // manifest itself is checked in the executable.)
        DPI_AWARENESS awareness = GetAwarenessFromDpiAwarenessContext(GetWindowDpiAwarenessContext(window));
        EXPECT_EQ(DPI_AWARENESS_PER_MONITOR_AWARE, awareness);

        RECT client;
        GetClientRect(window, &client);
        EXPECT_EQ(rectText(client), rectText(viewBounds(window)));

        std::vector<std::string> log = calls(run.log());
        const std::string expectedStart[] = {
            "CreateWebViewEnvironmentWithOptionsInternal checkRunningInstance=1 runtimeType=0 userDataFolder=" +
                utf8(run.localAppData()) + "\\kelmix\\Vestral\\WebView",
            "env WEBVIEW2_PIPE_FOR_SCRIPT_DEBUGGER=",
            "env WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS=",
            "env WEBVIEW2_RELEASE_CHANNEL_PREFERENCE=0",
            "env WEBVIEW2_BROWSER_EXECUTABLE_FOLDER=",
            "env WEBVIEW2_USER_DATA_FOLDER=",
            "env WEBVIEW2_WAIT_FOR_SCRIPT_DEBUGGER=",
            "env WEBVIEW2_DEFAULT_BACKGROUND_COLOR=FF131818",
            "options AdditionalBrowserArguments=<null> Language=<null> TargetCompatibleBrowserVersion=86.0.616.0 "
            "AllowSingleSignOnUsingOSPrimaryAccount=0 ExclusiveUserDataFolderAccess=0",
            "library", // the registered version's, checked by its end
            "add_BrowserProcessExited",
            "", // CreateCoreWebView2Controller parent=<the window>, checked by prefix
            "get_CoreWebView2",
            "put_BoundsMode 0",
            "put_ShouldDetectMonitorScaleChanges 1",
            "add_ContainsFullScreenElementChanged",
            "add_ProcessFailed",
            "add_NewWindowRequested",
            "add_WindowCloseRequested",
            "add_NavigationStarting",
            "add_ContentLoading",
            "add_NavigationCompleted",
            "AddScriptToExecuteOnDocumentCreated window.external={invoke:s=>window.chrome.webview.postMessage(s)}",
            "get_Settings",
            "put_IsStatusBarEnabled 0",
            "put_AreDefaultContextMenusEnabled 0",
            "put_IsWebMessageEnabled 0",
            "put_IsZoomControlEnabled 0",
            "put_AreDevToolsEnabled 0",
            "put_DefaultBackgroundColor A=255 R=19 G=24 B=24",
        };
        const size_t n = sizeof expectedStart / sizeof expectedStart[0];
        ASSERT_GE(log.size(), n + 3);
        const std::string library =
            "\\" + utf8(runtimeVersion) + "\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
        for (size_t i = 0; i < n; i++) {
            if (expectedStart[i].empty())
                EXPECT_TRUE(startsWith(log[i], "CreateCoreWebView2Controller parent=")) << log[i];
            else if (expectedStart[i] == "library")
                EXPECT_TRUE(startsWith(log[i], "library ") && log[i].size() > library.size() &&
                            log[i].compare(log[i].size() - library.size(), library.size(), library) == 0)
                    << log[i];
            else
                EXPECT_EQ(expectedStart[i], log[i]) << "line " << i;
        }

        // The window was on screen already: fit, navigate and focus, in
        // that order, and nothing else.
        EXPECT_EQ("put_Bounds " + rectText(client), log[n]);
        EXPECT_EQ(std::string("Navigate ") + EXPECTED_GAME_URL, log[n + 1]);
        EXPECT_EQ("MoveFocus 0", log[n + 2]);
    });
}

TEST(Startup, UserWebView2VariablesNeverReachTheRuntime)
{
    Launch run({{L"WEBVIEW2_PIPE_FOR_SCRIPT_DEBUGGER", L"spy"},
                {L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", L"--remote-debugging-port=9222"},
                {L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"1"},
                {L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"C:\\elsewhere"},
                {L"WEBVIEW2_USER_DATA_FOLDER", L"C:\\elsewhere\\profile"},
                {L"WEBVIEW2_WAIT_FOR_SCRIPT_DEBUGGER", L"true"},
                // "0" would make the view transparent.
                {L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR", L"0"}});
    run.playGame([&](HWND) {
        std::vector<std::string> log = run.log();
        const char* const expected[] = {
            "env WEBVIEW2_PIPE_FOR_SCRIPT_DEBUGGER=",  "env WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS=",
            "env WEBVIEW2_RELEASE_CHANNEL_PREFERENCE=0", "env WEBVIEW2_BROWSER_EXECUTABLE_FOLDER=",
            "env WEBVIEW2_USER_DATA_FOLDER=",        "env WEBVIEW2_WAIT_FOR_SCRIPT_DEBUGGER=",
            "env WEBVIEW2_DEFAULT_BACKGROUND_COLOR=FF131818",
        };
        size_t at = 0;
        while (at < log.size() && !startsWith(log[at], "env "))
            at++;
        for (const char* line : expected) {
            ASSERT_LT(at, log.size());
            EXPECT_EQ(line, log[at++]);
        }
        EXPECT_TRUE(run.logHas(("CreateWebViewEnvironmentWithOptionsInternal checkRunningInstance=1 runtimeType=0 "
                                "userDataFolder=" + utf8(run.localAppData()) + "\\kelmix\\Vestral\\WebView")
                                   .c_str()));
    });
}

// The page's scale follows its monitor's: the runtime tracks monitor scale
// changes, since the launcher never sets the view's rasterization scale.
TEST(Startup, PageFollowsTheMonitorScale)
{
    Launch run;
    run.playGame([&](HWND window) {
        HWND view = FindWindowExW(window, nullptr, devViewClass, nullptr);
        ASSERT_NE(nullptr, view);
        auto pageState = [&] {
            wchar_t state[128] = L"";
            GetWindowTextW(view, state, 128);
            return utf8(state);
        };
        EXPECT_NE(std::string::npos, pageState().find("devicePixelRatio=1")) << pageState();
        ASSERT_TRUE(PostMessageW(view, devMonitorScaleMessage, 150, 0));
        EXPECT_TRUE(waitUntil(startTimeout,
                              [&] { return pageState().find("devicePixelRatio=1.5") != std::string::npos; }))
            << pageState();
        EXPECT_TRUE(run.logHas("monitor scale 1.5 followed"));
    });
}

// A notice the launcher shows, answered with OK, and the exit status after it.
// A failed creation is tried again from a new environment 3 s later: a
// second failure ends in the notice; the second try may bring the game.
struct NoticeCase {
    const char* name;
    std::vector<EnvChange> env;
    const wchar_t* text;  // NULL: no notice; the game shows, and closing it ends the run
    long exitCode;
    int environments;  // made by then: 0 without a profile, 2 after a retry
};

void PrintTo(const NoticeCase& c, std::ostream* out)
{
    *out << c.name;
}

EnvChange failing(const wchar_t* method)
{
    return {L"VESTRAL_DEVRUNTIME_FAIL", method};
}

// The codes a creation meets right after the last run, while that run's
// browser still shuts down on the profile.
const EnvChange quickRestart = {L"VESTRAL_DEVRUNTIME_FAIL_WITH", L"0x8007139F"};
const EnvChange resourceInUse = {L"VESTRAL_DEVRUNTIME_FAIL_WITH", L"0x800700AA"};

int environmentsMade(const Launch& run)
{
    int made = 0;
    for (const std::string& line : run.log())
        made += startsWith(line, "CreateWebViewEnvironmentWithOptionsInternal checkRunningInstance=");
    return made;
}

// As many environments as the row expects; a retry no sooner than 3 s after the start.
void expectEnvironments(const Launch& run, int expected, DWORD launchedAt)
{
    EXPECT_EQ(expected, environmentsMade(run));
    if (expected == 2) {
        EXPECT_GE(GetTickCount() - launchedAt, 3000u - 100) << "retried without waiting";
    }
}

const NoticeCase noticeCases[] = {
    {"LocalAppData unset", {{L"LocalAppData", L"", true}}, profileText, 0, 0},
    {"LocalAppData empty", {{L"LocalAppData", L""}}, profileText, 0, 0},
    {"environment call fails every time", {failing(L"CreateWebViewEnvironmentWithOptionsInternal")}, errorText, 1, 2},
    {"environment completes with an error every time", {failing(L"EnvironmentCompleted"), quickRestart}, errorText, 1,
     2},
    {"environment completes with an error once", {failing(L"EnvironmentCompleted@1"), quickRestart}, nullptr, 0, 2},
    {"controller call fails every time", {failing(L"CreateCoreWebView2Controller")}, errorText, 1, 2},
    {"controller completes with an error every time", {failing(L"ControllerCompleted"), resourceInUse}, errorText, 1,
     2},
    {"controller completes with an error once", {failing(L"ControllerCompleted@1"), quickRestart}, nullptr, 0, 2},
    {"core view unobtainable", {failing(L"get_CoreWebView2")}, errorText, 1, 1},
    {"bounds mode refused", {failing(L"put_BoundsMode")}, errorText, 1, 1},
    {"monitor scale detection refused", {failing(L"put_ShouldDetectMonitorScaleChanges")}, errorText, 1, 1},
    {"full-screen handler refused", {failing(L"add_ContainsFullScreenElementChanged")}, errorText, 1, 1},
    {"process-failure handler refused", {failing(L"add_ProcessFailed")}, errorText, 1, 1},
    {"browser exit handler refused", {failing(L"add_BrowserProcessExited")}, errorText, 1, 1},
    {"new-window handler refused", {failing(L"add_NewWindowRequested")}, errorText, 1, 1},
    {"close handler refused", {failing(L"add_WindowCloseRequested")}, errorText, 1, 1},
    {"navigation-start handler refused", {failing(L"add_NavigationStarting")}, errorText, 1, 1},
    {"content handler refused", {failing(L"add_ContentLoading")}, errorText, 1, 1},
    {"navigation handler refused", {failing(L"add_NavigationCompleted")}, errorText, 1, 1},
    {"document script refused", {failing(L"AddScriptToExecuteOnDocumentCreated")}, errorText, 1, 1},
    {"background fails", {failing(L"put_DefaultBackgroundColor")}, errorText, 1, 1},
    {"fit fails", {failing(L"put_Bounds")}, errorText, 1, 1},
    {"navigate fails", {failing(L"Navigate")}, errorText, 1, 1},
    // Moving the focus is best effort: the runtime refuses it at times.
    {"focus fails", {failing(L"MoveFocus")}, nullptr, 0, 1},
};

class Notice : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(Notice, ShowsItsTextOnceAndEndsWithItsStatus)
{
    const NoticeCase& c = GetParam();
    const DWORD launchedAt = GetTickCount();
    Launch run(c.env);
    if (!c.text) {
        // A refusal is no browser exit: the view is not let go for a new one
        // (which would close it at once, then wait for the exit event).
        run.playGame([&](HWND) {
            expectEnvironments(run, c.environments, launchedAt);
            EXPECT_FALSE(waitUntil(1000, [&] { return run.logHas("Close"); })) << "a refusal taken for the browser's exit";
        });
        return;
    }
    ASSERT_TRUE(run.started());
    MessageBoxSeen box;
    ASSERT_TRUE(waitForMessageBox(run.id(), startTimeout, &box));
    EXPECT_EQ(utf8(caption), utf8(box.caption));
    EXPECT_EQ(utf8(c.text), utf8(box.text));
    EXPECT_TRUE(box.ok);
    EXPECT_FALSE(box.yes || box.no);
    EXPECT_TRUE(messageBoxShowsIcon(box.window, IDI_ERROR)) << "the error icon";
    expectEnvironments(run, c.environments, launchedAt);
    answerMessageBox(box.window, IDOK);
    EXPECT_EQ(c.exitCode, run.exitCode());
    if (c.text == profileText) {
        EXPECT_FALSE(run.logHas("CreateWebViewEnvironmentWithOptionsInternal")) << "no view without a profile";
    }
}

INSTANTIATE_TEST_SUITE_P(Failures, Notice, ::testing::ValuesIn(noticeCases),
                         [](const ::testing::TestParamInfo<NoticeCase>& info) { return testCaseName(info.param.name); });

TEST(Startup, GameStillLoadsWhenTheSettingsAreUnobtainable)
{
    Launch run({failing(L"get_Settings")});
    run.playGame([&](HWND) {
        for (const std::string& line : run.log())
            EXPECT_FALSE(startsWith(line, "put_Is") || startsWith(line, "put_Are")) << line;
    });
}

TEST(Startup, OlderRuntimeWithoutTheNewerControllersStillRuns)
{
    Launch run({failing(L"Controller2,Controller3,Environment5")});
    run.playGame([&](HWND) {
        EXPECT_FALSE(run.logHas("put_BoundsMode"));
        EXPECT_FALSE(run.logHas("put_ShouldDetectMonitorScaleChanges"));
        EXPECT_FALSE(run.logHas("put_DefaultBackgroundColor"));
        EXPECT_FALSE(run.logHas("add_BrowserProcessExited"));
    });
}

// The player closes the window while the view is still being created. The
// runtime ends a pending controller with E_ABORT from inside DestroyWindow; an
// environment that completes afterwards finds the window gone. Either way the
// run ends as the player asked: no notice, status 0.
struct ClosedCase {
    const char* name;
    const wchar_t* held;   // the completion the runtime keeps back
    const char* expected;  // what the runtime's log shows of it
    const char* absent;    // a call that must not have been made, or NULL
};

void PrintTo(const ClosedCase& c, std::ostream* out)
{
    *out << c.name;
}

class ClosedWhileCreating : public ::testing::TestWithParam<ClosedCase> {};

TEST_P(ClosedWhileCreating, EndsWithStatusZeroAndNoNotice)
{
    const ClosedCase& c = GetParam();
    Launch run(std::vector<EnvChange>{{L"VESTRAL_DEVRUNTIME_HOLD", c.held}});
    ASSERT_TRUE(run.started());
    HWND window = waitForWindow(run.id(), L"KelmixVestral", startTimeout);
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(waitUntil(startTimeout, [&] { return run.logHas(("hold " + utf8(c.held)).c_str()); }));
    EXPECT_TRUE(IsWindowVisible(window));
    HWND queue = findDevQueue(run.id());
    ASSERT_NE(nullptr, queue);
    // Both go to the launcher's one thread, in this order: the held
    // completion arrives after the window is gone, before the quit message.
    ASSERT_TRUE(postTogether({window, WM_CLOSE}, {queue, devReleaseHeldMessage}));

    EXPECT_EQ(0, run.exitCode()) << "a notice would keep the process";
    EXPECT_TRUE(run.logHas(c.expected));
    if (c.absent) {
        EXPECT_FALSE(run.logHas(c.absent));
    }
}

const ClosedCase closedCases[] = {
    // A view created for a window that is gone would fail.
    {"environment pending", L"EnvironmentCompleted", "invoke EnvironmentCompleted 0x00000000",
     "CreateCoreWebView2Controller"},
    {"controller pending", L"ControllerCompleted", "invoke ControllerCompleted 0x80004004", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Window, ClosedWhileCreating, ::testing::ValuesIn(closedCases),
                         [](const ::testing::TestParamInfo<ClosedCase>& info) { return testCaseName(info.param.name); });

// The first creation failed, and the launcher waits to try again: the early
// picture stays on screen (the second environment is held back, so no view
// can come however long the check takes), and the player can close the
// window meanwhile, which ends the run as they asked: no notice, no view.
TEST(Startup, ClosedWhileAFailedCreationWaitsEndsWithStatusZeroAndNoNotice)
{
    Launch run({failing(L"EnvironmentCompleted@1"), quickRestart,
                {L"VESTRAL_DEVRUNTIME_HOLD", L"EnvironmentCompleted@2"}});
    ASSERT_TRUE(run.started());
    HWND window = waitForWindow(run.id(), L"KelmixVestral", startTimeout);
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(waitUntil(startTimeout, [&] { return run.logHas("invoke EnvironmentCompleted 0x8007139F"); }));
    const UINT dpi = GetDpiForWindow(window);
    const int size = MulDiv(128, dpi, 96);
    EXPECT_TRUE(showsLoading(window, emblemReference(size, EmblemFrom::from256), size,
                             messageLineWidth(loadingLine, dpi)));
    ASSERT_TRUE(PostMessageW(window, WM_CLOSE, 0, 0));
    EXPECT_EQ(0, run.exitCode()) << "a notice would keep the process";
    EXPECT_FALSE(run.logHas("CreateCoreWebView2Controller"));
}

// A registered runtime whose library lacks the entry point: an error the
// player is told about, never a wait that does not end.
class BrokenRuntime : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(registerOnly(NO_ENTRY_DLL, DevHive::machine)); }
    void TearDown() override { restoreRegistration(); }
};

TEST_F(BrokenRuntime, MissingEntryPointEndsInTheErrorNotice)
{
    Launch run;
    ASSERT_TRUE(run.started());
    MessageBoxSeen box;
    ASSERT_TRUE(waitForMessageBox(run.id(), startTimeout, &box));
    EXPECT_EQ(utf8(errorText), utf8(box.text));
    answerMessageBox(box.window, IDOK);
    EXPECT_EQ(1, run.exitCode());
}

// A runtime installed without administrator rights: registered for the
// current user only. Afterwards the machine-wide registration is put back.
class UserRuntime : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(registerOnly(DEVRUNTIME_DLL, DevHive::user)); }
    void TearDown() override { restoreRegistration(); }
};

TEST_F(UserRuntime, ShowsTheGame)
{
    Launch run;
    run.playGame([&](HWND) {
        EXPECT_TRUE(run.logHas((std::string("Navigate ") + EXPECTED_GAME_URL).c_str()));
    });
}

// Without any registered runtime. Afterwards the prefix's runtime and https
// handler are put back.
class NoRuntime : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(registerOnly(nullptr, DevHive::machine));
        // The download page goes to a catcher that writes the address it
        // was given to a file.
        savedCommand_ = catchHttpsUrls();
    }
    void TearDown() override
    {
        releaseHttpsUrls(savedCommand_);
        restoreRegistration();
    }

    std::wstring savedCommand_;
};

TEST_P(NoRuntime, AsksBeforeAnyWindowAndOpensTheDownloadPageOnlyOnYes)
{
    const int answer = GetParam();
    std::wstring urlFile = newTempFolder(L"url") + L"\\url.txt";
    Launch run(std::vector<EnvChange>{{L"VESTRAL_TEST_URL_FILE", urlFile}});
    ASSERT_TRUE(run.started());
    MessageBoxSeen box;
    ASSERT_TRUE(waitForMessageBox(run.id(), startTimeout, &box));
    EXPECT_EQ(utf8(caption), utf8(box.caption));
    EXPECT_EQ(utf8(runtimeMissingText), utf8(box.text));
    EXPECT_TRUE(box.yes && box.no);
    EXPECT_FALSE(box.ok);
    EXPECT_TRUE(messageBoxShowsIcon(box.window, IDI_QUESTION)) << "the question icon";
    // The run's own windows: other tests' may be open beside it.
    auto gameWindows = [&] {
        int n = 0;
        for (HWND w : processWindows(run.id()))
            n += className(w) == L"KelmixVestral";
        return n;
    };
    EXPECT_EQ(0, gameWindows()) << "no window before the runtime is confirmed";
    answerMessageBox(box.window, answer);
    EXPECT_EQ(0, gameWindows());
    EXPECT_EQ(0, run.exitCode());
    bool opened = waitUntil(answer == IDYES ? 10000 : 1500, [&] { return !readLines(urlFile).empty(); });
    EXPECT_EQ(answer == IDYES, opened);
    if (opened) {
        EXPECT_EQ(downloadUrl, readLines(urlFile)[0]);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, NoRuntime, ::testing::Values(IDYES, IDNO),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == IDYES ? "Yes" : "No");
                         });

}  // namespace
