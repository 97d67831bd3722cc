// The view's settings (settings.h).
#include "settings.h"

#include "trace.h"

HRESULT __stdcall Settings::QueryInterface(REFIID iid, void** object)
{
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == iidCoreWebView2Settings) {
        *object = static_cast<ICoreWebView2Settings*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG __stdcall Settings::AddRef()
{
    return ++refs_;
}

ULONG __stdcall Settings::Release()
{
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

#define DEVRUNTIME_SETTING(Name, member)                                 \
    HRESULT __stdcall Settings::get_##Name(BOOL* value)                  \
    {                                                                    \
        HRESULT hr = enter("get_" #Name);                                \
        if (FAILED(hr)) return hr;                                       \
        if (!value) return fail("get_" #Name, E_POINTER);                \
        *value = member;                                                 \
        return S_OK;                                                     \
    }                                                                    \
    HRESULT __stdcall Settings::put_##Name(BOOL value)                   \
    {                                                                    \
        HRESULT hr = enter("put_" #Name, value ? "1" : "0");             \
        if (FAILED(hr)) return hr;                                       \
        member = value ? TRUE : FALSE;                                   \
        return S_OK;                                                     \
    }
DEVRUNTIME_SETTING(IsScriptEnabled, isScriptEnabled_)
DEVRUNTIME_SETTING(IsWebMessageEnabled, isWebMessageEnabled_)
DEVRUNTIME_SETTING(AreDefaultScriptDialogsEnabled, areDefaultScriptDialogsEnabled_)
DEVRUNTIME_SETTING(IsStatusBarEnabled, isStatusBarEnabled_)
DEVRUNTIME_SETTING(AreDevToolsEnabled, areDevToolsEnabled_)
DEVRUNTIME_SETTING(AreDefaultContextMenusEnabled, areDefaultContextMenusEnabled_)
DEVRUNTIME_SETTING(AreHostObjectsAllowed, areHostObjectsAllowed_)
DEVRUNTIME_SETTING(IsZoomControlEnabled, isZoomControlEnabled_)
DEVRUNTIME_SETTING(IsBuiltInErrorPageEnabled, isBuiltInErrorPageEnabled_)
#undef DEVRUNTIME_SETTING
