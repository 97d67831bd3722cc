// Checks our COM declarations against the published vtable layout: each
// method is called through an object whose vtable entry k returns k, so the
// call lands on the slot number the compiler really uses.
#include "wv2abi.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <utility>

namespace {

template <int N>
long __stdcall slot(void*)
{
    return N;
}

template <int... N>
struct SlotTable {
    void* entries[sizeof...(N)] = {reinterpret_cast<void*>(&slot<N>)...};
};

template <int... N>
SlotTable<N...> makeTable(std::integer_sequence<int, N...>)
{
    return {};
}

struct CountingObject {
    void** vtable;
};

struct SlotCase {
    const char* method;
    long expected;
    long (*call)(void* object);
};

#define SLOT(Interface, method, n, ...) \
    {#Interface "::" #method, n, [](void* o) { return static_cast<long>(static_cast<Interface*>(o)->method(__VA_ARGS__)); }}

const RECT rect = {};
const COREWEBVIEW2_COLOR color = {};
const EventRegistrationToken token = {};

const SlotCase cases[] = {
    SLOT(IUnknown, QueryInterface, 0, IID_IUnknown, nullptr),
    SLOT(IUnknown, AddRef, 1),
    SLOT(IUnknown, Release, 2),

    SLOT(ICoreWebView2Environment, CreateCoreWebView2Controller, 3, nullptr, nullptr),
    SLOT(ICoreWebView2Environment, CreateWebResourceResponse, 4, nullptr, 0, nullptr, nullptr, nullptr),
    SLOT(ICoreWebView2Environment, get_BrowserVersionString, 5, nullptr),
    SLOT(ICoreWebView2Environment, add_NewBrowserVersionAvailable, 6, nullptr, nullptr),
    SLOT(ICoreWebView2Environment, remove_NewBrowserVersionAvailable, 7, token),
    SLOT(ICoreWebView2Environment2, environment2Slot8, 8),
    SLOT(ICoreWebView2Environment3, environment3Slot9, 9),
    SLOT(ICoreWebView2Environment3, environment3Slot10, 10),
    SLOT(ICoreWebView2Environment4, environment4Slot11, 11),
    SLOT(ICoreWebView2Environment5, get_BrowserVersionString, 5, nullptr),
    SLOT(ICoreWebView2Environment5, add_BrowserProcessExited, 12, nullptr, nullptr),
    SLOT(ICoreWebView2Environment5, remove_BrowserProcessExited, 13, token),

    SLOT(ICoreWebView2Controller, get_IsVisible, 3, nullptr),
    SLOT(ICoreWebView2Controller, put_IsVisible, 4, FALSE),
    SLOT(ICoreWebView2Controller, get_Bounds, 5, nullptr),
    SLOT(ICoreWebView2Controller, put_Bounds, 6, rect),
    SLOT(ICoreWebView2Controller, get_ZoomFactor, 7, nullptr),
    SLOT(ICoreWebView2Controller, put_ZoomFactor, 8, 1.0),
    SLOT(ICoreWebView2Controller, add_ZoomFactorChanged, 9, nullptr, nullptr),
    SLOT(ICoreWebView2Controller, remove_ZoomFactorChanged, 10, token),
    SLOT(ICoreWebView2Controller, SetBoundsAndZoomFactor, 11, rect, 1.0),
    SLOT(ICoreWebView2Controller, MoveFocus, 12, COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC),
    SLOT(ICoreWebView2Controller, add_MoveFocusRequested, 13, nullptr, nullptr),
    SLOT(ICoreWebView2Controller, remove_MoveFocusRequested, 14, token),
    SLOT(ICoreWebView2Controller, add_GotFocus, 15, nullptr, nullptr),
    SLOT(ICoreWebView2Controller, remove_GotFocus, 16, token),
    SLOT(ICoreWebView2Controller, add_LostFocus, 17, nullptr, nullptr),
    SLOT(ICoreWebView2Controller, remove_LostFocus, 18, token),
    SLOT(ICoreWebView2Controller, add_AcceleratorKeyPressed, 19, nullptr, nullptr),
    SLOT(ICoreWebView2Controller, remove_AcceleratorKeyPressed, 20, token),
    SLOT(ICoreWebView2Controller, get_ParentWindow, 21, nullptr),
    SLOT(ICoreWebView2Controller, put_ParentWindow, 22, nullptr),
    SLOT(ICoreWebView2Controller, NotifyParentWindowPositionChanged, 23),
    SLOT(ICoreWebView2Controller, Close, 24),
    SLOT(ICoreWebView2Controller, get_CoreWebView2, 25, nullptr),

    SLOT(ICoreWebView2Controller2, get_DefaultBackgroundColor, 26, nullptr),
    SLOT(ICoreWebView2Controller2, put_DefaultBackgroundColor, 27, color),

    SLOT(ICoreWebView2Controller3, get_RasterizationScale, 28, nullptr),
    SLOT(ICoreWebView2Controller3, put_RasterizationScale, 29, 1.0),
    SLOT(ICoreWebView2Controller3, get_ShouldDetectMonitorScaleChanges, 30, nullptr),
    SLOT(ICoreWebView2Controller3, put_ShouldDetectMonitorScaleChanges, 31, FALSE),
    SLOT(ICoreWebView2Controller3, add_RasterizationScaleChanged, 32, nullptr, nullptr),
    SLOT(ICoreWebView2Controller3, remove_RasterizationScaleChanged, 33, token),
    SLOT(ICoreWebView2Controller3, get_BoundsMode, 34, nullptr),
    SLOT(ICoreWebView2Controller3, put_BoundsMode, 35, COREWEBVIEW2_BOUNDS_MODE_USE_RAW_PIXELS),

    SLOT(ICoreWebView2, get_Settings, 3, nullptr),
    SLOT(ICoreWebView2, get_Source, 4, nullptr),
    SLOT(ICoreWebView2, Navigate, 5, nullptr),
    SLOT(ICoreWebView2, NavigateToString, 6, nullptr),
    SLOT(ICoreWebView2, add_NavigationStarting, 7, nullptr, nullptr),
    SLOT(ICoreWebView2, remove_NavigationStarting, 8, token),
    SLOT(ICoreWebView2, add_ContentLoading, 9, nullptr, nullptr),
    SLOT(ICoreWebView2, remove_ContentLoading, 10, token),
    SLOT(ICoreWebView2, add_SourceChanged, 11, nullptr, nullptr),
    SLOT(ICoreWebView2, remove_SourceChanged, 12, token),
    SLOT(ICoreWebView2, add_HistoryChanged, 13, nullptr, nullptr),
    SLOT(ICoreWebView2, remove_HistoryChanged, 14, token),
    SLOT(ICoreWebView2, add_NavigationCompleted, 15, nullptr, nullptr),
    SLOT(ICoreWebView2, remove_NavigationCompleted, 16, token),
    SLOT(ICoreWebView2, add_FrameNavigationStarting, 17, nullptr, nullptr),
    SLOT(ICoreWebView2, remove_FrameNavigationStarting, 18, token),
    SLOT(ICoreWebView2, add_FrameNavigationCompleted, 19, nullptr, nullptr),
    SLOT(ICoreWebView2, remove_FrameNavigationCompleted, 20, token),
    SLOT(ICoreWebView2, add_ScriptDialogOpening, 21, nullptr, nullptr),
    SLOT(ICoreWebView2, remove_ScriptDialogOpening, 22, token),
    SLOT(ICoreWebView2, add_PermissionRequested, 23, nullptr, nullptr),
    SLOT(ICoreWebView2, remove_PermissionRequested, 24, token),
    SLOT(ICoreWebView2, add_ProcessFailed, 25, nullptr, nullptr),
    SLOT(ICoreWebView2, remove_ProcessFailed, 26, token),
    SLOT(ICoreWebView2, AddScriptToExecuteOnDocumentCreated, 27, nullptr, nullptr),
    SLOT(ICoreWebView2, RemoveScriptToExecuteOnDocumentCreated, 28, nullptr),
    SLOT(ICoreWebView2, ExecuteScript, 29, nullptr, nullptr),
    SLOT(ICoreWebView2, CapturePreview, 30, 0, nullptr, nullptr),
    SLOT(ICoreWebView2, Reload, 31),
    SLOT(ICoreWebView2, PostWebMessageAsJson, 32, nullptr),
    SLOT(ICoreWebView2, PostWebMessageAsString, 33, nullptr),
    SLOT(ICoreWebView2, add_WebMessageReceived, 34, nullptr, nullptr),
    SLOT(ICoreWebView2, remove_WebMessageReceived, 35, token),
    SLOT(ICoreWebView2, CallDevToolsProtocolMethod, 36, nullptr, nullptr, nullptr),
    SLOT(ICoreWebView2, get_BrowserProcessId, 37, nullptr),
    SLOT(ICoreWebView2, get_CanGoBack, 38, nullptr),
    SLOT(ICoreWebView2, get_CanGoForward, 39, nullptr),
    SLOT(ICoreWebView2, GoBack, 40),
    SLOT(ICoreWebView2, GoForward, 41),
    SLOT(ICoreWebView2, GetDevToolsProtocolEventReceiver, 42, nullptr, nullptr),
    SLOT(ICoreWebView2, Stop, 43),
    SLOT(ICoreWebView2, add_NewWindowRequested, 44, nullptr, nullptr),
    SLOT(ICoreWebView2, remove_NewWindowRequested, 45, token),
    SLOT(ICoreWebView2, add_DocumentTitleChanged, 46, nullptr, nullptr),
    SLOT(ICoreWebView2, remove_DocumentTitleChanged, 47, token),
    SLOT(ICoreWebView2, get_DocumentTitle, 48, nullptr),
    SLOT(ICoreWebView2, AddHostObjectToScript, 49, nullptr, nullptr),
    SLOT(ICoreWebView2, RemoveHostObjectFromScript, 50, nullptr),
    SLOT(ICoreWebView2, OpenDevToolsWindow, 51),
    SLOT(ICoreWebView2, add_ContainsFullScreenElementChanged, 52, nullptr, nullptr),
    SLOT(ICoreWebView2, remove_ContainsFullScreenElementChanged, 53, token),
    SLOT(ICoreWebView2, get_ContainsFullScreenElement, 54, nullptr),
    SLOT(ICoreWebView2, add_WebResourceRequested, 55, nullptr, nullptr),
    SLOT(ICoreWebView2, remove_WebResourceRequested, 56, token),
    SLOT(ICoreWebView2, AddWebResourceRequestedFilter, 57, nullptr, 0),
    SLOT(ICoreWebView2, RemoveWebResourceRequestedFilter, 58, nullptr, 0),
    SLOT(ICoreWebView2, add_WindowCloseRequested, 59, nullptr, nullptr),
    SLOT(ICoreWebView2, remove_WindowCloseRequested, 60, token),

    // ICoreWebView2_2 to _4 derive one from another: one vtable of 77 slots.
    SLOT(ICoreWebView2_2, add_WebResourceResponseReceived, 61, nullptr, nullptr),
    SLOT(ICoreWebView2_2, remove_WebResourceResponseReceived, 62, token),
    SLOT(ICoreWebView2_2, NavigateWithWebResourceRequest, 63, nullptr),
    SLOT(ICoreWebView2_2, add_DOMContentLoaded, 64, nullptr, nullptr),
    SLOT(ICoreWebView2_2, remove_DOMContentLoaded, 65, token),
    SLOT(ICoreWebView2_2, get_CookieManager, 66, nullptr),
    SLOT(ICoreWebView2_2, get_Environment, 67, nullptr),
    SLOT(ICoreWebView2_3, TrySuspend, 68, nullptr),
    SLOT(ICoreWebView2_3, Resume, 69),
    SLOT(ICoreWebView2_3, get_IsSuspended, 70, nullptr),
    SLOT(ICoreWebView2_3, SetVirtualHostNameToFolderMapping, 71, nullptr, nullptr, 0),
    SLOT(ICoreWebView2_3, ClearVirtualHostNameToFolderMapping, 72, nullptr),
    SLOT(ICoreWebView2_4, add_FrameCreated, 73, nullptr, nullptr),
    SLOT(ICoreWebView2_4, remove_FrameCreated, 74, token),
    SLOT(ICoreWebView2_4, add_DownloadStarting, 75, nullptr, nullptr),
    SLOT(ICoreWebView2_4, remove_DownloadStarting, 76, token),
    SLOT(ICoreWebView2_4, add_ContentLoading, 9, nullptr, nullptr),
    SLOT(ICoreWebView2_4, remove_WindowCloseRequested, 60, token),

    SLOT(ICoreWebView2Settings, get_IsScriptEnabled, 3, nullptr),
    SLOT(ICoreWebView2Settings, put_IsScriptEnabled, 4, FALSE),
    SLOT(ICoreWebView2Settings, get_IsWebMessageEnabled, 5, nullptr),
    SLOT(ICoreWebView2Settings, put_IsWebMessageEnabled, 6, FALSE),
    SLOT(ICoreWebView2Settings, get_AreDefaultScriptDialogsEnabled, 7, nullptr),
    SLOT(ICoreWebView2Settings, put_AreDefaultScriptDialogsEnabled, 8, FALSE),
    SLOT(ICoreWebView2Settings, get_IsStatusBarEnabled, 9, nullptr),
    SLOT(ICoreWebView2Settings, put_IsStatusBarEnabled, 10, FALSE),
    SLOT(ICoreWebView2Settings, get_AreDevToolsEnabled, 11, nullptr),
    SLOT(ICoreWebView2Settings, put_AreDevToolsEnabled, 12, FALSE),
    SLOT(ICoreWebView2Settings, get_AreDefaultContextMenusEnabled, 13, nullptr),
    SLOT(ICoreWebView2Settings, put_AreDefaultContextMenusEnabled, 14, FALSE),
    SLOT(ICoreWebView2Settings, get_AreHostObjectsAllowed, 15, nullptr),
    SLOT(ICoreWebView2Settings, put_AreHostObjectsAllowed, 16, FALSE),
    SLOT(ICoreWebView2Settings, get_IsZoomControlEnabled, 17, nullptr),
    SLOT(ICoreWebView2Settings, put_IsZoomControlEnabled, 18, FALSE),
    SLOT(ICoreWebView2Settings, get_IsBuiltInErrorPageEnabled, 19, nullptr),
    SLOT(ICoreWebView2Settings, put_IsBuiltInErrorPageEnabled, 20, FALSE),

    SLOT(ICoreWebView2EnvironmentOptions, get_AdditionalBrowserArguments, 3, nullptr),
    SLOT(ICoreWebView2EnvironmentOptions, put_AdditionalBrowserArguments, 4, nullptr),
    SLOT(ICoreWebView2EnvironmentOptions, get_Language, 5, nullptr),
    SLOT(ICoreWebView2EnvironmentOptions, put_Language, 6, nullptr),
    SLOT(ICoreWebView2EnvironmentOptions, get_TargetCompatibleBrowserVersion, 7, nullptr),
    SLOT(ICoreWebView2EnvironmentOptions, put_TargetCompatibleBrowserVersion, 8, nullptr),
    SLOT(ICoreWebView2EnvironmentOptions, get_AllowSingleSignOnUsingOSPrimaryAccount, 9, nullptr),
    SLOT(ICoreWebView2EnvironmentOptions, put_AllowSingleSignOnUsingOSPrimaryAccount, 10, FALSE),
    SLOT(ICoreWebView2EnvironmentOptions2, get_ExclusiveUserDataFolderAccess, 3, nullptr),
    SLOT(ICoreWebView2EnvironmentOptions2, put_ExclusiveUserDataFolderAccess, 4, FALSE),

    SLOT(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, Invoke, 3, S_OK, nullptr),
    SLOT(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, Invoke, 3, S_OK, nullptr),
    SLOT(ICoreWebView2ContainsFullScreenElementChangedEventHandler, Invoke, 3, nullptr, nullptr),
    SLOT(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, Invoke, 3, S_OK, nullptr),
    SLOT(ICoreWebView2ProcessFailedEventHandler, Invoke, 3, nullptr, nullptr),
    SLOT(ICoreWebView2ProcessFailedEventArgs, get_ProcessFailedKind, 3, nullptr),

    SLOT(ICoreWebView2NavigationCompletedEventHandler, Invoke, 3, nullptr, nullptr),

    SLOT(ICoreWebView2NavigationCompletedEventArgs, get_IsSuccess, 3, nullptr),
    SLOT(ICoreWebView2NavigationCompletedEventArgs, get_WebErrorStatus, 4, nullptr),
    SLOT(ICoreWebView2NavigationCompletedEventArgs, get_NavigationId, 5, nullptr),
    SLOT(ICoreWebView2NavigationCompletedEventArgs2, get_IsSuccess, 3, nullptr),
    SLOT(ICoreWebView2NavigationCompletedEventArgs2, get_HttpStatusCode, 6, nullptr),

    SLOT(ICoreWebView2NavigationStartingEventHandler, Invoke, 3, nullptr, nullptr),
    SLOT(ICoreWebView2NavigationStartingEventArgs, get_Uri, 3, nullptr),
    SLOT(ICoreWebView2NavigationStartingEventArgs, get_IsUserInitiated, 4, nullptr),
    SLOT(ICoreWebView2NavigationStartingEventArgs, get_IsRedirected, 5, nullptr),
    SLOT(ICoreWebView2NavigationStartingEventArgs, get_RequestHeaders, 6, nullptr),
    SLOT(ICoreWebView2NavigationStartingEventArgs, get_Cancel, 7, nullptr),
    SLOT(ICoreWebView2NavigationStartingEventArgs, put_Cancel, 8, FALSE),
    SLOT(ICoreWebView2NavigationStartingEventArgs, get_NavigationId, 9, nullptr),

    SLOT(ICoreWebView2ContentLoadingEventHandler, Invoke, 3, nullptr, nullptr),
    SLOT(ICoreWebView2ContentLoadingEventArgs, get_IsErrorPage, 3, nullptr),
    SLOT(ICoreWebView2ContentLoadingEventArgs, get_NavigationId, 4, nullptr),

    SLOT(ICoreWebView2NewWindowRequestedEventHandler, Invoke, 3, nullptr, nullptr),
    SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_Uri, 3, nullptr),
    SLOT(ICoreWebView2NewWindowRequestedEventArgs, put_NewWindow, 4, nullptr),
    SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_NewWindow, 5, nullptr),
    SLOT(ICoreWebView2NewWindowRequestedEventArgs, put_Handled, 6, FALSE),
    SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_Handled, 7, nullptr),
    SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_IsUserInitiated, 8, nullptr),
    SLOT(ICoreWebView2NewWindowRequestedEventArgs, GetDeferral, 9, nullptr),
    SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_WindowFeatures, 10, nullptr),
    SLOT(ICoreWebView2WindowFeatures, get_HasPosition, 3, nullptr),
    SLOT(ICoreWebView2WindowFeatures, get_HasSize, 4, nullptr),
    SLOT(ICoreWebView2WindowFeatures, get_Left, 5, nullptr),
    SLOT(ICoreWebView2WindowFeatures, get_Top, 6, nullptr),
    SLOT(ICoreWebView2WindowFeatures, get_Height, 7, nullptr),
    SLOT(ICoreWebView2WindowFeatures, get_Width, 8, nullptr),
    SLOT(ICoreWebView2WindowFeatures, get_ShouldDisplayMenuBar, 9, nullptr),
    SLOT(ICoreWebView2WindowFeatures, get_ShouldDisplayStatus, 10, nullptr),
    SLOT(ICoreWebView2WindowFeatures, get_ShouldDisplayToolbar, 11, nullptr),
    SLOT(ICoreWebView2WindowFeatures, get_ShouldDisplayScrollBars, 12, nullptr),
    SLOT(ICoreWebView2WindowCloseRequestedEventHandler, Invoke, 3, nullptr, nullptr),

    SLOT(ICoreWebView2DownloadStartingEventHandler, Invoke, 3, nullptr, nullptr),
    SLOT(ICoreWebView2DownloadStartingEventArgs, get_DownloadOperation, 3, nullptr),
    SLOT(ICoreWebView2DownloadStartingEventArgs, get_Cancel, 4, nullptr),
    SLOT(ICoreWebView2DownloadStartingEventArgs, put_Cancel, 5, FALSE),
    SLOT(ICoreWebView2DownloadStartingEventArgs, get_ResultFilePath, 6, nullptr),
    SLOT(ICoreWebView2DownloadStartingEventArgs, put_ResultFilePath, 7, nullptr),
    SLOT(ICoreWebView2DownloadStartingEventArgs, get_Handled, 8, nullptr),
    SLOT(ICoreWebView2DownloadStartingEventArgs, put_Handled, 9, FALSE),
    SLOT(ICoreWebView2DownloadStartingEventArgs, GetDeferral, 10, nullptr),

    SLOT(ICoreWebView2BrowserProcessExitedEventHandler, Invoke, 3, nullptr, nullptr),
    SLOT(ICoreWebView2BrowserProcessExitedEventArgs, get_BrowserProcessExitKind, 3, nullptr),
    SLOT(ICoreWebView2BrowserProcessExitedEventArgs, get_BrowserProcessId, 4, nullptr),
};

TEST(WebViewAbi, EveryMethodSitsAtItsPublishedSlot)
{
    auto table = makeTable(std::make_integer_sequence<int, 77>());
    CountingObject object = {table.entries};
    for (const SlotCase& c : cases)
        EXPECT_EQ(c.expected, c.call(&object)) << c.method;
}

TEST(WebViewAbi, InterfacesAddNothingBeyondTheirSlots)
{
    // A stray virtual (a destructor, say) would make an interface larger
    // than one vtable pointer or shift every slot after it.
    EXPECT_EQ(sizeof(void*), sizeof(ICoreWebView2));
    EXPECT_EQ(sizeof(void*), sizeof(ICoreWebView2Controller3));
    EXPECT_EQ(sizeof(void*), sizeof(ICoreWebView2Settings));
    EXPECT_EQ(sizeof(void*), sizeof(ICoreWebView2EnvironmentOptions));
    EXPECT_EQ(sizeof(void*), sizeof(ICoreWebView2NavigationCompletedEventArgs2));
    EXPECT_EQ(sizeof(void*), sizeof(ICoreWebView2NavigationStartingEventArgs));
    EXPECT_EQ(sizeof(void*), sizeof(ICoreWebView2Environment5));
    EXPECT_EQ(sizeof(void*), sizeof(ICoreWebView2_4));
    EXPECT_EQ(sizeof(void*), sizeof(ICoreWebView2NewWindowRequestedEventArgs));
    EXPECT_EQ(sizeof(void*), sizeof(ICoreWebView2DownloadStartingEventArgs));
}

TEST(WebViewAbi, ValueTypesHaveThePublishedLayout)
{
    EXPECT_EQ(4u, sizeof(COREWEBVIEW2_COLOR));
    EXPECT_EQ(0u, offsetof(COREWEBVIEW2_COLOR, A));
    EXPECT_EQ(1u, offsetof(COREWEBVIEW2_COLOR, R));
    EXPECT_EQ(2u, offsetof(COREWEBVIEW2_COLOR, G));
    EXPECT_EQ(3u, offsetof(COREWEBVIEW2_COLOR, B));
    EXPECT_EQ(8u, sizeof(EventRegistrationToken));
    EXPECT_EQ(16u, sizeof(RECT));
    EXPECT_EQ(4u, sizeof(COREWEBVIEW2_MOVE_FOCUS_REASON));
    EXPECT_EQ(4u, sizeof(COREWEBVIEW2_BOUNDS_MODE));
    EXPECT_EQ(4u, sizeof(COREWEBVIEW2_WEB_ERROR_STATUS));
    EXPECT_EQ(4u, sizeof(COREWEBVIEW2_PROCESS_FAILED_KIND));
    EXPECT_EQ(0, COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
    EXPECT_EQ(1, COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
    EXPECT_EQ(2, COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);
    EXPECT_EQ(4u, sizeof(COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND));
    EXPECT_EQ(4u, sizeof(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND));
    EXPECT_EQ(0, COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_NORMAL);
    EXPECT_EQ(1, COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_FAILED);
    EXPECT_EQ(8, COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE);
}

TEST(WebViewAbi, InterfaceIdsMatchThePublishedGuids)
{
    struct IdCase {
        const IID& iid;
        const wchar_t* text;
    };
    const IdCase ids[] = {
        {iidCoreWebView2Environment, L"{B96D755E-0319-4E92-A296-23436F46A1FC}"},
        {iidCoreWebView2Controller, L"{4D00C0D1-9434-4EB6-8078-8697A560334F}"},
        {iidCoreWebView2Controller2, L"{C979903E-D4CA-4228-92EB-47EE3FA96EAB}"},
        {iidCoreWebView2Controller3, L"{F9614724-5D2B-41DC-AEF7-73D62B51543B}"},
        {iidCoreWebView2, L"{76ECEACB-0462-4D94-AC83-423A6793775E}"},
        {iidCoreWebView2Settings, L"{E562E4F0-D7FA-43AC-8D71-C05150499F00}"},
        {iidCoreWebView2EnvironmentOptions, L"{2FDE08A8-1E9A-4766-8C05-95A9CEB9D1C5}"},
        {iidCoreWebView2EnvironmentOptions2, L"{FF85C98A-1BA7-4A6B-90C8-2B752C89E9E2}"},
        {iidCreateEnvironmentCompletedHandler, L"{4E8A3389-C9D8-4BD2-B6B5-124FEE6CC14D}"},
        {iidCreateControllerCompletedHandler, L"{6C4819F3-C9B7-4260-8127-C9F5BDE7F68C}"},
        {iidContainsFullScreenElementChangedEventHandler, L"{E45D98B1-AFEF-45BE-8BAF-6C7728867F73}"},
        {iidAddScriptCompletedHandler, L"{B99369F3-9B11-47B5-BC6F-8E7895FCEA17}"},
        {iidNavigationCompletedEventHandler, L"{D33A35BF-1C49-4F98-93AB-006E0533FE1C}"},
        {iidNavigationCompletedEventArgs, L"{30D68B7D-20D9-4752-A9CA-EC8448FBB5C1}"},
        {iidNavigationCompletedEventArgs2, L"{FDF8B738-EE1E-4DB2-A329-8D7D7B74D792}"},
        {iidProcessFailedEventHandler, L"{79E0AEA4-990B-42D9-AA1D-0FCC2E5BC7F1}"},
        {iidProcessFailedEventArgs, L"{8155A9A4-1474-4A86-8CAE-151B0FA6B8CA}"},
        {iidNavigationStartingEventHandler, L"{9ADBE429-F36D-432B-9DDC-F8881FBD76E3}"},
        {iidNavigationStartingEventArgs, L"{5B495469-E119-438A-9B18-7604F25F2E49}"},
        {iidCoreWebView2Environment4, L"{20944379-6DCF-41D6-A0A0-ABC0FC50DE0D}"},
        {iidCoreWebView2Environment5, L"{319E423D-E0D7-4B8D-9254-AE9475DE9B17}"},
        {iidBrowserProcessExitedEventHandler, L"{FA504257-A216-4911-A860-FE8825712861}"},
        {iidBrowserProcessExitedEventArgs, L"{1F00663F-AF8C-4782-9CDD-DD01C52E34CB}"},
        {iidCoreWebView2_2, L"{9E8F0CF8-E670-4B5E-B2BC-73E061E3184C}"},
        {iidCoreWebView2_3, L"{A0D6DF20-3B92-416D-AA0C-437A9C727857}"},
        {iidCoreWebView2_4, L"{20D02D59-6DF2-42DC-BD06-F98A694B1302}"},
        {iidContentLoadingEventHandler, L"{364471E7-F2BE-4910-BDBA-D72077D51C4B}"},
        {iidContentLoadingEventArgs, L"{0C8A1275-9B6B-4901-87AD-70DF25BAFA6E}"},
        {iidDownloadStartingEventHandler, L"{EFEDC989-C396-41CA-83F7-07F845A55724}"},
        {iidDownloadStartingEventArgs, L"{E99BBE21-43E9-4544-A732-282764EAFA60}"},
        {iidNewWindowRequestedEventHandler, L"{D4C185FE-C81C-4989-97AF-2D3FA7AB5651}"},
        {iidNewWindowRequestedEventArgs, L"{34ACB11C-FC37-4418-9132-F9C21D1EAFB9}"},
        {iidWindowFeatures, L"{5EAF559F-B46E-4397-8860-E422F287FF1E}"},
        {iidWindowCloseRequestedEventHandler, L"{5C19E9E0-092F-486B-AFFA-CA8231913039}"},
    };
    for (const IdCase& c : ids) {
        wchar_t text[40];
        ASSERT_GT(StringFromGUID2(c.iid, text, 40), 0);
        EXPECT_STREQ(c.text, text);
    }
}

}  // namespace
