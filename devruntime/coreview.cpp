// The view (CoreView): its making, COM identity, handlers and settings, and
// those of its methods that belong to no concern of their own file (dialogs,
// permissions, previews, dev tools, the title, web resources), none of them
// implemented, the members ICoreWebView2_2 and _3 add among them. The rest
// live by concern: navigation.cpp, processes.cpp, scripts.cpp,
// windowrequests.cpp, downloads.cpp; an event of a concern not yet here gets
// a file of its own.
#include "runtime.h"
#include "settings.h"
#include "trace.h"

// The view takes its own reference on the environment here and gives it back in the destructor, so
// the environment, and with it the window that queues its events, outlives the view. The settings
// are made together with the view and stay the same object for its whole life.
CoreView::CoreView(Environment* environment)
    : environment_(environment), settings_(new Settings), browser_(joinBrowser())
{
    environment_->AddRef();
}

// Handlers go first: releasing one can run the host's code, and at that point the settings and the
// environment are still held. The environment goes last because this may be its final reference,
// and its own destructor then destroys the queue window.
CoreView::~CoreView()
{
    dropHandlers();
    settings_->Release();
    environment_->Release();
}

// Empties the handler list of each event the view can raise. A list added to the class needs a
// line here too. A handler that itself holds a reference to the view keeps the destructor from
// running, so the destructor's call cannot end such a cycle.
void CoreView::dropHandlers()
{
    fullScreenHandlers_.clear();
    navigationStartingHandlers_.clear();
    navigationHandlers_.clear();
    processFailedHandlers_.clear();
    contentLoadingHandlers_.clear();
    downloadHandlers_.clear();
    newWindowHandlers_.clear();
    closeHandlers_.clear();
}

// An unknown interface sets the caller's pointer to null as well as failing, as COM requires.
// IUnknown gets the same pointer as the view's interfaces, so comparing IUnknown pointers tells
// whether two of them mean one view.
HRESULT __stdcall CoreView::QueryInterface(REFIID iid, void** object)
{
    if (!object) return E_POINTER;
    // ICoreWebView2_2 to _4 each derive from the one before: one object, one
    // vtable (Microsoft's reference for ICoreWebView2_4).
    if (iid == IID_IUnknown || iid == iidCoreWebView2 || iid == iidCoreWebView2_2 || iid == iidCoreWebView2_3 ||
        iid == iidCoreWebView2_4) {
        *object = static_cast<ICoreWebView2_4*>(this);
        // This reference belongs to the caller, who must release it.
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

// The count is copied to a local because refs_ is gone once the object is deleted. From a count of
// 1, left becomes 0, the view is deleted and 0 is returned.
ULONG __stdcall CoreView::Release()
{
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

// Each successful call hands out the one Settings object, so a change made through one pointer is
// seen through the others.
HRESULT __stdcall CoreView::get_Settings(ICoreWebView2Settings** settings)
{
    HRESULT hr = enter("get_Settings");
    // A failure from enter goes back as it is, before the argument is looked at; a null argument
    // goes through fail, which is given the method's name.
    if (FAILED(hr)) return hr;
    if (!settings) return fail("get_Settings", E_POINTER);
    // The caller gets a reference of its own beside the view's, so the settings stay valid for it
    // even after the view has gone.
    settings_->AddRef();
    *settings = settings_;
    return S_OK;
}

// The handler gets no reference and the token is not written, so a caller must look at the result
// before it keeps the token. The other unimplemented add_ methods here work the same way.
HRESULT __stdcall CoreView::add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler*,
                                                    EventRegistrationToken*)
{
    return notImplemented("add_ScriptDialogOpening");
}

HRESULT __stdcall CoreView::remove_ScriptDialogOpening(EventRegistrationToken token)
{
    // The token's text goes along as the detail of the call, which tells one removal from another.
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

// Only the image format is passed on, as its number. The stream is not written to and the
// completion handler is not invoked, so a caller must not wait for it.
HRESULT __stdcall CoreView::CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT imageFormat, IStream*,
                                           ICoreWebView2CapturePreviewCompletedHandler*)
{
    return notImplemented("CapturePreview", format("%d", static_cast<int>(imageFormat)));
}

// The protocol method's name is passed on; its parameters are left out, and the completion handler
// is not invoked.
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

// The out pointer is left as it was, so there is no string for the caller to free.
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

// The detail is the filter's text, a space and the context's number: the filter * with context 0
// gives "* 0".
HRESULT __stdcall CoreView::AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext)
{
    return notImplemented("AddWebResourceRequestedFilter", utf8(uri) + format(" %d", static_cast<int>(resourceContext)));
}

HRESULT __stdcall CoreView::RemoveWebResourceRequestedFilter(LPCWSTR uri,
                                                             COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext)
{
    // Built in the same form as for the matching add, so the two can be paired by their text.
    return notImplemented("RemoveWebResourceRequestedFilter",
                          utf8(uri) + format(" %d", static_cast<int>(resourceContext)));
}

HRESULT __stdcall CoreView::add_WebResourceResponseReceived(ICoreWebView2WebResourceResponseReceivedEventHandler*,
                                                            EventRegistrationToken*)
{
    return notImplemented("add_WebResourceResponseReceived");
}

HRESULT __stdcall CoreView::remove_WebResourceResponseReceived(EventRegistrationToken token)
{
    return notImplemented("remove_WebResourceResponseReceived", tokenText(token));
}

HRESULT __stdcall CoreView::NavigateWithWebResourceRequest(ICoreWebView2WebResourceRequest*)
{
    return notImplemented("NavigateWithWebResourceRequest");
}

HRESULT __stdcall CoreView::add_DOMContentLoaded(ICoreWebView2DOMContentLoadedEventHandler*, EventRegistrationToken*)
{
    return notImplemented("add_DOMContentLoaded");
}

HRESULT __stdcall CoreView::remove_DOMContentLoaded(EventRegistrationToken token)
{
    return notImplemented("remove_DOMContentLoaded", tokenText(token));
}

HRESULT __stdcall CoreView::get_CookieManager(ICoreWebView2CookieManager**)
{
    return notImplemented("get_CookieManager");
}

HRESULT __stdcall CoreView::get_Environment(ICoreWebView2Environment**)
{
    return notImplemented("get_Environment");
}

// The completion handler is neither kept nor invoked; the return value is the whole answer.
HRESULT __stdcall CoreView::TrySuspend(ICoreWebView2TrySuspendCompletedHandler*)
{
    return notImplemented("TrySuspend");
}

HRESULT __stdcall CoreView::Resume()
{
    return notImplemented("Resume");
}

HRESULT __stdcall CoreView::get_IsSuspended(BOOL*)
{
    return notImplemented("get_IsSuspended");
}

HRESULT __stdcall CoreView::SetVirtualHostNameToFolderMapping(LPCWSTR, LPCWSTR, COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND)
{
    return notImplemented("SetVirtualHostNameToFolderMapping");
}

HRESULT __stdcall CoreView::ClearVirtualHostNameToFolderMapping(LPCWSTR)
{
    return notImplemented("ClearVirtualHostNameToFolderMapping");
}
