// The controller: its making, its COM identity and methods (bounds, focus,
// visibility, background, scale), each logged and refused as the runtime
// would. Its window and what the control messages do to it are in
// viewwindow.cpp.
#include "devcontrol.h"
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
