// Full screen on the monitor the launcher's window is on, on a desktop of two
// monitors. run.sh gives it a display with 1920x1080 at (0,0) and 1280x1024
// at (1920,0), and a prefix without Wine's virtual desktop; the display's
// layout can be changed through RFB_LAYOUT_SOCKET.
#include "devcontrol.h"
#include "launcher.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const DWORD startTimeout = 15000;
const DWORD switchTimeout = 15000;
const DWORD layoutTimeout = 15000;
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

// Every monitor Wine reports, sorted.
std::vector<std::string> monitors()
{
    std::vector<std::string> found;
    EnumDisplayMonitors(nullptr, nullptr, collectMonitor, reinterpret_cast<LPARAM>(&found));
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<std::string> monitorTexts(const std::vector<RECT>& rects)
{
    std::vector<std::string> texts;
    for (const RECT& r : rects)
        texts.push_back(rectText(r));
    std::sort(texts.begin(), texts.end());
    return texts;
}

// Asks the X server for another layout, as a monitor being unplugged or
// plugged in would change it, and waits until Wine reports those monitors.
// Wine starts the Unix program but gives no handle to wait on: the monitors
// tell when it is done (and its errors go to this test's output).
bool changeLayout(const std::string& size, const std::vector<RECT>& screens)
{
    const char* socket = getenv("RFB_LAYOUT_SOCKET");
    if (!socket)
        return false;
    std::string arguments = std::string(" \"" RFB_LAYOUT_SCRIPT "\" \"") + socket + "\" " + size;
    for (const RECT& r : screens) {
        arguments += " " + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                     std::to_string(r.right - r.left) + "," + std::to_string(r.bottom - r.top);
    }
    // The arguments reach the Unix program as they are: only its own path is
    // a Windows one.
    std::wstring command = L"\"" + windowsPath("/usr/bin/python3") + L"\"";
    int n = MultiByteToWideChar(CP_UTF8, 0, arguments.c_str(), -1, nullptr, 0);
    std::wstring wide(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, arguments.c_str(), -1, &wide[0], n);
    command += wide.c_str();
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    if (pi.hProcess)
        CloseHandle(pi.hProcess);
    if (pi.hThread)
        CloseHandle(pi.hThread);
    return waitUntil(layoutTimeout, [&] { return monitors() == monitorTexts(screens); });
}

// Changes the resolution of the monitor at `monitor` through the system's
// display settings, as a player would.
bool changeResolution(const RECT& monitor, DWORD width, DWORD height)
{
    MONITORINFOEXW info = {};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(MonitorFromRect(&monitor, MONITOR_DEFAULTTONULL), &info))
        return false;
    DEVMODEW mode = {};
    mode.dmSize = sizeof mode;
    mode.dmPelsWidth = width;
    mode.dmPelsHeight = height;
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    return ChangeDisplaySettingsExW(info.szDevice, &mode, nullptr, 0, nullptr) == DISP_CHANGE_SUCCESSFUL;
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

// Starts the launcher and puts its window, restored, wholly on the second
// monitor, as a player who drags it there.
void startOnSecondMonitor(Running* run, HWND* window, HWND* view)
{
    std::wstring folder = newTempFolder(L"multimonitor");
    ASSERT_FALSE(folder.empty());
    std::wstring log = folder + L"\\runtime.log";
    ASSERT_TRUE(startProcess(windowsPath(LAUNCHER_EXE),
                             {{L"LocalAppData", folder + L"\\Local"}, {L"VESTRAL_DEVRUNTIME_LOG", log}}, &run->child));
    *window = waitForWindow(run->child.id, L"KelmixVestral", startTimeout);
    ASSERT_NE(nullptr, *window);
    ASSERT_TRUE(waitUntil(startTimeout, [&] { return logHas(log, "Navigate") && logHas(log, "MoveFocus"); }));
    *view = FindWindowExW(*window, nullptr, devViewClass, nullptr);
    ASSERT_NE(nullptr, *view);

    // The launcher opens maximized on the primary monitor.
    ShowWindow(*window, SW_RESTORE);
    ASSERT_TRUE(waitUntil(switchTimeout, [&] { return !IsZoomed(*window); }));
    ASSERT_TRUE(SetWindowPos(*window, nullptr, placed.left, placed.top, placed.right - placed.left,
                             placed.bottom - placed.top, SWP_NOZORDER | SWP_NOACTIVATE));
    ASSERT_EQ(rectText(placed), rectText(windowRect(*window)));
}

TEST(MultiMonitor, WineReportsBothMonitors)
{
    EXPECT_EQ(monitorTexts({primary, second}), monitors());
}

TEST(MultiMonitor, FullScreenCoversTheSecondMonitorAndComesBackThere)
{
    Running run;
    HWND window = nullptr, view = nullptr;
    ASSERT_NO_FATAL_FAILURE(startOnSecondMonitor(&run, &window, &view));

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

// Puts the two monitors back, for the tests that follow, and before the
// launcher ends: when its window was left outside every monitor (the refit
// failing), ending it crashed Wine 8's wineserver.
struct TwoMonitorsBack {
    bool done = false;
    void restore()
    {
        if (!done) {
            EXPECT_TRUE(changeLayout("3200x1080", {primary, second}));
        }
        done = true;
    }
    ~TwoMonitorsBack() { restore(); }
};

// A monitor changes under the full-screen game: first the resolution of the
// one it is on, through the system's display settings (Wine then sends
// WM_DISPLAYCHANGE itself), then that monitor is unplugged. Each time the
// game covers exactly the monitor it is left on.
TEST(MultiMonitor, FullScreenFollowsAResolutionChangeAndAnUnpluggedMonitor)
{
    Running run;
    TwoMonitorsBack layout;
    HWND window = nullptr, view = nullptr;
    ASSERT_NO_FATAL_FAILURE(startOnSecondMonitor(&run, &window, &view));
    PostMessageW(view, devFullScreenMessage, 1, 0);
    ASSERT_TRUE(waitUntil(switchTimeout, [&] { return at(window, second); })) << rectText(windowRect(window));

    ASSERT_TRUE(changeResolution(second, 1024, 768));
    const RECT smaller = {second.left, second.top, second.left + 1024, second.top + 768};
    ASSERT_TRUE(waitUntil(layoutTimeout, [&] { return monitors() == monitorTexts({primary, smaller}); }));
    waitUntil(switchTimeout, [&] { return at(window, smaller) && at(view, smaller); });
    EXPECT_EQ(rectText(smaller), rectText(windowRect(window)));
    EXPECT_EQ(rectText(smaller), rectText(windowRect(view)));

    // Wine updates its monitors when the X server drops one but tells no
    // window, so the test sends what Windows broadcasts then.
    ASSERT_TRUE(changeLayout("1920x1080", {primary}));
    SendMessageTimeoutW(window, WM_DISPLAYCHANGE, 32, MAKELPARAM(1920, 1080), SMTO_ABORTIFHUNG, switchTimeout,
                        nullptr);
    waitUntil(switchTimeout, [&] { return at(window, primary) && at(view, primary); });
    EXPECT_EQ(rectText(primary), rectText(windowRect(window)));
    EXPECT_EQ(rectText(primary), rectText(windowRect(view)));
    EXPECT_EQ(static_cast<DWORD>(WS_POPUP | WS_VISIBLE), style(window));

    layout.restore();
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0, waitExit(&run.child, 10000));
}

// The monitor of the full-screen game changes resolution while the game is
// minimized (Wine sends WM_DISPLAYCHANGE itself): the game stays minimized,
// and restored, it covers that monitor at its new size.
TEST(MultiMonitor, MinimizedFullScreenCoversItsChangedMonitorWhenRestored)
{
    Running run;
    TwoMonitorsBack layout;
    HWND window = nullptr, view = nullptr;
    ASSERT_NO_FATAL_FAILURE(startOnSecondMonitor(&run, &window, &view));
    PostMessageW(view, devFullScreenMessage, 1, 0);
    ASSERT_TRUE(waitUntil(switchTimeout, [&] { return at(window, second); })) << rectText(windowRect(window));
    PostMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(waitUntil(switchTimeout, [&] { return IsIconic(window) != FALSE; }));

    ASSERT_TRUE(changeResolution(second, 1024, 768));
    const RECT smaller = {second.left, second.top, second.left + 1024, second.top + 768};
    ASSERT_TRUE(waitUntil(layoutTimeout, [&] { return monitors() == monitorTexts({primary, smaller}); }));
    // Answered once the launcher is done with what the change brought.
    SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, switchTimeout, nullptr);
    EXPECT_TRUE(IsIconic(window));

    PostMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
    waitUntil(switchTimeout, [&] { return at(window, smaller) && at(view, smaller); });
    EXPECT_EQ(rectText(smaller), rectText(windowRect(window)));
    EXPECT_EQ(rectText(smaller), rectText(windowRect(view)));
    EXPECT_EQ(static_cast<DWORD>(WS_POPUP | WS_VISIBLE), style(window));

    layout.restore();
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0, waitExit(&run.child, 10000));
}

// A DPI change comes as the full-screen window goes to a monitor of another
// scale (a keyboard shortcut moves it there): the suggested rectangle lies on
// that monitor while the window is still on the one it leaves. Full screen
// covers the new one. Wine never sends WM_DPICHANGED by itself: the test
// hands it to the launcher's window procedure, in a window of its own.
TEST(MultiMonitor, DpiChangeInFullScreenCoversTheMonitorOfTheSuggestedRectangle)
{
    HWND window = newTestWindow(L"MultiMonitorProc", proc, WS_OVERLAPPEDWINDOW, {100, 100, 900, 700});
    ASSERT_NE(nullptr, window);
    ShowWindow(window, SW_SHOWNORMAL);
    setFull(window, true);
    ASSERT_EQ(rectText(primary), rectText(windowRect(window)));

    RECT suggested = {second.left + 100, second.top + 50, second.left + 1200, second.top + 700};
    EXPECT_EQ(0, SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested)));
    EXPECT_EQ(rectText(second), rectText(windowRect(window)));

    setFull(window, false);
    DestroyWindow(window);
}

}  // namespace
