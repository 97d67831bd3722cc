// The development runtime's COM objects: environment, controller (with its
// view window) and core view; the view's pages and settings are in page.h and
// settings.h. Everything runs on the thread that created the environment;
// completions go through that thread's queue.
#pragma once

#include "events.h"
#include "page.h"
#include "wv2abi.h"

#include <string.h>

#include <string>
#include <utility>
#include <vector>

// While the page does not answer, ProcessFailed kind 2 comes again this
// often, on this timer of the view window.
const UINT_PTR unresponsiveTimer = 1;
const UINT unresponsiveRepeatMs = 2000;

// What every call on a view whose browser exited returns.
const HRESULT browserExitedError = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

// Work that a completion handler gets later, from the message queue.
struct Pending {
    virtual ~Pending() = default;
    // The completion's name, as VESTRAL_DEVRUNTIME_HOLD names it.
    virtual const char* name() const = 0;
    virtual void deliver() = 0;
};

// A copy of `text` for a caller that frees it with CoTaskMemFree; NULL when
// out of memory.
inline LPWSTR taskMemCopy(const std::wstring& text)
{
    size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    auto copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (copy) memcpy(copy, text.c_str(), bytes);
    return copy;
}

// An event's arguments: one interface, its own reference count, deleted at
// the last Release. Events are raised on the runtime's one thread.
template <class Derived, class Interface, const IID& iid>
class EventArgs : public Interface {
public:
    HRESULT __stdcall QueryInterface(REFIID requested, void** object) override
    {
        if (!object) return E_POINTER;
        if (requested == IID_IUnknown || requested == iid) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG __stdcall AddRef() override { return ++refs_; }
    ULONG __stdcall Release() override
    {
        ULONG left = --refs_;
        if (left == 0) delete static_cast<Derived*>(this);
        return left;
    }

protected:
    EventArgs() = default;
    ~EventArgs() = default;

private:
    ULONG refs_ = 1;
};

// Environment5 is what it offers, as runtimes since 1.0.992 do;
// VESTRAL_DEVRUNTIME_FAIL=Environment5 withholds it (an older runtime).
class Environment final : public ICoreWebView2Environment5 {
public:
    // The queue window is created on the calling thread.
    static HRESULT create(Environment** result);
    bool onOwnThread() const;
    // Takes ownership of op; delivers it after delayMs (0: as soon as the queue
    // runs), or holds it until released when VESTRAL_DEVRUNTIME_HOLD names it.
    HRESULT post(Pending* op, UINT delayMs);
    // The browser of a view made here exited: BrowserProcessExited follows
    // through the queue (VESTRAL_DEVRUNTIME_HOLD=BrowserProcessExited keeps
    // it back), with the made-up id of that browser's process.
    void browserExited(UINT32 processId);
    // Raises BrowserProcessExited, its kind FAILED: the stand-in's browsers
    // only ever exit by failing.
    void raiseBrowserProcessExited(UINT32 processId);

    HRESULT __stdcall QueryInterface(REFIID iid, void** object) override;
    ULONG __stdcall AddRef() override;
    ULONG __stdcall Release() override;

    HRESULT __stdcall CreateCoreWebView2Controller(
        HWND parentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
    HRESULT __stdcall CreateWebResourceResponse(IStream* content, int statusCode, LPCWSTR reasonPhrase,
                                                LPCWSTR headers,
                                                ICoreWebView2WebResourceResponse** response) override;
    HRESULT __stdcall get_BrowserVersionString(LPWSTR* versionInfo) override;
    HRESULT __stdcall add_NewBrowserVersionAvailable(
        ICoreWebView2NewBrowserVersionAvailableEventHandler* handler, EventRegistrationToken* token) override;
    HRESULT __stdcall remove_NewBrowserVersionAvailable(EventRegistrationToken token) override;
    HRESULT __stdcall environment2Slot8() override;
    HRESULT __stdcall environment3Slot9() override;
    HRESULT __stdcall environment3Slot10() override;
    HRESULT __stdcall environment4Slot11() override;
    HRESULT __stdcall add_BrowserProcessExited(ICoreWebView2BrowserProcessExitedEventHandler* handler,
                                               EventRegistrationToken* token) override;
    HRESULT __stdcall remove_BrowserProcessExited(EventRegistrationToken token) override;

    // A new view's background until the app sets one: white, or what
    // WEBVIEW2_DEFAULT_BACKGROUND_COLOR said when the environment was created.
    COREWEBVIEW2_COLOR initialBackground() const { return initialBackground_; }

private:
    explicit Environment(HWND queue) : queue_(queue) {}
    ~Environment();
    static LRESULT CALLBACK queueProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Delivers the held ops, in the order they were posted.
    void releaseHeld();

    ULONG refs_ = 1;
    HWND queue_;
    std::vector<Pending*> held_;
    INT64 lastToken_ = 0;
    EventHandlers<ICoreWebView2BrowserProcessExitedEventHandler> exitHandlers_;
    COREWEBVIEW2_COLOR initialBackground_ = {255, 255, 255, 255};
};

class Controller;
class Settings;

// One browser process runs at a time, as for one user data folder. When it
// exits, every view it served is closed: each of their methods, and their
// controllers', fails with ERROR_INVALID_STATE from then on. The next view
// created, from any environment, starts a new browser.
class CoreView final : public ICoreWebView2_4 {
public:
    explicit CoreView(Environment* environment);

    const std::wstring& source() const { return source_; }
    // What the page shows: nothing yet, the address it loaded, the runtime's
    // own "can't reach" page, or the text of HTML it was given.
    const std::wstring& content() const { return content_; }
    // A click on the page: a page made from HTML follows its first link, as
    // a button on it would.
    void click();
    // The page's own navigations, as its script or the player starts them:
    // to an address (a link, a redirect by script), back in history
    // (Alt+Left, the mouse's back button), the page again (F5), and
    // window.stop(), which ends the navigation still loading.
    void go(const std::wstring& uri);
    void back();
    void reload();
    void stop();
    // Ends navigation `id`, as the queue delivers it: the page shows its
    // result and the handlers hear of it. A navigation overtaken by a newer
    // one ends aborted instead, and shows nothing.
    void completeNavigation(UINT64 id, const NavigationEnd& end);
    // The page entered or left full screen; raises the event on a change.
    void setFullScreen(bool on);
    // Close: the view lets go of the app's handlers.
    void dropHandlers();
    // The browser process of this view exited (see above). The app hears of
    // it later, through the queue, as ProcessFailed (which
    // VESTRAL_DEVRUNTIME_HOLD=ProcessFailed keeps back) and as its
    // environment's BrowserProcessExited: the real runtime notices the exit
    // from outside the browser.
    void endBrowser();
    bool browserExited() const;
    // The page's process exited: the page shows that until Reload.
    void crashPage();
    bool pageCrashed() const { return crashed_; }
    // Raises ProcessFailed with this kind.
    void raiseProcessFailed(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
    // The page stops answering (devruntime-control hang): ProcessFailed
    // kind 2 now and again every few seconds until a Reload, its process's
    // exit or its browser's.
    void hang();
    void unhang();
    bool hung() const { return hung_; }
    // The page asks for a new window for `uri` (window.open, a link with a
    // target), as devruntime-control newwindow says: from a user gesture or
    // not, with a size and a position given or not.
    void requestNewWindow(const std::wstring& uri, bool userInitiated, bool hasSize, bool hasPosition);
    // The page calls window.close().
    void requestClose();

    HRESULT __stdcall QueryInterface(REFIID iid, void** object) override;
    ULONG __stdcall AddRef() override;
    ULONG __stdcall Release() override;

    HRESULT __stdcall get_Settings(ICoreWebView2Settings** settings) override;
    HRESULT __stdcall get_Source(LPWSTR* uri) override;
    HRESULT __stdcall Navigate(LPCWSTR uri) override;
    HRESULT __stdcall NavigateToString(LPCWSTR htmlContent) override;
    HRESULT __stdcall add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                             EventRegistrationToken* token) override;
    HRESULT __stdcall remove_NavigationStarting(EventRegistrationToken token) override;
    HRESULT __stdcall add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* handler,
                                         EventRegistrationToken* token) override;
    HRESULT __stdcall remove_ContentLoading(EventRegistrationToken token) override;
    HRESULT __stdcall add_SourceChanged(ICoreWebView2SourceChangedEventHandler* handler,
                                        EventRegistrationToken* token) override;
    HRESULT __stdcall remove_SourceChanged(EventRegistrationToken token) override;
    HRESULT __stdcall add_HistoryChanged(ICoreWebView2HistoryChangedEventHandler* handler,
                                         EventRegistrationToken* token) override;
    HRESULT __stdcall remove_HistoryChanged(EventRegistrationToken token) override;
    HRESULT __stdcall add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                              EventRegistrationToken* token) override;
    HRESULT __stdcall remove_NavigationCompleted(EventRegistrationToken token) override;
    HRESULT __stdcall add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                  EventRegistrationToken* token) override;
    HRESULT __stdcall remove_FrameNavigationStarting(EventRegistrationToken token) override;
    HRESULT __stdcall add_FrameNavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                                   EventRegistrationToken* token) override;
    HRESULT __stdcall remove_FrameNavigationCompleted(EventRegistrationToken token) override;
    HRESULT __stdcall add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler* handler,
                                              EventRegistrationToken* token) override;
    HRESULT __stdcall remove_ScriptDialogOpening(EventRegistrationToken token) override;
    HRESULT __stdcall add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* handler,
                                              EventRegistrationToken* token) override;
    HRESULT __stdcall remove_PermissionRequested(EventRegistrationToken token) override;
    HRESULT __stdcall add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                        EventRegistrationToken* token) override;
    HRESULT __stdcall remove_ProcessFailed(EventRegistrationToken token) override;
    HRESULT __stdcall AddScriptToExecuteOnDocumentCreated(
        LPCWSTR javaScript, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override;
    HRESULT __stdcall RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) override;
    HRESULT __stdcall ExecuteScript(LPCWSTR javaScript, ICoreWebView2ExecuteScriptCompletedHandler* handler) override;
    HRESULT __stdcall CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT imageFormat, IStream* imageStream,
                                     ICoreWebView2CapturePreviewCompletedHandler* handler) override;
    HRESULT __stdcall Reload() override;
    HRESULT __stdcall PostWebMessageAsJson(LPCWSTR webMessageAsJson) override;
    HRESULT __stdcall PostWebMessageAsString(LPCWSTR webMessageAsString) override;
    HRESULT __stdcall add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                             EventRegistrationToken* token) override;
    HRESULT __stdcall remove_WebMessageReceived(EventRegistrationToken token) override;
    HRESULT __stdcall CallDevToolsProtocolMethod(
        LPCWSTR methodName, LPCWSTR parametersAsJson,
        ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler) override;
    HRESULT __stdcall get_BrowserProcessId(UINT32* value) override;
    HRESULT __stdcall get_CanGoBack(BOOL* canGoBack) override;
    HRESULT __stdcall get_CanGoForward(BOOL* canGoForward) override;
    HRESULT __stdcall GoBack() override;
    HRESULT __stdcall GoForward() override;
    HRESULT __stdcall GetDevToolsProtocolEventReceiver(
        LPCWSTR eventName, ICoreWebView2DevToolsProtocolEventReceiver** receiver) override;
    HRESULT __stdcall Stop() override;
    HRESULT __stdcall add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                             EventRegistrationToken* token) override;
    HRESULT __stdcall remove_NewWindowRequested(EventRegistrationToken token) override;
    HRESULT __stdcall add_DocumentTitleChanged(ICoreWebView2DocumentTitleChangedEventHandler* handler,
                                               EventRegistrationToken* token) override;
    HRESULT __stdcall remove_DocumentTitleChanged(EventRegistrationToken token) override;
    HRESULT __stdcall get_DocumentTitle(LPWSTR* title) override;
    HRESULT __stdcall AddHostObjectToScript(LPCWSTR name, VARIANT* object) override;
    HRESULT __stdcall RemoveHostObjectFromScript(LPCWSTR name) override;
    HRESULT __stdcall OpenDevToolsWindow() override;
    HRESULT __stdcall add_ContainsFullScreenElementChanged(
        ICoreWebView2ContainsFullScreenElementChangedEventHandler* handler, EventRegistrationToken* token) override;
    HRESULT __stdcall remove_ContainsFullScreenElementChanged(EventRegistrationToken token) override;
    HRESULT __stdcall get_ContainsFullScreenElement(BOOL* containsFullScreenElement) override;
    HRESULT __stdcall add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                               EventRegistrationToken* token) override;
    HRESULT __stdcall remove_WebResourceRequested(EventRegistrationToken token) override;
    HRESULT __stdcall AddWebResourceRequestedFilter(LPCWSTR uri,
                                                    COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext) override;
    HRESULT __stdcall RemoveWebResourceRequestedFilter(LPCWSTR uri,
                                                       COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext) override;
    HRESULT __stdcall add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler* handler,
                                               EventRegistrationToken* token) override;
    HRESULT __stdcall remove_WindowCloseRequested(EventRegistrationToken token) override;

    HRESULT __stdcall add_WebResourceResponseReceived(ICoreWebView2WebResourceResponseReceivedEventHandler* handler,
                                                      EventRegistrationToken* token) override;
    HRESULT __stdcall remove_WebResourceResponseReceived(EventRegistrationToken token) override;
    HRESULT __stdcall NavigateWithWebResourceRequest(ICoreWebView2WebResourceRequest* request) override;
    HRESULT __stdcall add_DOMContentLoaded(ICoreWebView2DOMContentLoadedEventHandler* handler,
                                           EventRegistrationToken* token) override;
    HRESULT __stdcall remove_DOMContentLoaded(EventRegistrationToken token) override;
    HRESULT __stdcall get_CookieManager(ICoreWebView2CookieManager** cookieManager) override;
    HRESULT __stdcall get_Environment(ICoreWebView2Environment** environment) override;

    HRESULT __stdcall TrySuspend(ICoreWebView2TrySuspendCompletedHandler* handler) override;
    HRESULT __stdcall Resume() override;
    HRESULT __stdcall get_IsSuspended(BOOL* isSuspended) override;
    HRESULT __stdcall SetVirtualHostNameToFolderMapping(LPCWSTR hostName, LPCWSTR folderPath,
                                                        COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND accessKind) override;
    HRESULT __stdcall ClearVirtualHostNameToFolderMapping(LPCWSTR hostName) override;

    HRESULT __stdcall add_FrameCreated(ICoreWebView2FrameCreatedEventHandler* handler,
                                       EventRegistrationToken* token) override;
    HRESULT __stdcall remove_FrameCreated(EventRegistrationToken token) override;
    HRESULT __stdcall add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* handler,
                                           EventRegistrationToken* token) override;
    HRESULT __stdcall remove_DownloadStarting(EventRegistrationToken token) override;

    // Set by the controller that shows this view; its window is repainted on navigation.
    HWND window = nullptr;
    Controller* shownBy = nullptr;

private:
    ~CoreView();
    // Starts a navigation, the app's or the page's own, to `page`, as
    // history entry `entry` (-1: a new one): raises NavigationStarting and
    // queues its end.
    HRESULT navigate(const Page& page, int entry);
    void raiseNavigationStarting(UINT64 id, const std::wstring& uri);
    void raiseContentLoading(UINT64 id, bool errorPage);
    // The navigation turned into a download of its address (downloads.cpp).
    void raiseDownloadStarting(const std::wstring& uri);
    // The navigation that ended as the latest becomes what the view shows.
    void commit(const NavigationEnd& end);
    // The call log's enter and notImplemented (trace.h), which the methods
    // here call: once the browser has exited they fail the call as the real
    // view does.
    HRESULT enter(const char* method, const std::string& args = std::string()) const;
    HRESULT notImplemented(const char* method, const std::string& args = std::string()) const;

    ULONG refs_ = 1;
    Environment* environment_;
    Settings* settings_;
    unsigned browser_;
    std::wstring source_;
    std::wstring content_;
    std::wstring link_;  // the first link of a page made from HTML
    std::vector<Page> history_;
    int current_ = -1;           // the history entry shown; -1 before the first
    UINT64 lastId_ = 0;          // every navigation's id, external ones included
    UINT64 lastNavigation_ = 0;  // the latest navigation that is to show a page
    bool loading_ = false;       // it has not ended yet
    NavigationEnd loadingEnd_{}; // what it is loading, for F5 meanwhile
    UINT64 stopped_ = 0;         // stopped by the page before it ended
    bool fullScreen_ = false;
    bool crashed_ = false;
    bool hung_ = false;
    INT64 lastToken_ = 0;
    EventHandlers<ICoreWebView2ContainsFullScreenElementChangedEventHandler> fullScreenHandlers_;
    EventHandlers<ICoreWebView2NavigationStartingEventHandler> navigationStartingHandlers_;
    EventHandlers<ICoreWebView2NavigationCompletedEventHandler> navigationHandlers_;
    EventHandlers<ICoreWebView2ProcessFailedEventHandler> processFailedHandlers_;
    EventHandlers<ICoreWebView2ContentLoadingEventHandler> contentLoadingHandlers_;
    EventHandlers<ICoreWebView2DownloadStartingEventHandler> downloadHandlers_;
    EventHandlers<ICoreWebView2NewWindowRequestedEventHandler> newWindowHandlers_;
    EventHandlers<ICoreWebView2WindowCloseRequestedEventHandler> closeHandlers_;
    unsigned lastScriptId_ = 0;
    std::vector<std::pair<std::wstring, std::wstring>> scripts_;  // id, text
};

class Controller final : public ICoreWebView2Controller3 {
public:
    // Creates the view window as a child of parent.
    static HRESULT create(Environment* environment, HWND parent, Controller** result);
    // The view's page shows something else: the window's text and paint follow.
    void pageContentChanged() { showPageState(); }

    HRESULT __stdcall QueryInterface(REFIID iid, void** object) override;
    ULONG __stdcall AddRef() override;
    ULONG __stdcall Release() override;

    HRESULT __stdcall get_IsVisible(BOOL* isVisible) override;
    HRESULT __stdcall put_IsVisible(BOOL isVisible) override;
    HRESULT __stdcall get_Bounds(RECT* bounds) override;
    HRESULT __stdcall put_Bounds(RECT bounds) override;
    HRESULT __stdcall get_ZoomFactor(double* zoomFactor) override;
    HRESULT __stdcall put_ZoomFactor(double zoomFactor) override;
    HRESULT __stdcall add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler* handler,
                                            EventRegistrationToken* token) override;
    HRESULT __stdcall remove_ZoomFactorChanged(EventRegistrationToken token) override;
    HRESULT __stdcall SetBoundsAndZoomFactor(RECT bounds, double zoomFactor) override;
    HRESULT __stdcall MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override;
    HRESULT __stdcall add_MoveFocusRequested(ICoreWebView2MoveFocusRequestedEventHandler* handler,
                                             EventRegistrationToken* token) override;
    HRESULT __stdcall remove_MoveFocusRequested(EventRegistrationToken token) override;
    HRESULT __stdcall add_GotFocus(ICoreWebView2FocusChangedEventHandler* handler,
                                   EventRegistrationToken* token) override;
    HRESULT __stdcall remove_GotFocus(EventRegistrationToken token) override;
    HRESULT __stdcall add_LostFocus(ICoreWebView2FocusChangedEventHandler* handler,
                                    EventRegistrationToken* token) override;
    HRESULT __stdcall remove_LostFocus(EventRegistrationToken token) override;
    HRESULT __stdcall add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                                                EventRegistrationToken* token) override;
    HRESULT __stdcall remove_AcceleratorKeyPressed(EventRegistrationToken token) override;
    HRESULT __stdcall get_ParentWindow(HWND* parentWindow) override;
    HRESULT __stdcall put_ParentWindow(HWND parentWindow) override;
    HRESULT __stdcall NotifyParentWindowPositionChanged() override;
    HRESULT __stdcall Close() override;
    HRESULT __stdcall get_CoreWebView2(ICoreWebView2** coreWebView2) override;

    HRESULT __stdcall get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* value) override;
    HRESULT __stdcall put_DefaultBackgroundColor(COREWEBVIEW2_COLOR value) override;

    HRESULT __stdcall get_RasterizationScale(double* scale) override;
    HRESULT __stdcall put_RasterizationScale(double scale) override;
    HRESULT __stdcall get_ShouldDetectMonitorScaleChanges(BOOL* value) override;
    HRESULT __stdcall put_ShouldDetectMonitorScaleChanges(BOOL value) override;
    HRESULT __stdcall add_RasterizationScaleChanged(ICoreWebView2RasterizationScaleChangedEventHandler* handler,
                                                    EventRegistrationToken* token) override;
    HRESULT __stdcall remove_RasterizationScaleChanged(EventRegistrationToken token) override;
    HRESULT __stdcall get_BoundsMode(COREWEBVIEW2_BOUNDS_MODE* boundsMode) override;
    HRESULT __stdcall put_BoundsMode(COREWEBVIEW2_BOUNDS_MODE boundsMode) override;

private:
    Controller(CoreView* view, HWND parent) : view_(view), parent_(parent) {}
    ~Controller();
    // As CoreView's: fail every call once the view's browser has exited.
    HRESULT enter(const char* method, const std::string& args = std::string()) const;
    HRESULT notImplemented(const char* method, const std::string& args = std::string()) const;
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void paint(HWND window);
    void setFullScreen(bool on);
    // The page does something of its own (CoreView::back, reload, stop).
    void pageDoes(void (CoreView::*act)());
    // A process of the view failed, as devruntime-control processfailed says.
    void processFailed(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
    void monitorScaleChanged(double scale);
    // devGoMessage's address, as WM_COPYDATA brings it; false when it is no address.
    bool takeAddress(const COPYDATASTRUCT* data);
    // devNewWindowMessage's request, as WM_COPYDATA brings it; false when it is none.
    bool takeNewWindow(const COPYDATASTRUCT* data);
    struct NewWindow {
        std::wstring uri;
        bool userInitiated, hasSize, hasPosition;
    };
    std::vector<NewWindow> newWindows_;  // requests still to raise, oldest first
    // What the page reports of itself, e.g. "visibilityState=hidden
    // devicePixelRatio=1.5": the view window's text, painted on the page and
    // logged as "page ..." whenever it changes.
    std::wstring pageState() const;
    void showPageState();

    ULONG refs_ = 1;
    CoreView* view_;
    HWND parent_;
    HWND window_ = nullptr;
    RECT bounds_ = {0, 0, 0, 0};
    BOOL visible_ = TRUE;
    double zoomFactor_ = 1.0;
    double rasterizationScale_ = 1.0;
    BOOL detectMonitorScaleChanges_ = TRUE;
    COREWEBVIEW2_BOUNDS_MODE boundsMode_ = COREWEBVIEW2_BOUNDS_MODE_USE_RAW_PIXELS;
    COREWEBVIEW2_COLOR background_ = {255, 255, 255, 255};
    std::wstring shownState_;
    std::wstring shownText_;
    std::vector<std::wstring> goTo_;  // addresses the page is to navigate to, oldest first
};

// This DLL's module, owner of the window classes.
HINSTANCE runtimeModule();

// Whether this copy of the runtime has a browser running: a view was made
// since its last browser exited.
bool browserRunning();

// A view is made: the browser running now serves it, and from then on this
// copy's files are in use. Returns that browser's number, which the view keeps.
unsigned joinBrowser();
