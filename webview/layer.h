// What the files of the web view layer share: the host object's state, each
// concern's part in a group of its own, and the few functions every file
// needs (the fatal path and the dead-view rule, the registration of the
// view's events). Not for the layer's callers: webview.h is their interface.
#pragma once

#include "webview.h"

// A top-level navigation that started and has not ended yet.
struct StartedNavigation {
    UINT64 id;
    LPWSTR address;  // the runtime's string, freed with CoTaskMemFree
    bool ownPage;
    bool committed;  // ContentLoading came for it
};
// A start whose end never comes, or cannot be read, must not stay for good:
// past this many the oldest is forgotten.
const int mostStarted = 8;

// The current view's navigations (navigation.cpp): those started and not
// ended, oldest first, and which started last.
struct Navigations {
    StartedNavigation started[mostStarted] = {};
    int startedCount = 0;
    UINT64 latest = 0;
    bool latestKnown = false;  // false also after a start that could not be read
    bool ownPageNext = false;  // webviewShowHtml's navigation is the next to start
    wchar_t* ownAddress = nullptr;  // the address it started with
};

// Making the environment and the view (embedding.cpp).
struct Creation {
    bool embedding = false;  // the embedding wait is running and still wants the view
    int retries = 0;         // creations that may still start over from a new environment
    // Counts the environments made; the browser's exit event serves only the
    // environment it was registered on.
    unsigned environments = 0;
    bool exitEventRegistered = false;  // the environment raises the browser's exit event (Environment5)
    bool exitEventCame = false;
    ICoreWebView2Environment* environment = nullptr;  // held until a new view replaces it
};

struct WebView {
    // Given by the caller.
    wchar_t* userDataFolder = nullptr;
    WebViewHandlers on = {};
    HWND window = nullptr;

    // The current view, held until a new view replaces it.
    ICoreWebView2Controller* controller = nullptr;
    ICoreWebView2Controller2* controller2 = nullptr;  // NULL on runtimes without it
    ICoreWebView2* core = nullptr;                    // set once the view is fully set up
    bool visible = true;  // as the view was last told; a new view is visible
    // The runtime closed the view (its browser exited): every call on it
    // would fail, so none is made until a new view replaces it.
    bool gone = false;
    // Counts the views created; a handler serves only the view it was registered on.
    unsigned generation = 0;

    Creation creation;
    Navigations navigations;
};

// The fatal path and the dead-view rule (operations.cpp).
// The runtime's answer to every call on a view it closed.
const HRESULT closedView = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
// Whether a fatal failure is being reported: from then on the view counts as gone.
bool failing();
[[noreturn]] void fatal(WebView* view, HRESULT error);
void lost(WebView* view);
void check(WebView* view, HRESULT hr);
bool usable(const WebView* view);

// The view's events, registered on each new view (events.cpp,
// navigation.cpp); a refused registration is fatal.
void listenToView(WebView* view, ICoreWebView2* core);
void listenForNavigations(WebView* view, ICoreWebView2* core);
// A new view: nothing of the old one's navigations carries over.
void forgetNavigations(WebView* view);
