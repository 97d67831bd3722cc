// The window before its view exists, in-process, with the launcher's own
// resources: what it paints, at the window's DPI (the test sets it, as a move
// to another monitor would), and the line after a slow start (the test fires
// the timer: a quarter of a minute is too long to wait in a test).
// The line is the run's, process-wide: ctest runs each test in a process of
// its own, and so must anyone running them by hand.
#include "launcher.h"
#include "loading_picture.h"
#include "support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const wchar_t loadingLine[] = L"Загрузка игры…";
const wchar_t slowLine[] = L"Запуск занимает больше времени, чем обычно…";

UINT dpi = 96;

UINT WINAPI testDpi(HWND)
{
    return dpi;
}

struct TimerSet {
    HWND window;
    UINT_PTR id;
    UINT ms;
};
std::vector<TimerSet> timers;
decltype(&SetTimer) realSetTimer;

UINT_PTR WINAPI recordingSetTimer(HWND window, UINT_PTR id, UINT ms, TIMERPROC callback)
{
    timers.push_back({window, id, ms});
    return realSetTimer(window, id, ms, callback);
}

class Loading : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(nullptr, patchImport("user32.dll", "GetDpiForWindow", reinterpret_cast<void*>(&testDpi)));
        realSetTimer = reinterpret_cast<decltype(&SetTimer)>(
            patchImport("user32.dll", "SetTimer", reinterpret_cast<void*>(&recordingSetTimer)));
        ASSERT_NE(nullptr, realSetTimer);
        HINSTANCE instance = GetModuleHandleW(nullptr);
        ASSERT_TRUE(registerWindowClass(instance));
        window_ = createMainWindow(instance);
        ASSERT_NE(nullptr, window_);
        showLoading(window_);
    }

    void TearDown() override
    {
        patchImport("user32.dll", "SetTimer", reinterpret_cast<void*>(realSetTimer));
        if (window_)
            DestroyWindow(window_);
        UnregisterClassW(windowClassName, GetModuleHandleW(nullptr));
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    ::testing::AssertionResult shows(int size, const wchar_t* line) const
    {
        return showsLoading(window_, emblemReference(size, EmblemFrom::from256), size, messageLineWidth(line, dpi));
    }

    // The timer set `index`-th (from 0) is the window's last, a quarter of a
    // minute long; the first line shows until it fires, the second after.
    void expectTheSlowLineAfterItsTimer(size_t index) const
    {
        ASSERT_EQ(index + 1, timers.size());
        EXPECT_EQ(window_, timers[index].window);
        EXPECT_EQ(15000u, timers[index].ms);
        EXPECT_TRUE(shows(128, loadingLine));
        SendMessageW(window_, WM_TIMER, timers[index].id, 0);
        EXPECT_TRUE(shows(128, slowLine));
    }

    HWND window_ = nullptr;
};

// On another monitor's scale the picture is drawn again at that scale,
// though a maximized window keeps its size. The emblem is sharp at every
// scale: the icon group's largest image scaled down, as a reference tool
// scales it; the 128-px image scaled up differs from that too much to pass.
TEST_F(Loading, ShowsTheEmblemAndTheLineAtTheWindowsScale)
{
    EXPECT_TRUE(IsWindowVisible(window_));
    EXPECT_TRUE(IsZoomed(window_));
    const struct {
        UINT dpi;
        int emblemSize;
    } scales[] = {{96, 128}, {120, 160}, {144, 192}, {168, 224}, {192, 256}};
    for (const auto& s : scales) {
        SCOPED_TRACE(s.dpi);
        if (s.dpi != dpi) {
            dpi = s.dpi;
            RECT r;
            GetWindowRect(window_, &r);
            SendMessageW(window_, WM_DPICHANGED, MAKEWPARAM(s.dpi, s.dpi), reinterpret_cast<LPARAM>(&r));
        }
        EXPECT_TRUE(shows(s.emblemSize, loadingLine));
        if (s.emblemSize > 128) {
            EXPECT_FALSE(sameEmblem(emblemReference(s.emblemSize, EmblemFrom::from128),
                                    emblemReference(s.emblemSize, EmblemFrom::from256)))
                << "the 128-px image scaled up would pass too";
        }
    }
}

TEST_F(Loading, SaysTheStartTakesLongerAfterAQuarterOfAMinute)
{
    expectTheSlowLineAfterItsTimer(0);
}

// A view lost after a slow start (its browser exited): the picture comes back
// from its first line, and says the wait is long a quarter of a minute later.
TEST_F(Loading, ComesBackFromTheFirstLineWhenTheViewIsLost)
{
    ASSERT_EQ(1u, timers.size());
    SendMessageW(window_, WM_TIMER, timers[0].id, 0);
    EXPECT_TRUE(shows(128, slowLine));
    loadingDone(window_);
    showLoadingAgain(window_);
    expectTheSlowLineAfterItsTimer(1);
}

}  // namespace
