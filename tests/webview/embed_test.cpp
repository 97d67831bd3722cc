// Embedding's wait, in-process against the development runtime.
#include "support.h"
#include "webview.h"

#include <gtest/gtest.h>

namespace {

// A test window and a view to embed in it; the runtime logs to a folder of
// the test's own.
class Embed : public ::testing::Test {
protected:
    void SetUp() override
    {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        std::wstring folder = newTempFolder(L"embed");
        log = folder + L"\\runtime.log";
        SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_LOG", log.c_str());
        window = newTestWindow(L"EmbedTest", DefWindowProcW, WS_OVERLAPPEDWINDOW, {0, 0, 640, 480});
        ASSERT_NE(nullptr, window);
        view = webviewCreate();
        ASSERT_NE(nullptr, view);
        ASSERT_TRUE(webviewSetUserDataFolder(view, (folder + L"\\profile").c_str()));
    }
    // What a test told the runtime stays with that test.
    void TearDown() override
    {
        for (const wchar_t* name : {L"VESTRAL_DEVRUNTIME_LOG", L"VESTRAL_DEVRUNTIME_CONTROLLER_DELAY_MS",
                                    L"VESTRAL_DEVRUNTIME_QUERY_HANDLERS"})
            SetEnvironmentVariableW(name, nullptr);
    }

    std::wstring log;
    HWND window = nullptr;
    WebView* view = nullptr;
};

TEST_F(Embed, GivesUpWhenTheQuitMessageComesFirst)
{
    SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_CONTROLLER_DELAY_MS", L"500");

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

// The runtime may query any handler for interfaces it lacks; a refusal must
// leave no stale pointer behind. The development runtime queries each
// handler it is given and logs the answer.
TEST_F(Embed, HandlersRefuseUnknownInterfacesAndClearTheirAnswer)
{
    SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_QUERY_HANDLERS", L"1");
    ASSERT_TRUE(webviewEmbed(view, window));

    std::vector<std::string> probes;
    for (const std::string& line : readLines(log)) {
        if (line.rfind("probe QueryInterface ", 0) == 0)
            probes.push_back(line);
    }
    const std::vector<std::string> expected = {
        "probe QueryInterface EnvironmentCompleted -> 0x80004002 out=<null>",
        "probe QueryInterface BrowserProcessExited -> 0x80004002 out=<null>",
        "probe QueryInterface ControllerCompleted -> 0x80004002 out=<null>",
        "probe QueryInterface ContainsFullScreenElementChanged -> 0x80004002 out=<null>",
        "probe QueryInterface ProcessFailed -> 0x80004002 out=<null>",
        "probe QueryInterface NewWindowRequested -> 0x80004002 out=<null>",
        "probe QueryInterface WindowCloseRequested -> 0x80004002 out=<null>",
        "probe QueryInterface NavigationStarting -> 0x80004002 out=<null>",
        "probe QueryInterface ContentLoading -> 0x80004002 out=<null>",
        "probe QueryInterface NavigationCompleted -> 0x80004002 out=<null>",
        "probe QueryInterface AddScriptToExecuteOnDocumentCreatedCompleted -> 0x80004002 out=<null>",
    };
    EXPECT_EQ(expected, probes);
}

}  // namespace
