#include "devcontrol.h"
#include "network.h"
#include "probes.h"
#include "runtime.h"
#include "timing.h"
#include "trace.h"

#include <wctype.h>

namespace {

// Schemes the browser loads itself. Any other (mailto:, tg:, steam:) is
// handed to the program registered for it.
bool browserScheme(const std::wstring& uri)
{
    for (const wchar_t* scheme : {L"http:", L"https:", L"about:", L"data:", L"file:"}) {
        if (!_wcsnicmp(uri.c_str(), scheme, wcslen(scheme))) return true;
    }
    return false;
}

// What the view shows once a navigation to `end.page` ended as the latest:
// an HTML page's text; an address that loaded, or whose server answered
// (its own page, an error page for 4xx and 5xx); or the runtime's own
// "can't reach" page when no server answered.
std::wstring shownText(const NavigationEnd& end)
{
    const std::wstring& uri = end.page.uri;
    if (end.page.html) return end.page.text;
    if (end.httpStatus >= 400) return L"The server's page (HTTP " + std::to_wstring(end.httpStatus) + L"): " + uri;
    if (end.success || end.httpStatus > 0) return uri;
    return L"Can't reach this page (error " + std::to_wstring(end.status) + L"): " + uri;
}

// One entity, at text[at] == '&'; advances `at` past it. Unknown ones stay as written.
wchar_t entity(const std::wstring& text, size_t* at)
{
    static const struct {
        const wchar_t* name;
        wchar_t character;
    } known[] = {{L"&amp;", L'&'}, {L"&lt;", L'<'}, {L"&gt;", L'>'}, {L"&quot;", L'"'}, {L"&#39;", L'\''},
                 {L"&nbsp;", L' '}};
    for (const auto& k : known) {
        size_t n = wcslen(k.name);
        if (text.compare(*at, n, k.name) == 0) {
            *at += n;
            return k.character;
        }
    }
    return text[(*at)++];
}

// What a reader sees of an HTML page: its text without markup, style, script
// or title, with runs of white space as one space. `link` gets the first
// link's address.
std::wstring htmlText(const std::wstring& html, std::wstring* link)
{
    std::wstring lower = html;
    for (wchar_t& c : lower) c = towlower(c);
    std::wstring text;
    bool space = false;
    size_t at = 0;
    while (at < html.size()) {
        if (html[at] == L'<') {
            size_t end = html.find(L'>', at);
            if (end == std::wstring::npos) break;
            for (const wchar_t* hidden : {L"style", L"script", L"title"}) {
                size_t n = wcslen(hidden);
                if (lower.compare(at + 1, n, hidden) == 0 && (lower[at + 1 + n] == L'>' || iswspace(lower[at + 1 + n]))) {
                    size_t close = lower.find(std::wstring(L"</") + hidden, end);
                    end = close == std::wstring::npos ? html.size() - 1 : html.find(L'>', close);
                    if (end == std::wstring::npos) end = html.size() - 1;
                }
            }
            size_t href = lower.find(L"href=\"", at);
            if (link->empty() && lower.compare(at, 3, L"<a ") == 0 && href < end) {
                size_t from = href + 6, to = html.find(L'"', from);
                for (size_t i = from; i < to && i < end;) link->push_back(html[i] == L'&' ? entity(html, &i) : html[i++]);
            }
            at = end + 1;
            space = true;
            continue;
        }
        if (iswspace(html[at])) {
            space = true;
            ++at;
            continue;
        }
        if (space && !text.empty()) text += L' ';
        space = false;
        text += html[at] == L'&' ? entity(html, &at) : html[at++];
    }
    return text;
}

// The arguments of NavigationCompleted, both versions on one object.
class NavigationArgs final : public ICoreWebView2NavigationCompletedEventArgs2 {
public:
    NavigationArgs(UINT64 id, bool success, COREWEBVIEW2_WEB_ERROR_STATUS status, int httpStatus)
        : id_(id), success_(success), status_(status), httpStatus_(httpStatus)
    {
    }

    HRESULT __stdcall QueryInterface(REFIID iid, void** object) override
    {
        if (!object) return E_POINTER;
        // The second interface, with the HTTP status, came with SDK 1.0.1245.22
        // (Microsoft's reference for ICoreWebView2NavigationCompletedEventArgs2);
        // it can be withheld to act as an older runtime.
        if (iid == IID_IUnknown || iid == iidNavigationCompletedEventArgs ||
            (iid == iidNavigationCompletedEventArgs2 && !failureRequested("NavigationCompletedEventArgs2"))) {
            *object = static_cast<ICoreWebView2NavigationCompletedEventArgs2*>(this);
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
        if (left == 0) delete this;
        return left;
    }
    HRESULT __stdcall get_IsSuccess(BOOL* isSuccess) override
    {
        HRESULT hr = enter("get_IsSuccess");
        if (FAILED(hr)) return hr;
        if (!isSuccess) return fail("get_IsSuccess", E_POINTER);
        *isSuccess = success_ ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT __stdcall get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) override
    {
        HRESULT hr = enter("get_WebErrorStatus");
        if (FAILED(hr)) return hr;
        if (!status) return fail("get_WebErrorStatus", E_POINTER);
        *status = status_;
        return S_OK;
    }
    HRESULT __stdcall get_NavigationId(UINT64* navigationId) override
    {
        HRESULT hr = enter("get_NavigationId");
        if (FAILED(hr)) return hr;
        if (!navigationId) return fail("get_NavigationId", E_POINTER);
        *navigationId = id_;
        return S_OK;
    }
    HRESULT __stdcall get_HttpStatusCode(int* httpStatusCode) override
    {
        HRESULT hr = enter("get_HttpStatusCode");
        if (FAILED(hr)) return hr;
        if (!httpStatusCode) return fail("get_HttpStatusCode", E_POINTER);
        *httpStatusCode = httpStatus_;
        return S_OK;
    }

private:
    ~NavigationArgs() = default;
    ULONG refs_ = 1;
    UINT64 id_;
    bool success_;
    COREWEBVIEW2_WEB_ERROR_STATUS status_;
    int httpStatus_;
};

// The arguments of NavigationStarting: the address and the id; nothing here
// redirects or cancels. Raised inside the call that starts a navigation, so
// its reads stay out of the call log.
class NavigationStartingArgs final
    : public EventArgs<NavigationStartingArgs, ICoreWebView2NavigationStartingEventArgs,
                       iidNavigationStartingEventArgs> {
public:
    NavigationStartingArgs(UINT64 id, std::wstring uri) : id_(id), uri_(std::move(uri)) {}
    HRESULT __stdcall get_Uri(LPWSTR* uri) override
    {
        if (!uri) return E_POINTER;
        *uri = taskMemCopy(uri_);
        return *uri ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT __stdcall get_IsUserInitiated(BOOL*) override { return notImplemented("get_IsUserInitiated"); }
    HRESULT __stdcall get_IsRedirected(BOOL*) override { return notImplemented("get_IsRedirected"); }
    HRESULT __stdcall get_RequestHeaders(ICoreWebView2HttpRequestHeaders**) override
    {
        return notImplemented("get_RequestHeaders");
    }
    HRESULT __stdcall get_Cancel(BOOL*) override { return notImplemented("get_Cancel"); }
    HRESULT __stdcall put_Cancel(BOOL cancel) override { return notImplemented("put_Cancel", cancel ? "1" : "0"); }
    HRESULT __stdcall get_NavigationId(UINT64* navigationId) override
    {
        if (!navigationId) return E_POINTER;
        *navigationId = id_;
        return S_OK;
    }

private:
    friend class EventArgs;
    ~NavigationStartingArgs() = default;
    UINT64 id_;
    std::wstring uri_;
};

class NavigationDone final : public Pending {
public:
    NavigationDone(CoreView* view, UINT64 id, NavigationEnd end) : view_(view), id_(id), end_(std::move(end))
    {
        view_->AddRef();
    }
    ~NavigationDone() override { view_->Release(); }
    const char* name() const override { return "NavigationCompleted"; }
    void deliver() override { view_->completeNavigation(id_, end_); }

private:
    CoreView* view_;
    UINT64 id_;
    NavigationEnd end_;
};

// The browser process running now; views remember the one they started with.
unsigned runningBrowser = 0;
// A view was made in it: until it exits, this copy's files are in use.
bool browserStarted = false;

class ProcessFailedArgs final
    : public EventArgs<ProcessFailedArgs, ICoreWebView2ProcessFailedEventArgs,
                       iidProcessFailedEventArgs> {
public:
    explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind_(kind) {}
    HRESULT __stdcall get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override
    {
        if (!kind) return E_POINTER;
        *kind = kind_;
        return S_OK;
    }

private:
    friend class EventArgs;
    ~ProcessFailedArgs() = default;
    COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

class ProcessFailedRaised final : public Pending {
public:
    ProcessFailedRaised(CoreView* view, COREWEBVIEW2_PROCESS_FAILED_KIND kind) : view_(view), kind_(kind)
    {
        view_->AddRef();
    }
    ~ProcessFailedRaised() override { view_->Release(); }
    const char* name() const override { return "ProcessFailed"; }
    void deliver() override { view_->raiseProcessFailed(kind_); }

private:
    CoreView* view_;
    COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

class AddScriptCompleted final : public Pending {
public:
    AddScriptCompleted(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler, std::wstring id)
        : handler_(handler), id_(std::move(id))
    {
        handler_->AddRef();
    }
    ~AddScriptCompleted() override { handler_->Release(); }
    const char* name() const override { return "AddScriptCompleted"; }
    void deliver() override
    {
        logLine("invoke AddScriptCompleted " + hresultText(S_OK));
        handler_->Invoke(S_OK, id_.c_str());
    }

private:
    ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler_;
    std::wstring id_;
};

}  // namespace

// --- Settings ----------------------------------------------------------------

HRESULT __stdcall Settings::QueryInterface(REFIID iid, void** object)
{
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == iidCoreWebView2Settings) {
        *object = static_cast<ICoreWebView2Settings*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG __stdcall Settings::AddRef()
{
    return ++refs_;
}

ULONG __stdcall Settings::Release()
{
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

#define DEVRUNTIME_SETTING(Name, member)                                 \
    HRESULT __stdcall Settings::get_##Name(BOOL* value)                  \
    {                                                                    \
        HRESULT hr = enter("get_" #Name);                                \
        if (FAILED(hr)) return hr;                                       \
        if (!value) return fail("get_" #Name, E_POINTER);                \
        *value = member;                                                 \
        return S_OK;                                                     \
    }                                                                    \
    HRESULT __stdcall Settings::put_##Name(BOOL value)                   \
    {                                                                    \
        HRESULT hr = enter("put_" #Name, value ? "1" : "0");             \
        if (FAILED(hr)) return hr;                                       \
        member = value ? TRUE : FALSE;                                   \
        return S_OK;                                                     \
    }
DEVRUNTIME_SETTING(IsScriptEnabled, isScriptEnabled_)
DEVRUNTIME_SETTING(IsWebMessageEnabled, isWebMessageEnabled_)
DEVRUNTIME_SETTING(AreDefaultScriptDialogsEnabled, areDefaultScriptDialogsEnabled_)
DEVRUNTIME_SETTING(IsStatusBarEnabled, isStatusBarEnabled_)
DEVRUNTIME_SETTING(AreDevToolsEnabled, areDevToolsEnabled_)
DEVRUNTIME_SETTING(AreDefaultContextMenusEnabled, areDefaultContextMenusEnabled_)
DEVRUNTIME_SETTING(AreHostObjectsAllowed, areHostObjectsAllowed_)
DEVRUNTIME_SETTING(IsZoomControlEnabled, isZoomControlEnabled_)
DEVRUNTIME_SETTING(IsBuiltInErrorPageEnabled, isBuiltInErrorPageEnabled_)
#undef DEVRUNTIME_SETTING

// --- CoreView ----------------------------------------------------------------

CoreView::CoreView(Environment* environment)
    : environment_(environment), settings_(new Settings), browser_(runningBrowser)
{
    environment_->AddRef();
    browserStarted = true;
}

bool browserRunning()
{
    return browserStarted;
}

HRESULT CoreView::enter(const char* method, const std::string& args) const
{
    HRESULT hr = ::enter(method, args);
    return SUCCEEDED(hr) && browserExited() ? fail(method, browserExitedError) : hr;
}

HRESULT CoreView::notImplemented(const char* method, const std::string& args) const
{
    HRESULT hr = enter(method, args);
    return FAILED(hr) ? hr : fail(method, E_NOTIMPL);
}

void CoreView::endBrowser()
{
    if (browserExited()) return;
    logLine("browser exited");
    timingBrowserExited();
    // No process runs: each browser gets an id of its own, made up.
    const UINT32 processId = 4000 + browser_;
    ++runningBrowser;
    browserStarted = false;
    // After a crash both ProcessFailed and the environment's
    // BrowserProcessExited come, in no fixed order (Microsoft's "Handling
    // process-related events" page): ProcessFailed first unless
    // VESTRAL_DEVRUNTIME_BROWSER_EXITED_FIRST is set.
    std::wstring value;
    const bool exitedFirst = readEnvironment(L"VESTRAL_DEVRUNTIME_BROWSER_EXITED_FIRST", &value);
    if (exitedFirst) environment_->browserExited(processId);
    const COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
    if (FAILED(environment_->post(new ProcessFailedRaised(this, kind), 0))) raiseProcessFailed(kind);
    if (!exitedFirst) environment_->browserExited(processId);
}

bool CoreView::browserExited() const
{
    return browser_ != runningBrowser;
}

void CoreView::crashPage()
{
    logLine("page crashed");
    crashed_ = true;
    if (window) InvalidateRect(window, nullptr, FALSE);
}

void CoreView::raiseProcessFailed(COREWEBVIEW2_PROCESS_FAILED_KIND kind)
{
    logLine(format("event ProcessFailed %d", static_cast<int>(kind)));
    ProcessFailedArgs* args = new ProcessFailedArgs(kind);
    processFailedHandlers_.raise(this, args);
    args->Release();
}

CoreView::~CoreView()
{
    dropHandlers();
    settings_->Release();
    environment_->Release();
}

void CoreView::dropHandlers()
{
    fullScreenHandlers_.clear();
    navigationStartingHandlers_.clear();
    navigationHandlers_.clear();
    processFailedHandlers_.clear();
}

HRESULT CoreView::navigate(const Page& page, int entry)
{
    if (!environment_->onOwnThread()) return RPC_E_WRONG_THREAD;
    NavigationEnd end = {page, entry, !browserScheme(page.uri), true, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, 200};
    if (end.external) {
        // WebView2.idl, LaunchingExternalUriScheme: both events come whatever
        // the host does, the end a failure, ConnectionAborted, while the page
        // on screen stays. No HTTP request was made (WebView2.idl, HttpStatusCode).
        end.success = false;
        end.status = COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED;
        end.httpStatus = 0;
    } else if (!page.html) {
        NavigationResult result = navigationResult(page.uri.c_str());
        end.success = result.success;
        end.status = result.status;
        end.httpStatus = result.httpStatus;
    }
    const UINT64 id = ++lastId_;
    HRESULT hr = environment_->post(new NavigationDone(this, id, end), 0);
    if (FAILED(hr)) return hr;
    if (!end.external) {
        lastNavigation_ = id;
        loading_ = true;
        loadingEnd_ = end;
    }
    // Raised before the call returns: a navigation's start always comes
    // before the end of one it overtakes, so an app that pairs ends with
    // starts by id knows that end is not the latest.
    raiseNavigationStarting(id, end.page.uri);
    return S_OK;
}

void CoreView::raiseNavigationStarting(UINT64 id, const std::wstring& uri)
{
    NavigationStartingArgs* args = new NavigationStartingArgs(id, uri);
    navigationStartingHandlers_.raise(this, args);
    args->Release();
}

void CoreView::click()
{
    if (link_.empty() || !devValidAddress(link_.c_str())) return;
    logLine("page follows " + utf8(link_.c_str()));
    navigate(Page(link_), -1);
}

void CoreView::go(const std::wstring& uri)
{
    if (!devValidAddress(uri.c_str())) return;
    logLine("page goes to " + utf8(uri.c_str()));
    navigate(Page(uri), -1);
}

// The entry before the one shown, loaded again as a navigation of its own.
void CoreView::back()
{
    if (current_ <= 0) return;
    Page page = history_[current_ - 1];
    logLine("history back to " + utf8(page.uri.c_str()));
    navigate(page, current_ - 1);
}

// While a navigation is loading, F5 loads its page again, overtaking it.
void CoreView::reload()
{
    if (!loading_ && current_ < 0) return;
    Page page = loading_ ? loadingEnd_.page : history_[current_];
    logLine("page reloads " + utf8(page.uri.c_str()));
    navigate(page, loading_ ? loadingEnd_.entry : current_);
}

void CoreView::stop()
{
    logLine(loading_ ? "page stops loading" : "page stops, nothing loading");
    if (loading_) stopped_ = lastNavigation_;
}

void CoreView::commit(const NavigationEnd& end)
{
    if (end.entry < 0) {
        history_.resize(current_ + 1);
        history_.push_back(end.page);
        current_ = static_cast<int>(history_.size()) - 1;
    } else {
        current_ = end.entry;
    }
    source_ = end.page.uri;
    link_ = end.page.html ? end.page.link : std::wstring();
    std::wstring content = shownText(end);
    if (window) InvalidateRect(window, nullptr, FALSE);
    if (content != content_) {
        content_ = content;
        if (shownBy) shownBy->pageContentChanged();
    }
}

void CoreView::completeNavigation(UINT64 id, const NavigationEnd& done)
{
    NavigationEnd end = done;
    if (!end.external && id != lastNavigation_) {
        // Overtaken by a newer navigation (WebView2Feedback #2757): aborted,
        // and the page never shows it.
        end.success = false;
        end.status = COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED;
        end.httpStatus = 0;
    } else if (!end.external) {
        loading_ = false;
        if (id == stopped_) {
            // window.stop() before the page finished loading: aborted, with
            // the status of the answer that had come (WebView2.idl, HttpStatusCode).
            end.success = false;
            end.status = COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED;
        }
        commit(end);
    }
    logLine(format("event NavigationCompleted id=%llu success=%d status=%d http=%d", static_cast<unsigned long long>(id),
                   end.success ? 1 : 0, static_cast<int>(end.status), end.httpStatus));
    NavigationArgs* args = new NavigationArgs(id, end.success, end.status, end.httpStatus);
    navigationHandlers_.raise(this, args);
    args->Release();
}

void CoreView::setFullScreen(bool on)
{
    if (on == fullScreen_) return;
    fullScreen_ = on;
    logLine(on ? "event ContainsFullScreenElementChanged 1" : "event ContainsFullScreenElementChanged 0");
    timingFullScreenRaised(on);
    fullScreenHandlers_.raise(this, static_cast<IUnknown*>(nullptr));
    timingFullScreenHandled();
}

HRESULT __stdcall CoreView::QueryInterface(REFIID iid, void** object)
{
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == iidCoreWebView2) {
        *object = static_cast<ICoreWebView2*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG __stdcall CoreView::AddRef()
{
    return ++refs_;
}

ULONG __stdcall CoreView::Release()
{
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT __stdcall CoreView::get_Settings(ICoreWebView2Settings** settings)
{
    HRESULT hr = enter("get_Settings");
    if (FAILED(hr)) return hr;
    if (!settings) return fail("get_Settings", E_POINTER);
    settings_->AddRef();
    *settings = settings_;
    return S_OK;
}

HRESULT __stdcall CoreView::get_Source(LPWSTR* uri)
{
    HRESULT hr = enter("get_Source");
    if (FAILED(hr)) return hr;
    if (!uri) return fail("get_Source", E_POINTER);
    *uri = taskMemCopy(source_.empty() ? L"about:blank" : source_);
    return *uri ? S_OK : fail("get_Source", E_OUTOFMEMORY);
}

HRESULT __stdcall CoreView::Navigate(LPCWSTR uri)
{
    timingNavigate();
    HRESULT hr = enter("Navigate", utf8(uri));
    if (FAILED(hr)) return hr;
    if (!devValidAddress(uri)) return fail("Navigate", E_INVALIDARG);
    hr = navigate(Page(uri), -1);
    return FAILED(hr) ? fail("Navigate", hr) : S_OK;
}

// The page's address is about:blank; no network is involved, so it always loads.
HRESULT __stdcall CoreView::NavigateToString(LPCWSTR htmlContent)
{
    HRESULT hr = enter("NavigateToString", utf8(htmlContent));
    if (FAILED(hr)) return hr;
    if (!htmlContent) return fail("NavigateToString", E_INVALIDARG);
    Page page(L"about:blank");
    page.html = true;
    page.text = htmlText(htmlContent, &page.link);
    hr = navigate(page, -1);
    return FAILED(hr) ? fail("NavigateToString", hr) : S_OK;
}

HRESULT __stdcall CoreView::add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                   EventRegistrationToken* token)
{
    HRESULT hr = enter("add_NavigationStarting");
    return FAILED(hr) ? hr : navigationStartingHandlers_.add("NavigationStarting", handler, token, &lastToken_);
}

HRESULT __stdcall CoreView::remove_NavigationStarting(EventRegistrationToken token)
{
    HRESULT hr = enter("remove_NavigationStarting", tokenText(token));
    if (FAILED(hr)) return hr;
    navigationStartingHandlers_.remove(token);
    return S_OK;
}

HRESULT __stdcall CoreView::add_ContentLoading(ICoreWebView2ContentLoadingEventHandler*, EventRegistrationToken*)
{
    return notImplemented("add_ContentLoading");
}

HRESULT __stdcall CoreView::remove_ContentLoading(EventRegistrationToken token)
{
    return notImplemented("remove_ContentLoading", tokenText(token));
}

HRESULT __stdcall CoreView::add_SourceChanged(ICoreWebView2SourceChangedEventHandler*, EventRegistrationToken*)
{
    return notImplemented("add_SourceChanged");
}

HRESULT __stdcall CoreView::remove_SourceChanged(EventRegistrationToken token)
{
    return notImplemented("remove_SourceChanged", tokenText(token));
}

HRESULT __stdcall CoreView::add_HistoryChanged(ICoreWebView2HistoryChangedEventHandler*, EventRegistrationToken*)
{
    return notImplemented("add_HistoryChanged");
}

HRESULT __stdcall CoreView::remove_HistoryChanged(EventRegistrationToken token)
{
    return notImplemented("remove_HistoryChanged", tokenText(token));
}

HRESULT __stdcall CoreView::add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                                    EventRegistrationToken* token)
{
    HRESULT hr = enter("add_NavigationCompleted");
    return FAILED(hr) ? hr : navigationHandlers_.add("NavigationCompleted", handler, token, &lastToken_);
}

HRESULT __stdcall CoreView::remove_NavigationCompleted(EventRegistrationToken token)
{
    HRESULT hr = enter("remove_NavigationCompleted", tokenText(token));
    if (FAILED(hr)) return hr;
    navigationHandlers_.remove(token);
    return S_OK;
}

HRESULT __stdcall CoreView::add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler*,
                                                        EventRegistrationToken*)
{
    return notImplemented("add_FrameNavigationStarting");
}

HRESULT __stdcall CoreView::remove_FrameNavigationStarting(EventRegistrationToken token)
{
    return notImplemented("remove_FrameNavigationStarting", tokenText(token));
}

HRESULT __stdcall CoreView::add_FrameNavigationCompleted(ICoreWebView2NavigationCompletedEventHandler*,
                                                         EventRegistrationToken*)
{
    return notImplemented("add_FrameNavigationCompleted");
}

HRESULT __stdcall CoreView::remove_FrameNavigationCompleted(EventRegistrationToken token)
{
    return notImplemented("remove_FrameNavigationCompleted", tokenText(token));
}

HRESULT __stdcall CoreView::add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler*,
                                                    EventRegistrationToken*)
{
    return notImplemented("add_ScriptDialogOpening");
}

HRESULT __stdcall CoreView::remove_ScriptDialogOpening(EventRegistrationToken token)
{
    return notImplemented("remove_ScriptDialogOpening", tokenText(token));
}

HRESULT __stdcall CoreView::add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler*,
                                                    EventRegistrationToken*)
{
    return notImplemented("add_PermissionRequested");
}

HRESULT __stdcall CoreView::remove_PermissionRequested(EventRegistrationToken token)
{
    return notImplemented("remove_PermissionRequested", tokenText(token));
}

HRESULT __stdcall CoreView::add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                              EventRegistrationToken* token)
{
    HRESULT hr = enter("add_ProcessFailed");
    return FAILED(hr) ? hr : processFailedHandlers_.add("ProcessFailed", handler, token, &lastToken_);
}

HRESULT __stdcall CoreView::remove_ProcessFailed(EventRegistrationToken token)
{
    HRESULT hr = enter("remove_ProcessFailed", tokenText(token));
    if (FAILED(hr)) return hr;
    processFailedHandlers_.remove(token);
    return S_OK;
}

HRESULT __stdcall CoreView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR javaScript, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler)
{
    const char* method = "AddScriptToExecuteOnDocumentCreated";
    HRESULT hr = enter(method, utf8(javaScript));
    if (FAILED(hr)) return hr;
    if (!javaScript) return fail(method, E_INVALIDARG);
    probeHandler("AddScriptToExecuteOnDocumentCreatedCompleted", handler);
    if (handler && !environment_->onOwnThread()) return fail(method, RPC_E_WRONG_THREAD);
    std::wstring id = std::to_wstring(++lastScriptId_);
    if (handler) {
        hr = environment_->post(new AddScriptCompleted(handler, id), 0);
        if (FAILED(hr)) return fail(method, hr);
    }
    scripts_.emplace_back(id, javaScript);
    return S_OK;
}

HRESULT __stdcall CoreView::RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id)
{
    HRESULT hr = enter("RemoveScriptToExecuteOnDocumentCreated", utf8(id));
    if (FAILED(hr)) return hr;
    if (!id) return fail("RemoveScriptToExecuteOnDocumentCreated", E_INVALIDARG);
    for (auto it = scripts_.begin(); it != scripts_.end(); ++it) {
        if (it->first == id) {
            scripts_.erase(it);
            break;
        }
    }
    return S_OK;
}

HRESULT __stdcall CoreView::ExecuteScript(LPCWSTR javaScript, ICoreWebView2ExecuteScriptCompletedHandler*)
{
    return notImplemented("ExecuteScript", utf8(javaScript));
}

HRESULT __stdcall CoreView::CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT imageFormat, IStream*,
                                           ICoreWebView2CapturePreviewCompletedHandler*)
{
    return notImplemented("CapturePreview", format("%d", static_cast<int>(imageFormat)));
}

HRESULT __stdcall CoreView::Reload()
{
    HRESULT hr = enter("Reload");
    if (FAILED(hr)) return hr;
    if (crashed_) {
        logLine("page reloaded");
        crashed_ = false;
    }
    if (window) InvalidateRect(window, nullptr, FALSE);
    return S_OK;
}

HRESULT __stdcall CoreView::PostWebMessageAsJson(LPCWSTR webMessageAsJson)
{
    return notImplemented("PostWebMessageAsJson", utf8(webMessageAsJson));
}

HRESULT __stdcall CoreView::PostWebMessageAsString(LPCWSTR webMessageAsString)
{
    return notImplemented("PostWebMessageAsString", utf8(webMessageAsString));
}

HRESULT __stdcall CoreView::add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler*,
                                                   EventRegistrationToken*)
{
    return notImplemented("add_WebMessageReceived");
}

HRESULT __stdcall CoreView::remove_WebMessageReceived(EventRegistrationToken token)
{
    return notImplemented("remove_WebMessageReceived", tokenText(token));
}

HRESULT __stdcall CoreView::CallDevToolsProtocolMethod(LPCWSTR methodName, LPCWSTR,
                                                       ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*)
{
    return notImplemented("CallDevToolsProtocolMethod", utf8(methodName));
}

HRESULT __stdcall CoreView::get_BrowserProcessId(UINT32*)
{
    return notImplemented("get_BrowserProcessId");
}

HRESULT __stdcall CoreView::get_CanGoBack(BOOL* canGoBack)
{
    HRESULT hr = enter("get_CanGoBack");
    if (FAILED(hr)) return hr;
    if (!canGoBack) return fail("get_CanGoBack", E_POINTER);
    *canGoBack = current_ > 0 ? TRUE : FALSE;
    return S_OK;
}

HRESULT __stdcall CoreView::get_CanGoForward(BOOL*)
{
    return notImplemented("get_CanGoForward");
}

HRESULT __stdcall CoreView::GoBack()
{
    HRESULT hr = enter("GoBack");
    if (FAILED(hr)) return hr;
    back();
    return S_OK;
}

HRESULT __stdcall CoreView::GoForward()
{
    return notImplemented("GoForward");
}

HRESULT __stdcall CoreView::GetDevToolsProtocolEventReceiver(LPCWSTR eventName,
                                                             ICoreWebView2DevToolsProtocolEventReceiver**)
{
    return notImplemented("GetDevToolsProtocolEventReceiver", utf8(eventName));
}

HRESULT __stdcall CoreView::Stop()
{
    return notImplemented("Stop");
}

HRESULT __stdcall CoreView::add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler*,
                                                   EventRegistrationToken*)
{
    return notImplemented("add_NewWindowRequested");
}

HRESULT __stdcall CoreView::remove_NewWindowRequested(EventRegistrationToken token)
{
    return notImplemented("remove_NewWindowRequested", tokenText(token));
}

HRESULT __stdcall CoreView::add_DocumentTitleChanged(ICoreWebView2DocumentTitleChangedEventHandler*,
                                                     EventRegistrationToken*)
{
    return notImplemented("add_DocumentTitleChanged");
}

HRESULT __stdcall CoreView::remove_DocumentTitleChanged(EventRegistrationToken token)
{
    return notImplemented("remove_DocumentTitleChanged", tokenText(token));
}

HRESULT __stdcall CoreView::get_DocumentTitle(LPWSTR*)
{
    return notImplemented("get_DocumentTitle");
}

HRESULT __stdcall CoreView::AddHostObjectToScript(LPCWSTR name, VARIANT*)
{
    return notImplemented("AddHostObjectToScript", utf8(name));
}

HRESULT __stdcall CoreView::RemoveHostObjectFromScript(LPCWSTR name)
{
    return notImplemented("RemoveHostObjectFromScript", utf8(name));
}

HRESULT __stdcall CoreView::OpenDevToolsWindow()
{
    return notImplemented("OpenDevToolsWindow");
}

HRESULT __stdcall CoreView::add_ContainsFullScreenElementChanged(
    ICoreWebView2ContainsFullScreenElementChangedEventHandler* handler, EventRegistrationToken* token)
{
    HRESULT hr = enter("add_ContainsFullScreenElementChanged");
    return FAILED(hr) ? hr : fullScreenHandlers_.add("ContainsFullScreenElementChanged", handler, token, &lastToken_);
}

HRESULT __stdcall CoreView::remove_ContainsFullScreenElementChanged(EventRegistrationToken token)
{
    HRESULT hr = enter("remove_ContainsFullScreenElementChanged", tokenText(token));
    if (FAILED(hr)) return hr;
    fullScreenHandlers_.remove(token);
    return S_OK;
}

HRESULT __stdcall CoreView::get_ContainsFullScreenElement(BOOL* containsFullScreenElement)
{
    HRESULT hr = enter("get_ContainsFullScreenElement");
    if (FAILED(hr)) return hr;
    if (!containsFullScreenElement) return fail("get_ContainsFullScreenElement", E_POINTER);
    *containsFullScreenElement = fullScreen_ ? TRUE : FALSE;
    return S_OK;
}

HRESULT __stdcall CoreView::add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler*,
                                                     EventRegistrationToken*)
{
    return notImplemented("add_WebResourceRequested");
}

HRESULT __stdcall CoreView::remove_WebResourceRequested(EventRegistrationToken token)
{
    return notImplemented("remove_WebResourceRequested", tokenText(token));
}

HRESULT __stdcall CoreView::AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext)
{
    return notImplemented("AddWebResourceRequestedFilter", utf8(uri) + format(" %d", static_cast<int>(resourceContext)));
}

HRESULT __stdcall CoreView::RemoveWebResourceRequestedFilter(LPCWSTR uri,
                                                             COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext)
{
    return notImplemented("RemoveWebResourceRequestedFilter",
                          utf8(uri) + format(" %d", static_cast<int>(resourceContext)));
}

HRESULT __stdcall CoreView::add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler*,
                                                     EventRegistrationToken*)
{
    return notImplemented("add_WindowCloseRequested");
}

HRESULT __stdcall CoreView::remove_WindowCloseRequested(EventRegistrationToken token)
{
    return notImplemented("remove_WindowCloseRequested", tokenText(token));
}
