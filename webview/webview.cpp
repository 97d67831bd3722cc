#include "webview.h"

#include "discovery.h"
#include "heap.h"
#include "options.h"

#include <wchar.h>

// A top-level navigation that started and has not ended yet.
struct StartedNavigation {
    UINT64 id;
    LPWSTR address;  // the runtime's string, freed with CoTaskMemFree
    bool ownPage;
};
// A start whose end never comes, or cannot be read, must not stay for good:
// past this many the oldest is forgotten.
const int mostStarted = 8;

struct WebView {
    wchar_t* userDataFolder = nullptr;
    WebViewErrorHandler onError = nullptr;
    WebViewFullScreenHandler onFullScreen = nullptr;
    WebViewNavigationHandler onNavigation = nullptr;
    WebViewProcessFailedHandler onProcessFailed = nullptr;
    HWND window = nullptr;
    bool embedding = false;  // the embedding wait is running and still wants the view
    int retries = 0;         // creations that may still start over from a new environment
    bool visible = true;     // as the view was last told; a new view is visible
    // The runtime closed the view (its browser exited): every call on it
    // would fail, so none is made until a new view replaces it.
    bool gone = false;
    // Counts the views created; a handler serves only the view it was registered on.
    unsigned generation = 0;
    // Counts the environments made; the browser's exit event serves only the
    // environment it was registered on.
    unsigned environments = 0;
    bool exitEventRegistered = false;  // the environment raises the browser's exit event (Environment5)
    bool exitEventCame = false;
    // Held until a new view replaces them.
    ICoreWebView2Environment* environment = nullptr;
    ICoreWebView2Controller* controller = nullptr;
    ICoreWebView2Controller2* controller2 = nullptr;  // NULL on runtimes without it
    ICoreWebView2* core = nullptr;                    // set once the view is fully set up
    // The current view's navigations: those started and not ended, oldest
    // first, and which started last.
    StartedNavigation started[mostStarted] = {};
    int startedCount = 0;
    UINT64 latest = 0;
    bool latestKnown = false;  // false also after a start that could not be read
    bool ownPageNext = false;  // webviewShowHtml's navigation is the next to start
    wchar_t* ownAddress = nullptr;  // the address it started with
};

namespace {

// The runtime found by the version query, reused by embedding.
RuntimeInfo runtime;
bool runtimeKnown = false;
// The client library in use, and its entry point. One loaded before an update
// stays loaded: objects of its environments may still be alive.
wchar_t clientDll[MAX_PATH];
CreateWebViewEnvironmentWithOptionsInternalFn createEnvironment = nullptr;

// Waits of the recreation: after a failed creation, and for the old browser's exit.
const UINT retryDelayMs = 3000;
const UINT browserExitWaitMs = 10000;

const wchar_t documentScript[] = L"window.external={invoke:s=>window.chrome.webview.postMessage(s)}";

// Set once a fatal failure is being reported. The notice's modal loop keeps
// dispatching the window's messages; from then on the view counts as gone,
// so nothing it dispatches can fail again and stack a second notice.
bool failed = false;

[[noreturn]] void fatal(WebView* view, HRESULT error)
{
    if (!failed) {
        failed = true;
        if (view->onError)
            view->onError(error);
    }
    ExitProcess(1);
}

template <class T>
void release(T** object)
{
    if (*object) {
        (*object)->Release();
        *object = nullptr;
    }
}

// The runtime's answer to every call on a view it closed.
const HRESULT closedView = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

// The view is closed, its browser gone: reported once, as the runtime's event is.
void lost(WebView* view)
{
    if (view->gone)
        return;
    view->gone = true;
    if (view->onProcessFailed)
        view->onProcessFailed(view->window, COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
}

// A call on the view failed. ERROR_INVALID_STATE is the runtime's answer once
// the browser has exited, and the view's window can go (taking the focus
// back to ours) before the event says so: that is the browser's exit, not a
// fault of ours. Anything else is fatal.
void check(WebView* view, HRESULT hr)
{
    if (hr == closedView)
        lost(view);
    else if (FAILED(hr))
        fatal(view, hr);
}

// Whether the view exists and can be called.
bool usable(const WebView* view)
{
    return !failed && !view->gone && view->core;
}

// The handlers the runtime calls back: IUnknown plus Invoke. Derived is the
// concrete class, so Release deletes the right type without a virtual destructor.
template <class Derived, class Interface, const IID& iid>
class Handler : public Interface {
public:
    explicit Handler(WebView* view) : view_(view), generation_(view->generation) {}

    HRESULT __stdcall QueryInterface(REFIID requested, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (!IsEqualIID(requested, IID_IUnknown) && !IsEqualIID(requested, iid)) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }
    ULONG __stdcall AddRef() override { return InterlockedIncrement(&refs_); }
    ULONG __stdcall Release() override
    {
        ULONG refs = InterlockedDecrement(&refs_);
        if (refs == 0)
            heapDelete(static_cast<Derived*>(this));
        return refs;
    }

protected:
    // The view this handler was registered on is still the current one, and alive.
    bool current() const { return !failed && generation_ == view_->generation && !view_->gone; }

    WebView* view_;

private:
    unsigned generation_;
    LONG refs_ = 1;
};

class ScriptAdded final
    : public Handler<ScriptAdded, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                     iidAddScriptCompletedHandler> {
public:
    using Handler::Handler;
    HRESULT __stdcall Invoke(HRESULT error, LPCWSTR) override
    {
        if (current())
            check(view_, error);
        return S_OK;
    }
};

class FullScreenChanged final
    : public Handler<FullScreenChanged, ICoreWebView2ContainsFullScreenElementChangedEventHandler,
                     iidContainsFullScreenElementChangedEventHandler> {
public:
    using Handler::Handler;
    HRESULT __stdcall Invoke(ICoreWebView2* sender, IUnknown* args) override
    {
        if (view_->onFullScreen && sender && current())
            view_->onFullScreen(view_->window, sender, args);
        return S_OK;
    }
};

// The navigation ended: no longer started, its address the caller's to free.
StartedNavigation takeStarted(WebView* view, UINT64 id)
{
    for (int i = 0; i < view->startedCount; i++) {
        if (view->started[i].id == id) {
            StartedNavigation start = view->started[i];
            view->startedCount--;
            memmove(&view->started[i], &view->started[i + 1], (view->startedCount - i) * sizeof start);
            return start;
        }
    }
    return {id, nullptr, false};
}

// A new view: nothing of the old one's navigations carries over.
void forgetNavigations(WebView* view)
{
    for (int i = 0; i < view->startedCount; i++)
        CoTaskMemFree(view->started[i].address);
    view->startedCount = 0;
    view->latestKnown = false;
    view->ownPageNext = false;
    heapFree(view->ownAddress);
    view->ownAddress = nullptr;
}

void navigationStarted(WebView* view, UINT64 id, LPWSTR address)
{
    const bool own = view->ownPageNext || (view->ownAddress && wcscmp(address, view->ownAddress) == 0);
    if (view->ownPageNext) {
        view->ownPageNext = false;
        heapFree(view->ownAddress);
        view->ownAddress = heapCopy(address);
    }
    // A redirect starts again under the same id, at its new address.
    StartedNavigation start = takeStarted(view, id);
    CoTaskMemFree(start.address);
    if (view->startedCount == mostStarted)
        CoTaskMemFree(takeStarted(view, view->started[0].id).address);
    view->started[view->startedCount++] = {id, address, own};
    view->latest = id;
    view->latestKnown = true;
}

class NavigationStarting final
    : public Handler<NavigationStarting, ICoreWebView2NavigationStartingEventHandler,
                     iidNavigationStartingEventHandler> {
public:
    using Handler::Handler;
    HRESULT __stdcall Invoke(ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) override
    {
        if (!args || !current())
            return S_OK;
        UINT64 id = 0;
        LPWSTR address = nullptr;
        if (FAILED(args->get_NavigationId(&id)) || FAILED(args->get_Uri(&address)) || !address) {
            // Which navigation is the latest is not known now: until the
            // next start, no end decides anything.
            CoTaskMemFree(address);
            view_->latestKnown = false;
            return S_OK;
        }
        navigationStarted(view_, id, address);
        return S_OK;
    }
};

class NavigationCompleted final
    : public Handler<NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler,
                     iidNavigationCompletedEventHandler> {
public:
    using Handler::Handler;
    HRESULT __stdcall Invoke(ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) override
    {
        // Arguments that cannot be read get no reaction: guessing could
        // start retries that never end.
        WebViewNavigation navigation;
        UINT64 id = 0;
        if (!args || !current() || !read(args, &navigation, &id))
            return S_OK;
        StartedNavigation start = takeStarted(view_, id);
        navigation.address = start.address ? start.address : L"";
        navigation.latest = start.address && view_->latestKnown && id == view_->latest;
        navigation.ownPage = start.ownPage;
        if (view_->onNavigation)
            view_->onNavigation(view_->window, navigation);
        CoTaskMemFree(start.address);
        return S_OK;
    }

private:
    static bool read(ICoreWebView2NavigationCompletedEventArgs* args, WebViewNavigation* navigation, UINT64* id)
    {
        BOOL success = FALSE;
        COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
        if (FAILED(args->get_IsSuccess(&success)) || FAILED(args->get_WebErrorStatus(&status)) ||
            FAILED(args->get_NavigationId(id)))
            return false;
        navigation->success = success != FALSE;
        navigation->status = status;

        // Older runtimes do not tell the HTTP status.
        navigation->httpStatus = -1;
        ICoreWebView2NavigationCompletedEventArgs2* args2 = nullptr;
        if (SUCCEEDED(args->QueryInterface(iidNavigationCompletedEventArgs2, reinterpret_cast<void**>(&args2)))) {
            int code = 0;
            if (SUCCEEDED(args2->get_HttpStatusCode(&code)))
                navigation->httpStatus = code;
            args2->Release();
        }
        return true;
    }
};

class ProcessFailed final
    : public Handler<ProcessFailed, ICoreWebView2ProcessFailedEventHandler, iidProcessFailedEventHandler> {
public:
    using Handler::Handler;
    HRESULT __stdcall Invoke(ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) override
    {
        COREWEBVIEW2_PROCESS_FAILED_KIND kind;
        if (!current() || !args || FAILED(args->get_ProcessFailedKind(&kind)))
            return S_OK;
        if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED)
            lost(view_);
        else if (view_->onProcessFailed)
            view_->onProcessFailed(view_->window, kind);
        return S_OK;
    }
};

// The browser's exit event, for the environment it was registered on.
class BrowserExited final
    : public Handler<BrowserExited, ICoreWebView2BrowserProcessExitedEventHandler,
                     iidBrowserProcessExitedEventHandler> {
public:
    explicit BrowserExited(WebView* view) : Handler(view), environment_(view->environments) {}
    HRESULT __stdcall Invoke(ICoreWebView2Environment*, ICoreWebView2BrowserProcessExitedEventArgs*) override
    {
        if (environment_ == view_->environments)
            view_->exitEventCame = true;
        return S_OK;
    }

private:
    unsigned environment_;
};

// Where the environment offers it (Environment5), listens for its browser's
// exit: a new environment from another runtime version must wait for it. A
// refused registration is fatal, as for the view's events: a runtime that
// offers an event and refuses it is broken in a way nothing here can judge.
void listenForBrowserExit(WebView* view, ICoreWebView2Environment* environment)
{
    view->environments++;
    view->exitEventRegistered = false;
    view->exitEventCame = false;
    ICoreWebView2Environment5* environment5 = nullptr;
    if (FAILED(environment->QueryInterface(iidCoreWebView2Environment5, reinterpret_cast<void**>(&environment5))) ||
        !environment5)
        return;  // an older runtime
    BrowserExited* handler = heapNew<BrowserExited>(view);
    if (!handler)
        fatal(view, E_OUTOFMEMORY);
    EventRegistrationToken token;
    HRESULT hr = environment5->add_BrowserProcessExited(handler, &token);
    handler->Release();
    environment5->Release();
    if (FAILED(hr))
        fatal(view, hr);
    view->exitEventRegistered = true;
}

// Registers one of our event handlers on the view; any failure is fatal.
template <class Event, class Interface>
void listen(WebView* view, ICoreWebView2* core,
            HRESULT (__stdcall ICoreWebView2::*add)(Interface*, EventRegistrationToken*))
{
    Event* handler = heapNew<Event>(view);
    if (!handler)
        fatal(view, E_OUTOFMEMORY);
    EventRegistrationToken token;
    HRESULT hr = (core->*add)(handler, &token);
    handler->Release();
    if (FAILED(hr))
        fatal(view, hr);
}

// Everything embedding does once the controller exists. Any failure is fatal.
void setUpController(WebView* view, ICoreWebView2Controller* controller)
{
    // A new view: handlers made from here on serve it alone.
    view->generation++;
    view->gone = false;
    view->visible = true;
    forgetNavigations(view);
    controller->AddRef();
    view->controller = controller;

    ICoreWebView2* core = nullptr;
    HRESULT hr = controller->get_CoreWebView2(&core);
    if (SUCCEEDED(hr) && !core)
        hr = E_POINTER;
    if (FAILED(hr))
        fatal(view, hr);

    if (FAILED(controller->QueryInterface(iidCoreWebView2Controller2, reinterpret_cast<void**>(&view->controller2))))
        view->controller2 = nullptr;

    // Bounds stay in physical pixels (the window follows WM_DPICHANGED), and
    // the page's scale follows the monitor's: the runtime tracks it, since
    // nothing else here would update the view's rasterization scale.
    ICoreWebView2Controller3* controller3 = nullptr;
    if (SUCCEEDED(controller->QueryInterface(iidCoreWebView2Controller3, reinterpret_cast<void**>(&controller3)))) {
        hr = controller3->put_BoundsMode(COREWEBVIEW2_BOUNDS_MODE_USE_RAW_PIXELS);
        if (SUCCEEDED(hr))
            hr = controller3->put_ShouldDetectMonitorScaleChanges(TRUE);
        controller3->Release();
        if (FAILED(hr))
            fatal(view, hr);
    }

    listen<FullScreenChanged>(view, core, &ICoreWebView2::add_ContainsFullScreenElementChanged);
    listen<ProcessFailed>(view, core, &ICoreWebView2::add_ProcessFailed);
    listen<NavigationStarting>(view, core, &ICoreWebView2::add_NavigationStarting);
    listen<NavigationCompleted>(view, core, &ICoreWebView2::add_NavigationCompleted);

    ScriptAdded* scriptAdded = heapNew<ScriptAdded>(view);
    if (!scriptAdded)
        fatal(view, E_OUTOFMEMORY);
    hr = core->AddScriptToExecuteOnDocumentCreated(documentScript, scriptAdded);
    scriptAdded->Release();
    if (FAILED(hr))
        fatal(view, hr);

    view->core = core;
}

HRESULT startRecreation(WebView* view);
void creationFailed(WebView* view, HRESULT error);

// A retry waiting for its time; only a recreation has one.
WebView* retrying = nullptr;
UINT_PTR retryTimer = 0;

// The retry's time has come.
void CALLBACK retryNow(HWND, UINT, UINT_PTR, DWORD)
{
    WebView* view = retrying;
    KillTimer(nullptr, retryTimer);
    retryTimer = 0;
    retrying = nullptr;
    HRESULT hr = startRecreation(view);
    if (FAILED(hr))
        creationFailed(view, hr);
}

// A creation failed. It starts over from a new environment while retries are
// left (what Microsoft advises for a failed creation), a few seconds later:
// what made it fail (a browser still going, an update being installed) may
// pass meanwhile. Without retries left it is fatal.
void creationFailed(WebView* view, HRESULT error)
{
    release(&view->environment);
    if (view->retries == 0)
        fatal(view, error);
    view->retries--;
    retrying = view;
    retryTimer = SetTimer(nullptr, 0, retryDelayMs, retryNow);
    if (!retryTimer)
        retryNow(nullptr, 0, 0, 0);  // no timer to be had: at once, then
}

class ControllerCreated final
    : public Handler<ControllerCreated, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                     iidCreateControllerCompletedHandler> {
public:
    using Handler::Handler;
    HRESULT __stdcall Invoke(HRESULT error, ICoreWebView2Controller* controller) override
    {
        if (!view_->embedding || failed)  // the wait gave up on WM_QUIT, or a failure is being reported
            return S_OK;
        if (error == E_ABORT) {
            // The window was destroyed before the view existed; the runtime
            // reports that from inside DestroyWindow. Nothing to show, and
            // nothing failed.
            view_->embedding = false;
            return S_OK;
        }
        if (SUCCEEDED(error) && !controller)
            error = E_POINTER;
        if (FAILED(error))
            creationFailed(view_, error);
        else
            setUpController(view_, controller);
        return S_OK;
    }
};

class EnvironmentCreated final
    : public Handler<EnvironmentCreated, ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                     iidCreateEnvironmentCompletedHandler> {
public:
    using Handler::Handler;
    HRESULT __stdcall Invoke(HRESULT error, ICoreWebView2Environment* environment) override
    {
        if (!view_->embedding || failed)
            return S_OK;
        if (SUCCEEDED(error) && !environment)
            error = E_POINTER;
        if (FAILED(error)) {
            creationFailed(view_, error);
            return S_OK;
        }
        environment->AddRef();
        view_->environment = environment;
        listenForBrowserExit(view_, environment);
        if (!IsWindow(view_->window)) {
            // Closed while the environment was on its way: no view to create.
            view_->embedding = false;
            return S_OK;
        }

        ControllerCreated* created = heapNew<ControllerCreated>(view_);
        if (!created)
            fatal(view_, E_OUTOFMEMORY);
        HRESULT hr = environment->CreateCoreWebView2Controller(view_->window, created);
        created->Release();
        if (FAILED(hr))
            creationFailed(view_, hr);
        return S_OK;
    }
};

// Loads the client library of `found` by full path, unless it is the one in use.
HRESULT useClientLibrary(const RuntimeInfo& found)
{
    if (createEnvironment && _wcsicmp(found.clientDll, clientDll) == 0)
        return S_OK;
    // Its own dependencies come from its folder or System32, never from our
    // folder or the current directory.
    HMODULE client = LoadLibraryExW(found.clientDll, nullptr,
                                    LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!client)
        return HRESULT_FROM_WIN32(GetLastError());
    auto entry = reinterpret_cast<CreateWebViewEnvironmentWithOptionsInternalFn>(
        reinterpret_cast<void*>(GetProcAddress(client, "CreateWebViewEnvironmentWithOptionsInternal")));
    if (!entry) {
        FreeLibrary(client);  // nothing of it is in use
        return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    }
    createEnvironment = entry;
    wcscpy(clientDll, found.clientDll);
    return S_OK;
}

HRESULT startCreation(WebView* view)
{
    ICoreWebView2EnvironmentOptions* options = createEnvironmentOptions(minimumRuntimeVersion);
    EnvironmentCreated* created = heapNew<EnvironmentCreated>(view);
    if (!options || !created)
        fatal(view, E_OUTOFMEMORY);
    webviewNeutraliseOverrides();
    const bool checkRunningInstance = true;
    const int installedRuntime = 0;
    HRESULT hr = createEnvironment(checkRunningInstance, installedRuntime, view->userDataFolder, options, created);
    options->Release();
    created->Release();
    return hr;
}

// A runtime updated during the session: the old version's folder is removed
// once nothing uses it, so the new environment comes from the version
// installed now, looked up as at start-up. Found none, the library in use is
// tried.
HRESULT startRecreation(WebView* view)
{
    RuntimeInfo found;
    if (SUCCEEDED(findRuntime(&found))) {
        HRESULT hr = useClientLibrary(found);
        if (FAILED(hr))
            return hr;
    }
    return startCreation(view);
}

// Dispatches the thread's messages until `done` holds; false when WM_QUIT
// comes first (it is taken).
bool dispatchUntil(WebView* view, bool (*done)(const WebView*))
{
    MSG msg;
    while (!done(view)) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0)
            return false;
        if (got == -1)
            fatal(view, HRESULT_FROM_WIN32(GetLastError()));
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return true;
}

bool viewMadeOrGivenUp(const WebView* view)
{
    return !view->embedding || view->core;
}

// Creates the environment and the view with `start`, dispatching the thread's
// messages until the view exists; false when the window is closed first.
bool createView(WebView* view, HRESULT (*start)(WebView*))
{
    view->embedding = true;
    HRESULT hr = start(view);
    if (FAILED(hr))
        creationFailed(view, hr);

    bool open = dispatchUntil(view, viewMadeOrGivenUp);
    if (retryTimer) {  // closed while a retry waited
        KillTimer(nullptr, retryTimer);
        retryTimer = 0;
        retrying = nullptr;
    }
    if (!open) {
        view->embedding = false;
        return false;
    }
    MSG msg;
    if (!view->core) {
        // The window is gone. Its destruction posted WM_QUIT: take it here,
        // as the wait would have, or it would close the caller's notice at once.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) && msg.message != WM_QUIT) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        return false;
    }
    view->embedding = false;
    return true;
}

bool exitWaitOver = false;

void CALLBACK endExitWait(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    exitWaitOver = true;
}

bool exitEventCameOrWaitOver(const WebView* view)
{
    return view->exitEventCame || exitWaitOver;
}

// Microsoft's way to another runtime version ("Handling process-related
// events"): let go of the old objects and wait for the old browser's exit
// event before the new environment, or the switch may fail. After a browser
// crash the event may have come already. 10 s at most, then the recreation
// goes on; older runtimes, without the event, go on at once. False when the
// window is closed meanwhile.
bool awaitBrowserExit(WebView* view)
{
    if (!view->exitEventRegistered || view->exitEventCame)
        return true;
    exitWaitOver = false;
    UINT_PTR timer = SetTimer(nullptr, 0, browserExitWaitMs, endExitWait);
    if (!timer)
        return true;  // a wait without an end: not at all, then
    bool open = dispatchUntil(view, exitEventCameOrWaitOver);
    KillTimer(nullptr, timer);
    return open;
}

}  // namespace

void webviewNeutraliseOverrides()
{
    // Empty means "not given"; "0" keeps the default channel order. The
    // background is the game's own from the view's first frame: set only
    // through the API, the runtime shows white first, and a player's "0"
    // would make the view transparent.
    static const struct {
        const wchar_t* name;
        const wchar_t* value;
    } overrides[] = {
        {L"WEBVIEW2_PIPE_FOR_SCRIPT_DEBUGGER", L""},
        {L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", L""},
        {L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"0"},
        {L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L""},
        {L"WEBVIEW2_USER_DATA_FOLDER", L""},
        {L"WEBVIEW2_WAIT_FOR_SCRIPT_DEBUGGER", L""},
        {L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR", L"FF131818"},
    };
    for (const auto& o : overrides)
        SetEnvironmentVariableW(o.name, o.value);
}

HRESULT webviewVersion(const wchar_t** version)
{
    HRESULT hr = findRuntime(&runtime);
    runtimeKnown = SUCCEEDED(hr);
    *version = runtimeKnown ? runtime.version : L"";
    return hr;
}

WebView* webviewCreate()
{
    return heapNew<WebView>();
}

bool webviewSetUserDataFolder(WebView* view, const wchar_t* folder)
{
    wchar_t* copy = heapCopy(folder);
    if (!copy)
        return false;
    heapFree(view->userDataFolder);
    view->userDataFolder = copy;
    return true;
}

void webviewSetErrorHandler(WebView* view, WebViewErrorHandler handler)
{
    view->onError = handler;
}

void webviewSetFullScreenHandler(WebView* view, WebViewFullScreenHandler handler)
{
    view->onFullScreen = handler;
}

void webviewSetNavigationHandler(WebView* view, WebViewNavigationHandler handler)
{
    view->onNavigation = handler;
}

void webviewSetProcessFailedHandler(WebView* view, WebViewProcessFailedHandler handler)
{
    view->onProcessFailed = handler;
}

bool webviewEmbed(WebView* view, HWND window)
{
    view->window = window;
    if (!runtimeKnown) {
        HRESULT hr = findRuntime(&runtime);
        if (FAILED(hr))
            fatal(view, hr);
        runtimeKnown = true;
    }
    HRESULT hr = useClientLibrary(runtime);
    if (FAILED(hr))
        fatal(view, hr);
    view->retries = 0;
    return createView(view, startCreation);
}

bool webviewRecreate(WebView* view)
{
    // The old objects answer every call with ERROR_INVALID_STATE now. Close
    // is still the way to tell the runtime we are done with them; its result
    // does not matter. Done here, from the message loop: inside the event,
    // releasing the view could free the object that is calling us.
    if (view->controller)
        view->controller->Close();
    release(&view->core);
    release(&view->controller2);
    release(&view->controller);
    // The old environment goes once its browser is gone: it is the one that
    // raises the event.
    bool open = awaitBrowserExit(view);
    release(&view->environment);
    if (!open)
        return false;
    view->retries = 1;
    return createView(view, startRecreation);
}

[[noreturn]] void webviewFail(WebView* view, HRESULT error)
{
    fatal(view, error);
}

HRESULT webviewSettings(WebView* view, ICoreWebView2Settings** settings)
{
    *settings = nullptr;
    if (!usable(view))
        return closedView;
    HRESULT hr = view->core->get_Settings(settings);
    if (SUCCEEDED(hr) && !*settings)
        hr = E_POINTER;
    return hr;
}

void webviewBackground(WebView* view, BYTE red, BYTE green, BYTE blue, BYTE alpha)
{
    if (!usable(view) || !view->controller2)
        return;
    COREWEBVIEW2_COLOR color = {alpha, red, green, blue};
    check(view, view->controller2->put_DefaultBackgroundColor(color));
}

void webviewFit(WebView* view)
{
    if (!usable(view))
        return;
    RECT client;
    if (!GetClientRect(view->window, &client))
        fatal(view, HRESULT_FROM_WIN32(GetLastError()));
    check(view, view->controller->put_Bounds(client));
}

void webviewNavigate(WebView* view, const wchar_t* url)
{
    if (usable(view))
        check(view, view->core->Navigate(url));
}

void webviewShowHtml(WebView* view, const wchar_t* html)
{
    if (!usable(view))
        return;
    // The page's address (about:blank) is no sign of it: its own navigation,
    // the next to start, is.
    view->ownPageNext = true;
    HRESULT hr = view->core->NavigateToString(html);
    if (FAILED(hr))
        view->ownPageNext = false;
    check(view, hr);
}

void webviewFocus(WebView* view)
{
    if (usable(view) && view->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC) == closedView)
        lost(view);
}

void webviewReload(WebView* view)
{
    if (usable(view) && view->core->Reload() == closedView)
        lost(view);
}

void webviewSetVisible(WebView* view, bool visible)
{
    if (!usable(view) || view->visible == visible)
        return;
    HRESULT hr = view->controller->put_IsVisible(visible ? TRUE : FALSE);
    if (SUCCEEDED(hr))
        view->visible = visible;
    else if (hr == closedView)
        lost(view);
}

void webviewParentMoved(WebView* view)
{
    if (usable(view) && view->controller->NotifyParentWindowPositionChanged() == closedView)
        lost(view);
}

HRESULT webviewContainsFullScreen(ICoreWebView2* sender, bool* full)
{
    BOOL contains = FALSE;
    HRESULT hr = sender->get_ContainsFullScreenElement(&contains);
    if (SUCCEEDED(hr))
        *full = contains != FALSE;
    return hr;
}
