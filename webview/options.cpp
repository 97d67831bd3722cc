#include "options.h"

#include <new>
#include <string>
#include <wchar.h>

namespace {

// A string property that can also be unset (the getter then hands out NULL).
struct OptionalString {
    bool set = false;
    std::wstring value;
};

HRESULT copyOut(const OptionalString& s, LPWSTR* out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!s.set)
        return S_OK;
    size_t bytes = (s.value.size() + 1) * sizeof(wchar_t);
    *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*out)
        return E_OUTOFMEMORY;
    memcpy(*out, s.value.c_str(), bytes);
    return S_OK;
}

void store(OptionalString* s, LPCWSTR value)
{
    s->set = value != nullptr;
    s->value = value ? value : L"";
}

class EnvironmentOptions final : public ICoreWebView2EnvironmentOptions, public ICoreWebView2EnvironmentOptions2 {
public:
    explicit EnvironmentOptions(const wchar_t* targetVersion) { store(&targetVersion_, targetVersion); }

    HRESULT __stdcall QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, iidCoreWebView2EnvironmentOptions))
            *out = static_cast<ICoreWebView2EnvironmentOptions*>(this);
        else if (IsEqualIID(iid, iidCoreWebView2EnvironmentOptions2))
            *out = static_cast<ICoreWebView2EnvironmentOptions2*>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG __stdcall AddRef() override { return InterlockedIncrement(&refs_); }
    ULONG __stdcall Release() override
    {
        ULONG refs = InterlockedDecrement(&refs_);
        if (refs == 0)
            delete this;
        return refs;
    }

    HRESULT __stdcall get_AdditionalBrowserArguments(LPWSTR* value) override { return copyOut(arguments_, value); }
    HRESULT __stdcall put_AdditionalBrowserArguments(LPCWSTR value) override { store(&arguments_, value); return S_OK; }
    HRESULT __stdcall get_Language(LPWSTR* value) override { return copyOut(language_, value); }
    HRESULT __stdcall put_Language(LPCWSTR value) override { store(&language_, value); return S_OK; }
    HRESULT __stdcall get_TargetCompatibleBrowserVersion(LPWSTR* value) override { return copyOut(targetVersion_, value); }
    HRESULT __stdcall put_TargetCompatibleBrowserVersion(LPCWSTR value) override { store(&targetVersion_, value); return S_OK; }
    HRESULT __stdcall get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override { return getBool(singleSignOn_, allow); }
    HRESULT __stdcall put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override { singleSignOn_ = allow; return S_OK; }
    HRESULT __stdcall get_ExclusiveUserDataFolderAccess(BOOL* value) override { return getBool(exclusiveAccess_, value); }
    HRESULT __stdcall put_ExclusiveUserDataFolderAccess(BOOL value) override { exclusiveAccess_ = value; return S_OK; }

private:
    static HRESULT getBool(BOOL stored, BOOL* out)
    {
        if (!out)
            return E_POINTER;
        *out = stored;
        return S_OK;
    }

    LONG refs_ = 1;
    OptionalString arguments_;
    OptionalString language_;
    OptionalString targetVersion_;
    BOOL singleSignOn_ = FALSE;
    BOOL exclusiveAccess_ = FALSE;
};

}  // namespace

ICoreWebView2EnvironmentOptions* createEnvironmentOptions(const wchar_t* targetCompatibleBrowserVersion)
{
    return new (std::nothrow) EnvironmentOptions(targetCompatibleBrowserVersion);
}
