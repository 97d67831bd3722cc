// Embedding's wait, in-process against the development runtime.
#include "support.h"
#include "webview.h"

#include <gtest/gtest.h>

namespace {

TEST(Embed, GivesUpWhenTheQuitMessageComesFirst)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::wstring folder = newTempFolder(L"embed");
    std::wstring log = folder + L"\\runtime.log";
    SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_LOG", log.c_str());
    SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_CONTROLLER_DELAY_MS", L"500");
    HWND window = newTestWindow(L"EmbedTest", DefWindowProcW, WS_OVERLAPPEDWINDOW, {0, 0, 640, 480});
    ASSERT_NE(nullptr, window);
    WebView* view = webviewCreate();
    ASSERT_NE(nullptr, view);
    ASSERT_TRUE(webviewSetUserDataFolder(view, (folder + L"\\profile").c_str()));

    PostQuitMessage(0);
    EXPECT_FALSE(webviewEmbed(view, window));

    // The runtime did start on it: the quit really cut the wait short. And a
    // view that arrives afterwards is not taken up.
    std::vector<std::string> lines = readLines(log);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(0u, lines[0].rfind("CreateWebViewEnvironmentWithOptionsInternal", 0));
    bool arrived = waitUntil(15000, [&] {
        for (const std::string& line : readLines(log)) {
            if (line.rfind("invoke ControllerCompleted", 0) == 0)
                return true;
        }
        return false;
    });
    EXPECT_TRUE(arrived);
    ICoreWebView2Settings* settings = nullptr;
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_STATE), webviewSettings(view, &settings));
}

}  // namespace
