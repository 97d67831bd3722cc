// The view's navigations and its history: the app's (Navigate,
// NavigateToString) and the page's own (a link, go, back, F5, window.stop()).
// Each raises NavigationStarting as it starts and NavigationCompleted, through
// the queue, as it ends, after ContentLoading when it loads a document; the
// one that ends as the latest becomes the history entry shown, unless it
// became a download. The other navigation events (SourceChanged,
// HistoryChanged, the frames') belong here too.
#include "devcontrol.h"
#include "network.h"
#include "runtime.h"
#include "timing.h"
#include "trace.h"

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
        // Like any getter of the runtime's, this one may fail; an app must
        // not take the last id it read for this start's.
        // VESTRAL_DEVRUNTIME_FAIL=NavigationStartingId[@N] makes it.
        if (failureRequested("NavigationStartingId")) return E_FAIL;
        *navigationId = id_;
        return S_OK;
    }

private:
    friend class EventArgs;
    ~NavigationStartingArgs() = default;
    UINT64 id_;
    std::wstring uri_;
};

// The arguments of ContentLoading: which navigation, and whether what it
// loads is the runtime's error page.
class ContentLoadingArgs final
    : public EventArgs<ContentLoadingArgs, ICoreWebView2ContentLoadingEventArgs, iidContentLoadingEventArgs> {
public:
    ContentLoadingArgs(UINT64 id, bool errorPage) : id_(id), errorPage_(errorPage) {}
    HRESULT __stdcall get_IsErrorPage(BOOL* isErrorPage) override
    {
        if (!isErrorPage) return E_POINTER;
        *isErrorPage = errorPage_ ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT __stdcall get_NavigationId(UINT64* navigationId) override
    {
        if (!navigationId) return E_POINTER;
        *navigationId = id_;
        return S_OK;
    }

private:
    friend class EventArgs;
    ~ContentLoadingArgs() = default;
    UINT64 id_;
    bool errorPage_;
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

}  // namespace

HRESULT CoreView::navigate(const Page& page, int entry)
{
    if (!environment_->onOwnThread()) return RPC_E_WRONG_THREAD;
    NavigationEnd end = {page, entry, !browserScheme(page.uri), false, true, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, 200};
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
        end.download = result.download;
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
        const bool stopped = id == stopped_;
        if (stopped) {
            // window.stop() before the page finished loading: aborted, with
            // the status of the answer that had come (WebView2.idl, HttpStatusCode).
            end.success = false;
            end.status = COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED;
        }
        // A download commits no document: the page on screen stays
        // (WebView2Feedback #2163).
        if (!end.download) commit(end);
        // WebView2.idl, add_ContentLoading, and "Navigation events for
        // WebView2 apps": raised, before the end, for a navigation that
        // loads a document, the runtime's own error page included
        // (IsErrorPage); never for a download, a stopped load, an overtaken
        // navigation or an external scheme. The page here stays showing the
        // stopped load's address, as it did before.
        if (!end.download && !stopped) raiseContentLoading(id, !end.page.html && !end.success && end.httpStatus == 0);
    }
    logLine(format("event NavigationCompleted id=%llu success=%d status=%d http=%d", static_cast<unsigned long long>(id),
                   end.success ? 1 : 0, static_cast<int>(end.status), end.httpStatus));
    NavigationArgs* args = new NavigationArgs(id, end.success, end.status, end.httpStatus);
    navigationHandlers_.raise(this, args);
    args->Release();
    // WebView2Feedback #4417: a host saw the navigation's end before
    // DownloadStarting; the order of the two is not fixed.
    if (end.download && id == lastNavigation_) raiseDownloadStarting(end.page.uri);
}

void CoreView::raiseContentLoading(UINT64 id, bool errorPage)
{
    logLine(format("event ContentLoading id=%llu error=%d", static_cast<unsigned long long>(id), errorPage ? 1 : 0));
    ContentLoadingArgs* args = new ContentLoadingArgs(id, errorPage);
    contentLoadingHandlers_.raise(this, args);
    args->Release();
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

HRESULT __stdcall CoreView::add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* handler,
                                              EventRegistrationToken* token)
{
    HRESULT hr = enter("add_ContentLoading");
    return FAILED(hr) ? hr : contentLoadingHandlers_.add("ContentLoading", handler, token, &lastToken_);
}

HRESULT __stdcall CoreView::remove_ContentLoading(EventRegistrationToken token)
{
    HRESULT hr = enter("remove_ContentLoading", tokenText(token));
    if (FAILED(hr)) return hr;
    contentLoadingHandlers_.remove(token);
    return S_OK;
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

HRESULT __stdcall CoreView::Stop()
{
    return notImplemented("Stop");
}
