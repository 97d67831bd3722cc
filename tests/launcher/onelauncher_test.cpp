// One launcher per profile folder: a second start brings the running
// launcher's window to the front, in the state it was in, and ends with
// status 0 having made nothing of its own; other profiles run side by side.
#include "devcontrol.h"
#include "launch.h"
#include "launcher.h"
#include "registration.h"

#include <gtest/gtest.h>
#include <sddl.h>

#include <string>
#include <vector>

#include <stdio.h>

namespace {

// The profile key ignores case, Cyrillic included, and nothing else.
TEST(ProfileKey, SpellingsOfOneFolderMeetAndOtherFoldersDiffer)
{
    const std::wstring local = L"C:\\Users\\Иван Петров\\AppData\\Local\\kelmix\\Vestral\\WebView";
    const struct {
        std::wstring a, b;
        bool same;
    } cases[] = {
        {local, L"c:\\USERS\\иВАН пЕТРОВ\\appdata\\LOCAL\\Kelmix\\vestral\\webview", true},
        {L"C:\\Users\\Ёлка\\WebView", L"C:\\Users\\ёЛКА\\WebView", true},
        // Longer than the pieces the key is made of.
        {L"D:\\" + std::wstring(300, L'я') + L"\\WebView", L"D:\\" + std::wstring(300, L'Я') + L"\\WEBVIEW", true},
        {local, L"C:\\Users\\Иван Петрова\\AppData\\Local\\kelmix\\Vestral\\WebView", false},
        {L"C:\\Users\\Ivan Petrov\\WebView", L"C:\\Users\\IvanPetrov\\WebView", false},
        {local, local + L"2", false},
        {L"D:\\" + std::wstring(300, L'я') + L"\\WebView", L"D:\\" + std::wstring(300, L'я') + L"\\WebVie", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utf8(c.a) + " / " + utf8(c.b));
        EXPECT_EQ(c.same, profileKey(c.a.c_str()) == profileKey(c.b.c_str()));
    }
}

const LONG fullScreenStyle = WS_POPUP | WS_VISIBLE;

bool ended(const Launch& run, DWORD timeoutMs)
{
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, run.id());
    bool done = !process || WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0;
    if (process)
        CloseHandle(process);
    return done;
}

// Top-level windows of the process, message boxes included, seen while it
// runs (up to timeoutMs); the classes it showed.
std::vector<std::wstring> windowsUntilEnd(const Launch& run, DWORD timeoutMs)
{
    std::vector<std::wstring> seen;
    waitUntil(timeoutMs, [&] {
        bool done = ended(run, 0);
        for (HWND w : processWindows(run.id()))
            seen.push_back(className(w));
        return done;
    });
    return seen;
}

int environmentsCreated(const Launch& run)
{
    int count = 0;
    for (const std::string& line : run.log())
        count += startsWith(line, "CreateWebViewEnvironmentWithOptionsInternal");
    return count;
}

// A second start on the profile in that LocalAppData: it must end with 0
// having shown no window and started no runtime of its own.
void startOn(const std::wstring& localAppData, DWORD timeoutMs)
{
    Launch second(std::vector<EnvChange>{{L"LocalAppData", localAppData}});
    ASSERT_TRUE(second.started());
    std::vector<std::wstring> windows = windowsUntilEnd(second, timeoutMs);
    EXPECT_EQ(0, second.exitCode(0));
    EXPECT_TRUE(windows.empty()) << "the second start showed " << utf8(windows[0]);
    EXPECT_TRUE(second.log().empty()) << "the second start loaded the runtime: " << second.log()[0];
}

void startAgain(const Launch& first, DWORD timeoutMs = startTimeout)
{
    startOn(first.localAppData(), timeoutMs);
}

// A window of this test in front, as the player's browser would be.
HWND otherWindowInFront()
{
    HWND other = newTestWindow(L"OneLauncherOther", DefWindowProcW, WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                               {200, 150, 800, 550});
    SetForegroundWindow(other);
    waitUntil(5000, [&] { return GetForegroundWindow() == other; });
    return other;
}

bool comesToFront(HWND window)
{
    return waitUntil(5000, [&] { return GetForegroundWindow() == window && !IsIconic(window); });
}

enum class State { maximized, normal, fullScreen };

struct StateCase {
    const char* name;
    State state;
    bool minimized;
};

void PrintTo(const StateCase& c, std::ostream* out)
{
    *out << c.name;
}

void enter(State state, HWND window)
{
    if (state == State::normal) {
        ShowWindow(window, SW_RESTORE);
        SetWindowPos(window, nullptr, 120, 90, 900, 600, SWP_NOZORDER);
        ASSERT_TRUE(waitUntil(5000, [&] { return !IsZoomed(window) && windowRect(window).right == 1020; }));
    } else if (state == State::fullScreen) {
        HWND view = FindWindowExW(window, nullptr, devViewClass, nullptr);
        ASSERT_NE(nullptr, view);
        PostMessageW(view, devFullScreenMessage, 1, 0);
        ASSERT_TRUE(waitUntil(5000, [&] {
            return (GetWindowLongW(window, GWL_STYLE) & ~WS_CLIPSIBLINGS) == fullScreenStyle &&
                   rectText(windowRect(window)) == rectText(monitorRect(window));
        }));
    }
}

class SecondStart : public ::testing::TestWithParam<StateCase> {};

TEST_P(SecondStart, BringsTheFirstToTheFrontInItsStateAndEndsWithNothingOfItsOwn)
{
    const StateCase& c = GetParam();
    Launch first;
    first.playGame([&](HWND window) {
        ASSERT_NO_FATAL_FAILURE(enter(c.state, window));
        const RECT rect = windowRect(window);
        const bool zoomed = IsZoomed(window);
        const LONG style = GetWindowLongW(window, GWL_STYLE) & ~(WS_CLIPSIBLINGS | WS_MAXIMIZE);
        HWND other = otherWindowInFront();
        if (c.minimized) {
            ShowWindow(window, SW_MINIMIZE);
            ASSERT_TRUE(waitUntil(5000, [&] { return IsIconic(window) != 0; }));
        }

        startAgain(first);
        EXPECT_TRUE(comesToFront(window)) << "foreground: " << utf8(className(GetForegroundWindow()));
        EXPECT_EQ(zoomed, IsZoomed(window) != 0);
        EXPECT_EQ(style, GetWindowLongW(window, GWL_STYLE) & ~(WS_CLIPSIBLINGS | WS_MAXIMIZE));
        EXPECT_EQ(rectText(rect), rectText(windowRect(window)));
        if (c.minimized) {
            // The view, hidden while minimized, is shown and fills the window again.
            EXPECT_TRUE(waitUntil(5000, [&] {
                RECT client;
                GetClientRect(window, &client);
                return rectText(viewBounds(window)) == rectText(client);
            }));
            EXPECT_TRUE(focusedSinceHidden(first.log()));
        }
        EXPECT_EQ(1, environmentsCreated(first));
        DestroyWindow(other);
    });
}

const StateCase stateCases[] = {
    {"maximized", State::maximized, false},
    {"normal", State::normal, false},
    {"full screen", State::fullScreen, false},
    {"minimized from maximized", State::maximized, true},
    {"minimized from normal", State::normal, true},
    {"minimized from full screen", State::fullScreen, true},
};

INSTANTIATE_TEST_SUITE_P(States, SecondStart, ::testing::ValuesIn(stateCases),
                         [](const ::testing::TestParamInfo<StateCase>& info) { return testCaseName(info.param.name); });

// The launcher windows of these runs: other tests' launchers may be open
// beside them.
int launcherWindows(std::initializer_list<const Launch*> runs)
{
    int count = 0;
    for (const Launch* run : runs) {
        for (HWND w : processWindows(run->id()))
            count += className(w) == L"KelmixVestral";
    }
    return count;
}

TEST(OneLauncher, TwoStartsAtOnceLeaveOneLauncher)
{
    Launch a;
    Launch b(std::vector<EnvChange>{{L"LocalAppData", a.localAppData()}});
    ASSERT_TRUE(a.started() && b.started());
    ASSERT_TRUE(waitUntil(startTimeout, [&] { return ended(a, 0) || ended(b, 0); })) << "both still run";
    Launch& gone = ended(a, 0) ? a : b;
    Launch& running = &gone == &a ? b : a;
    EXPECT_EQ(0, gone.exitCode());
    EXPECT_TRUE(gone.log().empty()) << "the one that ended had started the runtime";
    running.playGame([&](HWND) {
        EXPECT_EQ(1, launcherWindows({&a, &b}));
        EXPECT_EQ(1, environmentsCreated(running));
    });
}

// The first launcher's window exists but stays hidden while its view is
// being made: the second start leaves it so, and it shows as always.
TEST(OneLauncher, WhileTheFirstMakesItsViewItStillShowsMaximized)
{
    Launch first(std::vector<EnvChange>{{L"VESTRAL_DEVRUNTIME_HOLD", L"ControllerCompleted"}});
    ASSERT_TRUE(first.started());
    ASSERT_NE(nullptr, waitForWindow(first.id(), L"KelmixVestral", startTimeout));
    ASSERT_TRUE(waitUntil(startTimeout, [&] { return first.logHas("hold ControllerCompleted"); }));
    // It found the first's window at once: a second start that finds none
    // gives up only after 5 s.
    const DWORD started = GetTickCount();
    startAgain(first);
    EXPECT_LT(GetTickCount() - started, 5000u) << "the second start found no window to bring forward";
    HWND queue = findDevQueue(first.id());
    ASSERT_NE(nullptr, queue);
    PostMessageW(queue, devReleaseHeldMessage, 0, 0);
    first.playGame([&](HWND window) {
        EXPECT_TRUE(IsZoomed(window));
        EXPECT_TRUE(comesToFront(window));
        EXPECT_EQ(1, environmentsCreated(first));
    });
}

// A handle on the claim of the run's profile, as a second start holds one
// while it waits for the first's window.
HANDLE openClaim(const Launch& run)
{
    wchar_t previous[MAX_PATH] = L"";
    GetEnvironmentVariableW(L"LocalAppData", previous, MAX_PATH);
    SetEnvironmentVariableW(L"LocalAppData", run.localAppData().c_str());
    wchar_t* folder = dataFolder();
    SetEnvironmentVariableW(L"LocalAppData", previous);
    if (!folder)
        return nullptr;
    wchar_t name[64];
    swprintf(name, ARRAYSIZE(name), L"Local\\kelmix.Vestral.profile.%016llx", profileKey(folder));
    HeapFree(GetProcessHeap(), 0, folder);
    return OpenMutexW(SYNCHRONIZE, FALSE, name);
}

// The first launcher dies while a second start holds its claim open: the
// claim is abandoned, not gone, and a third start takes the profile.
TEST(OneLauncher, AClaimLeftAbandonedIsTakenByTheNextStart)
{
    Launch first;
    ASSERT_NE(nullptr, first.waitForGame());
    HANDLE claim = openClaim(first);
    ASSERT_NE(nullptr, claim) << "no claim of that name";
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, first.id());
    ASSERT_NE(nullptr, process);
    EXPECT_TRUE(TerminateProcess(process, 1));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process, startTimeout));
    CloseHandle(process);

    Launch third(std::vector<EnvChange>{{L"LocalAppData", first.localAppData()}});
    third.playGame([&](HWND) { EXPECT_EQ(1, environmentsCreated(third)); });
    CloseHandle(claim);
}

TEST(OneLauncher, OtherProfilesRunSideBySide)
{
    Launch a, b;
    HWND windowA = a.waitForGame();
    HWND windowB = b.waitForGame();
    ASSERT_TRUE(windowA && windowB) << "each profile has its own launcher";
    EXPECT_EQ(2, launcherWindows({&a, &b}));
    // A second start finds its own profile's window, not just any
    // launcher's: each in turn is minimized behind the other and started again.
    const struct {
        Launch* run;
        HWND window, other;
    } turns[] = {{&a, windowA, windowB}, {&b, windowB, windowA}};
    for (const auto& t : turns) {
        ShowWindow(t.window, SW_MINIMIZE);
        ASSERT_TRUE(waitUntil(5000, [&] { return IsIconic(t.window) != 0; }));
        SetForegroundWindow(t.other);
        startAgain(*t.run);
        EXPECT_TRUE(comesToFront(t.window));
        EXPECT_TRUE(IsZoomed(t.other));
    }
    for (const auto& t : turns) {
        PostMessageW(t.window, WM_CLOSE, 0, 0);
        EXPECT_EQ(0, t.run->exitCode());
    }
}

// What a marked window was asked to do, and what the launcher let through to it.
bool broughtForward = false;
struct Filtered {
    HWND window;
    UINT message;
    DWORD action;
    PCHANGEFILTERSTRUCT status;
};
std::vector<Filtered> filtered;

LRESULT CALLBACK markedWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == bringForwardMessage)
        broughtForward = true;
    return DefWindowProcW(window, message, wParam, lParam);
}

BOOL WINAPI recordingFilter(HWND window, UINT message, DWORD action, PCHANGEFILTERSTRUCT status)
{
    filtered.push_back({window, message, action, status});
    return TRUE;
}

// A launcher started as administrator holds the claim: a normal start may
// only wait on it (SYNCHRONIZE), and opening it for more is refused. That
// start counts the claim as held, brings the marked window forward and
// ends; the running launcher lets that message through to its window.
TEST(OneLauncher, AClaimRefusedForLackOfRightsCountsAsHeld)
{
    const std::wstring localAppData = newTempFolder(L"elevated") + L"\\Local";
    const std::wstring folder = localAppData + L"\\kelmix\\Vestral\\WebView";
    wchar_t name[64];
    swprintf(name, ARRAYSIZE(name), L"Local\\kelmix.Vestral.profile.%016llx",
             static_cast<unsigned long long>(profileKey(folder.c_str())));
    PSECURITY_DESCRIPTOR onlyWait = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;0x00100000;;;WD)", SDDL_REVISION_1,
                                                                     &onlyWait, nullptr));
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, onlyWait, FALSE};
    HANDLE claim = CreateMutexW(&attributes, TRUE, name);
    LocalFree(onlyWait);
    ASSERT_NE(nullptr, claim);
    // Wine enforces the object's DACL, as Windows does.
    HANDLE opened = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, name);
    EXPECT_EQ(nullptr, opened);
    EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetLastError());
    if (opened)
        CloseHandle(opened);

    EXPECT_FALSE(claimProfile(folder.c_str()));
    auto realFilter = reinterpret_cast<decltype(&ChangeWindowMessageFilterEx)>(
        patchImport("user32.dll", "ChangeWindowMessageFilterEx", reinterpret_cast<void*>(&recordingFilter)));
    ASSERT_NE(nullptr, realFilter);
    HWND marked = newTestWindow(windowClassName, markedWindowProc, WS_OVERLAPPEDWINDOW, {100, 100, 500, 400});
    ASSERT_NE(nullptr, marked);
    markProfileWindow(marked);
    patchImport("user32.dll", "ChangeWindowMessageFilterEx", reinterpret_cast<void*>(realFilter));
    ASSERT_EQ(1u, filtered.size());
    EXPECT_EQ(marked, filtered[0].window);
    EXPECT_EQ(bringForwardMessage, filtered[0].message);
    EXPECT_EQ(DWORD(MSGFLT_ALLOW), filtered[0].action);
    EXPECT_EQ(nullptr, filtered[0].status);

    startOn(localAppData, startTimeout);
    EXPECT_TRUE(broughtForward);
    unmarkProfileWindow(marked);
    DestroyWindow(marked);
    CloseHandle(claim);
}

// The first launcher shows no window of its own while it asks about a
// missing runtime; the second waits a while for one, then ends anyway.
class NoRuntimeYet : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(registerOnly(nullptr, DevHive::machine)); }
    void TearDown() override { restoreRegistration(); }
};

TEST_F(NoRuntimeYet, ASecondStartEndsWithinItsWaitWhileTheFirstAsks)
{
    Launch first;
    ASSERT_TRUE(first.started());
    MessageBoxSeen box;
    ASSERT_TRUE(waitForMessageBox(first.id(), startTimeout, &box));
    const DWORD started = GetTickCount();
    startAgain(first, 12000);
    // It waited for a window to bring forward before it gave up.
    EXPECT_GE(GetTickCount() - started, 4500u);
    answerMessageBox(box.window, IDNO);
    EXPECT_EQ(0, first.exitCode());
}

}  // namespace
