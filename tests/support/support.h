// Helpers for tests that drive real processes and windows under Wine.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A path of the build machine as the Windows side sees it:
// "/src/build/x.dll" is "Z:\\src\\build\\x.dll".
std::wstring windowsPath(const char* unixPath);
std::string utf8(const std::wstring& text);
// A table row's name as a test name: letters and digits, the rest '_'.
std::string testCaseName(const char* text);

// A new empty folder under %TEMP% for one test.
std::wstring newTempFolder(const wchar_t* prefix);
bool writeFile(const std::wstring& path, const std::string& bytes);

// The lines of a UTF-8 text file (empty when it does not exist).
std::vector<std::string> readLines(const std::wstring& path);

// An environment change for a child: value, or unset when `unset` is true.
struct EnvChange {
    std::wstring name;
    std::wstring value;
    bool unset = false;
};

struct Child {
    HANDLE process = nullptr;
    DWORD id = 0;
};

bool startProcess(const std::wstring& exe, const std::vector<EnvChange>& env, Child* child,
                  const std::wstring& currentDirectory = L"");
// The exit code, or -1 after killing a process that did not end in time.
long waitExit(Child* child, DWORD timeoutMs);

// Posts `first`, then `second` (then `third`, if it has a window), to windows
// of one thread of another process so that the thread finds them all queued:
// it is held while they are posted, so it cannot act on the first (and end,
// say) before the others are there. False if any cannot be posted.
struct Posted {
    HWND window;
    UINT message;
};
bool postTogether(Posted first, Posted second);
// The same for any number, posted in their order.
bool postTogether(const std::vector<Posted>& messages);

// Runs devruntime-control.exe with these arguments, as a developer would:
// its exit code, -1 if it did not end within 15 s, -2 if it did not start.
long devruntimeControl(const std::wstring& arguments);

// The top-level windows of one process, from one snapshot: a walk with
// FindWindowExW can skip a window that moves in the Z order meanwhile.
std::vector<HWND> processWindows(DWORD processId);
// The class of a window, as GetClassNameW reads it.
std::wstring className(HWND window);

// A top-level window of the process with that class, waiting up to timeoutMs.
HWND waitForWindow(DWORD processId, const wchar_t* className, DWORD timeoutMs);

struct MessageBoxSeen {
    HWND window = nullptr;
    std::wstring caption;
    std::wstring text;
    bool yes = false, no = false, ok = false, cancel = false;
};
// The first message box (dialog class #32770) the process shows.
bool waitForMessageBox(DWORD processId, DWORD timeoutMs, MessageBoxSeen* seen);
void answerMessageBox(HWND box, int buttonId);

// A top-level window of this process with a class of its own (registered on
// first use) and the given procedure, style and rectangle.
HWND newTestWindow(const wchar_t* className, WNDPROC procedure, DWORD style, const RECT& rect);

// A window's rectangle and that of the monitor nearest to it (the whole
// monitor, not its work area).
RECT windowRect(HWND hwnd);
RECT monitorRect(HWND hwnd);

// Points this executable's import of dll!name at `replacement` and returns
// what it pointed at (NULL when there is no such import): code linked into
// the test calls through it.
void* patchImport(const char* dll, const char* name, void* replacement);

// Dispatches every message waiting in this thread's queue: the development
// runtime's answers, and whatever the code under test posted itself.
void dispatchPending();

// Runs `check` until it returns true or the time is up; messages of this
// thread keep being dispatched meanwhile.
template <class Check>
bool waitUntil(DWORD timeoutMs, Check check)
{
    DWORD start = GetTickCount();
    for (;;) {
        if (check())
            return true;
        if (GetTickCount() - start > timeoutMs)
            return false;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(10);
    }
}

// The monitor's work area (the monitor less the taskbar) nearest to a window.
RECT workAreaRect(HWND hwnd);

// Whether the test display's taskbar leaves the window's monitor a smaller
// work area, as on Windows, so that a full screen covering only the work area
// would show. The desktop may bring the taskbar up after the window: waits a
// while for it.
::testing::AssertionResult taskbarShown(HWND hwnd);

// What the screen shows in `area` (screen coordinates), 0x00RRGGBB per
// pixel, rows top down; empty if it cannot be read.
std::vector<DWORD> screenPixels(const RECT& area);

// Whether a message box shows this system icon (IDI_QUESTION, IDI_ERROR, ...),
// read off the screen; false if it shows another, none, or cannot be read.
// The box is raised above all other windows first, so that no window of a
// test running alongside covers it.
bool messageBoxShowsIcon(HWND box, LPCWSTR systemIcon);
