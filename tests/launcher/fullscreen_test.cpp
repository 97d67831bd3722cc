// Full-screen switching in-process, for the cases the page cannot produce
// through the runtime: repeated or redundant events, a failing monitor query,
// a failing property read.
#include "launcher.h"
#include "support.h"

#include <gtest/gtest.h>

namespace {

const LONG_PTR windowedStyle = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
const LONG_PTR fullScreenStyle = WS_POPUP | WS_VISIBLE;
const RECT normal = {100, 80, 900, 680};

std::string str(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

BOOL WINAPI failingGetMonitorInfo(HMONITOR, LPMONITORINFO)
{
    return FALSE;
}

class FullScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        window_ = newTestWindow(L"FullScreenTest", DefWindowProcW, WS_OVERLAPPEDWINDOW, normal);
        ASSERT_NE(nullptr, window_);
        ShowWindow(window_, SW_SHOWNORMAL);
        ASSERT_EQ(str(normal), str(windowRect(window_)));
    }
    void TearDown() override
    {
        DestroyWindow(window_);
        // The launcher's full-screen state is the process's: the next test
        // starts windowed, as the launcher does.
        fullScreen = false;
    }

    LONG_PTR style() const { return GetWindowLongPtrW(window_, GWL_STYLE) & ~WS_CLIPSIBLINGS; }
    // A topmost window stays above every other one: the player's chat or
    // browser would open behind the game.
    bool topmost() const { return (GetWindowLongPtrW(window_, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

    HWND window_ = nullptr;
};

TEST_F(FullScreen, ASecondEnterChangesNothing)
{
    // Full screen covers the taskbar too.
    ASSERT_TRUE(taskbarShown(window_));
    setFull(window_, true);
    ASSERT_EQ(fullScreenStyle, style());
    ASSERT_EQ(str(monitorRect(window_)), str(windowRect(window_)));
    // Had the second request saved the placement again, leaving would
    // restore the full-screen rectangle instead of the window's own.
    setFull(window_, true);
    EXPECT_EQ(str(monitorRect(window_)), str(windowRect(window_)));
    setFull(window_, false);
    EXPECT_EQ(windowedStyle, style());
    EXPECT_EQ(str(normal), str(windowRect(window_)));
}

TEST_F(FullScreen, NeverAboveOtherWindows)
{
    setFull(window_, true);
    ASSERT_TRUE(fullScreen);
    EXPECT_FALSE(topmost()) << "full screen";
    setFull(window_, false);
    EXPECT_FALSE(topmost()) << "after leaving full screen";
}

TEST_F(FullScreen, LeavingWhileWindowedChangesNothing)
{
    setFull(window_, false);  // the all-zero placement must never be applied
    EXPECT_FALSE(fullScreen);
    EXPECT_EQ(windowedStyle, style());
    EXPECT_EQ(str(normal), str(windowRect(window_)));
}

// Leaving while minimized (the browser exited meanwhile) neither shows the
// window nor takes it to the front, where the player went on elsewhere; it
// comes back as it was before full screen, maximized or normal.
TEST_F(FullScreen, LeavingWhileMinimizedStaysMinimizedAndComesBackAsItWas)
{
    HWND other = newTestWindow(L"FullScreenTestOther", DefWindowProcW, WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                               {0, 0, 300, 200});
    ASSERT_NE(nullptr, other);
    for (bool maximize : {true, false}) {
        SCOPED_TRACE(maximize ? "from maximized" : "from normal");
        ShowWindow(window_, maximize ? SW_MAXIMIZE : SW_RESTORE);
        ASSERT_EQ(maximize, IsZoomed(window_) != FALSE);
        RECT before = windowRect(window_);
        setFull(window_, true);
        ShowWindow(window_, SW_MINIMIZE);
        SetForegroundWindow(other);
        ASSERT_TRUE(waitUntil(5000, [&] { return GetForegroundWindow() != window_; }));

        setFull(window_, false);
        EXPECT_TRUE(IsIconic(window_));
        EXPECT_EQ(windowedStyle, style() & ~WS_MINIMIZE);
        EXPECT_NE(window_, GetForegroundWindow()) << "taken to the front";

        ShowWindow(window_, SW_RESTORE);
        EXPECT_EQ(maximize, IsZoomed(window_) != FALSE);
        EXPECT_EQ(str(before), str(windowRect(window_)));
    }
    DestroyWindow(other);
}

TEST_F(FullScreen, AFailedMonitorQueryStaysWindowedAndTheNextRequestTriesAgain)
{
    void* real = patchImport("user32.dll", "GetMonitorInfoW", reinterpret_cast<void*>(&failingGetMonitorInfo));
    ASSERT_NE(nullptr, real);
    setFull(window_, true);
    patchImport("user32.dll", "GetMonitorInfoW", real);
    EXPECT_FALSE(fullScreen);
    EXPECT_EQ(windowedStyle, style());
    EXPECT_EQ(str(normal), str(windowRect(window_)));

    setFull(window_, true);
    EXPECT_TRUE(fullScreen);
    EXPECT_EQ(fullScreenStyle, style());
}

// A stand-in sender: whatever slot is called, it answers like
// get_ContainsFullScreenElement with the given result.
template <HRESULT result, BOOL value>
HRESULT __stdcall containsFullScreen(void*, BOOL* contains)
{
    *contains = value;
    return result;
}

template <HRESULT result, BOOL value>
struct FakeSender {
    void* slots[61];
    void** vtable = slots;
    FakeSender()
    {
        for (void*& slot : slots)
            slot = reinterpret_cast<void*>(&containsFullScreen<result, value>);
    }
    ICoreWebView2* view() { return reinterpret_cast<ICoreWebView2*>(&vtable); }
};

TEST_F(FullScreen, EventsFollowThePropertyAndAFailedReadIsIgnored)
{
    // A failed read says nothing about the page: the window stays as it is,
    // windowed or full screen, whatever value came with the failure.
    FakeSender<E_FAIL, TRUE> brokenClaimingFull;
    onFullScreenElementChanged(window_, brokenClaimingFull.view(), nullptr);
    EXPECT_FALSE(fullScreen);
    EXPECT_EQ(windowedStyle, style());

    FakeSender<S_OK, TRUE> entering;
    onFullScreenElementChanged(window_, entering.view(), nullptr);
    EXPECT_TRUE(fullScreen);
    EXPECT_EQ(fullScreenStyle, style());

    FakeSender<E_FAIL, FALSE> brokenClaimingWindowed;
    onFullScreenElementChanged(window_, brokenClaimingWindowed.view(), nullptr);
    EXPECT_TRUE(fullScreen) << "a failed read while full screen";
    EXPECT_EQ(fullScreenStyle, style());
    EXPECT_EQ(str(monitorRect(window_)), str(windowRect(window_)));

    FakeSender<S_OK, FALSE> leaving;
    onFullScreenElementChanged(window_, leaving.view(), nullptr);
    EXPECT_FALSE(fullScreen);
    EXPECT_EQ(str(normal), str(windowRect(window_)));
}

}  // namespace
