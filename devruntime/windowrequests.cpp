// What the page asks of the window it is shown in: to show an element full
// screen (ContainsFullScreenElementChanged, as the controller's window hears
// F11, Esc or devruntime-control fullscreen), to open a window of its own
// (NewWindowRequested, devruntime-control newwindow) and to close its window
// (WindowCloseRequested, devruntime-control close).
#include "runtime.h"
#include "timing.h"
#include "trace.h"

namespace {

// Microsoft's reference for ICoreWebView2WindowFeatures: position and size
// count only when the page gave them; from runtime 98 on the four
// ShouldDisplay values are all FALSE for a popup and all TRUE otherwise.
class WindowFeatures final : public EventArgs<WindowFeatures, ICoreWebView2WindowFeatures, iidWindowFeatures> {
public:
    WindowFeatures(bool hasSize, bool hasPosition) : hasSize_(hasSize), hasPosition_(hasPosition) {}
    HRESULT __stdcall get_HasPosition(BOOL* value) override { return give(value, hasPosition_); }
    HRESULT __stdcall get_HasSize(BOOL* value) override { return give(value, hasSize_); }
    HRESULT __stdcall get_Left(UINT32* value) override { return give(value, hasPosition_ ? 40u : 0u); }
    HRESULT __stdcall get_Top(UINT32* value) override { return give(value, hasPosition_ ? 40u : 0u); }
    HRESULT __stdcall get_Height(UINT32* value) override { return give(value, hasSize_ ? 600u : 0u); }
    HRESULT __stdcall get_Width(UINT32* value) override { return give(value, hasSize_ ? 480u : 0u); }
    HRESULT __stdcall get_ShouldDisplayMenuBar(BOOL* value) override { return give(value, !popup()); }
    HRESULT __stdcall get_ShouldDisplayStatus(BOOL* value) override { return give(value, !popup()); }
    HRESULT __stdcall get_ShouldDisplayToolbar(BOOL* value) override { return give(value, !popup()); }
    HRESULT __stdcall get_ShouldDisplayScrollBars(BOOL* value) override { return give(value, !popup()); }

private:
    friend class EventArgs;
    ~WindowFeatures() = default;
    bool popup() const { return hasSize_ || hasPosition_; }
    static HRESULT give(BOOL* out, bool value)
    {
        if (!out) return E_POINTER;
        *out = value ? TRUE : FALSE;
        return S_OK;
    }
    static HRESULT give(UINT32* out, UINT32 value)
    {
        if (!out) return E_POINTER;
        *out = value;
        return S_OK;
    }
    bool hasSize_;
    bool hasPosition_;
};

// WebView2.idl, NewWindowRequested: the host sets Handled (no window opens)
// or a NewWindow; with neither, the runtime opens a popup of its own.
class NewWindowArgs final
    : public EventArgs<NewWindowArgs, ICoreWebView2NewWindowRequestedEventArgs, iidNewWindowRequestedEventArgs> {
public:
    NewWindowArgs(std::wstring uri, bool userInitiated, bool hasSize, bool hasPosition)
        : uri_(std::move(uri)), userInitiated_(userInitiated), hasSize_(hasSize), hasPosition_(hasPosition)
    {
    }
    HRESULT __stdcall get_Uri(LPWSTR* uri) override
    {
        if (!uri) return E_POINTER;
        *uri = taskMemCopy(uri_);
        return *uri ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT __stdcall put_NewWindow(ICoreWebView2*) override { return ::notImplemented("put_NewWindow"); }
    HRESULT __stdcall get_NewWindow(ICoreWebView2** newWindow) override
    {
        if (!newWindow) return E_POINTER;
        *newWindow = nullptr;
        return S_OK;
    }
    HRESULT __stdcall put_Handled(BOOL handled) override
    {
        handled_ = handled;
        return S_OK;
    }
    HRESULT __stdcall get_Handled(BOOL* handled) override
    {
        if (!handled) return E_POINTER;
        *handled = handled_;
        return S_OK;
    }
    HRESULT __stdcall get_IsUserInitiated(BOOL* isUserInitiated) override
    {
        if (!isUserInitiated) return E_POINTER;
        *isUserInitiated = userInitiated_ ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT __stdcall GetDeferral(ICoreWebView2Deferral**) override { return ::notImplemented("GetDeferral"); }
    HRESULT __stdcall get_WindowFeatures(ICoreWebView2WindowFeatures** value) override
    {
        if (!value) return E_POINTER;
        *value = new WindowFeatures(hasSize_, hasPosition_);
        return S_OK;
    }

    bool handled() const { return handled_ != FALSE; }

private:
    friend class EventArgs;
    ~NewWindowArgs() = default;
    std::wstring uri_;
    bool userInitiated_;
    bool hasSize_;
    bool hasPosition_;
    BOOL handled_ = FALSE;
};

// WindowCloseRequested's args are a plain IUnknown (WebView2.idl).
class CloseArgs final : public EventArgs<CloseArgs, IUnknown, IID_IUnknown> {
    friend class EventArgs;
    ~CloseArgs() = default;
};

}  // namespace

void CoreView::requestNewWindow(const std::wstring& uri, bool userInitiated, bool hasSize, bool hasPosition)
{
    logLine(format("event NewWindowRequested user=%d size=%d position=%d ", userInitiated ? 1 : 0, hasSize ? 1 : 0,
                   hasPosition ? 1 : 0) +
            utf8(uri.c_str()));
    NewWindowArgs* args = new NewWindowArgs(uri, userInitiated, hasSize, hasPosition);
    newWindowHandlers_.raise(this, args);
    logLine(args->handled() ? "new window handled by the app" : "the runtime opens a popup of its own for " + utf8(uri.c_str()));
    args->Release();
}

// WebView2.idl, add_WindowCloseRequested: raised after window.close(); with
// no handler, or one that does nothing, the page stays.
void CoreView::requestClose()
{
    logLine("event WindowCloseRequested");
    CloseArgs* args = new CloseArgs;
    closeHandlers_.raise(this, static_cast<IUnknown*>(args));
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

HRESULT __stdcall CoreView::add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                   EventRegistrationToken* token)
{
    HRESULT hr = enter("add_NewWindowRequested");
    return FAILED(hr) ? hr : newWindowHandlers_.add("NewWindowRequested", handler, token, &lastToken_);
}

HRESULT __stdcall CoreView::remove_NewWindowRequested(EventRegistrationToken token)
{
    HRESULT hr = enter("remove_NewWindowRequested", tokenText(token));
    if (FAILED(hr)) return hr;
    newWindowHandlers_.remove(token);
    return S_OK;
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

HRESULT __stdcall CoreView::add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler* handler,
                                                     EventRegistrationToken* token)
{
    HRESULT hr = enter("add_WindowCloseRequested");
    return FAILED(hr) ? hr : closeHandlers_.add("WindowCloseRequested", handler, token, &lastToken_);
}

HRESULT __stdcall CoreView::remove_WindowCloseRequested(EventRegistrationToken token)
{
    HRESULT hr = enter("remove_WindowCloseRequested", tokenText(token));
    if (FAILED(hr)) return hr;
    closeHandlers_.remove(token);
    return S_OK;
}
