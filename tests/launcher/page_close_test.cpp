// The page closes itself end to end: window.close() from the game (as
// devruntime-control close makes the development runtime's page do) ends
// the launcher as the player's own close would, windowed or full screen.
#include "devcontrol.h"
#include "launch.h"

#include <gtest/gtest.h>

namespace {

class PageClose : public ::testing::TestWithParam<bool> {};

TEST_P(PageClose, WindowCloseEndsTheLauncher)
{
    const bool full = GetParam();
    Launch run;
    ASSERT_TRUE(run.started());
    HWND window = run.waitForGame();
    ASSERT_NE(nullptr, window);
    if (full) {
        ASSERT_EQ(0, devruntimeControl(L"fullscreen on"));
        ASSERT_TRUE(waitUntil(startTimeout, [&] {
            return (GetWindowLongW(window, GWL_STYLE) & WS_POPUP) && rectText(windowRect(window)) ==
                                                                        rectText(monitorRect(window));
        }));
    }
    ASSERT_EQ(0, devruntimeControl(L"close"));
    EXPECT_EQ(0, run.exitCode()) << "a notice would keep the process";
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(run.logHas("event WindowCloseRequested"));
    MessageBoxSeen box;
    EXPECT_FALSE(waitForMessageBox(run.id(), 0, &box)) << utf8(box.text);
}

INSTANTIATE_TEST_SUITE_P(Windows, PageClose, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "FullScreen" : "Windowed");
                         });

}  // namespace
