// Our own declarations of the WebView2 COM interfaces that the launcher calls
// or implements, and that the development runtime implements.
//
// Written from the published binary-interface facts (IIDs, vtable slots,
// parameter types). Every interface lists all of its slots in order, so a
// vtable built from these declarations matches the runtime's; the layout test
// calls each method through a counting vtable and checks the slot number.
//
// Rules that keep the ABI right: single inheritance, pure virtual __stdcall
// methods only, no destructor, RECT and COREWEBVIEW2_COLOR passed by value.
#pragma once

#include <windows.h>
#include <unknwn.h>
#include <eventtoken.h>

struct COREWEBVIEW2_COLOR {
    BYTE A;
    BYTE R;
    BYTE G;
    BYTE B;
};

typedef INT32 COREWEBVIEW2_MOVE_FOCUS_REASON;
const COREWEBVIEW2_MOVE_FOCUS_REASON COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC = 0;

typedef INT32 COREWEBVIEW2_BOUNDS_MODE;
const COREWEBVIEW2_BOUNDS_MODE COREWEBVIEW2_BOUNDS_MODE_USE_RAW_PIXELS = 0;

// Why a navigation failed; only the values the launcher and the stand-in use.
typedef INT32 COREWEBVIEW2_WEB_ERROR_STATUS;
const COREWEBVIEW2_WEB_ERROR_STATUS COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN = 0;
const COREWEBVIEW2_WEB_ERROR_STATUS COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE = 6;
const COREWEBVIEW2_WEB_ERROR_STATUS COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT = 7;
const COREWEBVIEW2_WEB_ERROR_STATUS COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE = 8;
const COREWEBVIEW2_WEB_ERROR_STATUS COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED = 9;
const COREWEBVIEW2_WEB_ERROR_STATUS COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET = 10;
const COREWEBVIEW2_WEB_ERROR_STATUS COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED = 11;
const COREWEBVIEW2_WEB_ERROR_STATUS COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT = 12;
const COREWEBVIEW2_WEB_ERROR_STATUS COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED = 13;
const COREWEBVIEW2_WEB_ERROR_STATUS COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED = 14;

// Which of the runtime's processes failed. The launcher acts on these three;
// the others (3 to 9) it leaves to the runtime.
typedef INT32 COREWEBVIEW2_PROCESS_FAILED_KIND;
const COREWEBVIEW2_PROCESS_FAILED_KIND COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED = 0;
const COREWEBVIEW2_PROCESS_FAILED_KIND COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED = 1;
const COREWEBVIEW2_PROCESS_FAILED_KIND COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE = 2;

// How the browser process ended: on its own, or by a failure.
typedef INT32 COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND;
const COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_NORMAL = 0;
const COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_FAILED = 1;

typedef INT32 COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT;
typedef INT32 COREWEBVIEW2_WEB_RESOURCE_CONTEXT;
typedef INT32 COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND;

// Interfaces that only appear as parameter types of slots we never call.
struct ICoreWebView2WebResourceResponse;
struct ICoreWebView2NewBrowserVersionAvailableEventHandler;
struct ICoreWebView2ZoomFactorChangedEventHandler;
struct ICoreWebView2MoveFocusRequestedEventHandler;
struct ICoreWebView2FocusChangedEventHandler;
struct ICoreWebView2AcceleratorKeyPressedEventHandler;
struct ICoreWebView2RasterizationScaleChangedEventHandler;
struct ICoreWebView2SourceChangedEventHandler;
struct ICoreWebView2HistoryChangedEventHandler;
struct ICoreWebView2ScriptDialogOpeningEventHandler;
struct ICoreWebView2PermissionRequestedEventHandler;
struct ICoreWebView2ExecuteScriptCompletedHandler;
struct ICoreWebView2CapturePreviewCompletedHandler;
struct ICoreWebView2WebMessageReceivedEventHandler;
struct ICoreWebView2CallDevToolsProtocolMethodCompletedHandler;
struct ICoreWebView2DevToolsProtocolEventReceiver;
struct ICoreWebView2DocumentTitleChangedEventHandler;
struct ICoreWebView2WebResourceRequestedEventHandler;
struct ICoreWebView2HttpRequestHeaders;
struct ICoreWebView2WebResourceResponseReceivedEventHandler;
struct ICoreWebView2WebResourceRequest;
struct ICoreWebView2DOMContentLoadedEventHandler;
struct ICoreWebView2CookieManager;
struct ICoreWebView2TrySuspendCompletedHandler;
struct ICoreWebView2FrameCreatedEventHandler;
struct ICoreWebView2Deferral;
struct ICoreWebView2DownloadOperation;

struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2ProcessFailedEventArgs;
struct ICoreWebView2Environment;
struct ICoreWebView2Settings;
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2BrowserProcessExitedEventArgs;

// {b96d755e-0319-4e92-a296-23436f46a1fc}
inline constexpr IID iidCoreWebView2Environment =
    {0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
// {4d00c0d1-9434-4eb6-8078-8697a560334f}
inline constexpr IID iidCoreWebView2Controller =
    {0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
// {c979903e-d4ca-4228-92eb-47ee3fa96eab}
inline constexpr IID iidCoreWebView2Controller2 =
    {0xc979903e, 0xd4ca, 0x4228, {0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab}};
// {f9614724-5d2b-41dc-aef7-73d62b51543b}
inline constexpr IID iidCoreWebView2Controller3 =
    {0xf9614724, 0x5d2b, 0x41dc, {0xae, 0xf7, 0x73, 0xd6, 0x2b, 0x51, 0x54, 0x3b}};
// {76eceacb-0462-4d94-ac83-423a6793775e}
inline constexpr IID iidCoreWebView2 =
    {0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
// {e562e4f0-d7fa-43ac-8d71-c05150499f00}
inline constexpr IID iidCoreWebView2Settings =
    {0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}};
// {2fde08a8-1e9a-4766-8c05-95a9ceb9d1c5}
inline constexpr IID iidCoreWebView2EnvironmentOptions =
    {0x2fde08a8, 0x1e9a, 0x4766, {0x8c, 0x05, 0x95, 0xa9, 0xce, 0xb9, 0xd1, 0xc5}};
// {ff85c98a-1ba7-4a6b-90c8-2b752c89e9e2}
inline constexpr IID iidCoreWebView2EnvironmentOptions2 =
    {0xff85c98a, 0x1ba7, 0x4a6b, {0x90, 0xc8, 0x2b, 0x75, 0x2c, 0x89, 0xe9, 0xe2}};
// {4e8a3389-c9d8-4bd2-b6b5-124fee6cc14d}
inline constexpr IID iidCreateEnvironmentCompletedHandler =
    {0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
// {6c4819f3-c9b7-4260-8127-c9f5bde7f68c}
inline constexpr IID iidCreateControllerCompletedHandler =
    {0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
// {e45d98b1-afef-45be-8baf-6c7728867f73}
inline constexpr IID iidContainsFullScreenElementChangedEventHandler =
    {0xe45d98b1, 0xafef, 0x45be, {0x8b, 0xaf, 0x6c, 0x77, 0x28, 0x86, 0x7f, 0x73}};
// {b99369f3-9b11-47b5-bc6f-8e7895fcea17}
inline constexpr IID iidAddScriptCompletedHandler =
    {0xb99369f3, 0x9b11, 0x47b5, {0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17}};
// {d33a35bf-1c49-4f98-93ab-006e0533fe1c}
inline constexpr IID iidNavigationCompletedEventHandler =
    {0xd33a35bf, 0x1c49, 0x4f98, {0x93, 0xab, 0x00, 0x6e, 0x05, 0x33, 0xfe, 0x1c}};
// {30d68b7d-20d9-4752-a9ca-ec8448fbb5c1}
inline constexpr IID iidNavigationCompletedEventArgs =
    {0x30d68b7d, 0x20d9, 0x4752, {0xa9, 0xca, 0xec, 0x84, 0x48, 0xfb, 0xb5, 0xc1}};
// {fdf8b738-ee1e-4db2-a329-8d7d7b74d792}
inline constexpr IID iidNavigationCompletedEventArgs2 =
    {0xfdf8b738, 0xee1e, 0x4db2, {0xa3, 0x29, 0x8d, 0x7d, 0x7b, 0x74, 0xd7, 0x92}};
// {79e0aea4-990b-42d9-aa1d-0fcc2e5bc7f1}
inline constexpr IID iidProcessFailedEventHandler =
    {0x79e0aea4, 0x990b, 0x42d9, {0xaa, 0x1d, 0x0f, 0xcc, 0x2e, 0x5b, 0xc7, 0xf1}};
// {8155a9a4-1474-4a86-8cae-151b0fa6b8ca}
inline constexpr IID iidProcessFailedEventArgs =
    {0x8155a9a4, 0x1474, 0x4a86, {0x8c, 0xae, 0x15, 0x1b, 0x0f, 0xa6, 0xb8, 0xca}};
// {9adbe429-f36d-432b-9ddc-f8881fbd76e3}
inline constexpr IID iidNavigationStartingEventHandler =
    {0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
// {5b495469-e119-438a-9b18-7604f25f2e49}
inline constexpr IID iidNavigationStartingEventArgs =
    {0x5b495469, 0xe119, 0x438a, {0x9b, 0x18, 0x76, 0x04, 0xf2, 0x5f, 0x2e, 0x49}};
// {20944379-6dcf-41d6-a0a0-abc0fc50de0d}
inline constexpr IID iidCoreWebView2Environment4 =
    {0x20944379, 0x6dcf, 0x41d6, {0xa0, 0xa0, 0xab, 0xc0, 0xfc, 0x50, 0xde, 0x0d}};
// {319e423d-e0d7-4b8d-9254-ae9475de9b17}
inline constexpr IID iidCoreWebView2Environment5 =
    {0x319e423d, 0xe0d7, 0x4b8d, {0x92, 0x54, 0xae, 0x94, 0x75, 0xde, 0x9b, 0x17}};
// {fa504257-a216-4911-a860-fe8825712861}
inline constexpr IID iidBrowserProcessExitedEventHandler =
    {0xfa504257, 0xa216, 0x4911, {0xa8, 0x60, 0xfe, 0x88, 0x25, 0x71, 0x28, 0x61}};
// {1f00663f-af8c-4782-9cdd-dd01c52e34cb}
inline constexpr IID iidBrowserProcessExitedEventArgs =
    {0x1f00663f, 0xaf8c, 0x4782, {0x9c, 0xdd, 0xdd, 0x01, 0xc5, 0x2e, 0x34, 0xcb}};

// {9e8f0cf8-e670-4b5e-b2bc-73e061e3184c}
inline constexpr IID iidCoreWebView2_2 =
    {0x9e8f0cf8, 0xe670, 0x4b5e, {0xb2, 0xbc, 0x73, 0xe0, 0x61, 0xe3, 0x18, 0x4c}};
// {a0d6df20-3b92-416d-aa0c-437a9c727857}
inline constexpr IID iidCoreWebView2_3 =
    {0xa0d6df20, 0x3b92, 0x416d, {0xaa, 0x0c, 0x43, 0x7a, 0x9c, 0x72, 0x78, 0x57}};
// {20d02d59-6df2-42dc-bd06-f98a694b1302}
inline constexpr IID iidCoreWebView2_4 =
    {0x20d02d59, 0x6df2, 0x42dc, {0xbd, 0x06, 0xf9, 0x8a, 0x69, 0x4b, 0x13, 0x02}};
// {364471e7-f2be-4910-bdba-d72077d51c4b}
inline constexpr IID iidContentLoadingEventHandler =
    {0x364471e7, 0xf2be, 0x4910, {0xbd, 0xba, 0xd7, 0x20, 0x77, 0xd5, 0x1c, 0x4b}};
// {0c8a1275-9b6b-4901-87ad-70df25bafa6e}
inline constexpr IID iidContentLoadingEventArgs =
    {0x0c8a1275, 0x9b6b, 0x4901, {0x87, 0xad, 0x70, 0xdf, 0x25, 0xba, 0xfa, 0x6e}};
// {efedc989-c396-41ca-83f7-07f845a55724}
inline constexpr IID iidDownloadStartingEventHandler =
    {0xefedc989, 0xc396, 0x41ca, {0x83, 0xf7, 0x07, 0xf8, 0x45, 0xa5, 0x57, 0x24}};
// {e99bbe21-43e9-4544-a732-282764eafa60}
inline constexpr IID iidDownloadStartingEventArgs =
    {0xe99bbe21, 0x43e9, 0x4544, {0xa7, 0x32, 0x28, 0x27, 0x64, 0xea, 0xfa, 0x60}};
// {d4c185fe-c81c-4989-97af-2d3fa7ab5651}
inline constexpr IID iidNewWindowRequestedEventHandler =
    {0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
// {34acb11c-fc37-4418-9132-f9c21d1eafb9}
inline constexpr IID iidNewWindowRequestedEventArgs =
    {0x34acb11c, 0xfc37, 0x4418, {0x91, 0x32, 0xf9, 0xc2, 0x1d, 0x1e, 0xaf, 0xb9}};
// {5eaf559f-b46e-4397-8860-e422f287ff1e}
inline constexpr IID iidWindowFeatures =
    {0x5eaf559f, 0xb46e, 0x4397, {0x88, 0x60, 0xe4, 0x22, 0xf2, 0x87, 0xff, 0x1e}};
// {5c19e9e0-092f-486b-affa-ca8231913039}
inline constexpr IID iidWindowCloseRequestedEventHandler =
    {0x5c19e9e0, 0x092f, 0x486b, {0xaf, 0xfa, 0xca, 0x82, 0x31, 0x91, 0x30, 0x39}};

// Handlers: IUnknown plus Invoke at slot 3.
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
    virtual HRESULT __stdcall Invoke(HRESULT errorCode, ICoreWebView2Environment* result) = 0;
};

struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
    virtual HRESULT __stdcall Invoke(HRESULT errorCode, ICoreWebView2Controller* result) = 0;
};

struct ICoreWebView2ContainsFullScreenElementChangedEventHandler : IUnknown {
    virtual HRESULT __stdcall Invoke(ICoreWebView2* sender, IUnknown* args) = 0;
};

struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler : IUnknown {
    virtual HRESULT __stdcall Invoke(HRESULT errorCode, LPCWSTR id) = 0;
};

// What a finished top-level navigation reports; the second interface, on the
// same object, adds the HTTP status (0 when no server answered).
struct ICoreWebView2NavigationCompletedEventArgs : IUnknown {
    virtual HRESULT __stdcall get_IsSuccess(BOOL* isSuccess) = 0;                          // 3
    virtual HRESULT __stdcall get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) = 0;  // 4
    virtual HRESULT __stdcall get_NavigationId(UINT64* navigationId) = 0;                  // 5
};

struct ICoreWebView2NavigationCompletedEventArgs2 : ICoreWebView2NavigationCompletedEventArgs {
    virtual HRESULT __stdcall get_HttpStatusCode(int* httpStatusCode) = 0;                 // 6
};

struct ICoreWebView2NavigationCompletedEventHandler : IUnknown {
    virtual HRESULT __stdcall Invoke(ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs* args) = 0;
};

struct ICoreWebView2ProcessFailedEventHandler : IUnknown {
    virtual HRESULT __stdcall Invoke(ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args) = 0;
};

struct ICoreWebView2ProcessFailedEventArgs : IUnknown {
    virtual HRESULT __stdcall get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) = 0;  // 3
};

// A top-level navigation about to start, the app's or the page's own; its id
// names it again in NavigationCompleted. A redirect starts again, redirected.
struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
    virtual HRESULT __stdcall get_Uri(LPWSTR* uri) = 0;                                   // 3
    virtual HRESULT __stdcall get_IsUserInitiated(BOOL* isUserInitiated) = 0;             // 4
    virtual HRESULT __stdcall get_IsRedirected(BOOL* isRedirected) = 0;                   // 5
    virtual HRESULT __stdcall get_RequestHeaders(ICoreWebView2HttpRequestHeaders** requestHeaders) = 0;  // 6
    virtual HRESULT __stdcall get_Cancel(BOOL* cancel) = 0;                               // 7
    virtual HRESULT __stdcall put_Cancel(BOOL cancel) = 0;                                // 8
    virtual HRESULT __stdcall get_NavigationId(UINT64* navigationId) = 0;                 // 9
};

struct ICoreWebView2NavigationStartingEventHandler : IUnknown {
    virtual HRESULT __stdcall Invoke(ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args) = 0;
};

// Raised by the environment once its browser process and all the processes
// it started have exited and let go of the user data folder.
struct ICoreWebView2BrowserProcessExitedEventArgs : IUnknown {
    virtual HRESULT __stdcall get_BrowserProcessExitKind(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND* kind) = 0;  // 3
    virtual HRESULT __stdcall get_BrowserProcessId(UINT32* processId) = 0;                // 4
};

struct ICoreWebView2BrowserProcessExitedEventHandler : IUnknown {
    virtual HRESULT __stdcall Invoke(ICoreWebView2Environment* sender,
                                     ICoreWebView2BrowserProcessExitedEventArgs* args) = 0;
};

// What a navigation committed: raised once its document (the runtime's
// error page included) is about to load; a navigation that leaves the page
// as it was raises none.
struct ICoreWebView2ContentLoadingEventArgs : IUnknown {
    virtual HRESULT __stdcall get_IsErrorPage(BOOL* isErrorPage) = 0;                     // 3
    virtual HRESULT __stdcall get_NavigationId(UINT64* navigationId) = 0;                 // 4
};

struct ICoreWebView2ContentLoadingEventHandler : IUnknown {
    virtual HRESULT __stdcall Invoke(ICoreWebView2* sender, ICoreWebView2ContentLoadingEventArgs* args) = 0;
};

// The features the page gave window.open; position and size count only when
// it gave them.
struct ICoreWebView2WindowFeatures : IUnknown {
    virtual HRESULT __stdcall get_HasPosition(BOOL* value) = 0;                           // 3
    virtual HRESULT __stdcall get_HasSize(BOOL* value) = 0;                               // 4
    virtual HRESULT __stdcall get_Left(UINT32* value) = 0;                                // 5
    virtual HRESULT __stdcall get_Top(UINT32* value) = 0;                                 // 6
    virtual HRESULT __stdcall get_Height(UINT32* value) = 0;                              // 7
    virtual HRESULT __stdcall get_Width(UINT32* value) = 0;                               // 8
    virtual HRESULT __stdcall get_ShouldDisplayMenuBar(BOOL* value) = 0;                  // 9
    virtual HRESULT __stdcall get_ShouldDisplayStatus(BOOL* value) = 0;                   // 10
    virtual HRESULT __stdcall get_ShouldDisplayToolbar(BOOL* value) = 0;                  // 11
    virtual HRESULT __stdcall get_ShouldDisplayScrollBars(BOOL* value) = 0;               // 12
};

// The page asks for a new window (window.open, a link with a target).
// Handled TRUE: no window opens; neither handled nor given a view: the
// runtime opens a popup window of its own.
struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
    virtual HRESULT __stdcall get_Uri(LPWSTR* uri) = 0;                                   // 3
    virtual HRESULT __stdcall put_NewWindow(ICoreWebView2* newWindow) = 0;                // 4
    virtual HRESULT __stdcall get_NewWindow(ICoreWebView2** newWindow) = 0;               // 5
    virtual HRESULT __stdcall put_Handled(BOOL handled) = 0;                              // 6
    virtual HRESULT __stdcall get_Handled(BOOL* handled) = 0;                             // 7
    virtual HRESULT __stdcall get_IsUserInitiated(BOOL* isUserInitiated) = 0;             // 8
    virtual HRESULT __stdcall GetDeferral(ICoreWebView2Deferral** deferral) = 0;          // 9
    virtual HRESULT __stdcall get_WindowFeatures(ICoreWebView2WindowFeatures** value) = 0;  // 10
};

struct ICoreWebView2NewWindowRequestedEventHandler : IUnknown {
    virtual HRESULT __stdcall Invoke(ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args) = 0;
};

// The page asks to close its window (window.close()); the args are a plain IUnknown.
struct ICoreWebView2WindowCloseRequestedEventHandler : IUnknown {
    virtual HRESULT __stdcall Invoke(ICoreWebView2* sender, IUnknown* args) = 0;
};

// A download began: neither cancelled nor handled, the file goes to the
// default folder and the runtime shows its own download dialog.
struct ICoreWebView2DownloadStartingEventArgs : IUnknown {
    virtual HRESULT __stdcall get_DownloadOperation(ICoreWebView2DownloadOperation** downloadOperation) = 0;  // 3
    virtual HRESULT __stdcall get_Cancel(BOOL* cancel) = 0;                               // 4
    virtual HRESULT __stdcall put_Cancel(BOOL cancel) = 0;                                // 5
    virtual HRESULT __stdcall get_ResultFilePath(LPWSTR* resultFilePath) = 0;             // 6
    virtual HRESULT __stdcall put_ResultFilePath(LPCWSTR resultFilePath) = 0;             // 7
    virtual HRESULT __stdcall get_Handled(BOOL* handled) = 0;                             // 8
    virtual HRESULT __stdcall put_Handled(BOOL handled) = 0;                              // 9
    virtual HRESULT __stdcall GetDeferral(ICoreWebView2Deferral** deferral) = 0;          // 10
};

struct ICoreWebView2DownloadStartingEventHandler : IUnknown {
    virtual HRESULT __stdcall Invoke(ICoreWebView2* sender, ICoreWebView2DownloadStartingEventArgs* args) = 0;
};

// Environment options: two interfaces, each directly on IUnknown.
struct ICoreWebView2EnvironmentOptions : IUnknown {
    virtual HRESULT __stdcall get_AdditionalBrowserArguments(LPWSTR* value) = 0;        // 3
    virtual HRESULT __stdcall put_AdditionalBrowserArguments(LPCWSTR value) = 0;        // 4
    virtual HRESULT __stdcall get_Language(LPWSTR* value) = 0;                          // 5
    virtual HRESULT __stdcall put_Language(LPCWSTR value) = 0;                          // 6
    virtual HRESULT __stdcall get_TargetCompatibleBrowserVersion(LPWSTR* value) = 0;    // 7
    virtual HRESULT __stdcall put_TargetCompatibleBrowserVersion(LPCWSTR value) = 0;    // 8
    virtual HRESULT __stdcall get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) = 0;  // 9
    virtual HRESULT __stdcall put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) = 0;   // 10
};

struct ICoreWebView2EnvironmentOptions2 : IUnknown {
    virtual HRESULT __stdcall get_ExclusiveUserDataFolderAccess(BOOL* value) = 0;       // 3
    virtual HRESULT __stdcall put_ExclusiveUserDataFolderAccess(BOOL value) = 0;        // 4
};

struct ICoreWebView2Environment : IUnknown {
    virtual HRESULT __stdcall CreateCoreWebView2Controller(
        HWND parentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;  // 3
    virtual HRESULT __stdcall CreateWebResourceResponse(
        IStream* content, int statusCode, LPCWSTR reasonPhrase, LPCWSTR headers,
        ICoreWebView2WebResourceResponse** response) = 0;                               // 4
    virtual HRESULT __stdcall get_BrowserVersionString(LPWSTR* versionInfo) = 0;        // 5
    virtual HRESULT __stdcall add_NewBrowserVersionAvailable(
        ICoreWebView2NewBrowserVersionAvailableEventHandler* handler,
        EventRegistrationToken* token) = 0;                                             // 6
    virtual HRESULT __stdcall remove_NewBrowserVersionAvailable(EventRegistrationToken token) = 0;  // 7
};

// Environment2 to Environment4 add one slot each, two for Environment3. We
// never call them and declare them only to keep Environment5's slots in
// place; they take no arguments here, which is harmless for a slot nobody calls.
struct ICoreWebView2Environment2 : ICoreWebView2Environment {
    virtual HRESULT __stdcall environment2Slot8() = 0;                                   // 8
};

struct ICoreWebView2Environment3 : ICoreWebView2Environment2 {
    virtual HRESULT __stdcall environment3Slot9() = 0;                                   // 9
    virtual HRESULT __stdcall environment3Slot10() = 0;                                  // 10
};

struct ICoreWebView2Environment4 : ICoreWebView2Environment3 {
    virtual HRESULT __stdcall environment4Slot11() = 0;                                  // 11
};

struct ICoreWebView2Environment5 : ICoreWebView2Environment4 {
    virtual HRESULT __stdcall add_BrowserProcessExited(ICoreWebView2BrowserProcessExitedEventHandler* handler,
                                                       EventRegistrationToken* token) = 0;  // 12
    virtual HRESULT __stdcall remove_BrowserProcessExited(EventRegistrationToken token) = 0;  // 13
};

struct ICoreWebView2Controller : IUnknown {
    virtual HRESULT __stdcall get_IsVisible(BOOL* isVisible) = 0;                        // 3
    virtual HRESULT __stdcall put_IsVisible(BOOL isVisible) = 0;                         // 4
    virtual HRESULT __stdcall get_Bounds(RECT* bounds) = 0;                              // 5
    virtual HRESULT __stdcall put_Bounds(RECT bounds) = 0;                               // 6
    virtual HRESULT __stdcall get_ZoomFactor(double* zoomFactor) = 0;                    // 7
    virtual HRESULT __stdcall put_ZoomFactor(double zoomFactor) = 0;                     // 8
    virtual HRESULT __stdcall add_ZoomFactorChanged(
        ICoreWebView2ZoomFactorChangedEventHandler* handler, EventRegistrationToken* token) = 0;  // 9
    virtual HRESULT __stdcall remove_ZoomFactorChanged(EventRegistrationToken token) = 0;  // 10
    virtual HRESULT __stdcall SetBoundsAndZoomFactor(RECT bounds, double zoomFactor) = 0;  // 11
    virtual HRESULT __stdcall MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) = 0;      // 12
    virtual HRESULT __stdcall add_MoveFocusRequested(
        ICoreWebView2MoveFocusRequestedEventHandler* handler, EventRegistrationToken* token) = 0;  // 13
    virtual HRESULT __stdcall remove_MoveFocusRequested(EventRegistrationToken token) = 0;  // 14
    virtual HRESULT __stdcall add_GotFocus(
        ICoreWebView2FocusChangedEventHandler* handler, EventRegistrationToken* token) = 0;  // 15
    virtual HRESULT __stdcall remove_GotFocus(EventRegistrationToken token) = 0;          // 16
    virtual HRESULT __stdcall add_LostFocus(
        ICoreWebView2FocusChangedEventHandler* handler, EventRegistrationToken* token) = 0;  // 17
    virtual HRESULT __stdcall remove_LostFocus(EventRegistrationToken token) = 0;         // 18
    virtual HRESULT __stdcall add_AcceleratorKeyPressed(
        ICoreWebView2AcceleratorKeyPressedEventHandler* handler, EventRegistrationToken* token) = 0;  // 19
    virtual HRESULT __stdcall remove_AcceleratorKeyPressed(EventRegistrationToken token) = 0;  // 20
    virtual HRESULT __stdcall get_ParentWindow(HWND* parentWindow) = 0;                  // 21
    virtual HRESULT __stdcall put_ParentWindow(HWND parentWindow) = 0;                   // 22
    virtual HRESULT __stdcall NotifyParentWindowPositionChanged() = 0;                   // 23
    virtual HRESULT __stdcall Close() = 0;                                               // 24
    virtual HRESULT __stdcall get_CoreWebView2(ICoreWebView2** coreWebView2) = 0;        // 25
};

struct ICoreWebView2Controller2 : ICoreWebView2Controller {
    virtual HRESULT __stdcall get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* value) = 0;  // 26
    virtual HRESULT __stdcall put_DefaultBackgroundColor(COREWEBVIEW2_COLOR value) = 0;   // 27
};

struct ICoreWebView2Controller3 : ICoreWebView2Controller2 {
    virtual HRESULT __stdcall get_RasterizationScale(double* scale) = 0;                 // 28
    virtual HRESULT __stdcall put_RasterizationScale(double scale) = 0;                  // 29
    virtual HRESULT __stdcall get_ShouldDetectMonitorScaleChanges(BOOL* value) = 0;      // 30
    virtual HRESULT __stdcall put_ShouldDetectMonitorScaleChanges(BOOL value) = 0;       // 31
    virtual HRESULT __stdcall add_RasterizationScaleChanged(
        ICoreWebView2RasterizationScaleChangedEventHandler* handler,
        EventRegistrationToken* token) = 0;                                             // 32
    virtual HRESULT __stdcall remove_RasterizationScaleChanged(EventRegistrationToken token) = 0;  // 33
    virtual HRESULT __stdcall get_BoundsMode(COREWEBVIEW2_BOUNDS_MODE* boundsMode) = 0;  // 34
    virtual HRESULT __stdcall put_BoundsMode(COREWEBVIEW2_BOUNDS_MODE boundsMode) = 0;   // 35
};

struct ICoreWebView2Settings : IUnknown {
    virtual HRESULT __stdcall get_IsScriptEnabled(BOOL* value) = 0;                      // 3
    virtual HRESULT __stdcall put_IsScriptEnabled(BOOL value) = 0;                       // 4
    virtual HRESULT __stdcall get_IsWebMessageEnabled(BOOL* value) = 0;                  // 5
    virtual HRESULT __stdcall put_IsWebMessageEnabled(BOOL value) = 0;                   // 6
    virtual HRESULT __stdcall get_AreDefaultScriptDialogsEnabled(BOOL* value) = 0;       // 7
    virtual HRESULT __stdcall put_AreDefaultScriptDialogsEnabled(BOOL value) = 0;        // 8
    virtual HRESULT __stdcall get_IsStatusBarEnabled(BOOL* value) = 0;                   // 9
    virtual HRESULT __stdcall put_IsStatusBarEnabled(BOOL value) = 0;                    // 10
    virtual HRESULT __stdcall get_AreDevToolsEnabled(BOOL* value) = 0;                   // 11
    virtual HRESULT __stdcall put_AreDevToolsEnabled(BOOL value) = 0;                    // 12
    virtual HRESULT __stdcall get_AreDefaultContextMenusEnabled(BOOL* value) = 0;        // 13
    virtual HRESULT __stdcall put_AreDefaultContextMenusEnabled(BOOL value) = 0;         // 14
    virtual HRESULT __stdcall get_AreHostObjectsAllowed(BOOL* value) = 0;                // 15
    virtual HRESULT __stdcall put_AreHostObjectsAllowed(BOOL value) = 0;                 // 16
    virtual HRESULT __stdcall get_IsZoomControlEnabled(BOOL* value) = 0;                 // 17
    virtual HRESULT __stdcall put_IsZoomControlEnabled(BOOL value) = 0;                  // 18
    virtual HRESULT __stdcall get_IsBuiltInErrorPageEnabled(BOOL* value) = 0;            // 19
    virtual HRESULT __stdcall put_IsBuiltInErrorPageEnabled(BOOL value) = 0;             // 20
};

struct ICoreWebView2 : IUnknown {
    virtual HRESULT __stdcall get_Settings(ICoreWebView2Settings** settings) = 0;        // 3
    virtual HRESULT __stdcall get_Source(LPWSTR* uri) = 0;                               // 4
    virtual HRESULT __stdcall Navigate(LPCWSTR uri) = 0;                                 // 5
    virtual HRESULT __stdcall NavigateToString(LPCWSTR htmlContent) = 0;                 // 6
    virtual HRESULT __stdcall add_NavigationStarting(
        ICoreWebView2NavigationStartingEventHandler* handler, EventRegistrationToken* token) = 0;  // 7
    virtual HRESULT __stdcall remove_NavigationStarting(EventRegistrationToken token) = 0;  // 8
    virtual HRESULT __stdcall add_ContentLoading(
        ICoreWebView2ContentLoadingEventHandler* handler, EventRegistrationToken* token) = 0;  // 9
    virtual HRESULT __stdcall remove_ContentLoading(EventRegistrationToken token) = 0;    // 10
    virtual HRESULT __stdcall add_SourceChanged(
        ICoreWebView2SourceChangedEventHandler* handler, EventRegistrationToken* token) = 0;  // 11
    virtual HRESULT __stdcall remove_SourceChanged(EventRegistrationToken token) = 0;     // 12
    virtual HRESULT __stdcall add_HistoryChanged(
        ICoreWebView2HistoryChangedEventHandler* handler, EventRegistrationToken* token) = 0;  // 13
    virtual HRESULT __stdcall remove_HistoryChanged(EventRegistrationToken token) = 0;    // 14
    virtual HRESULT __stdcall add_NavigationCompleted(
        ICoreWebView2NavigationCompletedEventHandler* handler, EventRegistrationToken* token) = 0;  // 15
    virtual HRESULT __stdcall remove_NavigationCompleted(EventRegistrationToken token) = 0;  // 16
    virtual HRESULT __stdcall add_FrameNavigationStarting(
        ICoreWebView2NavigationStartingEventHandler* handler, EventRegistrationToken* token) = 0;  // 17
    virtual HRESULT __stdcall remove_FrameNavigationStarting(EventRegistrationToken token) = 0;  // 18
    virtual HRESULT __stdcall add_FrameNavigationCompleted(
        ICoreWebView2NavigationCompletedEventHandler* handler, EventRegistrationToken* token) = 0;  // 19
    virtual HRESULT __stdcall remove_FrameNavigationCompleted(EventRegistrationToken token) = 0;  // 20
    virtual HRESULT __stdcall add_ScriptDialogOpening(
        ICoreWebView2ScriptDialogOpeningEventHandler* handler, EventRegistrationToken* token) = 0;  // 21
    virtual HRESULT __stdcall remove_ScriptDialogOpening(EventRegistrationToken token) = 0;  // 22
    virtual HRESULT __stdcall add_PermissionRequested(
        ICoreWebView2PermissionRequestedEventHandler* handler, EventRegistrationToken* token) = 0;  // 23
    virtual HRESULT __stdcall remove_PermissionRequested(EventRegistrationToken token) = 0;  // 24
    virtual HRESULT __stdcall add_ProcessFailed(
        ICoreWebView2ProcessFailedEventHandler* handler, EventRegistrationToken* token) = 0;  // 25
    virtual HRESULT __stdcall remove_ProcessFailed(EventRegistrationToken token) = 0;     // 26
    virtual HRESULT __stdcall AddScriptToExecuteOnDocumentCreated(
        LPCWSTR javaScript,
        ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) = 0;  // 27
    virtual HRESULT __stdcall RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) = 0;    // 28
    virtual HRESULT __stdcall ExecuteScript(
        LPCWSTR javaScript, ICoreWebView2ExecuteScriptCompletedHandler* handler) = 0;   // 29
    virtual HRESULT __stdcall CapturePreview(
        COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT imageFormat, IStream* imageStream,
        ICoreWebView2CapturePreviewCompletedHandler* handler) = 0;                      // 30
    virtual HRESULT __stdcall Reload() = 0;                                              // 31
    virtual HRESULT __stdcall PostWebMessageAsJson(LPCWSTR webMessageAsJson) = 0;        // 32
    virtual HRESULT __stdcall PostWebMessageAsString(LPCWSTR webMessageAsString) = 0;    // 33
    virtual HRESULT __stdcall add_WebMessageReceived(
        ICoreWebView2WebMessageReceivedEventHandler* handler, EventRegistrationToken* token) = 0;  // 34
    virtual HRESULT __stdcall remove_WebMessageReceived(EventRegistrationToken token) = 0;  // 35
    virtual HRESULT __stdcall CallDevToolsProtocolMethod(
        LPCWSTR methodName, LPCWSTR parametersAsJson,
        ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler) = 0;          // 36
    virtual HRESULT __stdcall get_BrowserProcessId(UINT32* value) = 0;                   // 37
    virtual HRESULT __stdcall get_CanGoBack(BOOL* canGoBack) = 0;                        // 38
    virtual HRESULT __stdcall get_CanGoForward(BOOL* canGoForward) = 0;                  // 39
    virtual HRESULT __stdcall GoBack() = 0;                                              // 40
    virtual HRESULT __stdcall GoForward() = 0;                                           // 41
    virtual HRESULT __stdcall GetDevToolsProtocolEventReceiver(
        LPCWSTR eventName, ICoreWebView2DevToolsProtocolEventReceiver** receiver) = 0;  // 42
    virtual HRESULT __stdcall Stop() = 0;                                                // 43
    virtual HRESULT __stdcall add_NewWindowRequested(
        ICoreWebView2NewWindowRequestedEventHandler* handler, EventRegistrationToken* token) = 0;  // 44
    virtual HRESULT __stdcall remove_NewWindowRequested(EventRegistrationToken token) = 0;  // 45
    virtual HRESULT __stdcall add_DocumentTitleChanged(
        ICoreWebView2DocumentTitleChangedEventHandler* handler, EventRegistrationToken* token) = 0;  // 46
    virtual HRESULT __stdcall remove_DocumentTitleChanged(EventRegistrationToken token) = 0;  // 47
    virtual HRESULT __stdcall get_DocumentTitle(LPWSTR* title) = 0;                      // 48
    virtual HRESULT __stdcall AddHostObjectToScript(LPCWSTR name, VARIANT* object) = 0;  // 49
    virtual HRESULT __stdcall RemoveHostObjectFromScript(LPCWSTR name) = 0;              // 50
    virtual HRESULT __stdcall OpenDevToolsWindow() = 0;                                  // 51
    virtual HRESULT __stdcall add_ContainsFullScreenElementChanged(
        ICoreWebView2ContainsFullScreenElementChangedEventHandler* handler,
        EventRegistrationToken* token) = 0;                                             // 52
    virtual HRESULT __stdcall remove_ContainsFullScreenElementChanged(EventRegistrationToken token) = 0;  // 53
    virtual HRESULT __stdcall get_ContainsFullScreenElement(BOOL* containsFullScreenElement) = 0;  // 54
    virtual HRESULT __stdcall add_WebResourceRequested(
        ICoreWebView2WebResourceRequestedEventHandler* handler, EventRegistrationToken* token) = 0;  // 55
    virtual HRESULT __stdcall remove_WebResourceRequested(EventRegistrationToken token) = 0;  // 56
    virtual HRESULT __stdcall AddWebResourceRequestedFilter(
        LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext) = 0;            // 57
    virtual HRESULT __stdcall RemoveWebResourceRequestedFilter(
        LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext) = 0;            // 58
    virtual HRESULT __stdcall add_WindowCloseRequested(
        ICoreWebView2WindowCloseRequestedEventHandler* handler, EventRegistrationToken* token) = 0;  // 59
    virtual HRESULT __stdcall remove_WindowCloseRequested(EventRegistrationToken token) = 0;  // 60
};

// The later members of the view, on the same object by QueryInterface: each
// numbered interface derives from the one before, so ICoreWebView2_4 is one
// vtable of 77 slots.
struct ICoreWebView2_2 : ICoreWebView2 {
    virtual HRESULT __stdcall add_WebResourceResponseReceived(
        ICoreWebView2WebResourceResponseReceivedEventHandler* handler, EventRegistrationToken* token) = 0;  // 61
    virtual HRESULT __stdcall remove_WebResourceResponseReceived(EventRegistrationToken token) = 0;  // 62
    virtual HRESULT __stdcall NavigateWithWebResourceRequest(ICoreWebView2WebResourceRequest* request) = 0;  // 63
    virtual HRESULT __stdcall add_DOMContentLoaded(
        ICoreWebView2DOMContentLoadedEventHandler* handler, EventRegistrationToken* token) = 0;  // 64
    virtual HRESULT __stdcall remove_DOMContentLoaded(EventRegistrationToken token) = 0;  // 65
    virtual HRESULT __stdcall get_CookieManager(ICoreWebView2CookieManager** cookieManager) = 0;  // 66
    virtual HRESULT __stdcall get_Environment(ICoreWebView2Environment** environment) = 0;  // 67
};

struct ICoreWebView2_3 : ICoreWebView2_2 {
    virtual HRESULT __stdcall TrySuspend(ICoreWebView2TrySuspendCompletedHandler* handler) = 0;  // 68
    virtual HRESULT __stdcall Resume() = 0;                                              // 69
    virtual HRESULT __stdcall get_IsSuspended(BOOL* isSuspended) = 0;                    // 70
    virtual HRESULT __stdcall SetVirtualHostNameToFolderMapping(
        LPCWSTR hostName, LPCWSTR folderPath, COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND accessKind) = 0;  // 71
    virtual HRESULT __stdcall ClearVirtualHostNameToFolderMapping(LPCWSTR hostName) = 0;  // 72
};

struct ICoreWebView2_4 : ICoreWebView2_3 {
    virtual HRESULT __stdcall add_FrameCreated(
        ICoreWebView2FrameCreatedEventHandler* handler, EventRegistrationToken* token) = 0;  // 73
    virtual HRESULT __stdcall remove_FrameCreated(EventRegistrationToken token) = 0;     // 74
    virtual HRESULT __stdcall add_DownloadStarting(
        ICoreWebView2DownloadStartingEventHandler* handler, EventRegistrationToken* token) = 0;  // 75
    virtual HRESULT __stdcall remove_DownloadStarting(EventRegistrationToken token) = 0;  // 76
};

// The client library's entry point. The first parameter is a C++ bool.
typedef HRESULT(__stdcall* CreateWebViewEnvironmentWithOptionsInternalFn)(
    bool checkRunningInstance, int runtimeType, PCWSTR userDataFolder, IUnknown* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);
