#include "devcontrol.h"
#include "network.h"
#include "runtime.h"
#include "timing.h"
#include "trace.h"

#include <math.h>

namespace {

std::string rectText(const RECT& r)
{
    return format("%ld %ld %ld %ld", r.left, r.top, r.right, r.bottom);
}

bool validScale(double value)
{
    return isfinite(value) && value > 0.0;
}

HFONT createFont(int height, int weight)
{
    return CreateFontW(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Tahoma");
}

}  // namespace

HRESULT Controller::create(Environment* environment, HWND parent, Controller** result)
{
    OwnWork work;
    *result = nullptr;
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = runtimeModule();
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = devViewClass;
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return HRESULT_FROM_WIN32(GetLastError());

    Controller* controller = new Controller(new CoreView(environment), parent);
    controller->background_ = environment->initialBackground();
    // The view starts at its monitor's scale.
    UINT dpi = GetDpiForWindow(parent);
    if (dpi) controller->rasterizationScale_ = dpi / 96.0;
    // Starts with empty bounds, as the real view does until the app sets them.
    HWND window = CreateWindowExW(0, devViewClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0, 0, parent,
                                  nullptr, runtimeModule(), controller);
    if (!window) {
        DWORD error = GetLastError();
        controller->Release();
        return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
    }
    controller->shownState_ = controller->pageState();
    controller->shownText_ = controller->shownState_;
    SetWindowTextW(window, controller->shownText_.c_str());
    *result = controller;
    return S_OK;
}

HRESULT Controller::enter(const char* method, const std::string& args) const
{
    HRESULT hr = ::enter(method, args);
    return SUCCEEDED(hr) && view_->browserExited() ? fail(method, browserExitedError) : hr;
}

HRESULT Controller::notImplemented(const char* method, const std::string& args) const
{
    HRESULT hr = enter(method, args);
    return FAILED(hr) ? hr : fail(method, E_NOTIMPL);
}

Controller::~Controller()
{
    if (window_) DestroyWindow(window_);
    view_->Release();
}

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

HRESULT __stdcall Controller::QueryInterface(REFIID iid, void** object)
{
    if (!object) return E_POINTER;
    // Controller2 and Controller3 can be withheld to act as an older runtime.
    if (iid == IID_IUnknown || iid == iidCoreWebView2Controller ||
        (iid == iidCoreWebView2Controller2 && !failureRequested("Controller2")) ||
        (iid == iidCoreWebView2Controller3 && !failureRequested("Controller3"))) {
        *object = static_cast<ICoreWebView2Controller3*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG __stdcall Controller::AddRef()
{
    return ++refs_;
}

ULONG __stdcall Controller::Release()
{
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT __stdcall Controller::get_IsVisible(BOOL* isVisible)
{
    HRESULT hr = enter("get_IsVisible");
    if (FAILED(hr)) return hr;
    if (!isVisible) return fail("get_IsVisible", E_POINTER);
    *isVisible = visible_;
    return S_OK;
}

HRESULT __stdcall Controller::put_IsVisible(BOOL isVisible)
{
    HRESULT hr = enter("put_IsVisible", isVisible ? "1" : "0");
    if (FAILED(hr)) return hr;
    visible_ = isVisible ? TRUE : FALSE;
    if (window_) ShowWindow(window_, visible_ ? SW_SHOWNA : SW_HIDE);
    showPageState();
    return S_OK;
}

HRESULT __stdcall Controller::get_Bounds(RECT* bounds)
{
    HRESULT hr = enter("get_Bounds");
    if (FAILED(hr)) return hr;
    if (!bounds) return fail("get_Bounds", E_POINTER);
    *bounds = bounds_;
    return S_OK;
}

HRESULT __stdcall Controller::put_Bounds(RECT bounds)
{
    timingBounds();
    HRESULT hr = enter("put_Bounds", rectText(bounds));
    if (FAILED(hr)) return hr;
    bounds_ = bounds;
    if (window_) {
        LONG width = bounds.right > bounds.left ? bounds.right - bounds.left : 0;
        LONG height = bounds.bottom > bounds.top ? bounds.bottom - bounds.top : 0;
        MoveWindow(window_, bounds.left, bounds.top, width, height, TRUE);
    }
    return S_OK;
}

HRESULT __stdcall Controller::get_ZoomFactor(double* zoomFactor)
{
    HRESULT hr = enter("get_ZoomFactor");
    if (FAILED(hr)) return hr;
    if (!zoomFactor) return fail("get_ZoomFactor", E_POINTER);
    *zoomFactor = zoomFactor_;
    return S_OK;
}

HRESULT __stdcall Controller::put_ZoomFactor(double zoomFactor)
{
    HRESULT hr = enter("put_ZoomFactor", format("%g", zoomFactor));
    if (FAILED(hr)) return hr;
    if (!validScale(zoomFactor)) return fail("put_ZoomFactor", E_INVALIDARG);
    zoomFactor_ = zoomFactor;
    return S_OK;
}

HRESULT __stdcall Controller::add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler*,
                                                    EventRegistrationToken*)
{
    return notImplemented("add_ZoomFactorChanged");
}

HRESULT __stdcall Controller::remove_ZoomFactorChanged(EventRegistrationToken token)
{
    return notImplemented("remove_ZoomFactorChanged", tokenText(token));
}

HRESULT __stdcall Controller::SetBoundsAndZoomFactor(RECT bounds, double zoomFactor)
{
    return notImplemented("SetBoundsAndZoomFactor", rectText(bounds) + format(" %g", zoomFactor));
}

HRESULT __stdcall Controller::MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason)
{
    HRESULT hr = enter("MoveFocus", format("%d", static_cast<int>(reason)));
    if (FAILED(hr)) return hr;
    if (reason < 0 || reason > 2) return fail("MoveFocus", E_INVALIDARG);
    // The real view's SetFocus fails while the app's window is minimized or
    // disabled, and MoveFocus answers E_INVALIDARG: microsoft-ui-xaml PR
    // #6667 ("expected since the target HWND remained minimized"), rapid
    // minimize and restore from the taskbar in Avalonia.Controls.WebView PR
    // #41, a window minimized while the view is created in tauri-apps/wry
    // #1798, a disabled owner in WebView2Feedback #3256.
    if (IsIconic(parent_) || !IsWindowEnabled(parent_)) return fail("MoveFocus", E_INVALIDARG);
    if (window_) SetFocus(window_);
    timingFocus(window_);
    return S_OK;
}

HRESULT __stdcall Controller::add_MoveFocusRequested(ICoreWebView2MoveFocusRequestedEventHandler*,
                                                     EventRegistrationToken*)
{
    return notImplemented("add_MoveFocusRequested");
}

HRESULT __stdcall Controller::remove_MoveFocusRequested(EventRegistrationToken token)
{
    return notImplemented("remove_MoveFocusRequested", tokenText(token));
}

HRESULT __stdcall Controller::add_GotFocus(ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*)
{
    return notImplemented("add_GotFocus");
}

HRESULT __stdcall Controller::remove_GotFocus(EventRegistrationToken token)
{
    return notImplemented("remove_GotFocus", tokenText(token));
}

HRESULT __stdcall Controller::add_LostFocus(ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*)
{
    return notImplemented("add_LostFocus");
}

HRESULT __stdcall Controller::remove_LostFocus(EventRegistrationToken token)
{
    return notImplemented("remove_LostFocus", tokenText(token));
}

HRESULT __stdcall Controller::add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler*,
                                                        EventRegistrationToken*)
{
    return notImplemented("add_AcceleratorKeyPressed");
}

HRESULT __stdcall Controller::remove_AcceleratorKeyPressed(EventRegistrationToken token)
{
    return notImplemented("remove_AcceleratorKeyPressed", tokenText(token));
}

HRESULT __stdcall Controller::get_ParentWindow(HWND* parentWindow)
{
    HRESULT hr = enter("get_ParentWindow");
    if (FAILED(hr)) return hr;
    if (!parentWindow) return fail("get_ParentWindow", E_POINTER);
    *parentWindow = parent_;
    return S_OK;
}

HRESULT __stdcall Controller::put_ParentWindow(HWND parentWindow)
{
    return notImplemented("put_ParentWindow", format("0x%016llX", static_cast<unsigned long long>(
                                                                      reinterpret_cast<UINT_PTR>(parentWindow))));
}

HRESULT __stdcall Controller::NotifyParentWindowPositionChanged()
{
    return enter("NotifyParentWindowPositionChanged");
}

HRESULT __stdcall Controller::Close()
{
    HRESULT hr = enter("Close");
    if (FAILED(hr)) return hr;
    if (window_) DestroyWindow(window_);
    view_->dropHandlers();
    return S_OK;
}

HRESULT __stdcall Controller::get_CoreWebView2(ICoreWebView2** coreWebView2)
{
    HRESULT hr = enter("get_CoreWebView2");
    if (FAILED(hr)) return hr;
    if (!coreWebView2) return fail("get_CoreWebView2", E_POINTER);
    view_->AddRef();
    *coreWebView2 = view_;
    return S_OK;
}

HRESULT __stdcall Controller::get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* value)
{
    HRESULT hr = enter("get_DefaultBackgroundColor");
    if (FAILED(hr)) return hr;
    if (!value) return fail("get_DefaultBackgroundColor", E_POINTER);
    *value = background_;
    return S_OK;
}

HRESULT __stdcall Controller::put_DefaultBackgroundColor(COREWEBVIEW2_COLOR value)
{
    HRESULT hr = enter("put_DefaultBackgroundColor",
                       format("A=%u R=%u G=%u B=%u", unsigned(value.A), unsigned(value.R), unsigned(value.G),
                              unsigned(value.B)));
    if (FAILED(hr)) return hr;
    if (value.A != 0 && value.A != 255) return fail("put_DefaultBackgroundColor", E_INVALIDARG);
    background_ = value;
    if (window_) InvalidateRect(window_, nullptr, FALSE);
    return S_OK;
}

HRESULT __stdcall Controller::get_RasterizationScale(double* scale)
{
    HRESULT hr = enter("get_RasterizationScale");
    if (FAILED(hr)) return hr;
    if (!scale) return fail("get_RasterizationScale", E_POINTER);
    *scale = rasterizationScale_;
    return S_OK;
}

HRESULT __stdcall Controller::put_RasterizationScale(double scale)
{
    HRESULT hr = enter("put_RasterizationScale", format("%g", scale));
    if (FAILED(hr)) return hr;
    if (!validScale(scale)) return fail("put_RasterizationScale", E_INVALIDARG);
    rasterizationScale_ = scale;
    showPageState();
    return S_OK;
}

HRESULT __stdcall Controller::get_ShouldDetectMonitorScaleChanges(BOOL* value)
{
    HRESULT hr = enter("get_ShouldDetectMonitorScaleChanges");
    if (FAILED(hr)) return hr;
    if (!value) return fail("get_ShouldDetectMonitorScaleChanges", E_POINTER);
    *value = detectMonitorScaleChanges_;
    return S_OK;
}

HRESULT __stdcall Controller::put_ShouldDetectMonitorScaleChanges(BOOL value)
{
    HRESULT hr = enter("put_ShouldDetectMonitorScaleChanges", value ? "1" : "0");
    if (FAILED(hr)) return hr;
    detectMonitorScaleChanges_ = value ? TRUE : FALSE;
    return S_OK;
}

HRESULT __stdcall Controller::add_RasterizationScaleChanged(ICoreWebView2RasterizationScaleChangedEventHandler*,
                                                            EventRegistrationToken*)
{
    return notImplemented("add_RasterizationScaleChanged");
}

HRESULT __stdcall Controller::remove_RasterizationScaleChanged(EventRegistrationToken token)
{
    return notImplemented("remove_RasterizationScaleChanged", tokenText(token));
}

HRESULT __stdcall Controller::get_BoundsMode(COREWEBVIEW2_BOUNDS_MODE* boundsMode)
{
    HRESULT hr = enter("get_BoundsMode");
    if (FAILED(hr)) return hr;
    if (!boundsMode) return fail("get_BoundsMode", E_POINTER);
    *boundsMode = boundsMode_;
    return S_OK;
}

HRESULT __stdcall Controller::put_BoundsMode(COREWEBVIEW2_BOUNDS_MODE boundsMode)
{
    HRESULT hr = enter("put_BoundsMode", format("%d", static_cast<int>(boundsMode)));
    if (FAILED(hr)) return hr;
    if (boundsMode != 0 && boundsMode != 1) return fail("put_BoundsMode", E_INVALIDARG);
    boundsMode_ = boundsMode;
    return S_OK;
}
