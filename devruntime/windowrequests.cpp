// What the page asks of the window it is shown in: to show an element full
// screen (ContainsFullScreenElementChanged, as the controller's window hears
// F11, Esc or devruntime-control fullscreen), to open a window of its own
// (NewWindowRequested) and to close its window (WindowCloseRequested); the
// last two are not implemented.
#include "runtime.h"
#include "timing.h"
#include "trace.h"

void CoreView::setFullScreen(bool on)
{
    if (on == fullScreen_) return;
    fullScreen_ = on;
    logLine(on ? "event ContainsFullScreenElementChanged 1" : "event ContainsFullScreenElementChanged 0");
    timingFullScreenRaised(on);
    fullScreenHandlers_.raise(this, static_cast<IUnknown*>(nullptr));
    timingFullScreenHandled();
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

HRESULT __stdcall CoreView::add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler*,
                                                     EventRegistrationToken*)
{
    return notImplemented("add_WindowCloseRequested");
}

HRESULT __stdcall CoreView::remove_WindowCloseRequested(EventRegistrationToken token)
{
    return notImplemented("remove_WindowCloseRequested", tokenText(token));
}
