// The window procedure, in-process, with a real view from the development
// runtime embedded in the test's window.
#include "devcontrol.h"
#include "launcher.h"
#include "support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class Proc : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = newTempFolder(L"proc");
        log_ = folder_ + L"\\runtime.log";
        SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_LOG", log_.c_str());

        window_ = newTestWindow(L"ProcTest", proc, WS_OVERLAPPEDWINDOW, {100, 100, 900, 700});
        ASSERT_NE(nullptr, window_);
        ShowWindow(window_, SW_SHOWNORMAL);

        webView = webviewCreate();
        ASSERT_TRUE(webviewSetUserDataFolder(webView, (folder_ + L"\\profile").c_str()));
        ASSERT_TRUE(webviewEmbed(webView, window_));
        view_ = FindWindowExW(window_, nullptr, devViewClass, nullptr);
        ASSERT_NE(nullptr, view_);
    }

    void TearDown() override
    {
        SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_FAIL", nullptr);
        if (fullScreen)
            setFull(window_, false);
        viewReady = false;
        if (IsWindow(window_))
            DestroyWindow(window_);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    // The view's rectangle in the window's client coordinates.
    RECT viewRect() const
    {
        RECT r;
        GetWindowRect(view_, &r);
        MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }

    RECT clientRect() const
    {
        RECT r;
        GetClientRect(window_, &r);
        return r;
    }

    // Log lines starting with `call` since line `from`.
    int calls(const char* call, size_t from = 0) const
    {
        std::vector<std::string> lines = readLines(log_);
        int n = 0;
        for (size_t i = from; i < lines.size(); i++)
            n += lines[i].rfind(call, 0) == 0;
        return n;
    }

    size_t logSize() const { return readLines(log_).size(); }

    // Whether the view is shown, as its window and its page tell.
    bool viewShown() const
    {
        wchar_t state[128] = L"";
        GetWindowTextW(view_, state, 128);
        bool pageVisible = wcsstr(state, L"visibilityState=visible") != nullptr;
        bool windowVisible = (GetWindowLongW(view_, GWL_STYLE) & WS_VISIBLE) != 0;
        EXPECT_EQ(windowVisible, pageVisible) << utf8(state);
        return windowVisible;
    }

    std::wstring folder_;
    std::wstring log_;
    HWND window_ = nullptr;
    HWND view_ = nullptr;
};

std::string str(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

TEST_F(Proc, SwallowsSizeMoveAndFocusBeforeTheViewIsReady)
{
    viewReady = false;
    size_t mark = logSize();
    RECT before = viewRect();
    SetWindowPos(window_, nullptr, 50, 60, 700, 500, SWP_NOZORDER);
    EXPECT_EQ(0, SendMessageW(window_, WM_SIZE, SIZE_RESTORED, MAKELPARAM(10, 10)));
    EXPECT_EQ(0, SendMessageW(window_, WM_MOVE, 0, MAKELPARAM(5, 5)));
    EXPECT_EQ(0, SendMessageW(window_, WM_SETFOCUS, 0, 0));
    EXPECT_EQ(str(before), str(viewRect()));
    EXPECT_EQ(0, calls("put_Bounds", mark));
    EXPECT_EQ(0, calls("NotifyParentWindowPositionChanged", mark));
    EXPECT_EQ(0, calls("MoveFocus", mark));
}

TEST_F(Proc, ForwardsSizeMoveAndFocusOnceReady)
{
    viewReady = true;
    size_t mark = logSize();
    SetWindowPos(window_, nullptr, 40, 30, 640, 480, SWP_NOZORDER);
    EXPECT_EQ(str(clientRect()), str(viewRect()));
    EXPECT_GE(calls("put_Bounds", mark), 1);
    EXPECT_GE(calls("NotifyParentWindowPositionChanged", mark), 1);
    SendMessageW(window_, WM_SETFOCUS, 0, 0);
    EXPECT_GE(calls("MoveFocus 0", mark), 1);
}

// A minimized game is hidden from its page (it stops rendering and can pause)
// and keeps its last bounds; any way back shows it and fits it again.
TEST_F(Proc, MinimizedViewIsHiddenWithItsBoundsAndComesBackFitted)
{
    viewReady = true;
    webviewFit(webView);
    struct Step {
        const char* name;
        int show;
        bool shown;
    };
    const Step steps[] = {
        {"minimize", SW_MINIMIZE, false},  {"restore", SW_RESTORE, true},
        {"minimize again", SW_MINIMIZE, false}, {"maximize from minimized", SW_MAXIMIZE, true},
        {"resize while shown", -1, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        RECT before = viewRect();
        size_t mark = logSize();
        if (step.show >= 0)
            ShowWindow(window_, step.show);
        else
            SetWindowPos(window_, nullptr, 0, 0, 600, 450, SWP_NOZORDER | SWP_NOMOVE);
        EXPECT_EQ(step.shown, viewShown());
        if (step.shown) {
            EXPECT_EQ(str(clientRect()), str(viewRect()));
            EXPECT_GE(calls("put_Bounds", mark), 1);
        } else {
            EXPECT_EQ(str(before), str(viewRect()));
            EXPECT_EQ(0, calls("put_Bounds", mark));
        }
        // Only a change of state reaches the view.
        const bool changed = step.show == SW_MINIMIZE || step.show == SW_RESTORE || step.show == SW_MAXIMIZE;
        EXPECT_EQ(changed ? 1 : 0, calls(step.shown ? "put_IsVisible 1" : "put_IsVisible 0", mark));
    }
}

TEST_F(Proc, FullScreenFromARestoredWindowStaysVisible)
{
    viewReady = true;
    size_t mark = logSize();
    setFull(window_, true);
    EXPECT_TRUE(viewShown());
    EXPECT_EQ(0, calls("put_IsVisible", mark));
    EXPECT_EQ(str(clientRect()), str(viewRect()));
}

TEST_F(Proc, AFailingVisibilityChangeIsNotFatal)
{
    viewReady = true;
    SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_FAIL", L"put_IsVisible");
    // A fatal failure would end this process here.
    ShowWindow(window_, SW_MINIMIZE);
    ShowWindow(window_, SW_RESTORE);
    EXPECT_EQ(str(clientRect()), str(viewRect()));
    EXPECT_TRUE(viewShown());  // hiding failed, so there was nothing to show again
    EXPECT_EQ(1, calls("put_IsVisible -> "));
    SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_FAIL", nullptr);
}

TEST_F(Proc, DpiChangeTakesTheSuggestedRectangleWithoutActivating)
{
    // Other tests' windows share this display and may take the foreground at
    // any time: what is checked is only that ours does not.
    HWND other = newTestWindow(L"ProcTestOther", DefWindowProcW, WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 300, 200});
    ASSERT_NE(nullptr, other);
    for (bool ready : {false, true}) {
        viewReady = ready;
        SetForegroundWindow(other);
        ASSERT_TRUE(waitUntil(5000, [&] { return GetForegroundWindow() != window_; })) << "ready=" << ready;
        RECT suggested = {ready ? 120 : 110, 90, ready ? 1020 : 910, 700};
        EXPECT_EQ(0, SendMessageW(window_, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested)));
        RECT now;
        GetWindowRect(window_, &now);
        EXPECT_EQ(str(suggested), str(now)) << "ready=" << ready;
        EXPECT_NE(window_, GetForegroundWindow()) << "ready=" << ready;
    }
    DestroyWindow(other);
}

// The suggestion scales the window in place, which no longer covers the
// monitor; full screen keeps the whole monitor.
TEST_F(Proc, DpiChangeWhileFullScreenKeepsTheWholeMonitor)
{
    viewReady = true;
    setFull(window_, true);
    RECT monitor = monitorRect(window_);
    ASSERT_EQ(str(monitor), str(windowRect(window_)));
    RECT suggested = {monitor.left + 10, monitor.top + 10, monitor.left + 10 + (monitor.right - monitor.left) * 2 / 3,
                      monitor.top + 10 + (monitor.bottom - monitor.top) * 2 / 3};
    EXPECT_EQ(0, SendMessageW(window_, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested)));
    EXPECT_EQ(str(monitor), str(windowRect(window_)));
    EXPECT_EQ(str(clientRect()), str(viewRect()));
}

// SetWindowPos as the launcher's code calls it, counted.
BOOL(WINAPI* realSetWindowPos)(HWND, HWND, int, int, int, int, UINT);
int placements = 0;

BOOL WINAPI countedSetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags)
{
    placements++;
    return realSetWindowPos(hwnd, after, x, y, cx, cy, flags);
}

// A DPI or display change while the full-screen game is minimized places
// nothing (Wine would ignore a placement of a minimized window; Windows moves
// it): the minimized window stays as it is. Coming back, it covers its
// monitor, wherever the change left its restored position (moved and shrunk
// here, as a smaller resolution would leave it).
TEST_F(Proc, MinimizedFullScreenIsPlacedOnlyWhenItComesBack)
{
    viewReady = true;
    struct Change {
        const char* name;
        UINT message;
    };
    const Change changes[] = {{"DPI change", WM_DPICHANGED}, {"display change", WM_DISPLAYCHANGE}};
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        setFull(window_, true);
        RECT monitor = monitorRect(window_);
        ASSERT_EQ(str(monitor), str(windowRect(window_)));
        ShowWindow(window_, SW_MINIMIZE);
        ASSERT_TRUE(IsIconic(window_));
        WINDOWPLACEMENT placement = {};
        placement.length = sizeof placement;
        ASSERT_TRUE(GetWindowPlacement(window_, &placement));
        placement.rcNormalPosition = {200, 150, 1100, 800};
        placement.showCmd = SW_SHOWMINNOACTIVE;
        ASSERT_TRUE(SetWindowPlacement(window_, &placement));
        RECT before = windowRect(window_);

        RECT suggested = {monitor.left + 10, monitor.top + 10, monitor.right - 10, monitor.bottom - 10};
        LPARAM lParam = c.message == WM_DPICHANGED ? reinterpret_cast<LPARAM>(&suggested)
                                                   : MAKELPARAM(monitor.right - monitor.left, monitor.bottom - monitor.top);
        placements = 0;
        realSetWindowPos = reinterpret_cast<decltype(realSetWindowPos)>(
            patchImport("user32.dll", "SetWindowPos", reinterpret_cast<void*>(&countedSetWindowPos)));
        ASSERT_NE(nullptr, realSetWindowPos);
        EXPECT_EQ(0, SendMessageW(window_, c.message, c.message == WM_DPICHANGED ? MAKEWPARAM(144, 144) : 32, lParam));
        patchImport("user32.dll", "SetWindowPos", reinterpret_cast<void*>(realSetWindowPos));
        EXPECT_EQ(0, placements);
        EXPECT_TRUE(IsIconic(window_));
        EXPECT_EQ(str(before), str(windowRect(window_)));
        WINDOWPLACEMENT after = {};
        after.length = sizeof after;
        ASSERT_TRUE(GetWindowPlacement(window_, &after));
        EXPECT_EQ(str(placement.rcNormalPosition), str(after.rcNormalPosition));

        ShowWindow(window_, SW_RESTORE);
        EXPECT_EQ(str(monitor), str(windowRect(window_)));
        EXPECT_EQ(str(clientRect()), str(viewRect()));
        EXPECT_TRUE(viewShown());
        setFull(window_, false);
    }
}

// A new view starts afresh: no retry pending, and the next one after 2 s
// however long the delay had grown.
TEST_F(Proc, ReconnectResetCancelsTheRetryAndStartsOverAtTwoSeconds)
{
    viewReady = true;
    const WebViewNavigation disconnected = {gameUrl, true, false, true, false, 11, 0};
    for (int i = 0; i < 3; i++)
        onNavigationCompleted(window_, disconnected);  // retries due after 2, 4, 8 s
    EXPECT_EQ(3, calls("NavigateToString"));
    reconnectReset(window_);
    EXPECT_FALSE(KillTimer(window_, retryTimer)) << "the retry was still pending";

    size_t mark = logSize();
    onNavigationCompleted(window_, disconnected);
    DWORD start = GetTickCount();
    ASSERT_TRUE(waitUntil(15000, [&] { return calls(("Navigate " + utf8(gameUrl)).c_str(), mark) > 0; }));
    DWORD delay = GetTickCount() - start;
    EXPECT_GE(delay, 1700u);
    EXPECT_LE(delay, 4000u);
}

// Whether `upper` is above `lower` in the Z order.
bool above(HWND upper, HWND lower)
{
    for (HWND w = GetWindow(upper, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT)) {
        if (w == lower)
            return true;
    }
    return false;
}

// After a monitor is unplugged or its resolution changes, the system leaves
// a full-screen popup moved but not resized. It takes the whole monitor
// again, while another program is in front, without coming forward; a
// windowed window is the system's to fit.
TEST_F(Proc, DisplayChangeRefitsOnlyFullScreenWithoutActivating)
{
    viewReady = true;
    HWND other = newTestWindow(L"ProcTestOther", DefWindowProcW, WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 300, 200});
    ASSERT_NE(nullptr, other);
    struct Case {
        const char* name;
        bool full;
        int show;
    };
    const Case cases[] = {
        {"full screen", true, SW_SHOWNORMAL},
        {"restored", false, SW_SHOWNORMAL},
        {"maximized", false, SW_SHOWMAXIMIZED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowWindow(window_, c.show);
        setFull(window_, c.full);
        if (c.full)  // where the system left it: moved, not resized
            SetWindowPos(window_, nullptr, 200, 150, 900, 650, SWP_NOZORDER | SWP_NOACTIVATE);
        RECT before = windowRect(window_);
        RECT monitor = monitorRect(window_);
        ASSERT_NE(str(monitor), str(before));
        // Other tests' windows share the display and may take the
        // foreground: what matters is that ours neither takes it nor rises.
        SetForegroundWindow(other);
        ASSERT_TRUE(waitUntil(5000, [&] { return GetForegroundWindow() != window_ && above(other, window_); }));

        EXPECT_EQ(0, SendMessageW(window_, WM_DISPLAYCHANGE, 32,
                                  MAKELPARAM(monitor.right - monitor.left, monitor.bottom - monitor.top)));
        EXPECT_EQ(str(c.full ? monitor : before), str(windowRect(window_)));
        EXPECT_EQ(str(clientRect()), str(viewRect()));
        EXPECT_NE(window_, GetForegroundWindow());
        EXPECT_TRUE(above(other, window_));
        setFull(window_, false);
    }
    DestroyWindow(other);
}

TEST_F(Proc, ClosingDestroysTheWindowAndEndsTheLoop)
{
    viewReady = true;
    // WM_CLOSE is left to the default handling, which destroys the window.
    SendMessageW(window_, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window_));
    EXPECT_FALSE(viewReady);
    MSG msg;
    bool quit = false;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        quit = quit || msg.message == WM_QUIT;
    EXPECT_TRUE(quit);
}

}  // namespace
