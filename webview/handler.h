// The COM plumbing every callback of the layer shares: the runtime calls us
// back through small objects that are IUnknown plus Invoke, each serving
// only the view it was registered on.
#pragma once

#include "heap.h"
#include "layer.h"

template <class T>
void release(T** object)
{
    if (*object) {
        (*object)->Release();
        *object = nullptr;
    }
}

// The handlers the runtime calls back: IUnknown plus Invoke. Derived is the
// concrete class, so Release deletes the right type without a virtual destructor.
template <class Derived, class Interface, const IID& iid>
class Handler : public Interface {
public:
    explicit Handler(WebView* view) : view_(view), generation_(view->generation) {}

    HRESULT __stdcall QueryInterface(REFIID requested, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (!IsEqualIID(requested, IID_IUnknown) && !IsEqualIID(requested, iid)) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }
    ULONG __stdcall AddRef() override { return InterlockedIncrement(&refs_); }
    ULONG __stdcall Release() override
    {
        ULONG refs = InterlockedDecrement(&refs_);
        if (refs == 0)
            heapDelete(static_cast<Derived*>(this));
        return refs;
    }

protected:
    // The view this handler was registered on is still the current one, and alive.
    bool current() const { return !failing() && generation_ == view_->generation && !view_->gone; }

    WebView* view_;

private:
    unsigned generation_;
    LONG refs_ = 1;
};

// Registers one of our event handlers on the view; any failure is fatal.
template <class Event, class Interface>
void listen(WebView* view, ICoreWebView2* core,
            HRESULT (__stdcall ICoreWebView2::*add)(Interface*, EventRegistrationToken*))
{
    Event* handler = heapNew<Event>(view);
    if (!handler)
        fatal(view, E_OUTOFMEMORY);
    EventRegistrationToken token;
    HRESULT hr = (core->*add)(handler, &token);
    handler->Release();
    if (FAILED(hr))
        fatal(view, hr);
}
