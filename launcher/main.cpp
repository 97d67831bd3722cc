// The launcher's entry and whole life: claim the profile, check for the runtime,
// open the game window, embed and configure the view, run the message loop.
#include "launcher.h"

#include <objbase.h>
#include <shellapi.h>

#ifdef VESTRAL_UPDATES
#include "updateconfig.h"
#endif

namespace {

const wchar_t runtimeDownloadUrl[] = L"https://developer.microsoft.com/microsoft-edge/webview2/";

void prepareProcess()
{
    // No library is ever looked up in the current directory. (Our imports
    // are all DLLs Windows maps from System32, and the runtime's library is
    // loaded by full path; the search order is otherwise left alone, so the
    // runtime's library finds its own files as it expects.)
    SetDllDirectoryW(L"");
    // Everything, every callback included, runs on this thread. A failure
    // here shows up later, when the runtime refuses to start.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    webviewNeutraliseOverrides();
}

#ifdef VESTRAL_UPDATES
const UpdateSettings updateSettings = {UPDATE_HOST,      UPDATE_PORT, UPDATE_FOLDER, UPDATE_MANIFEST,
                                       UPDATE_PUBLISHER, updateKey,   UPDATE_VERSION};

void onNavigation(HWND window, const WebViewNavigation& navigation)
{
    onNavigationCompleted(window, navigation);
    updateOnNavigation(navigation);
}
#else
const WebViewNavigationHandler onNavigation = onNavigationCompleted;
#endif

}  // namespace

int main()
{
    prepareProcess();

    // The profile is claimed before anything is shown, the runtime check
    // included: a second start hands over to the launcher already running.
    // (Without a folder there is no profile to share; the notice below says so.)
    wchar_t* folder = dataFolder();
    if (folder && !claimProfile(folder)) {
        bringForwardRunning();
        return 0;
    }

    const wchar_t* version;
    if (FAILED(webviewVersion(&version)) || !*version) {
        if (box(noticeRuntimeMissing, MB_YESNO | MB_ICONQUESTION) == IDYES)
            ShellExecuteW(nullptr, L"open", runtimeDownloadUrl, nullptr, nullptr, SW_SHOWNORMAL);
        return 0;
    }

    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!registerWindowClass(instance)) {
        box(noticeClassFailed, MB_ICONERROR);
        return 0;
    }
    HWND window = createMainWindow(instance);
    if (!window) {
        box(noticeWindowFailed, MB_ICONERROR);
        return 0;
    }
    // On screen at once, with the game's emblem: the view can take seconds,
    // half a minute on a cold start.
    showLoading(window);

    if (!folder) {
        box(noticeProfileFailed, MB_ICONERROR);
        return 0;
    }
    markProfileWindow(window);
    // Only out of memory makes these fail: the view cannot be opened.
    webView = webviewCreate();
    bool folderSet = webView && webviewSetUserDataFolder(webView, folder);
    HeapFree(GetProcessHeap(), 0, folder);  // the view keeps its own copy
    if (!folderSet) {
        box(noticeEmbedFailed, MB_ICONERROR);
        return 0;
    }
    // Everything the launcher listens to in the view.
    WebViewHandlers handlers = {};
    handlers.error = onWebViewError;
    handlers.fullScreen = onFullScreenElementChanged;
    handlers.navigation = onNavigation;
    handlers.processFailed = onProcessFailed;
    handlers.newWindow = onNewWindowRequested;
    handlers.close = onCloseRequested;
    webviewSetHandlers(webView, handlers);
    // The player closed the window before the view existed: their choice.
    if (!webviewEmbed(webView, window))
        return 0;

    showGame(window);
#ifdef VESTRAL_UPDATES
    // Without its window there is no check in this run, and no install.
    updateStart(updateSettings);
#endif

    MSG msg;
    while (static_cast<int>(GetMessageW(&msg, nullptr, 0, 0)) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
#ifdef VESTRAL_UPDATES
    // The player or the page closed the window: a fatal error has ended the
    // process before, and Windows ending the session stops the install.
    updateAtClose();
#endif
    return 0;
}
