// Making a view: the environment and the controller, created while the
// thread's messages are dispatched, set up as embedding sets them up; at
// start-up from the runtime the version query found, after the browser's
// exit from the runtime installed now (an update may have replaced it), once
// the old browser is gone; either with one retry from a new environment.
#include "handler.h"

#include "discovery.h"
#include "options.h"

#include <wchar.h>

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

// The browser's exit event, for the environment it was registered on.
class BrowserExited final
    : public Handler<BrowserExited, ICoreWebView2BrowserProcessExitedEventHandler,
                     iidBrowserProcessExitedEventHandler> {
public:
    explicit BrowserExited(WebView* view) : Handler(view), environment_(view->creation.environments) {}
    HRESULT __stdcall Invoke(ICoreWebView2Environment*, ICoreWebView2BrowserProcessExitedEventArgs*) override
    {
        if (environment_ == view_->creation.environments)
            view_->creation.exitEventCame = true;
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
    view->creation.environments++;
    view->creation.exitEventRegistered = false;
    view->creation.exitEventCame = false;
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
    view->creation.exitEventRegistered = true;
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

    listenToView(view, core);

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

// A retry waiting for its time, and how the creation it repeats starts.
WebView* retrying = nullptr;
UINT_PTR retryTimer = 0;
HRESULT (*startAgain)(WebView*) = nullptr;

// The retry's time has come.
void CALLBACK retryNow(HWND, UINT, UINT_PTR, DWORD)
{
    WebView* view = retrying;
    KillTimer(nullptr, retryTimer);
    retryTimer = 0;
    retrying = nullptr;
    HRESULT hr = startAgain(view);
    if (FAILED(hr))
        creationFailed(view, hr);
}

// A creation failed. It starts over from a new environment while retries are
// left (what Microsoft advises for a failed creation), a few seconds later:
// what made it fail may pass meanwhile (an update being installed, or, at
// start-up right after the last run, that run's browser still shutting down
// on the profile: WebView2Feedback #2495, #2065). Without retries left it is
// fatal.
void creationFailed(WebView* view, HRESULT error)
{
    release(&view->creation.environment);
    if (view->creation.retries == 0)
        fatal(view, error);
    view->creation.retries--;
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
        if (!view_->creation.embedding || failing())  // the wait gave up on WM_QUIT, or a failure is being reported
            return S_OK;
        if (error == E_ABORT) {
            // The window was destroyed before the view existed; the runtime
            // reports that from inside DestroyWindow. Nothing to show, and
            // nothing failed.
            view_->creation.embedding = false;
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
        if (!view_->creation.embedding || failing())
            return S_OK;
        if (SUCCEEDED(error) && !environment)
            error = E_POINTER;
        if (FAILED(error)) {
            creationFailed(view_, error);
            return S_OK;
        }
        environment->AddRef();
        view_->creation.environment = environment;
        listenForBrowserExit(view_, environment);
        if (!IsWindow(view_->window)) {
            // Closed while the environment was on its way: no view to create.
            view_->creation.embedding = false;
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
    return !view->creation.embedding || view->core;
}

// Creates the environment and the view with `start`, dispatching the thread's
// messages until the view exists, with one retry; false when the window is
// closed first.
bool createView(WebView* view, HRESULT (*start)(WebView*))
{
    view->creation.embedding = true;
    view->creation.retries = 1;
    startAgain = start;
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
        view->creation.embedding = false;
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
    view->creation.embedding = false;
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
    return view->creation.exitEventCame || exitWaitOver;
}

// Microsoft's way to another runtime version ("Handling process-related
// events"): let go of the old objects and wait for the old browser's exit
// event before the new environment, or the switch may fail. After a browser
// crash the event may have come already. 10 s at most, then the recreation
// goes on; older runtimes, without the event, go on at once. False when the
// window is closed meanwhile.
bool awaitBrowserExit(WebView* view)
{
    if (!view->creation.exitEventRegistered || view->creation.exitEventCame)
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
    release(&view->creation.environment);
    if (!open)
        return false;
    return createView(view, startRecreation);
}
