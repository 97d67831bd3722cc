// When the launcher looks for an update, and the install when the player
// closes the game. A hidden window of its own takes the check's timer and
// result, so the game window's procedure stays as in a build without
// updates; being top-level, it also hears when Windows ends the session,
// after which nothing is started.
#include "update.h"
#include "webview.h"

#include <stdlib.h>

namespace {

const UINT_PTR checkTimer = 1;
const UINT firstDelay = 60000;             // ms after the game first loaded
const UINT laterDelay = 24 * 3600 * 1000;  // between checks while the game stays open
const wchar_t className[] = L"KelmixVestralUpdate";

UpdateSettings settings;
HWND window = nullptr;
HANDLE worker = nullptr;  // the check's thread while it runs
bool scheduled = false;
bool sessionEnding = false;

// The system libraries, loaded at the first check or the close, not while
// the game starts.
bool apiLoaded()
{
    static bool tried = false, loaded = false;
    if (!tried) {
        tried = true;
        loaded = loadUpdateApi();
    }
    return loaded;
}

void onCheckTimer()
{
    // Refused, the timer keeps its 24 h or a minute, and the check comes then.
    SetTimer(window, checkTimer, laterDelay, nullptr);
    if (!worker && apiLoaded())
        worker = startCheck(settings, window);
}

LRESULT CALLBACK updateProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_TIMER:
        if (wParam == checkTimer)
            onCheckTimer();
        return 0;
    case updateCheckedMessage:
        // Posted as the thread's last act.
        if (worker) {
            WaitForSingleObject(worker, INFINITE);
            CloseHandle(worker);
            worker = nullptr;
        }
        return 0;
    case WM_ENDSESSION:
        if (wParam)
            sessionEnding = true;
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Starts the setup to install over this launcher once it has ended.
bool startSetup(const wchar_t* path)
{
    wchar_t command[MAX_PATH + 64] = L"\"", pid[16];
    _ultow(GetCurrentProcessId(), pid, 10);
    appendText(command, ARRAYSIZE(command), path);
    appendText(command, ARRAYSIZE(command), L"\" /S /UPDATE=");
    appendText(command, ARRAYSIZE(command), pid);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessW(path, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

}  // namespace

bool updateStart(const UpdateSettings& given)
{
    settings = given;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = updateProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = className;
    if (!RegisterClassW(&wc))
        return false;
    window = CreateWindowExW(WS_EX_TOOLWINDOW, className, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                             wc.hInstance, nullptr);
    return window != nullptr;
}

void updateOnNavigation(const WebViewNavigation& navigation)
{
    if (window && !scheduled && navigation.latest && navigation.success && !navigation.ownPage)
        scheduled = SetTimer(window, checkTimer, firstDelay, nullptr) != 0;
}

void updateAtClose()
{
    // A check still running may be writing the folder: its setup is not whole.
    if (!window || sessionEnding || worker || !apiLoaded())
        return;
    UpdateManifest manifest;
    if (!readKeptManifest(settings, &manifest)) {
        clearUpdateFolder(nullptr);
        return;
    }
    wchar_t path[MAX_PATH];
    HANDLE file = openSetup(manifest, path);
    if (file == INVALID_HANDLE_VALUE) {
        clearUpdateFolder(nullptr);
        return;
    }
    // Checked on the handle that keeps writers out until the setup runs.
    bool started = setupMatches(file, path, manifest, settings.publisher) && startSetup(path);
    CloseHandle(file);
    if (!started)
        clearUpdateFolder(nullptr);
}
