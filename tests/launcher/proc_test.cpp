// The window procedure, in-process, with a real view from the development
// runtime embedded in the test's window.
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
        view_ = FindWindowExW(window_, nullptr, L"VestralDevView", nullptr);
        ASSERT_NE(nullptr, view_);
    }

    void TearDown() override
    {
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

TEST_F(Proc, MinimizingKeepsTheLastBoundsAndRestoringFitsAgain)
{
    viewReady = true;
    webviewFit(webView);
    RECT fitted = viewRect();
    size_t mark = logSize();
    EXPECT_EQ(0, SendMessageW(window_, WM_SIZE, SIZE_MINIMIZED, 0));
    EXPECT_EQ(0, calls("put_Bounds", mark));
    EXPECT_EQ(str(fitted), str(viewRect()));

    viewReady = false;  // change the size behind the view's back
    SetWindowPos(window_, nullptr, 0, 0, 500, 400, SWP_NOZORDER | SWP_NOMOVE);
    viewReady = true;
    RECT client = clientRect();
    EXPECT_EQ(0, SendMessageW(window_, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom)));
    EXPECT_EQ(str(client), str(viewRect()));
}

TEST_F(Proc, DpiChangeTakesTheSuggestedRectangleWithoutActivating)
{
    HWND other = newTestWindow(L"ProcTestOther", DefWindowProcW, WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 300, 200});
    ASSERT_NE(nullptr, other);
    for (bool ready : {false, true}) {
        viewReady = ready;
        SetForegroundWindow(other);
        ASSERT_TRUE(waitUntil(5000, [&] { return GetForegroundWindow() == other; })) << "ready=" << ready;
        RECT suggested = {ready ? 120 : 110, 90, ready ? 1020 : 910, 700};
        EXPECT_EQ(0, SendMessageW(window_, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested)));
        RECT now;
        GetWindowRect(window_, &now);
        EXPECT_EQ(str(suggested), str(now)) << "ready=" << ready;
        EXPECT_EQ(other, GetForegroundWindow()) << "ready=" << ready;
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
