// The main window's class and creation, in a test executable that carries
// the launcher's own resources (manifest and icon group).
#include "launcher.h"
#include "support.h"

#include <gtest/gtest.h>

namespace {

// Each test registers the class itself, as the launcher does once.
class MainWindow : public ::testing::Test {
protected:
    void TearDown() override { UnregisterClassW(windowClassName, GetModuleHandleW(nullptr)); }
};

TEST_F(MainWindow, ClassCarriesTheIconGroupAsLargeAndSmallIcon)
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    ASSERT_TRUE(registerWindowClass(instance));
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    ASSERT_TRUE(GetClassInfoExW(instance, windowClassName, &wc));
    EXPECT_EQ(static_cast<UINT>(CS_HREDRAW | CS_VREDRAW), wc.style);
    EXPECT_EQ(&proc, wc.lpfnWndProc);
    EXPECT_EQ(nullptr, LoadIconW(instance, MAKEINTRESOURCEW(1)));
    EXPECT_NE(nullptr, wc.hIcon);
    EXPECT_EQ(LoadIconW(instance, MAKEINTRESOURCEW(2)), wc.hIcon);
    EXPECT_EQ(wc.hIcon, wc.hIconSm);
    EXPECT_EQ(LoadCursorW(nullptr, IDC_ARROW), wc.hCursor);
    EXPECT_EQ(reinterpret_cast<HBRUSH>(1), wc.hbrBackground);
    EXPECT_EQ(0, wc.cbClsExtra + wc.cbWndExtra);
}

TEST_F(MainWindow, StartsHiddenWithTheTitleAndSize)
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    ASSERT_TRUE(registerWindowClass(instance));
    HWND window = createMainWindow(instance);
    ASSERT_NE(nullptr, window);
    wchar_t title[64] = L"";
    GetWindowTextW(window, title, 64);
    EXPECT_EQ(utf8(L"Вестрал  •  kelmix"), utf8(title));
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(WS_OVERLAPPEDWINDOW, GetWindowLongW(window, GWL_STYLE) & ~WS_CLIPSIBLINGS);
    RECT r;
    GetWindowRect(window, &r);
    EXPECT_EQ(1280, r.right - r.left);
    EXPECT_EQ(800, r.bottom - r.top);
    DestroyWindow(window);
}

}  // namespace
