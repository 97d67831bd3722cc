// The view's settings (ICoreWebView2Settings): each a switch the app can
// read and set. The stand-in keeps them for the app to read back; nothing
// here acts on them.
#pragma once

#include "wv2abi.h"

class Settings final : public ICoreWebView2Settings {
public:
    Settings() = default;

    HRESULT __stdcall QueryInterface(REFIID iid, void** object) override;
    ULONG __stdcall AddRef() override;
    ULONG __stdcall Release() override;

#define DEVRUNTIME_SETTING(Name)                                     \
    HRESULT __stdcall get_##Name(BOOL* value) override;              \
    HRESULT __stdcall put_##Name(BOOL value) override;
    DEVRUNTIME_SETTING(IsScriptEnabled)
    DEVRUNTIME_SETTING(IsWebMessageEnabled)
    DEVRUNTIME_SETTING(AreDefaultScriptDialogsEnabled)
    DEVRUNTIME_SETTING(IsStatusBarEnabled)
    DEVRUNTIME_SETTING(AreDevToolsEnabled)
    DEVRUNTIME_SETTING(AreDefaultContextMenusEnabled)
    DEVRUNTIME_SETTING(AreHostObjectsAllowed)
    DEVRUNTIME_SETTING(IsZoomControlEnabled)
    DEVRUNTIME_SETTING(IsBuiltInErrorPageEnabled)
#undef DEVRUNTIME_SETTING

private:
    ~Settings() = default;
    ULONG refs_ = 1;
    BOOL isScriptEnabled_ = TRUE;
    BOOL isWebMessageEnabled_ = TRUE;
    BOOL areDefaultScriptDialogsEnabled_ = TRUE;
    BOOL isStatusBarEnabled_ = TRUE;
    BOOL areDevToolsEnabled_ = TRUE;
    BOOL areDefaultContextMenusEnabled_ = TRUE;
    BOOL areHostObjectsAllowed_ = TRUE;
    BOOL isZoomControlEnabled_ = TRUE;
    BOOL isBuiltInErrorPageEnabled_ = TRUE;
};
