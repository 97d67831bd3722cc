// The view's top-level navigations: each end is paired with its start, so
// that the caller learns which address ended, whether it was the latest to
// start (anything else was overtaken and says nothing of what is shown),
// whether it loaded a document at all, and whether it shows the layer's own
// page.
#include "handler.h"

#include <wchar.h>

namespace {

// The navigation ended: no longer started, its address the caller's to free.
StartedNavigation takeStarted(Navigations* navigations, UINT64 id)
{
    for (int i = 0; i < navigations->startedCount; i++) {
        if (navigations->started[i].id == id) {
            StartedNavigation start = navigations->started[i];
            navigations->startedCount--;
            memmove(&navigations->started[i], &navigations->started[i + 1],
                    (navigations->startedCount - i) * sizeof start);
            return start;
        }
    }
    return {id, nullptr, false, false};
}

void navigationStarted(Navigations* navigations, UINT64 id, LPWSTR address)
{
    const bool own =
        navigations->ownPageNext || (navigations->ownAddress && wcscmp(address, navigations->ownAddress) == 0);
    if (navigations->ownPageNext) {
        navigations->ownPageNext = false;
        heapFree(navigations->ownAddress);
        navigations->ownAddress = heapCopy(address);
    }
    // A redirect starts again under the same id, at its new address.
    StartedNavigation start = takeStarted(navigations, id);
    CoTaskMemFree(start.address);
    if (navigations->startedCount == mostStarted)
        CoTaskMemFree(takeStarted(navigations, navigations->started[0].id).address);
    navigations->started[navigations->startedCount++] = {id, address, own, false};
    navigations->latest = id;
    navigations->latestKnown = true;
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
            view_->navigations.latestKnown = false;
            return S_OK;
        }
        navigationStarted(&view_->navigations, id, address);
        return S_OK;
    }
};

// A navigation loads a document (the runtime's error page included): it
// changes what the view shows. Its end, with nothing of this, left the page
// as it was.
class ContentLoading final
    : public Handler<ContentLoading, ICoreWebView2ContentLoadingEventHandler, iidContentLoadingEventHandler> {
public:
    using Handler::Handler;
    HRESULT __stdcall Invoke(ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs* args) override
    {
        UINT64 id = 0;
        if (!args || !current() || FAILED(args->get_NavigationId(&id)))
            return S_OK;
        Navigations* navigations = &view_->navigations;
        for (int i = 0; i < navigations->startedCount; i++) {
            if (navigations->started[i].id == id)
                navigations->started[i].committed = true;
        }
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
        Navigations* navigations = &view_->navigations;
        StartedNavigation start = takeStarted(navigations, id);
        navigation.address = start.address ? start.address : L"";
        navigation.latest = start.address && navigations->latestKnown && id == navigations->latest;
        navigation.ownPage = start.ownPage;
        navigation.committed = start.committed;
        if (view_->on.navigation)
            view_->on.navigation(view_->window, navigation);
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

}  // namespace

void forgetNavigations(WebView* view)
{
    Navigations* navigations = &view->navigations;
    for (int i = 0; i < navigations->startedCount; i++)
        CoTaskMemFree(navigations->started[i].address);
    navigations->startedCount = 0;
    navigations->latestKnown = false;
    navigations->ownPageNext = false;
    heapFree(navigations->ownAddress);
    navigations->ownAddress = nullptr;
}

void listenForNavigations(WebView* view, ICoreWebView2* core)
{
    listen<NavigationStarting>(view, core, &ICoreWebView2::add_NavigationStarting);
    listen<ContentLoading>(view, core, &ICoreWebView2::add_ContentLoading);
    listen<NavigationCompleted>(view, core, &ICoreWebView2::add_NavigationCompleted);
}

void webviewShowHtml(WebView* view, const wchar_t* html)
{
    if (!usable(view))
        return;
    // The page's address (about:blank) is no sign of it: its own navigation,
    // the next to start, is.
    view->navigations.ownPageNext = true;
    HRESULT hr = view->core->NavigateToString(html);
    if (FAILED(hr))
        view->navigations.ownPageNext = false;
    check(view, hr);
}
