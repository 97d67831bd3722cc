/*
 * Answers the request for a WebView2 environment and then serves as that environment. Results do
 * not come back inside the call: each is wrapped in a Pending op and posted to a message-only
 * window, whose procedure delivers and deletes it, so the creating thread must pump messages. Ops
 * hold references on the environment, which keeps it and its window alive until they are done. The
 * test controls can hold an op back, delay a controller or turn a result into a failure.
 * Controllers must be asked for on the thread that owns the window.
 */
#include "devcontrol.h"
#include "probes.h"
#include "runtime.h"
#include "timing.h"
#include "trace.h"

// The linker puts this symbol at the start of the module, so its address is the library's own
// module handle.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {


// For results that stay null when their creation failed.
template <class T>
void releaseIfSet(T* object)
{
    if (object) object->Release();
}

// Carries the outcome of an environment creation to the host's handler. It takes over the
// environment's first reference without adding one, whereas the other ops here add their own.
class EnvironmentCompleted final : public Pending {
public:
    // `result` is the runtime's own answer, unless the test asks for a failure.
    EnvironmentCompleted(Environment* environment, ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler,
                         HRESULT result)
        : environment_(environment), handler_(handler), result_(result)
    {
        // The creating call returns before the handler is invoked, so the op must keep it alive
        // itself.
        handler_->AddRef();
    }
    ~EnvironmentCompleted() override
    {
        handler_->Release();
        // If the handler took no reference of its own, this is the last one, and the environment
        // and its queue window go with it.
        environment_->Release();
    }
    const char* name() const override { return "EnvironmentCompleted"; }
    void deliver() override
    {
        // The test's wish is looked up at delivery, so it can still be set after the creation call
        // has returned.
        HRESULT hr = failureRequested("EnvironmentCompleted") ? completionFailure() : result_;
        logLine("invoke EnvironmentCompleted " + hresultText(hr));
        // The environment is only lent for the call: a handler that wants to keep it must AddRef,
        // since the op's reference goes right afterwards. On failure it gets null.
        handler_->Invoke(hr, SUCCEEDED(hr) ? environment_ : nullptr);
    }

private:
    Environment* environment_;  // owned: the creation's reference
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler_;
    HRESULT result_;
};

// The exit kind is fixed as a failure; only the process id differs from one event to the next.
class BrowserExitedArgs final
    : public EventArgs<BrowserExitedArgs, ICoreWebView2BrowserProcessExitedEventArgs,
                       iidBrowserProcessExitedEventArgs> {
public:
    explicit BrowserExitedArgs(UINT32 processId) : processId_(processId) {}
    HRESULT __stdcall get_BrowserProcessExitKind(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND* kind) override
    {
        if (!kind) return E_POINTER;
        *kind = COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_FAILED;
        return S_OK;
    }
    HRESULT __stdcall get_BrowserProcessId(UINT32* processId) override
    {
        if (!processId) return E_POINTER;
        *processId = processId_;
        return S_OK;
    }

private:
    // The destructor is private, so the object cannot be deleted directly or put on the stack; the
    // base needs this friendship to destroy it when the count runs out.
    friend class EventArgs;
    ~BrowserExitedArgs() = default;
    UINT32 processId_;
};

// Carries a browser's exit through the queue, so that handlers run from the message loop and not
// inside the code that noticed the exit.
class BrowserExitedRaised final : public Pending {
public:
    BrowserExitedRaised(Environment* environment, UINT32 processId) : environment_(environment), processId_(processId)
    {
        environment_->AddRef();
    }
    ~BrowserExitedRaised() override { environment_->Release(); }
    const char* name() const override { return "BrowserProcessExited"; }
    void deliver() override { environment_->raiseBrowserProcessExited(processId_); }

private:
    Environment* environment_;
    UINT32 processId_;
};

// The real runtime ends a pending controller creation with E_ABORT when its
// parent window is destroyed, invoking the handler before DestroyWindow
// returns. A hidden child of the parent sees that destruction as it happens.
class ControllerCompleted final : public Pending {
public:
    // Both references last until the op is deleted, not just until the handler is invoked, because
    // an aborted op goes on waiting in the queue. The parent is only a handle and is not owned.
    ControllerCompleted(Environment* environment, HWND parent,
                        ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler)
        : environment_(environment), parent_(parent), handler_(handler)
    {
        environment_->AddRef();
        handler_->AddRef();
    }
    ~ControllerCompleted() override
    {
        // Needed when the op is deleted without delivery, as when posting fails: the watch window
        // would otherwise keep a pointer to freed memory.
        stopWatching();
        handler_->Release();
        environment_->Release();
    }
    const char* name() const override { return "ControllerCompleted"; }

    // Must succeed before the op is posted. On failure nothing is queued, and the caller deletes
    // the op.
    HRESULT watchParent()
    {
        OwnWork work;
        WNDCLASSEXW windowClass = {};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = watchProc;
        windowClass.hInstance = runtimeModule();
        windowClass.lpszClassName = watchClassName;
        // The class stays registered after the first creation, so a later one finds it there, and
        // that counts as success.
        if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
            return HRESULT_FROM_WIN32(GetLastError());
        // Without WS_VISIBLE and with no size, the child does not show in the host's window.
        watch_ = CreateWindowExW(0, watchClassName, L"", WS_CHILD, 0, 0, 0, 0, parent_, nullptr, runtimeModule(),
                                 nullptr);
        if (!watch_) return HRESULT_FROM_WIN32(GetLastError());
        // Messages sent during the window's creation come before this and find no op; watchProc
        // does nothing with it then.
        SetWindowLongPtrW(watch_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        return S_OK;
    }

    void deliver() override
    {
        if (finished_) return;  // aborted while it waited in the queue
        // Set before Controller::create and the handler run, since either may run code that
        // destroys the parent. With the watch window gone as well, abort cannot invoke the handler
        // a second time.
        finished_ = true;
        stopWatching();
        Controller* controller = nullptr;
        HRESULT hr = failureRequested("ControllerCompleted")
                         ? completionFailure()
                         : Controller::create(environment_, parent_, &controller);
        logLine("invoke ControllerCompleted " + hresultText(hr));
        handler_->Invoke(hr, controller);
        // The handler has taken its own reference if it keeps the controller; this drops the one
        // from the creation. It is null when the creation failed.
        releaseIfSet(controller);
    }

private:
    static constexpr const wchar_t* watchClassName = L"VestralDevPendingView";

    static LRESULT CALLBACK watchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_DESTROY) {
            // Zero when stopWatching destroys the window itself, so only a destruction from
            // outside counts as the parent's end.
            auto* self = reinterpret_cast<ControllerCompleted*>(GetWindowLongPtrW(window, GWLP_USERDATA));
            if (self) self->abort();
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    // Inside the parent's DestroyWindow. The op stays queued; its delivery
    // then does nothing.
    void abort()
    {
        // The window is already being destroyed, so it is only let go of here. The state is
        // settled before the handler is invoked, because the handler may pump messages and so
        // bring this op's delivery, which must find it finished.
        SetWindowLongPtrW(watch_, GWLP_USERDATA, 0);
        watch_ = nullptr;
        finished_ = true;
        logLine("invoke ControllerCompleted " + hresultText(E_ABORT));
        handler_->Invoke(E_ABORT, nullptr);
    }

    // May be called more than once; later calls find no window and return.
    void stopWatching()
    {
        if (!watch_) return;
        HWND window = watch_;
        watch_ = nullptr;
        // Must come before DestroyWindow, which sends WM_DESTROY before it returns: with the
        // pointer still set, watchProc would abort a creation that is just being completed.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
    }

    Environment* environment_;
    HWND parent_;
    ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler_;
    HWND watch_ = nullptr;
    bool finished_ = false;
};

// Reads VESTRAL_DEVRUNTIME_CONTROLLER_DELAY_MS; false if it is not a number of
// milliseconds up to ten minutes.
bool controllerDelay(UINT* delayMs)
{
    *delayMs = 0;
    std::wstring text;
    // Unset means no delay and is not an error; set but empty is refused below.
    if (!readEnvironment(L"VESTRAL_DEVRUNTIME_CONTROLLER_DELAY_MS", &text)) return true;
    // Six digits give at most 999999, so the sum cannot overflow a UINT. "000250" is accepted as
    // 250.
    if (text.empty() || text.size() > 6) return false;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        *delayMs = *delayMs * 10 + (c - L'0');
    }
    // Catches what the length check lets through, such as 600001.
    return *delayMs <= 600000;
}

// An unset variable shows as <unset> and an empty one as nothing after the equals sign, so the log
// tells them apart.
std::string environmentLine(const wchar_t* name)
{
    std::wstring value;
    if (!readEnvironment(name, &value)) return "env " + utf8(name) + "=<unset>";
    return "env " + utf8(name) + "=" + utf8(value.c_str());
}

// WEBVIEW2_DEFAULT_BACKGROUND_COLOR, as the runtime reads it (WebView2.idl,
// DefaultBackgroundColor): hex, "0x" allowed in front, alpha first; fewer
// than eight digits leave alpha 0, a transparent view. False when unset or
// not hex.
bool backgroundVariable(COREWEBVIEW2_COLOR* color)
{
    std::wstring text;
    if (!readEnvironment(L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR", &text)) return false;
    // compare looks only at the characters that are there, so an empty or one-character text is no
    // danger and starts at 0.
    size_t at = text.compare(0, 2, L"0x") == 0 || text.compare(0, 2, L"0X") == 0 ? 2 : 0;
    // Refuses an empty text, a bare "0x" and more than eight digits, which would not fit in 32
    // bits.
    if (at == text.size() || text.size() - at > 8) return false;
    // Each digit shifts the value left by four bits. "FF102030" gives alpha 255, red 16, green 32,
    // blue 48; "102030" gives the same colour with alpha 0.
    UINT32 value = 0;
    for (; at < text.size(); at++) {
        wchar_t c = towlower(text[at]);
        if (!iswxdigit(c)) return false;
        // Digits sort before letters, so the comparison tells them apart: 7 gives 7, and f gives 5
        // + 10 = 15.
        value = value * 16 + (c <= L'9' ? c - L'0' : c - L'a' + 10);
    }
    *color = {BYTE(value >> 24), BYTE(value >> 16), BYTE(value >> 8), BYTE(value)};
    // The colour is written only on success, so a variable that is unset or refused leaves the
    // caller's value in place.
    return true;
}

// Takes the getter as a member pointer, so the string options share one way of reading and
// freeing. A failing getter puts its error in the text instead of ending the line.
std::string optionString(ICoreWebView2EnvironmentOptions* options,
                         HRESULT (__stdcall ICoreWebView2EnvironmentOptions::*getter)(LPWSTR*))
{
    LPWSTR value = nullptr;
    HRESULT hr = (options->*getter)(&value);
    if (FAILED(hr)) return "<error " + hresultText(hr) + ">";
    std::string text = utf8(value);
    // The options object allocated the string for its caller, so it is freed here once copied.
    CoTaskMemFree(value);
    return text;
}

// Describes the caller's options for the log without keeping them. A null object, one without the
// interface and one that can be read give different texts.
std::string optionsLine(IUnknown* object)
{
    if (!object) return "options <null>";
    ICoreWebView2EnvironmentOptions* options = nullptr;
    // A success that leaves the pointer null is treated like a missing interface, so it is not
    // called through.
    if (FAILED(object->QueryInterface(iidCoreWebView2EnvironmentOptions, reinterpret_cast<void**>(&options))) ||
        !options)
        return "options <nointerface>";
    std::string line = "options AdditionalBrowserArguments=" +
                       optionString(options, &ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments) +
                       " Language=" + optionString(options, &ICoreWebView2EnvironmentOptions::get_Language) +
                       " TargetCompatibleBrowserVersion=" +
                       optionString(options, &ICoreWebView2EnvironmentOptions::get_TargetCompatibleBrowserVersion);
    BOOL allow = FALSE;
    HRESULT hr = options->get_AllowSingleSignOnUsingOSPrimaryAccount(&allow);
    line += " AllowSingleSignOnUsingOSPrimaryAccount=" +
            (FAILED(hr) ? "<error " + hresultText(hr) + ">" : std::string(allow ? "1" : "0"));
    options->Release();

    ICoreWebView2EnvironmentOptions2* options2 = nullptr;
    line += " ExclusiveUserDataFolderAccess=";
    // Asked for separately, so options without this newer interface still have their other values
    // logged.
    if (FAILED(object->QueryInterface(iidCoreWebView2EnvironmentOptions2, reinterpret_cast<void**>(&options2))) ||
        !options2)
        return line + "<nointerface>";
    BOOL exclusive = FALSE;
    hr = options2->get_ExclusiveUserDataFolderAccess(&exclusive);
    options2->Release();
    return line + (FAILED(hr) ? "<error " + hresultText(hr) + ">" : std::string(exclusive ? "1" : "0"));
}

// This library's full path; empty if it cannot be read.
std::wstring libraryPath()
{
    // Room for 1040 characters, four times MAX_PATH, for an install deeper than the usual limit.
    wchar_t path[MAX_PATH * 4];
    DWORD n = GetModuleFileNameW(runtimeModule(), path, ARRAYSIZE(path));
    // A result equal to the buffer's size means the path was cut off. A cut path would lead to the
    // wrong folder, so it counts as unreadable.
    if (n == 0 || n >= ARRAYSIZE(path)) return std::wstring();
    return std::wstring(path, n);
}

// The install folder, named after the runtime's version:
// <version>\EBWebView\x64\EmbeddedBrowserWebView.dll. Empty if there is none.
std::wstring installFolder()
{
    std::wstring folder = libraryPath();
    // The three cuts take off the file name, x64 and EBWebView, which leaves the version's folder.
    // An empty path, or one with too few parts, ends as empty.
    for (int up = 0; up < 3; ++up) {
        size_t slash = folder.find_last_of(L"\\/");
        if (slash == std::wstring::npos) return std::wstring();
        folder.resize(slash);
    }
    return folder;
}

// For an install folder C:\runtime\V this gives V. An empty folder stays empty.
std::wstring versionFolderName()
{
    std::wstring folder = installFolder();
    size_t slash = folder.find_last_of(L"\\/");
    return slash == std::wstring::npos ? folder : folder.substr(slash + 1);
}

// The real runtime's updater removes an old version's folder once nothing
// uses it, and a creation from that version's library then fails with
// 0x80070002 (WebView2Feedback #2379). Here the install tool marks the folder
// it replaced, and it counts as removed once no browser of this copy runs.
bool installFolderRemoved()
{
    std::wstring folder = installFolder();
    // Without the check for empty, the marker would be looked for in the root of the current
    // drive. The marker's existence is enough; its content is not read.
    return !folder.empty() && !browserRunning() &&
           GetFileAttributesW((folder + L"\\" + devRemovalMarker).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// WebView2 insists on a single-threaded apartment, and so do we, so that a
// launcher that forgets CoInitializeEx fails here as it would for real.
HRESULT checkApartment()
{
    APTTYPE type;
    APTTYPEQUALIFIER qualifier;
    HRESULT hr = CoGetApartmentType(&type, &qualifier);
    // A thread that has not initialised COM ends here, with the error COM itself gives.
    if (FAILED(hr)) return hr;
    // The process's first single-threaded apartment is reported as a type of its own, so both are
    // accepted. Any other apartment gets the error COM uses for a conflicting mode.
    if (type != APTTYPE_STA && type != APTTYPE_MAINSTA) return RPC_E_CHANGED_MODE;
    return S_OK;
}

}  // namespace

// This is the library's handle, not the host program's, so window classes registered with it
// belong to the library.
HINSTANCE runtimeModule()
{
    return reinterpret_cast<HINSTANCE>(&__ImageBase);
}

// Makes the queue window on the calling thread, which thereby becomes the environment's own
// thread. The result is written only on success and comes with the creation's reference.
HRESULT Environment::create(Environment** result)
{
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = queueProc;
    windowClass.hInstance = runtimeModule();
    windowClass.lpszClassName = devQueueClass;
    // A second environment in the same process finds the class already there and shares it.
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return HRESULT_FROM_WIN32(GetLastError());
    HWND queue = CreateWindowExW(0, devQueueClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, runtimeModule(),
                                 nullptr);
    if (!queue) return HRESULT_FROM_WIN32(GetLastError());
    *result = new Environment(queue);
    // Lets queueProc find the environment when held ops are to be released; ordinary deliveries
    // carry their op in the message.
    SetWindowLongPtrW(queue, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(*result));
    // Read once, here: a later change of the variable reaches no view of this environment.
    backgroundVariable(&(*result)->initialBackground_);
    return S_OK;
}

Environment::~Environment()
{
    exitHandlers_.clear();
    // A window can be destroyed only by the thread that made it, so the last reference must be
    // released there. No op is still queued by then, since each one holds a reference.
    DestroyWindow(queue_);
}

bool Environment::onOwnThread() const
{
    return GetWindowThreadProcessId(queue_, nullptr) == GetCurrentThreadId();
}

// Takes over the op whatever happens: it is held, queued, or deleted on failure. The caller must
// not touch it afterwards.
HRESULT Environment::post(Pending* op, UINT delayMs)
{
    if (holdRequested(op->name())) {
        // A held op keeps a reference to this environment, which therefore
        // outlives it.
        logLine(std::string("hold ") + op->name());
        held_.push_back(op);
        return S_OK;
    }
    // A delayed op uses its own address as the timer's id. That keeps the timers of several ops
    // apart and lets queueProc get the op back from the id.
    bool queued = delayMs == 0 ? PostMessageW(queue_, devDeliverMessage, 0, reinterpret_cast<LPARAM>(op))
                               : SetTimer(queue_, reinterpret_cast<UINT_PTR>(op), delayMs, nullptr) != 0;
    if (queued) return S_OK;
    // Read before the delete, because the op's destructor may call functions that change the last
    // error.
    HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
    delete op;
    // If no error was set, the conversion would give S_OK for an op that is already gone; E_FAIL
    // stands in for it.
    return FAILED(hr) ? hr : E_FAIL;
}

LRESULT CALLBACK Environment::queueProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Pending* op = nullptr;
    if (message == devDeliverMessage) {
        op = reinterpret_cast<Pending*>(lParam);
    } else if (message == WM_TIMER) {
        // Timers repeat until killed. Delivery may pump messages, and a timer still running could
        // then bring the same op a second time.
        KillTimer(window, wParam);
        op = reinterpret_cast<Pending*>(wParam);
    } else if (message == devReleaseHeldMessage) {
        auto* self = reinterpret_cast<Environment*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self) self->releaseHeld();
        return 0;
    } else {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    // The op may hold the last reference to the environment, and so to this window.
    op->deliver();
    delete op;
    return 0;
}

void Environment::releaseHeld()
{
    std::vector<Pending*> ops;
    // The member list is emptied first, so an op held during a delivery goes into it without
    // disturbing the loop.
    ops.swap(held_);
    // The last op may hold the last reference; this object must outlive the loop.
    AddRef();
    for (Pending* op : ops) {
        logLine(std::string("release ") + op->name());
        // Delivered directly and not posted again, so neither the hold nor a delay applies a
        // second time.
        op->deliver();
        delete op;
    }
    Release();
}

// The test can make the environment look like an older one: versions 4 and 5 are then both
// refused, while the base interface still works. Versions 2 and 3 are not answered by their own
// ids.
HRESULT __stdcall Environment::QueryInterface(REFIID iid, void** object)
{
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == iidCoreWebView2Environment ||
        ((iid == iidCoreWebView2Environment4 || iid == iidCoreWebView2Environment5) &&
         !failureRequested("Environment5"))) {
        *object = static_cast<ICoreWebView2Environment5*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG __stdcall Environment::AddRef()
{
    return ++refs_;
}

ULONG __stdcall Environment::Release()
{
    // Kept in a local because the object, and its window with it, may be gone by the return.
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

// Refuses bad calls before anything is made. After that the answer comes through the handler: S_OK
// here means only that the creation is pending.
HRESULT __stdcall Environment::CreateCoreWebView2Controller(
    HWND parentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler)
{
    const char* method = "CreateCoreWebView2Controller";
    HRESULT hr = enter(method, format("parent=0x%016llX", static_cast<unsigned long long>(
                                                               reinterpret_cast<UINT_PTR>(parentWindow))));
    if (FAILED(hr)) return hr;
    if (!handler) return fail(method, E_POINTER);
    probeHandler("ControllerCompleted", handler);
    // Also covers a null parent and one already destroyed, neither of which could be watched.
    if (!IsWindow(parentWindow)) return fail(method, E_INVALIDARG);
    // The op is delivered on the queue window's thread, and its watch window must be made and
    // destroyed on that same thread.
    if (!onOwnThread()) return fail(method, RPC_E_WRONG_THREAD);
    UINT delayMs;
    // A malformed delay fails the call instead of counting as zero, so a mistyped test setting
    // shows at once.
    if (!controllerDelay(&delayMs)) return fail(method, E_INVALIDARG);
    auto* completed = new ControllerCompleted(this, parentWindow, handler);
    hr = completed->watchParent();
    if (FAILED(hr)) {
        // Not posted yet, so it is still ours to delete. After post it is not, even if post fails.
        delete completed;
        return fail(method, hr);
    }
    hr = post(completed, delayMs);
    return FAILED(hr) ? fail(method, hr) : S_OK;
}

HRESULT __stdcall Environment::CreateWebResourceResponse(IStream*, int statusCode, LPCWSTR reasonPhrase, LPCWSTR,
                                                         ICoreWebView2WebResourceResponse**)
{
    return notImplemented("CreateWebResourceResponse", format("%d ", statusCode) + utf8(reasonPhrase));
}

// The version is the name of the install folder, so it follows from where the library lies. The
// caller gets a copy to free with CoTaskMemFree.
HRESULT __stdcall Environment::get_BrowserVersionString(LPWSTR* versionInfo)
{
    const char* method = "get_BrowserVersionString";
    HRESULT hr = enter(method);
    if (FAILED(hr)) return hr;
    if (!versionInfo) return fail(method, E_POINTER);
    *versionInfo = taskMemCopy(versionFolderName());
    return *versionInfo ? S_OK : fail(method, E_OUTOFMEMORY);
}

HRESULT __stdcall Environment::add_NewBrowserVersionAvailable(ICoreWebView2NewBrowserVersionAvailableEventHandler*,
                                                              EventRegistrationToken*)
{
    return notImplemented("add_NewBrowserVersionAvailable");
}

HRESULT __stdcall Environment::remove_NewBrowserVersionAvailable(EventRegistrationToken token)
{
    return notImplemented("remove_NewBrowserVersionAvailable", tokenText(token));
}

// COM callers reach methods by their position in the vtable. The methods named by slot fill the
// places of earlier interface versions, so that those after them stay where callers expect them.
HRESULT __stdcall Environment::environment2Slot8()
{
    return notImplemented("environment2Slot8");
}

HRESULT __stdcall Environment::environment3Slot9()
{
    return notImplemented("environment3Slot9");
}

HRESULT __stdcall Environment::environment3Slot10()
{
    return notImplemented("environment3Slot10");
}

HRESULT __stdcall Environment::environment4Slot11()
{
    return notImplemented("environment4Slot11");
}

HRESULT __stdcall Environment::add_BrowserProcessExited(ICoreWebView2BrowserProcessExitedEventHandler* handler,
                                                        EventRegistrationToken* token)
{
    HRESULT hr = enter("add_BrowserProcessExited");
    // The token comes from lastToken_, the environment's own counter, apart from the one each view
    // keeps.
    return FAILED(hr) ? hr : exitHandlers_.add("BrowserProcessExited", handler, token, &lastToken_);
}

HRESULT __stdcall Environment::remove_BrowserProcessExited(EventRegistrationToken token)
{
    HRESULT hr = enter("remove_BrowserProcessExited", tokenText(token));
    if (FAILED(hr)) return hr;
    exitHandlers_.remove(token);
    // Success is returned whatever the token was.
    return S_OK;
}

void Environment::browserExited(UINT32 processId)
{
    // If the event cannot be queued, the handlers are called at once instead, so the exit is not
    // lost. post has deleted the op by then.
    if (FAILED(post(new BrowserExitedRaised(this, processId), 0))) raiseBrowserProcessExited(processId);
}

void Environment::raiseBrowserProcessExited(UINT32 processId)
{
    logLine(format("event BrowserProcessExited kind=%d pid=%u", COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_FAILED,
                   static_cast<unsigned>(processId)));
    BrowserExitedArgs* args = new BrowserExitedArgs(processId);
    exitHandlers_.raise(this, args);
    // Drops the creation's reference; a handler that took its own can go on reading the arguments.
    args->Release();
}

// Logs what the loader passed and runs the probes before any check, so even a refused call leaves
// its traces. Errors in the call itself are returned here; the outcome of the creation goes to the
// handler.
extern "C" HRESULT __stdcall CreateWebViewEnvironmentWithOptionsInternal(
    bool checkRunningInstance, int runtimeType, PCWSTR userDataFolder, IUnknown* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler)
{
    OwnWork work;
    const char* method = "CreateWebViewEnvironmentWithOptionsInternal";
    logLine(format("%s checkRunningInstance=%d runtimeType=%d userDataFolder=", method,
                   checkRunningInstance ? 1 : 0, runtimeType) +
            utf8(userDataFolder));
    for (const wchar_t* name : {L"WEBVIEW2_PIPE_FOR_SCRIPT_DEBUGGER", L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS",
                                L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER",
                                L"WEBVIEW2_USER_DATA_FOLDER", L"WEBVIEW2_WAIT_FOR_SCRIPT_DEBUGGER",
                                L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR"})
        logLine(environmentLine(name));
    logLine(optionsLine(environmentOptions));
    logLine("library " + utf8(libraryPath().c_str()));
    probeLibrarySearch();
    probeDependency();
    probeHandler("EnvironmentCompleted", handler);
    if (failureRequested(method)) return fail(method, E_FAIL);
    if (!handler) return fail(method, E_POINTER);
    HRESULT hr = checkApartment();
    if (FAILED(hr)) return fail(method, hr);

    // Loaders may free the library right after this call; the objects we hand
    // out live on, so the module stays loaded for the life of the process.
    HMODULE pinned;
    // The address flag finds the module by a place inside it, so its file name does not matter;
    // the pin flag makes later FreeLibrary calls unable to unload it.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                            reinterpret_cast<LPCWSTR>(&__ImageBase), &pinned))
        return fail(method, HRESULT_FROM_WIN32(GetLastError()));

    // A removed install folder does not fail this call: the call still succeeds, and the handler
    // is given the error.
    HRESULT result = S_OK;
    if (installFolderRemoved()) {
        logLine("install folder removed");
        result = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    Environment* environment = nullptr;
    hr = Environment::create(&environment);
    if (FAILED(hr)) return fail(method, hr);
    // The pending completion owns the creation's reference.
    hr = environment->post(new EnvironmentCompleted(environment, handler, result), 0);
    // Nothing to release here on failure: post deleted the op, and with it went the environment's
    // only reference.
    return FAILED(hr) ? fail(method, hr) : S_OK;
}

// Refuses unloading without counting objects, in keeping with the pin taken when an environment is
// created.
extern "C" HRESULT __stdcall DllCanUnloadNow()
{
    return S_FALSE;
}
