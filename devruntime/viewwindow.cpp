// The view's window: how it answers the messages that play the page, the
// player and the runtime's failures for the tests and the control tool
// (devcontrol.h), and how it paints the page it shows. The controller's COM
// methods are in controller.cpp.
#include "devcontrol.h"
#include "network.h"
#include "runtime.h"
#include "timing.h"
#include "trace.h"

namespace {

HFONT createFont(int height, int weight)
{
    return CreateFontW(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Tahoma");
}


}  // namespace

LRESULT CALLBACK Controller::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    OwnWork work;
    if (message == WM_NCCREATE) {
        auto* self = static_cast<Controller*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_ = window;
        self->view_->window = window;
        self->view_->shownBy = self;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Controller*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
    case WM_PAINT:
        self->paint(window);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONDOWN:
        SetFocus(window);
        self->view_->click();
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_F11 || wParam == VK_ESCAPE) {
            self->setFullScreen(wParam == VK_F11);
            return 0;
        }
        if (wParam == VK_F5) {
            self->pageDoes(&CoreView::reload);
            return 0;
        }
        break;
    case WM_SYSKEYDOWN:
        if (wParam == VK_LEFT && (lParam & (1 << 29))) {  // Alt+Left
            self->pageDoes(&CoreView::back);
            return 0;
        }
        break;
    case WM_XBUTTONUP:
        if (GET_XBUTTON_WPARAM(wParam) == XBUTTON1) {
            self->pageDoes(&CoreView::back);
            return TRUE;
        }
        break;
    case devStopMessage:
        self->pageDoes(&CoreView::stop);
        return 0;
    case devBackMessage:
        self->pageDoes(&CoreView::back);
        return 0;
    case devReloadMessage:
        self->pageDoes(&CoreView::reload);
        return 0;
    case WM_COPYDATA:
        if (self->takeAddress(reinterpret_cast<const COPYDATASTRUCT*>(lParam))) {
            PostMessageW(window, devGoMessage, 0, 0);
            return TRUE;
        }
        if (self->takeNewWindow(reinterpret_cast<const COPYDATASTRUCT*>(lParam))) {
            PostMessageW(window, devNewWindowMessage, 0, 0);
            return TRUE;
        }
        return FALSE;
    case devNewWindowMessage:
        if (!self->newWindows_.empty()) {
            NewWindow request = self->newWindows_.front();
            self->newWindows_.erase(self->newWindows_.begin());
            self->AddRef();
            self->view_->requestNewWindow(request.uri, request.userInitiated, request.hasSize, request.hasPosition);
            self->Release();
        }
        return 0;
    case devCloseMessage:
        self->pageDoes(&CoreView::requestClose);
        return 0;
    case devDownloadMessage:
        setDownload(static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(wParam));
        return 0;
    case devHangMessage:
        self->pageDoes(wParam ? &CoreView::hang : &CoreView::unhang);
        return 0;
    case WM_TIMER:
        if (wParam == unresponsiveTimer) {
            if (self->view_->hung())
                self->processFailed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);
            else
                KillTimer(window, unresponsiveTimer);
            return 0;
        }
        break;
    case devGoMessage:
        if (!self->goTo_.empty()) {
            std::wstring uri = self->goTo_.front();
            self->goTo_.erase(self->goTo_.begin());
            self->AddRef();
            self->view_->go(uri);
            self->Release();
        }
        return 0;
    case devFullScreenMessage:
        if (wParam <= 1) self->setFullScreen(wParam == 1);
        return 0;
    case devMonitorScaleMessage:
        if (wParam > 0) self->monitorScaleChanged(wParam / 100.0);
        return 0;
    case devTimingLoopMessage:
        timingLoopReached();
        return 0;
    case devNetworkMessage:
        if (wParam <= 1) setNetwork(wParam == 1);
        return 0;
    case devNavigationFailMessage:
        setNavigationFailure(static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(wParam), static_cast<int>(lParam));
        return 0;
    case devProcessFailedMessage:
        self->processFailed(static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(wParam));
        return 0;
    case WM_NCDESTROY:
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->window_ = nullptr;
        self->view_->window = nullptr;
        self->view_->shownBy = nullptr;
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void Controller::setFullScreen(bool on)
{
    // An event handler may release the controller, and with it this window.
    AddRef();
    view_->setFullScreen(on);
    Release();
}

void Controller::pageDoes(void (CoreView::*act)())
{
    // The app's handlers run meanwhile and may release the controller.
    AddRef();
    (view_->*act)();
    Release();
}

namespace {

// WM_COPYDATA's text for `kind`: UTF-16 ending in its one NUL; NULL for
// anything else. Another program's data: nothing in it is trusted.
const wchar_t* copiedText(const COPYDATASTRUCT* data, ULONG_PTR kind)
{
    if (!data || data->dwData != kind || !data->lpData || data->cbData < 2 * sizeof(wchar_t) ||
        data->cbData % sizeof(wchar_t))
        return nullptr;
    const wchar_t* text = static_cast<const wchar_t*>(data->lpData);
    size_t length = data->cbData / sizeof(wchar_t) - 1;
    return text[length] == L'\0' && wcslen(text) == length ? text : nullptr;
}

}  // namespace

bool Controller::takeAddress(const COPYDATASTRUCT* data)
{
    const wchar_t* text = copiedText(data, devGoMessage);
    if (!text || !devValidAddress(text)) return false;
    goTo_.emplace_back(text);
    return true;
}

bool Controller::takeNewWindow(const COPYDATASTRUCT* data)
{
    const wchar_t* text = copiedText(data, devNewWindowMessage);
    if (!text) return false;
    const wchar_t* space = wcschr(text, L' ');
    if (!space || space == text || !space[1]) return false;
    NewWindow request = {space + 1, false, false, false};
    for (const wchar_t* flag = text; flag < space; flag++) {
        if (*flag == L'u') request.userInitiated = true;
        else if (*flag == L's') request.hasSize = true;
        else if (*flag == L'p') request.hasPosition = true;
        else if (*flag != L'-') return false;
    }
    newWindows_.push_back(request);
    return true;
}

// As the real runtime reports them: the browser's exit closes the view, whose
// window goes, here before the app hears of it; a page's exit leaves the
// runtime's error page in the view; any other kind is the event alone.
void Controller::processFailed(COREWEBVIEW2_PROCESS_FAILED_KIND kind)
{
    // The app's code runs meanwhile (an event handler, or the focus leaving
    // the window) and may release the controller.
    AddRef();
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
        view_->endBrowser();
        // The view's window and the event reach the app separately, in no
        // fixed order: with VESTRAL_DEVRUNTIME_PROCESS_FAILED_FIRST set (any
        // value) the window goes after the event, through the thread's queue,
        // and the focus it had comes back to the app's window only then.
        std::wstring value;
        const bool eventFirst = readEnvironment(L"VESTRAL_DEVRUNTIME_PROCESS_FAILED_FIRST", &value);
        if (window_ && eventFirst) PostMessageW(window_, WM_CLOSE, 0, 0);
        else if (window_) DestroyWindow(window_);
    } else {
        if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) view_->crashPage();
        view_->raiseProcessFailed(kind);
    }
    Release();
}

// The real view follows a monitor scale change only while it tracks them;
// otherwise the app has to set RasterizationScale itself.
void Controller::monitorScaleChanged(double scale)
{
    logLine(format("monitor scale %g %s", scale, detectMonitorScaleChanges_ ? "followed" : "ignored"));
    if (!detectMonitorScaleChanges_) return;
    rasterizationScale_ = scale;
    showPageState();
}

std::wstring Controller::pageState() const
{
    std::string text = format("visibilityState=%s devicePixelRatio=%g", visible_ ? "visible" : "hidden",
                              rasterizationScale_);
    return std::wstring(text.begin(), text.end());
}

// The window's text is the page state, then what the page shows, if anything.
void Controller::showPageState()
{
    std::wstring state = pageState();
    if (state != shownState_) {
        shownState_ = state;
        logLine("page " + utf8(state.c_str()));
    }
    if (!window_) return;
    const std::wstring& content = view_->content();
    std::wstring text = content.empty() ? state : state + L"\n" + content;
    if (text == shownText_) return;
    shownText_ = text;
    SetWindowTextW(window_, text.c_str());
    InvalidateRect(window_, nullptr, FALSE);
}

void Controller::paint(HWND window)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    COREWEBVIEW2_COLOR c = background_;
    if (c.A == 0) c = {255, 255, 255, 255};
    HBRUSH brush = CreateSolidBrush(RGB(c.R, c.G, c.B));
    RECT client;
    GetClientRect(window, &client);
    FillRect(dc, &client, brush);
    DeleteObject(brush);

    bool dark = c.R * 299 + c.G * 587 + c.B * 114 < 128000;
    SetTextColor(dc, dark ? RGB(235, 235, 235) : RGB(30, 30, 30));
    SetBkMode(dc, TRANSPARENT);
    HFONT title = createFont(28, FW_BOLD);
    HFONT body = createFont(18, FW_NORMAL);
    HGDIOBJ old = SelectObject(dc, title);
    RECT line = {client.left + 32, client.top + 32, client.right - 32, client.top + 72};
    const UINT flags = DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;
    DrawTextW(dc, L"Development runtime", -1, &line, flags);
    SelectObject(dc, body);
    OffsetRect(&line, 0, 52);
    const std::wstring& content = view_->content();
    const wchar_t* page = content.empty() ? L"(nothing navigated yet)" : content.c_str();
    if (view_->pageCrashed()) page = L"This page is having a problem (its process exited; Reload brings it back)";
    DrawTextW(dc, page, -1, &line, flags);
    OffsetRect(&line, 0, 32);
    DrawTextW(dc, shownState_.c_str(), -1, &line, flags);
    OffsetRect(&line, 0, 32);
    DrawTextW(dc, L"F11 enters full screen, Esc leaves it", -1, &line, flags);
    SelectObject(dc, old);
    DeleteObject(title);
    DeleteObject(body);
    EndPaint(window, &ps);
}
