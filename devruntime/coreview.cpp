// The view (CoreView): its making, COM identity, handlers and settings, and
// those of its methods that belong to no concern of their own file (dialogs,
// permissions, previews, dev tools, the title, web resources), none of them
// implemented. The rest live by concern: navigation.cpp, processes.cpp,
// scripts.cpp, windowrequests.cpp; an event of a concern not yet here (such
// as downloads) gets a file of its own.
#include "runtime.h"
#include "settings.h"
#include "trace.h"

CoreView::CoreView(Environment* environment)
    : environment_(environment), settings_(new Settings), browser_(joinBrowser())
{
    environment_->AddRef();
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

HRESULT __stdcall CoreView::CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT imageFormat, IStream*,
                                           ICoreWebView2CapturePreviewCompletedHandler*)
{
    return notImplemented("CapturePreview", format("%d", static_cast<int>(imageFormat)));
}

HRESULT __stdcall CoreView::CallDevToolsProtocolMethod(LPCWSTR methodName, LPCWSTR,
                                                       ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*)
{
    return notImplemented("CallDevToolsProtocolMethod", utf8(methodName));
}

HRESULT __stdcall CoreView::GetDevToolsProtocolEventReceiver(LPCWSTR eventName,
                                                             ICoreWebView2DevToolsProtocolEventReceiver**)
{
    return notImplemented("GetDevToolsProtocolEventReceiver", utf8(eventName));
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

HRESULT __stdcall CoreView::OpenDevToolsWindow()
{
    return notImplemented("OpenDevToolsWindow");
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
