// What the page asks for besides the game, end to end: window.close() from
// the game (as devruntime-control close makes the development runtime's page
// do) ends the launcher as the player's own close would, windowed or full
// screen; a link to another site reaches the player's browser (the URL
// catcher stands in for it). The launcher's rules for links are in-process
// (page_requests_test.cpp).
#include "devcontrol.h"
#include "launch.h"
#include "urlcatching.h"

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

// The prefix's https handler is put back afterwards, whatever happened.
class PageLink : public ::testing::Test {
protected:
    void SetUp() override { saved_ = catchHttpsUrls(); }
    void TearDown() override { releaseHttpsUrls(saved_); }
    std::wstring saved_;
};

TEST_F(PageLink, ALinkToAnotherSiteOpensInThePlayersBrowser)
{
    const std::wstring urlFile = newTempFolder(L"url") + L"\\url.txt";
    Launch run(std::vector<EnvChange>{{L"VESTRAL_TEST_URL_FILE", urlFile}});
    run.playGame([&](HWND) {
        ASSERT_EQ(0, devruntimeControl(L"newwindow u https://forum.example/topic?id=7"));
        ASSERT_TRUE(waitUntil(startTimeout, [&] { return !readLines(urlFile).empty(); }));
        EXPECT_EQ("https://forum.example/topic?id=7", readLines(urlFile)[0]);
        EXPECT_TRUE(run.logHas("new window handled by the app"));
    });
}

}  // namespace
