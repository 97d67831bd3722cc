// Full screen on the monitor the launcher's window is on, on a desktop of two
// monitors. run.sh gives it a display with 1920x1080 at (0,0) and 1280x1024
// at (1920,0), and a prefix without Wine's virtual desktop.
#include "devcontrol.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const DWORD startTimeout = 15000;
const DWORD switchTimeout = 15000;
const RECT primary = {0, 0, 1920, 1080};
const RECT second = {1920, 0, 3200, 1024};
// Restored, wholly on the second monitor.
const RECT placed = {2100, 100, 3000, 800};

std::string rectText(const RECT& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

bool at(HWND window, const RECT& r)
{
    RECT now = windowRect(window);
    return EqualRect(&now, &r) != 0;
}

// The style the launcher set: the system keeps WS_CLIPSIBLINGS on every
// top-level window whatever it is given.
DWORD style(HWND window)
{
    return static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)) & ~static_cast<DWORD>(WS_CLIPSIBLINGS);
}

BOOL CALLBACK collectMonitor(HMONITOR monitor, HDC, RECT*, LPARAM found)
{
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info))
        reinterpret_cast<std::vector<std::string>*>(found)->push_back(rectText(info.rcMonitor));
    return TRUE;
}

bool logHas(const std::wstring& log, const char* prefix)
{
    for (const std::string& line : readLines(log)) {
        if (line.rfind(prefix, 0) == 0)
            return true;
    }
    return false;
}

// Ends the launcher if a check stops the test before it closes.
struct Running {
    Child child;
    ~Running()
    {
        if (child.process)
            waitExit(&child, 0);
    }
};

TEST(MultiMonitor, WineReportsBothMonitors)
{
    std::vector<std::string> monitors;
    ASSERT_TRUE(EnumDisplayMonitors(nullptr, nullptr, collectMonitor, reinterpret_cast<LPARAM>(&monitors)));
    std::sort(monitors.begin(), monitors.end());
    std::vector<std::string> expected = {rectText(primary), rectText(second)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, monitors);
}

TEST(MultiMonitor, FullScreenCoversTheSecondMonitorAndComesBackThere)
{
    std::wstring folder = newTempFolder(L"multimonitor");
    ASSERT_FALSE(folder.empty());
    std::wstring log = folder + L"\\runtime.log";
    Running run;
    ASSERT_TRUE(startProcess(windowsPath(LAUNCHER_EXE),
                             {{L"LocalAppData", folder + L"\\Local"}, {L"VESTRAL_DEVRUNTIME_LOG", log}}, &run.child));
    HWND window = waitForWindow(run.child.id, L"KelmixVestral", startTimeout);
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(waitUntil(startTimeout, [&] { return logHas(log, "Navigate") && logHas(log, "MoveFocus"); }));
    HWND view = FindWindowExW(window, nullptr, devViewClass, nullptr);
    ASSERT_NE(nullptr, view);

    // The launcher opens maximized on the primary monitor; the player
    // restores it and drags it to the second one.
    ShowWindow(window, SW_RESTORE);
    ASSERT_TRUE(waitUntil(switchTimeout, [&] { return !IsZoomed(window); }));
    ASSERT_TRUE(SetWindowPos(window, nullptr, placed.left, placed.top, placed.right - placed.left,
                             placed.bottom - placed.top, SWP_NOZORDER | SWP_NOACTIVATE));
    ASSERT_EQ(rectText(placed), rectText(windowRect(window)));

    PostMessageW(view, devFullScreenMessage, 1, 0);
    waitUntil(switchTimeout, [&] { return at(window, second); });
    EXPECT_EQ(rectText(second), rectText(windowRect(window)));
    EXPECT_EQ(static_cast<DWORD>(WS_POPUP | WS_VISIBLE), style(window));
    RECT client = {};
    GetClientRect(window, &client);
    EXPECT_EQ(rectText({0, 0, second.right - second.left, second.bottom - second.top}), rectText(client));

    PostMessageW(view, devFullScreenMessage, 0, 0);
    waitUntil(switchTimeout, [&] { return at(window, placed); });
    EXPECT_EQ(rectText(placed), rectText(windowRect(window)));
    EXPECT_EQ(static_cast<DWORD>(WS_OVERLAPPEDWINDOW | WS_VISIBLE), style(window));
    EXPECT_FALSE(IsZoomed(window));

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0, waitExit(&run.child, 10000));
}

}  // namespace
