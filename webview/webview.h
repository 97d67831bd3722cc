// The launcher's layer over the WebView2 runtime. Everything runs on the UI
// thread, a single-threaded COM apartment.
//
// "Fatal" below means: the installed error handler is called, then the
// process ends with exit status 1.
#pragma once

#include "wv2abi.h"

struct WebView;

typedef void (*WebViewErrorHandler)(HRESULT error);
// Called synchronously whenever the page's full-screen element state changes;
// `window` is the window the view was embedded in.
typedef void (*WebViewFullScreenHandler)(HWND window, ICoreWebView2* sender, IUnknown* args);
// Called synchronously, inside the runtime's callback, when one of the
// current view's processes failed. For the browser process (kind 0) the view
// is gone already: the layer's operations do nothing until a new view is
// created, and this is reported once per view, also when a call on the view
// is the first to find it closed.
typedef void (*WebViewProcessFailedHandler)(HWND window, COREWEBVIEW2_PROCESS_FAILED_KIND kind);

// A finished top-level navigation, as the runtime reports it, paired with
// its start.
struct WebViewNavigation {
    const wchar_t* address;  // as its start named it; empty when its start was not seen
    // The latest top-level navigation that started, whoever started it (the
    // launcher, the page, history, the player). Any other was overtaken, or
    // its start was not seen: it says nothing of what the view shows.
    bool latest;
    // It shows the page given by webviewShowHtml: that call's own navigation,
    // or a later one to the same address (history bringing the page back).
    bool ownPage;
    // It loaded a document, the runtime's error page included (ContentLoading
    // came for it). False when the page on screen stayed as it was: the
    // navigation became a download, was stopped, or was handed to another
    // program.
    bool committed;
    bool success;
    COREWEBVIEW2_WEB_ERROR_STATUS status;  // why it failed; meaningless on success
    int httpStatus;                        // 0: no server answered; -1: the runtime does not say
};
// Called synchronously after every top-level navigation of the view in `window`.
typedef void (*WebViewNavigationHandler)(HWND window, const WebViewNavigation& navigation);

// The page asks for a new window (window.open, a link with a target).
struct WebViewNewWindow {
    const wchar_t* address;  // as the runtime reports it
    bool userInitiated;      // from the player's click, not a page load or timer
    bool sized;              // the page asked for a size or a position: a popup it will talk to
};
// Called synchronously inside the runtime's event; true: the caller dealt
// with it and no window opens; false: the runtime opens a popup of its own.
// Not called when the request cannot be read (it stays the runtime's).
typedef bool (*WebViewNewWindowHandler)(HWND window, const WebViewNewWindow& request);
// Called synchronously inside the runtime's event when the page asks to
// close its window (window.close()).
typedef void (*WebViewCloseHandler)(HWND window);

// Resets the WEBVIEW2_* variables so no outside override reaches the runtime;
// the view's initial background is the game's #131818.
void webviewNeutraliseOverrides();

// The installed runtime's version, e.g. "120.0.2210.91" or "121.0.2277.4 beta",
// valid for the life of the process. An error result when no usable runtime
// is installed.
HRESULT webviewVersion(const wchar_t** version);

// A host object to configure before embedding; never freed. NULL when out of memory.
WebView* webviewCreate();
// The view keeps its own copy; false when out of memory.
bool webviewSetUserDataFolder(WebView* view, const wchar_t* folder);

// Everything the caller listens to, handed over in one piece (the view keeps
// a copy). A member left NULL is not called.
struct WebViewHandlers {
    WebViewErrorHandler error;
    WebViewFullScreenHandler fullScreen;
    WebViewNavigationHandler navigation;
    WebViewProcessFailedHandler processFailed;
    WebViewNewWindowHandler newWindow;
    WebViewCloseHandler close;
};
void webviewSetHandlers(WebView* view, const WebViewHandlers& handlers);

// Creates the environment and the view in `window`, dispatching the thread's
// messages while it waits. False when WM_QUIT arrives before the view exists,
// or when the window is destroyed before then (the quit message that brings
// is taken too), also while a retry waits. A failed creation (the entry
// point's call, the environment's or the controller's creation or
// completion) is tried once more from a new environment 3 s later; a second
// failure, and any other runtime failure, is fatal.
bool webviewEmbed(WebView* view, HWND window);

// Replaces a view whose browser exited: closes and lets go of the old
// controller, view and environment, then embeds a new view in the same
// window, from a new environment with the same folder and options, set up as
// embedding sets it up. The environment comes from the runtime installed now,
// looked up as at start-up (an update may have replaced the one in use), and
// where the old environment reports its browser's exit, only once that report
// came (10 s at most). Messages are dispatched meanwhile. False when the
// window is closed meanwhile (destroyed, or WM_QUIT, which is taken): the
// caller ends the run. A failed creation is tried once more from a new
// environment 3 s later; a second failure is fatal.
bool webviewRecreate(WebView* view);

// The fatal path, for the caller's own reasons: the error handler, then exit status 1.
[[noreturn]] void webviewFail(WebView* view, HRESULT error);

// The view's settings object (AddRef'd), or an error; never fatal.
HRESULT webviewSettings(WebView* view, ICoreWebView2Settings** settings);

// Operations on an embedded view; a failure is fatal, but for
// ERROR_INVALID_STATE, the runtime's answer once the view's browser has
// exited, which is reported to the process-failure handler as that exit
// (kind 0). They do nothing before the view exists and while it is gone.
void webviewBackground(WebView* view, BYTE red, BYTE green, BYTE blue, BYTE alpha);
void webviewFit(WebView* view);
void webviewNavigate(WebView* view, const wchar_t* url);
// Shows a page given as HTML (its address is about:blank).
void webviewShowHtml(WebView* view, const wchar_t* html);

// Moves the keyboard focus into the view, best effort: the runtime refuses
// while the window is minimized or disabled. Only ERROR_INVALID_STATE is
// acted on, as the browser's exit (above); no failure is fatal.
void webviewFocus(WebView* view);

// Loads the page again; a failure is not fatal.
void webviewReload(WebView* view);

// Shows or hides the view (a hidden page stops rendering and sees itself
// hidden). Only a change reaches the runtime; a failure is not fatal.
void webviewSetVisible(WebView* view, bool visible);

// Tells the view its window moved; the result does not matter.
void webviewParentMoved(WebView* view);

// Whether the sender's page shows an element full screen; an error is not fatal.
HRESULT webviewContainsFullScreen(ICoreWebView2* sender, bool* full);
