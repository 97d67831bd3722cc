#include "options.h"

#include "heap.h"

namespace {

// String properties are heap copies, NULL while unset; the getter hands the
// caller its own copy from the COM allocator, as the interface requires.
HRESULT copyOut(const wchar_t* value, LPWSTR* out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!value)
        return S_OK;
    size_t bytes = (wcslen(value) + 1) * sizeof(wchar_t);
    *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*out)
        return E_OUTOFMEMORY;
    memcpy(*out, value, bytes);
    return S_OK;
}

HRESULT store(wchar_t** property, LPCWSTR value)
{
    wchar_t* copy = heapCopy(value);
    if (value && !copy)
        return E_OUTOFMEMORY;
    heapFree(*property);
    *property = copy;
    return S_OK;
}

class EnvironmentOptions final : public ICoreWebView2EnvironmentOptions, public ICoreWebView2EnvironmentOptions2 {
public:
    ~EnvironmentOptions()
    {
        heapFree(arguments_);
        heapFree(language_);
        heapFree(targetVersion_);
    }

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
            heapDelete(this);
        return refs;
    }

    HRESULT __stdcall get_AdditionalBrowserArguments(LPWSTR* value) override { return copyOut(arguments_, value); }
    HRESULT __stdcall put_AdditionalBrowserArguments(LPCWSTR value) override { return store(&arguments_, value); }
    HRESULT __stdcall get_Language(LPWSTR* value) override { return copyOut(language_, value); }
    HRESULT __stdcall put_Language(LPCWSTR value) override { return store(&language_, value); }
    HRESULT __stdcall get_TargetCompatibleBrowserVersion(LPWSTR* value) override { return copyOut(targetVersion_, value); }
    HRESULT __stdcall put_TargetCompatibleBrowserVersion(LPCWSTR value) override { return store(&targetVersion_, value); }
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
    wchar_t* arguments_ = nullptr;
    wchar_t* language_ = nullptr;
    wchar_t* targetVersion_ = nullptr;
    BOOL singleSignOn_ = FALSE;
    BOOL exclusiveAccess_ = FALSE;
};

}  // namespace

ICoreWebView2EnvironmentOptions* createEnvironmentOptions(const wchar_t* targetCompatibleBrowserVersion)
{
    EnvironmentOptions* options = heapNew<EnvironmentOptions>();
    if (options && FAILED(options->put_TargetCompatibleBrowserVersion(targetCompatibleBrowserVersion))) {
        options->Release();
        return nullptr;
    }
    return options;
}
