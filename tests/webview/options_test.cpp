// The options object is implemented by us and read by the runtime through
// raw vtable slots, so these tests call it the same way.
#include "discovery.h"
#include "options.h"

#include <gtest/gtest.h>

#include <string>

namespace {

typedef HRESULT(__stdcall* StringGetter)(void*, LPWSTR*);
typedef HRESULT(__stdcall* BoolGetter)(void*, BOOL*);
typedef HRESULT(__stdcall* QueryInterfaceFn)(void*, REFIID, void**);
typedef ULONG(__stdcall* ReleaseFn)(void*);

template <class Fn>
Fn slotOf(void* object, int slot)
{
    return reinterpret_cast<Fn>((*static_cast<void***>(object))[slot]);
}

// Reads a string property through its slot; "<null>" for NULL.
std::wstring readString(void* object, int slot)
{
    LPWSTR value = reinterpret_cast<LPWSTR>(1);
    EXPECT_EQ(S_OK, slotOf<StringGetter>(object, slot)(object, &value));
    std::wstring result = value ? value : L"<null>";
    CoTaskMemFree(value);
    return result;
}

BOOL readBool(void* object, int slot)
{
    BOOL value = 2;
    EXPECT_EQ(S_OK, slotOf<BoolGetter>(object, slot)(object, &value));
    return value;
}

TEST(EnvironmentOptions, GettersHandOutTheLauncherDefaults)
{
    ICoreWebView2EnvironmentOptions* options = createEnvironmentOptions(minimumRuntimeVersion);
    ASSERT_NE(nullptr, options);

    EXPECT_EQ(L"<null>", readString(options, 3));  // AdditionalBrowserArguments
    EXPECT_EQ(L"<null>", readString(options, 5));  // Language
    EXPECT_EQ(L"86.0.616.0", readString(options, 7));  // TargetCompatibleBrowserVersion
    EXPECT_EQ(FALSE, readBool(options, 9));  // AllowSingleSignOnUsingOSPrimaryAccount

    void* options2 = nullptr;
    ASSERT_EQ(S_OK, slotOf<QueryInterfaceFn>(options, 0)(options, iidCoreWebView2EnvironmentOptions2, &options2));
    ASSERT_NE(nullptr, options2);
    EXPECT_NE(static_cast<void*>(options), options2) << "Options2 needs its own vtable";
    EXPECT_EQ(FALSE, readBool(options2, 3));  // ExclusiveUserDataFolderAccess

    // Both interfaces are one object: the same identity and one count.
    void* unknownFrom1 = nullptr;
    void* unknownFrom2 = nullptr;
    slotOf<QueryInterfaceFn>(options, 0)(options, IID_IUnknown, &unknownFrom1);
    slotOf<QueryInterfaceFn>(options2, 0)(options2, IID_IUnknown, &unknownFrom2);
    EXPECT_EQ(unknownFrom1, unknownFrom2);
    slotOf<ReleaseFn>(unknownFrom1, 2)(unknownFrom1);
    slotOf<ReleaseFn>(unknownFrom2, 2)(unknownFrom2);
    EXPECT_EQ(1u, slotOf<ReleaseFn>(options2, 2)(options2));
    EXPECT_EQ(0u, options->Release());
}

TEST(EnvironmentOptions, SettersRoundTripAndUnknownInterfacesAreRefused)
{
    ICoreWebView2EnvironmentOptions* options = createEnvironmentOptions(minimumRuntimeVersion);
    ASSERT_NE(nullptr, options);
    EXPECT_EQ(S_OK, options->put_Language(L"ru-RU"));
    EXPECT_EQ(S_OK, options->put_AdditionalBrowserArguments(L""));
    EXPECT_EQ(S_OK, options->put_TargetCompatibleBrowserVersion(nullptr));
    EXPECT_EQ(S_OK, options->put_AllowSingleSignOnUsingOSPrimaryAccount(TRUE));
    EXPECT_EQ(L"ru-RU", readString(options, 5));
    EXPECT_EQ(L"", readString(options, 3));  // empty stays empty, not NULL
    EXPECT_EQ(L"<null>", readString(options, 7));
    EXPECT_EQ(TRUE, readBool(options, 9));

    EXPECT_EQ(E_POINTER, options->get_Language(nullptr));
    EXPECT_EQ(E_POINTER, options->QueryInterface(IID_IUnknown, nullptr));
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, options->QueryInterface(iidCoreWebView2Settings, &other));
    EXPECT_EQ(nullptr, other);
    EXPECT_EQ(0u, options->Release());
}

}  // namespace
