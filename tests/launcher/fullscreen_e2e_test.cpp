// Full screen end to end: the development runtime's page asks for it (as the
// game's full-screen button would), the launcher's window follows.
#include "devcontrol.h"
#include "launch.h"

#include <gtest/gtest.h>

namespace {

const LONG windowedStyle = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
const LONG fullScreenStyle = WS_POPUP | WS_VISIBLE;

// The style without the bits the system manages itself.
LONG style(HWND hwnd)
{
    return GetWindowLongW(hwnd, GWL_STYLE) & ~(WS_CLIPSIBLINGS | WS_MAXIMIZE);
}

std::string lastBounds(const Launch& run)
{
    std::string last;
    for (const std::string& line : run.log()) {
        if (startsWith(line, "put_Bounds "))
            last = line;
    }
    return last;
}

// Asks the page for full screen (or out of it) and waits until the window
// has the style and rectangle it should end with and the view was refitted.
// Wine may pass through the final rectangle on its way (restoring the normal
// size before maximizing again), so the state must hold for a while; the
// checks that follow say what is wrong if it never settles.
void requestFullScreen(HWND window, bool full, const RECT& expected, const Launch& run)
{
    HWND view = FindWindowExW(window, nullptr, devViewClass, nullptr);
    ASSERT_NE(nullptr, view);
    ASSERT_TRUE(PostMessageW(view, devFullScreenMessage, full ? 1 : 0, 0));
    int settledPolls = 0;
    waitUntil(15000, [&] {
        RECT client;
        GetClientRect(window, &client);
        bool settled = style(window) == (full ? fullScreenStyle : windowedStyle) &&
                       rectText(windowRect(window)) == rectText(expected) &&
                       lastBounds(run) == "put_Bounds " + rectText(client) &&
                       rectText(viewBounds(window)) == rectText(client);
        settledPolls = settled ? settledPolls + 1 : 0;
        return settledPolls >= 20;
    });
}

// The view's bounds equal the client area, and the runtime was told so last.
void expectViewFills(HWND window, const Launch& run)
{
    RECT client;
    GetClientRect(window, &client);
    SCOPED_TRACE("window " + rectText(windowRect(window)) + ", style " + std::to_string(style(window)) +
                 ", zoomed " + std::to_string(IsZoomed(window)));
    EXPECT_EQ(rectText(client), rectText(viewBounds(window)));
    EXPECT_EQ("put_Bounds " + rectText(client), lastBounds(run));
}

// Never topmost: a topmost game would stay above the player's chat, browser
// and Task Manager, full screen and after it.
void expectNotTopmost(HWND window)
{
    EXPECT_FALSE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) << "topmost";
}

TEST(FullScreenEndToEnd, CoversTheMonitorAndComesBackMaximized)
{
    Launch run;
    run.playGame([&](HWND window) {
        ASSERT_TRUE(IsZoomed(window));
        RECT maximized = windowRect(window);

        // Full screen covers the taskbar too.
        RECT monitor = monitorRect(window);
        ASSERT_TRUE(taskbarShown(window));
        requestFullScreen(window, true, monitor, run);
        EXPECT_EQ(fullScreenStyle, GetWindowLongW(window, GWL_STYLE) & ~WS_CLIPSIBLINGS);
        EXPECT_EQ(rectText(monitor), rectText(windowRect(window)));
        expectViewFills(window, run);
        expectNotTopmost(window);

        requestFullScreen(window, false, maximized, run);
        EXPECT_EQ(windowedStyle, style(window));
        EXPECT_TRUE(IsZoomed(window));
        EXPECT_EQ(rectText(maximized), rectText(windowRect(window)));
        expectViewFills(window, run);
        expectNotTopmost(window);
    });
}

TEST(FullScreenEndToEnd, ComesBackToTheFormerNormalRectangle)
{
    Launch run;
    run.playGame([&](HWND window) {
        ShowWindow(window, SW_RESTORE);
        const RECT normal = {120, 90, 1020, 690};
        SetWindowPos(window, nullptr, normal.left, normal.top, normal.right - normal.left,
                     normal.bottom - normal.top, SWP_NOZORDER);
        ASSERT_TRUE(waitUntil(15000, [&] { return rectText(windowRect(window)) == rectText(normal); }));

        RECT monitor = monitorRect(window);
        requestFullScreen(window, true, monitor, run);
        EXPECT_EQ(fullScreenStyle, GetWindowLongW(window, GWL_STYLE) & ~WS_CLIPSIBLINGS);
        EXPECT_EQ(rectText(monitor), rectText(windowRect(window)));
        {
            SCOPED_TRACE("entered");
            expectViewFills(window, run);
            expectNotTopmost(window);
        }

        requestFullScreen(window, false, normal, run);
        EXPECT_EQ(windowedStyle, style(window));
        EXPECT_FALSE(IsZoomed(window));
        EXPECT_EQ(rectText(normal), rectText(windowRect(window)));
        expectViewFills(window, run);
        expectNotTopmost(window);
    });
}

TEST(FullScreenEndToEnd, AnUnreadableStateLeavesTheWindowAlone)
{
    Launch run(std::vector<EnvChange>{{L"VESTRAL_DEVRUNTIME_FAIL", L"get_ContainsFullScreenElement"}});
    run.playGame([&](HWND window) {
        HWND view = FindWindowExW(window, nullptr, devViewClass, nullptr);
        ASSERT_NE(nullptr, view);
        PostMessageW(view, devFullScreenMessage, 1, 0);
        ASSERT_TRUE(waitUntil(15000, [&] { return run.logHas("get_ContainsFullScreenElement -> "); }));
        EXPECT_EQ(windowedStyle, style(window));
        EXPECT_TRUE(IsZoomed(window));
    });
}

}  // namespace
