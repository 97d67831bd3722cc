// The game window shell: state and functions shared by its files.
// Everything here lives on the UI thread; nothing needs a lock.
#pragma once

#include "webview.h"

// The single web view host, created at start-up and never released; its view
// is replaced when the runtime's browser exits.
extern WebView* webView;
// True while a live view is embedded and configured, covering the window;
// gates what proc forwards to it, and whether the window paints itself.
extern bool viewReady;
// The game's address; the view is navigated there at start-up and whenever it must come back.
extern const wchar_t gameUrl[];

// Brings a newly created view to the game, at start-up and after a browser
// exit alike: settings, background, fitted, or hidden while the window is
// minimized; then the game, and the focus unless minimized.
void showGame(HWND window);

// The runtime's process failures: the view's handler, and the message it
// posts to the main window when the browser exited, on which proc calls recover.
const UINT recoverMessage = WM_APP + 1;
void onProcessFailed(HWND window, COREWEBVIEW2_PROCESS_FAILED_KIND kind);
void recover(HWND window);
// A page that died again within a minute of its reload is reloaded when the
// minute is up, on the main window's timer.
void onReloadTimer(HWND window);

// A page that stops answering (unresponsive.cpp): onUnresponsive, for each
// report, posts the main window askRestartMessage (wParam: which page), on
// which proc calls askRestart: the question, then a reload on Yes. A page
// that went away (its process exited, the view was replaced) makes a late
// answer change nothing.
const UINT askRestartMessage = WM_APP + 2;
void onUnresponsive(HWND window);
void askRestart(HWND window, WPARAM askedAbout);
void unresponsivePageGone();

// Links to other sites (links.cpp). An address the shell may be handed:
// http or https, one well-formed URL with a host, no spaces, quotes or
// control characters, at most 2,048 characters.
bool shellSafeAddress(const wchar_t* address);
// Whether the address's host belongs to the game's site: the game's host
// without its first label when it has three or more, the host itself
// otherwise; equal to it or ending with "." and it, in any case, the port ignored.
bool onGameSite(const wchar_t* address, const wchar_t* gameAddress);
// The view's new-window handler: a plain link the player clicked to another
// site opens in the player's browser.
bool onNewWindowRequested(HWND window, const WebViewNewWindow& request);

// The page closes itself (pageclose.cpp): the window closes as the player would close it.
void onCloseRequested(HWND window);

// Full-screen switching.
extern bool fullScreen;
extern WINDOWPLACEMENT savedPlacement;
void setFull(HWND hwnd, bool full);
// The whole area of the monitor nearest to hwnd, or of `monitor`, taskbar
// included; false, with `area` untouched, when the monitor cannot be read.
bool wholeMonitor(HWND hwnd, RECT* area);
bool monitorArea(HMONITOR monitor, RECT* area);
void onFullScreenElementChanged(HWND window, ICoreWebView2* sender, IUnknown* args);

// No connection: the waiting page, and a retry of the game's address after a
// delay that grows from 2 s to 60 s, on the main window's timer.
const UINT_PTR retryTimer = 1;
const UINT_PTR reloadTimer = 2;  // a page's reload after its process died (recovery.cpp)
// What a failed load of the game's address says of its server: nothing the
// launcher can help with (the page on screen stays), it cannot be reached
// (the waiting page, and a retry), or it answered that it is unavailable for
// now (its own page stays, and a retry).
enum class Outage { none, unreachable, unavailable };
Outage outage(const WebViewNavigation& navigation);
void onNavigationCompleted(HWND window, const WebViewNavigation& navigation);
void onRetryTimer(HWND window);
// No retry pending, and the next one after 2 s (a new view starts afresh).
void reconnectReset(HWND window);

// The main window: its class (procedure proc, the product icon) and the
// window itself, created hidden.
extern const wchar_t windowClassName[];
extern const wchar_t windowTitle[];
bool registerWindowClass(HINSTANCE instance);
HWND createMainWindow(HINSTANCE instance);
LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The window while no view covers it: shown maximized at once, it paints the
// game's emblem and a line saying the game loads; the line says the start
// takes longer than usual once the main window's timer fires, 15 s after
// showing, unless loadingDone (the view came) ended it first. When the view
// is lost (its browser exited), showLoadingAgain paints that picture again
// until the new view comes, the first line first.
const UINT_PTR slowStartTimer = 3;
void showLoading(HWND window);
void showLoadingAgain(HWND window);
// The emblem, the icon group's largest image, at `size` px (at most
// emblemLargest: larger, it would have to be scaled up) over what `dc`
// shows at left, top.
const int emblemLargest = 256;
void drawEmblem(HDC dc, int left, int top, int size);
LRESULT eraseLoading(HWND window, HDC dc);
LRESULT paintLoading(HWND window);
void onSlowStartTimer(HWND window);
void loadingDone(HWND window);

// One launcher per profile folder. claimProfile is false when another
// launcher holds the folder; bringForwardRunning then brings that launcher's
// window forward (waiting a while for it to exist), which it does on
// bringForwardMessage. The key is the folder's, case and all spellings alike.
const UINT bringForwardMessage = WM_APP + 24;
UINT64 profileKey(const wchar_t* folder);
bool claimProfile(const wchar_t* folder);
void markProfileWindow(HWND window);
void unmarkProfileWindow(HWND window);
void bringForwardRunning();
void onBringForward(HWND window);

// Notices: every text the launcher itself shows goes through box.
extern const wchar_t noticeCaption[];
extern const wchar_t noticeRuntimeMissing[];
extern const wchar_t noticeClassFailed[];
extern const wchar_t noticeWindowFailed[];
extern const wchar_t noticeProfileFailed[];
extern const wchar_t noticeEmbedFailed[];
extern const wchar_t noticeWebViewError[];
extern const wchar_t noticeUnresponsive[];
// The page shown while the game's server cannot be reached.
extern const wchar_t waitingPage[];
int box(const wchar_t* text, UINT type);
void onWebViewError(HRESULT error);

// The per-user profile folder handed to the runtime, on the process heap;
// NULL when the local application-data folder is unknown (or out of memory).
wchar_t* dataFolder();
// Lexical clean-up in place: backslashes only, no repeated separators, "."
// and ".." resolved without touching the disk, no trailing separator. The
// volume ("C:" or "\\server\share") is kept and ".." never climbs above it.
void normalisePath(wchar_t* path);
