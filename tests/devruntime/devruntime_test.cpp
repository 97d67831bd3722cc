// The development runtime, loaded by full path as the launcher loads it.
#include "devcontrol.h"
#include "setup.h"
#include "wv2abi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// --- test doubles --------------------------------------------------------------

// A completion or event handler on the stack; refs returns to 1 once the
// runtime has let go of it.
template <class Interface, const IID& iid, class... Args>
class Handler final : public Interface {
public:
    HRESULT __stdcall QueryInterface(REFIID id, void** object) override
    {
        if (!object) return E_POINTER;
        if (id == IID_IUnknown || id == iid) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG __stdcall AddRef() override { return ++refs; }
    ULONG __stdcall Release() override { return --refs; }
    HRESULT __stdcall Invoke(Args... args) override
    {
        ++calls;
        if (onInvoke) onInvoke(args...);
        return S_OK;
    }

    ULONG refs = 1;
    int calls = 0;
    std::function<void(Args...)> onInvoke;
};

using EnvironmentHandler = Handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                   iidCreateEnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>;
using ControllerHandler = Handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                  iidCreateControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>;
using ScriptHandler = Handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                              iidAddScriptCompletedHandler, HRESULT, LPCWSTR>;
using FullScreenHandler = Handler<ICoreWebView2ContainsFullScreenElementChangedEventHandler,
                                  iidContainsFullScreenElementChangedEventHandler, ICoreWebView2*, IUnknown*>;
using NavigationHandler = Handler<ICoreWebView2NavigationCompletedEventHandler, iidNavigationCompletedEventHandler,
                                  ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*>;
using ProcessFailedHandler = Handler<ICoreWebView2ProcessFailedEventHandler, iidProcessFailedEventHandler,
                                     ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*>;
using ContentLoadingHandler = Handler<ICoreWebView2ContentLoadingEventHandler, iidContentLoadingEventHandler,
                                      ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*>;
using DownloadHandler = Handler<ICoreWebView2DownloadStartingEventHandler, iidDownloadStartingEventHandler,
                                ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs*>;
using NewWindowHandler = Handler<ICoreWebView2NewWindowRequestedEventHandler, iidNewWindowRequestedEventHandler,
                                 ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*>;
using CloseHandler = Handler<ICoreWebView2WindowCloseRequestedEventHandler, iidWindowCloseRequestedEventHandler,
                             ICoreWebView2*, IUnknown*>;
using BrowserExitedHandler = Handler<ICoreWebView2BrowserProcessExitedEventHandler, iidBrowserProcessExitedEventHandler,
                                     ICoreWebView2Environment*, ICoreWebView2BrowserProcessExitedEventArgs*>;

// Environment options as an app passes them: two interfaces on one object.
class Options final : public ICoreWebView2EnvironmentOptions {
public:
    explicit Options(bool withOptions2) : withOptions2_(withOptions2) { second_.owner = this; }

    HRESULT __stdcall QueryInterface(REFIID iid, void** object) override
    {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid == IID_IUnknown || iid == iidCoreWebView2EnvironmentOptions)
            *object = static_cast<ICoreWebView2EnvironmentOptions*>(this);
        else if (iid == iidCoreWebView2EnvironmentOptions2 && withOptions2_)
            *object = static_cast<ICoreWebView2EnvironmentOptions2*>(&second_);
        if (!*object) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG __stdcall AddRef() override { return ++refs; }
    ULONG __stdcall Release() override { return --refs; }
    HRESULT __stdcall get_AdditionalBrowserArguments(LPWSTR* value) override { return copy(arguments, value); }
    HRESULT __stdcall put_AdditionalBrowserArguments(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT __stdcall get_Language(LPWSTR* value) override { return copy(language, value); }
    HRESULT __stdcall put_Language(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT __stdcall get_TargetCompatibleBrowserVersion(LPWSTR* value) override { return copy(target, value); }
    HRESULT __stdcall put_TargetCompatibleBrowserVersion(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT __stdcall get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override
    {
        *allow = singleSignOn;
        return S_OK;
    }
    HRESULT __stdcall put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return E_NOTIMPL; }

    const wchar_t* arguments = nullptr;
    const wchar_t* language = nullptr;
    const wchar_t* target = nullptr;
    BOOL singleSignOn = FALSE;
    BOOL exclusive = FALSE;
    ULONG refs = 1;

private:
    struct Second final : ICoreWebView2EnvironmentOptions2 {
        HRESULT __stdcall QueryInterface(REFIID iid, void** object) override { return owner->QueryInterface(iid, object); }
        ULONG __stdcall AddRef() override { return owner->AddRef(); }
        ULONG __stdcall Release() override { return owner->Release(); }
        HRESULT __stdcall get_ExclusiveUserDataFolderAccess(BOOL* value) override
        {
            *value = owner->exclusive;
            return S_OK;
        }
        HRESULT __stdcall put_ExclusiveUserDataFolderAccess(BOOL) override { return E_NOTIMPL; }
        Options* owner = nullptr;
    };

    static HRESULT copy(const wchar_t* text, LPWSTR* value)
    {
        *value = nullptr;
        if (!text) return S_OK;
        size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
        *value = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
        memcpy(*value, text, bytes);
        return S_OK;
    }

    bool withOptions2_;
    Second second_;
};

// --- helpers -------------------------------------------------------------------

const wchar_t testVersion[] = L"7.8.9.10";
CreateWebViewEnvironmentWithOptionsInternalFn createEnvironmentExport = nullptr;
std::wstring logPath;
std::wstring runtimeFolder;  // where the runtime under test was loaded from
std::wstring removalMarker;  // in its install folder, as the install tool leaves it there

std::wstring ownFolder()
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, n);
    return folder.substr(0, folder.find_last_of(L'\\'));
}

std::string utf8(const std::wstring& text)
{
    int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &bytes[0], size, nullptr, nullptr);
    bytes.resize(size - 1);
    return bytes;
}

std::vector<std::string> logLines()
{
    std::vector<std::string> lines;
    HANDLE file = CreateFileW(logPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return lines;
    std::string text(GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    ReadFile(file, &text[0], static_cast<DWORD>(text.size()), &read, nullptr);
    CloseHandle(file);
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

std::string hexWindow(HWND window)
{
    char text[32];
    snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)));
    return text;
}

// Pumps this thread's messages until done() holds; false after ten seconds,
// which only a broken runtime ever needs.
bool pumpUntil(const std::function<bool()>& done)
{
    ULONGLONG giveUp = GetTickCount64() + 10000;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done()) return true;
        if (GetTickCount64() > giveUp) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
}

// Runs everything already posted to this thread: a marker posted now comes
// back only after them.
void drainPosted()
{
    bool seen = false;
    PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0x5EE);
    ULONGLONG giveUp = GetTickCount64() + 10000;
    MSG msg;
    while (!seen && GetTickCount64() < giveUp && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (!msg.hwnd && msg.message == WM_NULL && msg.lParam == 0x5EE) seen = true;
        DispatchMessageW(&msg);
    }
    ASSERT_TRUE(seen);
}

template <class T>
void release(T*& object)
{
    if (object) object->Release();
    object = nullptr;
}

class DevRuntime : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Installed layout, with Cyrillic and spaces on the way:
        // <temp>\devruntime тест <pid>\<version>\EBWebView\x64\EmbeddedBrowserWebView.dll,
        // its dependency beside it.
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        std::wstring root = std::wstring(temp) + L"devruntime тест " + std::to_wstring(GetCurrentProcessId());
        runtimeFolder = root + L"\\" + testVersion + L"\\EBWebView\\x64";
        std::wstring dll = runtimeFolder + L"\\EmbeddedBrowserWebView.dll";
        for (std::wstring part :
             {root, root + L"\\" + testVersion, root + L"\\" + testVersion + L"\\EBWebView", runtimeFolder})
            CreateDirectoryW(part.c_str(), nullptr);
        for (const wchar_t* name : {L"EmbeddedBrowserWebView.dll", devDependencyDll}) {
            ASSERT_TRUE(CopyFileW((ownFolder() + L"\\" + name).c_str(), (runtimeFolder + L"\\" + name).c_str(),
                                  FALSE))
                << utf8(name);
        }
        HMODULE module =
            LoadLibraryExW(dll.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
        ASSERT_NE(module, nullptr) << GetLastError();
        createEnvironmentExport = reinterpret_cast<CreateWebViewEnvironmentWithOptionsInternalFn>(
            reinterpret_cast<void*>(GetProcAddress(module, "CreateWebViewEnvironmentWithOptionsInternal")));
        ASSERT_NE(createEnvironmentExport, nullptr);
        logPath = root + L"\\calls.log";
        removalMarker = root + L"\\" + testVersion + L"\\" + devRemovalMarker;
    }

    void SetUp() override
    {
        ASSERT_NE(createEnvironmentExport, nullptr);
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        DeleteFileW(logPath.c_str());
        SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_LOG", logPath.c_str());
        SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_FAIL", nullptr);
        SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_CONTROLLER_DELAY_MS", nullptr);
        SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_HOLD", nullptr);
        parent = CreateWindowExW(0, L"STATIC", L"devruntime test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 640,
                                 480, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(parent, nullptr);
    }

    void TearDown() override
    {
        release(settings);
        release(view);
        release(controller);
        release(environment);
        DestroyWindow(parent);
        SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_LOG", nullptr);
        SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_FAIL", nullptr);
        SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_HOLD", nullptr);
        SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_BROWSER_EXITED_FIRST", nullptr);
        DeleteFileW(removalMarker.c_str());
        CoUninitialize();
    }

    void createEnvironment(IUnknown* options = nullptr)
    {
        EnvironmentHandler handler;
        handler.onInvoke = [&](HRESULT hr, ICoreWebView2Environment* result) {
            EXPECT_EQ(hr, S_OK);
            environment = result;
            if (result) result->AddRef();
        };
        ASSERT_EQ(createEnvironmentExport(true, 0, L"C:\\data", options, &handler), S_OK);
        ASSERT_TRUE(pumpUntil([&] { return handler.calls > 0; }));
        ASSERT_NE(environment, nullptr);
        EXPECT_EQ(handler.refs, 1u);
    }

    // A controller of the environment, in the parent window.
    void createController()
    {
        ControllerHandler handler;
        handler.onInvoke = [&](HRESULT hr, ICoreWebView2Controller* result) {
            EXPECT_EQ(hr, S_OK);
            controller = result;
            if (result) result->AddRef();
        };
        ASSERT_EQ(environment->CreateCoreWebView2Controller(parent, &handler), S_OK);
        ASSERT_TRUE(pumpUntil([&] { return handler.calls > 0; }));
        ASSERT_NE(controller, nullptr);
    }

    // Environment, controller, core view and settings, all created.
    void createAll()
    {
        ASSERT_NO_FATAL_FAILURE(createEnvironment());
        ASSERT_NO_FATAL_FAILURE(createController());
        ASSERT_EQ(controller->get_CoreWebView2(&view), S_OK);
        ASSERT_EQ(view->get_Settings(&settings), S_OK);
        viewWindow = FindWindowExW(parent, nullptr, devViewClass, nullptr);
        ASSERT_NE(viewWindow, nullptr);
    }

    ICoreWebView2Controller3* controller3()
    {
        ICoreWebView2Controller3* result = nullptr;
        EXPECT_EQ(controller->QueryInterface(iidCoreWebView2Controller3, reinterpret_cast<void**>(&result)), S_OK);
        result->Release();  // controller keeps it alive
        return result;
    }

    HWND parent = nullptr;
    HWND viewWindow = nullptr;
    ICoreWebView2Environment* environment = nullptr;
    ICoreWebView2Controller* controller = nullptr;
    ICoreWebView2* view = nullptr;
    ICoreWebView2Settings* settings = nullptr;
};

// --- tests ---------------------------------------------------------------------

TEST_F(DevRuntime, CompletionsArriveOnlyThroughTheMessageQueue)
{
    for (const wchar_t* delay : {L"0", L"40"}) {
        SCOPED_TRACE(utf8(delay));
        SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_CONTROLLER_DELAY_MS", delay);
        EnvironmentHandler environmentDone;
        ASSERT_EQ(createEnvironmentExport(true, 0, nullptr, nullptr, &environmentDone), S_OK);
        EXPECT_EQ(environmentDone.calls, 0);
        EXPECT_EQ(environmentDone.refs, 2u);  // held while pending
        ICoreWebView2Environment* env = nullptr;
        environmentDone.onInvoke = [&](HRESULT, ICoreWebView2Environment* result) {
            env = result;
            result->AddRef();
        };
        ASSERT_TRUE(pumpUntil([&] { return environmentDone.calls > 0; }));
        EXPECT_EQ(environmentDone.refs, 1u);

        ControllerHandler controllerDone;
        ASSERT_EQ(env->CreateCoreWebView2Controller(parent, &controllerDone), S_OK);
        EXPECT_EQ(controllerDone.calls, 0);
        EXPECT_EQ(controllerDone.refs, 2u);
        ICoreWebView2Controller* ctrl = nullptr;
        controllerDone.onInvoke = [&](HRESULT hr, ICoreWebView2Controller* result) {
            EXPECT_EQ(hr, S_OK);
            ctrl = result;
            result->AddRef();
        };
        ASSERT_TRUE(pumpUntil([&] { return controllerDone.calls > 0; }));
        EXPECT_EQ(controllerDone.refs, 1u);

        ICoreWebView2* core = nullptr;
        ASSERT_EQ(ctrl->get_CoreWebView2(&core), S_OK);
        ScriptHandler scriptDone;
        std::wstring id;
        scriptDone.onInvoke = [&](HRESULT hr, LPCWSTR result) {
            EXPECT_EQ(hr, S_OK);
            id = result;
        };
        ASSERT_EQ(core->AddScriptToExecuteOnDocumentCreated(L"window.x = 1;", &scriptDone), S_OK);
        EXPECT_EQ(scriptDone.calls, 0);
        ASSERT_TRUE(pumpUntil([&] { return scriptDone.calls > 0; }));
        EXPECT_FALSE(id.empty());
        EXPECT_EQ(scriptDone.refs, 1u);

        EXPECT_EQ(core->Release(), 1u);  // the controller's own reference remains
        EXPECT_EQ(ctrl->Release(), 0u);
        EXPECT_EQ(env->Release(), 0u);
        EXPECT_EQ(FindWindowExW(parent, nullptr, devViewClass, nullptr), nullptr);
    }
}

TEST_F(DevRuntime, QueryInterfaceFollowsComRules)
{
    ASSERT_NO_FATAL_FAILURE(createAll());
    struct Case {
        IUnknown* object;
        const IID* iid;
        bool answers;
    };
    IUnknown* env = environment;
    IUnknown* ctrl = controller;
    IUnknown* core = view;
    IUnknown* set = settings;
    const Case cases[] = {
        {env, &IID_IUnknown, true},
        {env, &iidCoreWebView2Environment, true},
        {env, &iidCoreWebView2Environment4, true},
        {env, &iidCoreWebView2Environment5, true},
        {env, &iidCoreWebView2Controller, false},
        {ctrl, &IID_IUnknown, true},
        {ctrl, &iidCoreWebView2Controller, true},
        {ctrl, &iidCoreWebView2Controller2, true},
        {ctrl, &iidCoreWebView2Controller3, true},
        {ctrl, &iidCoreWebView2, false},
        {core, &IID_IUnknown, true},
        {core, &iidCoreWebView2, true},
        {core, &iidCoreWebView2_2, true},
        {core, &iidCoreWebView2_3, true},
        {core, &iidCoreWebView2_4, true},
        {core, &iidCoreWebView2Controller, false},
        {core, &iidCoreWebView2Settings, false},
        {set, &IID_IUnknown, true},
        {set, &iidCoreWebView2Settings, true},
        {set, &iidCoreWebView2Environment, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        void* out = reinterpret_cast<void*>(1);
        HRESULT hr = c.object->QueryInterface(*c.iid, &out);
        if (!c.answers) {
            EXPECT_EQ(hr, E_NOINTERFACE);
            EXPECT_EQ(out, nullptr);
            continue;
        }
        ASSERT_EQ(hr, S_OK);
        // One vtable chain per object: every answer is the object itself.
        EXPECT_EQ(out, static_cast<void*>(c.object));
        ULONG held = c.object->Release();
        EXPECT_EQ(c.object->AddRef(), held + 1);
        EXPECT_EQ(c.object->Release(), held);
        EXPECT_EQ(c.object->QueryInterface(*c.iid, nullptr), E_POINTER);
    }
}

TEST_F(DevRuntime, LogRecordsEnvironmentCreationInTheAgreedForm)
{
    struct Case {
        const wchar_t* userDataFolder;
        bool passOptions;
        bool withOptions2;
        std::string optionsLine;
    };
    const Case cases[] = {
        {L"C:\\Игры\\Vestral data", true, true,
         "options AdditionalBrowserArguments=--mute-audio Language=ru TargetCompatibleBrowserVersion=<null> "
         "AllowSingleSignOnUsingOSPrimaryAccount=1 ExclusiveUserDataFolderAccess=1"},
        {nullptr, true, false,
         "options AdditionalBrowserArguments=--mute-audio Language=ru TargetCompatibleBrowserVersion=<null> "
         "AllowSingleSignOnUsingOSPrimaryAccount=1 ExclusiveUserDataFolderAccess=<nointerface>"},
        {nullptr, false, false, "options <null>"},
    };
    SetEnvironmentVariableW(L"WEBVIEW2_PIPE_FOR_SCRIPT_DEBUGGER", nullptr);
    SetEnvironmentVariableW(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", L"--флаг");
    SetEnvironmentVariableW(L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"");
    SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", nullptr);
    SetEnvironmentVariableW(L"WEBVIEW2_USER_DATA_FOLDER", L"D:\\udf");
    for (const Case& c : cases) {
        DeleteFileW(logPath.c_str());
        Options options(c.withOptions2);
        options.arguments = L"--mute-audio";
        options.language = L"ru";
        options.singleSignOn = TRUE;
        options.exclusive = TRUE;
        EnvironmentHandler handler;
        ASSERT_EQ(createEnvironmentExport(false, 1, c.userDataFolder, c.passOptions ? &options : nullptr, &handler),
                  S_OK);
        ASSERT_TRUE(pumpUntil([&] { return handler.calls > 0; }));
        EXPECT_EQ(options.refs, 1u);
        std::vector<std::string> expected = {
            "CreateWebViewEnvironmentWithOptionsInternal checkRunningInstance=0 runtimeType=1 userDataFolder=" +
                (c.userDataFolder ? utf8(c.userDataFolder) : std::string("<null>")),
            "env WEBVIEW2_PIPE_FOR_SCRIPT_DEBUGGER=<unset>",
            "env WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS=" + utf8(L"--флаг"),
            "env WEBVIEW2_RELEASE_CHANNEL_PREFERENCE=",
            "env WEBVIEW2_BROWSER_EXECUTABLE_FOLDER=<unset>",
            "env WEBVIEW2_USER_DATA_FOLDER=D:\\udf",
            "env WEBVIEW2_WAIT_FOR_SCRIPT_DEBUGGER=<unset>",
            "env WEBVIEW2_DEFAULT_BACKGROUND_COLOR=<unset>",
            c.optionsLine,
            "library " + utf8(runtimeFolder) + "\\EmbeddedBrowserWebView.dll",
            "invoke EnvironmentCompleted 0x00000000",
        };
        EXPECT_EQ(logLines(), expected);
    }
    for (const wchar_t* name : {L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE",
                                L"WEBVIEW2_USER_DATA_FOLDER"})
        SetEnvironmentVariableW(name, nullptr);
}

TEST_F(DevRuntime, LogRecordsTheLaunchersCallsInTheAgreedForm)
{
    ASSERT_NO_FATAL_FAILURE(createAll());
    FullScreenHandler handler;
    EventRegistrationToken token;
    ICoreWebView2Controller3* c3 = controller3();
    DeleteFileW(logPath.c_str());

    EXPECT_EQ(c3->put_BoundsMode(COREWEBVIEW2_BOUNDS_MODE_USE_RAW_PIXELS), S_OK);
    EXPECT_EQ(c3->put_ShouldDetectMonitorScaleChanges(FALSE), S_OK);
    EXPECT_EQ(view->add_ContainsFullScreenElementChanged(&handler, &token), S_OK);
    EXPECT_EQ(view->AddScriptToExecuteOnDocumentCreated(L"a();\nb();", nullptr), S_OK);
    EXPECT_EQ(settings->put_IsStatusBarEnabled(FALSE), S_OK);
    EXPECT_EQ(c3->put_DefaultBackgroundColor({255, 19, 24, 24}), S_OK);
    EXPECT_EQ(controller->put_Bounds({0, 0, 800, 600}), S_OK);
    EXPECT_EQ(view->Navigate(L"https://play.example/игра?x=1"), S_OK);
    EXPECT_EQ(controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC), S_OK);
    EXPECT_EQ(controller->NotifyParentWindowPositionChanged(), S_OK);
    BOOL full = TRUE;
    EXPECT_EQ(view->get_ContainsFullScreenElement(&full), S_OK);
    EXPECT_EQ(view->Reload(), S_OK);
    EXPECT_EQ(view->Stop(), E_NOTIMPL);
    ControllerHandler second;
    EXPECT_EQ(environment->CreateCoreWebView2Controller(parent, &second), S_OK);
    ASSERT_TRUE(pumpUntil([&] { return second.calls > 0; }));

    const std::vector<std::string> expected = {
        "put_BoundsMode 0",
        "put_ShouldDetectMonitorScaleChanges 0",
        "add_ContainsFullScreenElementChanged",
        "AddScriptToExecuteOnDocumentCreated a();\\nb();",
        "put_IsStatusBarEnabled 0",
        "put_DefaultBackgroundColor A=255 R=19 G=24 B=24",
        "put_Bounds 0 0 800 600",
        utf8(L"Navigate https://play.example/игра?x=1"),
        "MoveFocus 0",
        "NotifyParentWindowPositionChanged",
        "get_ContainsFullScreenElement",
        "Reload",
        "Stop",
        "Stop -> 0x80004001",
        "CreateCoreWebView2Controller parent=" + hexWindow(parent),
        "event ContentLoading id=1 error=0",
        "event NavigationCompleted id=1 success=1 status=0 http=200",
        "invoke ControllerCompleted 0x00000000",
    };
    EXPECT_EQ(logLines(), expected);
    EXPECT_EQ(view->remove_ContainsFullScreenElementChanged(token), S_OK);
}

TEST_F(DevRuntime, RequestedFailuresFailWithoutEffect)
{
    ASSERT_NO_FATAL_FAILURE(createAll());
    ICoreWebView2Controller3* c3 = controller3();
    ASSERT_EQ(controller->put_Bounds({1, 2, 3, 4}), S_OK);
    ASSERT_EQ(view->Navigate(L"https://before.example/"), S_OK);
    FullScreenHandler fullScreen;
    ControllerHandler controllerDone;
    ScriptHandler scriptDone;
    EventRegistrationToken token;
    ICoreWebView2* core = nullptr;
    ICoreWebView2Settings* set = nullptr;
    BOOL flag;
    struct Case {
        const char* name;
        std::function<HRESULT()> call;
    };
    const Case cases[] = {
        {"put_Bounds", [&] { return controller->put_Bounds({10, 10, 20, 20}); }},
        {"Navigate", [&] { return view->Navigate(L"https://after.example/"); }},
        {"get_Settings", [&] { return view->get_Settings(&set); }},
        {"MoveFocus", [&] { return controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC); }},
        {"put_DefaultBackgroundColor", [&] { return c3->put_DefaultBackgroundColor({255, 0, 0, 0}); }},
        {"CreateCoreWebView2Controller", [&] { return environment->CreateCoreWebView2Controller(parent, &controllerDone); }},
        {"get_CoreWebView2", [&] { return controller->get_CoreWebView2(&core); }},
        {"add_ContainsFullScreenElementChanged", [&] { return view->add_ContainsFullScreenElementChanged(&fullScreen, &token); }},
        {"AddScriptToExecuteOnDocumentCreated", [&] { return view->AddScriptToExecuteOnDocumentCreated(L"x", &scriptDone); }},
        {"put_BoundsMode", [&] { return c3->put_BoundsMode(COREWEBVIEW2_BOUNDS_MODE_USE_RAW_PIXELS); }},
        {"get_ContainsFullScreenElement", [&] { return view->get_ContainsFullScreenElement(&flag); }},
        {"put_IsStatusBarEnabled", [&] { return settings->put_IsStatusBarEnabled(FALSE); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_FAIL", (L"Close, " + std::wstring(c.name, c.name + strlen(c.name))).c_str());
        DeleteFileW(logPath.c_str());
        EXPECT_EQ(c.call(), E_FAIL);
        std::vector<std::string> lines = logLines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].compare(0, strlen(c.name), c.name), 0) << lines[0];
        EXPECT_EQ(lines[1], std::string(c.name) + " -> 0x80004005");
    }
    SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_FAIL", nullptr);
    drainPosted();
    EXPECT_EQ(controllerDone.calls + scriptDone.calls + fullScreen.calls, 0);
    EXPECT_EQ(controllerDone.refs + scriptDone.refs + fullScreen.refs, 3u);
    EXPECT_EQ(core, nullptr);
    EXPECT_EQ(set, nullptr);
    RECT bounds;
    EXPECT_EQ(controller->get_Bounds(&bounds), S_OK);
    EXPECT_EQ(bounds.right, 3);
    LPWSTR source = nullptr;
    EXPECT_EQ(view->get_Source(&source), S_OK);
    EXPECT_STREQ(source, L"https://before.example/");
    CoTaskMemFree(source);
    BOOL statusBar = FALSE;
    EXPECT_EQ(settings->get_IsStatusBarEnabled(&statusBar), S_OK);
    EXPECT_TRUE(statusBar);
}

// "Name@N" fails only the Nth call of that name in the process; no other
// test here calls get_ZoomFactor, so this test's calls are its first.
TEST_F(DevRuntime, RequestedFailureOfTheNthCallOnly)
{
    ASSERT_NO_FATAL_FAILURE(createAll());
    SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_FAIL", L"get_ZoomFactor@2, get_ZoomFactor@4");
    double zoom = 0;
    std::vector<HRESULT> results;
    for (int i = 0; i < 5; i++)
        results.push_back(controller->get_ZoomFactor(&zoom));
    EXPECT_EQ(results, (std::vector<HRESULT>{S_OK, E_FAIL, S_OK, E_FAIL, S_OK}));
}

TEST_F(DevRuntime, RequestedFailuresOfCompletionsAndNewerInterfaces)
{
    SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_FAIL", L"CreateWebViewEnvironmentWithOptionsInternal");
    EnvironmentHandler refused;
    EXPECT_EQ(createEnvironmentExport(true, 0, nullptr, nullptr, &refused), E_FAIL);
    drainPosted();
    EXPECT_EQ(refused.calls, 0);
    EXPECT_EQ(refused.refs, 1u);

    SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_FAIL", L"EnvironmentCompleted");
    EnvironmentHandler environmentFailed;
    environmentFailed.onInvoke = [](HRESULT hr, ICoreWebView2Environment* result) {
        EXPECT_EQ(hr, E_FAIL);
        EXPECT_EQ(result, nullptr);
    };
    ASSERT_EQ(createEnvironmentExport(true, 0, nullptr, nullptr, &environmentFailed), S_OK);
    ASSERT_TRUE(pumpUntil([&] { return environmentFailed.calls > 0; }));
    EXPECT_EQ(logLines().back(), "invoke EnvironmentCompleted 0x80004005");

    SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_FAIL", nullptr);
    ASSERT_NO_FATAL_FAILURE(createEnvironment());
    SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_FAIL", L"ControllerCompleted");
    ControllerHandler controllerFailed;
    controllerFailed.onInvoke = [](HRESULT hr, ICoreWebView2Controller* result) {
        EXPECT_EQ(hr, E_FAIL);
        EXPECT_EQ(result, nullptr);
    };
    ASSERT_EQ(environment->CreateCoreWebView2Controller(parent, &controllerFailed), S_OK);
    ASSERT_TRUE(pumpUntil([&] { return controllerFailed.calls > 0; }));
    EXPECT_EQ(logLines().back(), "invoke ControllerCompleted 0x80004005");
    EXPECT_EQ(FindWindowExW(parent, nullptr, devViewClass, nullptr), nullptr);

    // With the code a quick restart meets.
    SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_FAIL_WITH", L"8007139F");
    ControllerHandler controllerBusy;
    controllerBusy.onInvoke = [](HRESULT hr, ICoreWebView2Controller* result) {
        EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
        EXPECT_EQ(result, nullptr);
    };
    ASSERT_EQ(environment->CreateCoreWebView2Controller(parent, &controllerBusy), S_OK);
    ASSERT_TRUE(pumpUntil([&] { return controllerBusy.calls > 0; }));
    EXPECT_EQ(logLines().back(), "invoke ControllerCompleted 0x8007139F");
    SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_FAIL_WITH", nullptr);

    SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_FAIL", nullptr);
    ASSERT_NO_FATAL_FAILURE(createAll());
    struct Case {
        const wchar_t* fail;
        HRESULT controller2;
        HRESULT controller3;
    };
    for (const Case& c : {Case{L"Controller2", E_NOINTERFACE, S_OK}, Case{L"Controller3", S_OK, E_NOINTERFACE},
                          Case{L"Controller2,Controller3", E_NOINTERFACE, E_NOINTERFACE}}) {
        SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_FAIL", c.fail);
        for (auto [iid, expected] : {std::pair{&iidCoreWebView2Controller2, c.controller2},
                                     std::pair{&iidCoreWebView2Controller3, c.controller3}}) {
            IUnknown* out = nullptr;
            EXPECT_EQ(controller->QueryInterface(*iid, reinterpret_cast<void**>(&out)), expected) << utf8(c.fail);
            release(out);
        }
    }

    // A runtime older than Environment5 has none of Environment4 and 5.
    SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_FAIL", L"Environment5");
    for (auto [iid, expected] : {std::pair{&iidCoreWebView2Environment, S_OK},
                                 std::pair{&iidCoreWebView2Environment4, E_NOINTERFACE},
                                 std::pair{&iidCoreWebView2Environment5, E_NOINTERFACE}}) {
        IUnknown* out = nullptr;
        EXPECT_EQ(environment->QueryInterface(*iid, reinterpret_cast<void**>(&out)), expected);
        release(out);
    }
}

TEST_F(DevRuntime, CreationIsRefusedOutsideASingleThreadedApartment)
{
    struct Case {
        bool multithreaded;  // false: COM not initialised at all
        HRESULT expected;
    };
    for (const Case& c : {Case{false, CO_E_NOTINITIALIZED}, Case{true, RPC_E_CHANGED_MODE}}) {
        HRESULT hr = S_OK;
        EnvironmentHandler handler;
        std::thread worker([&] {
            if (c.multithreaded) {
                EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
            }
            hr = createEnvironmentExport(true, 0, nullptr, nullptr, &handler);
            if (c.multithreaded) CoUninitialize();
        });
        worker.join();
        EXPECT_EQ(hr, c.expected);
        EXPECT_EQ(handler.refs, 1u);
    }
}

TEST_F(DevRuntime, ViewWindowFollowsTheController)
{
    ASSERT_NO_FATAL_FAILURE(createAll());
    ICoreWebView2Controller3* c3 = controller3();
    EXPECT_EQ(GetParent(viewWindow), parent);
    LONG style = GetWindowLongW(viewWindow, GWL_STYLE);
    EXPECT_EQ(style & (WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS);

    ASSERT_EQ(controller->put_Bounds({10, 20, 310, 220}), S_OK);
    RECT placed;
    GetWindowRect(viewWindow, &placed);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_EQ(placed.left, 10);
    EXPECT_EQ(placed.top, 20);
    EXPECT_EQ(placed.right, 310);
    EXPECT_EQ(placed.bottom, 220);
    RECT bounds;
    ASSERT_EQ(controller->get_Bounds(&bounds), S_OK);
    EXPECT_TRUE(EqualRect(&bounds, &placed));

    ASSERT_EQ(controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC), S_OK);
    EXPECT_EQ(GetFocus(), viewWindow);

    struct Colour {
        COREWEBVIEW2_COLOR value;
        HRESULT expected;
    };
    for (const Colour& c : {Colour{{255, 19, 24, 24}, S_OK}, Colour{{0, 1, 2, 3}, S_OK},
                            Colour{{128, 9, 9, 9}, E_INVALIDARG}, Colour{{254, 9, 9, 9}, E_INVALIDARG}}) {
        EXPECT_EQ(c3->put_DefaultBackgroundColor(c.value), c.expected) << int(c.value.A);
    }
    COREWEBVIEW2_COLOR kept;
    ASSERT_EQ(c3->get_DefaultBackgroundColor(&kept), S_OK);
    EXPECT_EQ(kept.R, 1);

    for (const wchar_t* bad : {static_cast<const wchar_t*>(nullptr), L"", L"play.vestral.example", L"https://a b/"})
        EXPECT_EQ(view->Navigate(bad), E_INVALIDARG);

    ASSERT_EQ(controller->put_IsVisible(FALSE), S_OK);
    EXPECT_FALSE(IsWindowVisible(viewWindow));
    ASSERT_EQ(controller->put_IsVisible(TRUE), S_OK);
    EXPECT_TRUE(IsWindowVisible(viewWindow));
    ASSERT_EQ(controller->Close(), S_OK);
    EXPECT_FALSE(IsWindow(viewWindow));
    EXPECT_EQ(controller->put_Bounds({0, 0, 5, 5}), S_OK);  // nothing left to move, no crash
}

// As the real view: the focus cannot go into it while the app's window is
// minimized or disabled, and MoveFocus says so; once the window is back, it can.
TEST_F(DevRuntime, MoveFocusIsRefusedWhileTheParentIsMinimizedOrDisabled)
{
    ASSERT_NO_FATAL_FAILURE(createAll());
    struct State {
        const char* name;
        void (*enter)(HWND parent);
        void (*leave)(HWND parent);
    };
    const State states[] = {
        {"minimized", [](HWND p) { ShowWindow(p, SW_MINIMIZE); }, [](HWND p) { ShowWindow(p, SW_RESTORE); }},
        {"disabled", [](HWND p) { EnableWindow(p, FALSE); }, [](HWND p) { EnableWindow(p, TRUE); }},
    };
    for (const State& s : states) {
        SCOPED_TRACE(s.name);
        s.enter(parent);
        DeleteFileW(logPath.c_str());
        EXPECT_EQ(controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC), E_INVALIDARG);
        EXPECT_EQ(logLines(), (std::vector<std::string>{"MoveFocus 0", "MoveFocus -> 0x80070057"}));
        s.leave(parent);
        EXPECT_EQ(controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC), S_OK);
        EXPECT_EQ(GetFocus(), viewWindow);
    }
}

// As the real runtime: WEBVIEW2_DEFAULT_BACKGROUND_COLOR, as it was when the
// environment was made, is a new view's background until the app sets one.
TEST_F(DevRuntime, BackgroundVariableIsANewViewsFirstColour)
{
    const struct {
        const wchar_t* value;
        COREWEBVIEW2_COLOR expected;
    } cases[] = {
        {nullptr, {255, 255, 255, 255}},
        {L"FF131818", {255, 0x13, 0x18, 0x18}},
        {L"0xff131818", {255, 0x13, 0x18, 0x18}},
        {L"131818", {0, 0x13, 0x18, 0x18}},  // fewer than eight digits: alpha 0, transparent
        {L"0", {0, 0, 0, 0}},
        {L"not a colour", {255, 255, 255, 255}},
        {L"1FF131818", {255, 255, 255, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? utf8(c.value) : std::string("unset"));
        SetEnvironmentVariableW(L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR", c.value);
        ASSERT_NO_FATAL_FAILURE(createEnvironment());
        SetEnvironmentVariableW(L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR", L"FF0000FF");  // too late for its views
        ASSERT_NO_FATAL_FAILURE(createController());
        COREWEBVIEW2_COLOR shown = {};
        ASSERT_EQ(controller3()->get_DefaultBackgroundColor(&shown), S_OK);
        EXPECT_EQ(c.expected.A, shown.A);
        EXPECT_EQ(c.expected.R, shown.R);
        EXPECT_EQ(c.expected.G, shown.G);
        EXPECT_EQ(c.expected.B, shown.B);
        controller->Close();
        release(controller);
        release(environment);
    }
    SetEnvironmentVariableW(L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR", nullptr);
}

TEST_F(DevRuntime, PagePaintsTheBackgroundColour)
{
    ASSERT_NO_FATAL_FAILURE(createAll());
    ASSERT_EQ(controller->put_Bounds({0, 0, 400, 300}), S_OK);
    struct Case {
        COREWEBVIEW2_COLOR set;
        COLORREF painted;
    };
    for (const Case& c : {Case{{255, 19, 24, 24}, RGB(19, 24, 24)}, Case{{0, 19, 24, 24}, RGB(255, 255, 255)}}) {
        ASSERT_EQ(controller3()->put_DefaultBackgroundColor(c.set), S_OK);
        UpdateWindow(viewWindow);
        HDC dc = GetDC(viewWindow);
        COLORREF corner = GetPixel(dc, 398, 298);
        ReleaseDC(viewWindow, dc);
        EXPECT_EQ(corner, c.painted) << std::hex << corner;
    }
}

TEST_F(DevRuntime, PageFullScreenRaisesTheEventOnEveryChange)
{
    ASSERT_NO_FATAL_FAILURE(createAll());
    FullScreenHandler handler;
    std::vector<BOOL> seen;
    handler.onInvoke = [&](ICoreWebView2* sender, IUnknown* args) {
        EXPECT_EQ(sender, view);
        EXPECT_EQ(args, nullptr);
        BOOL state = FALSE;
        EXPECT_EQ(sender->get_ContainsFullScreenElement(&state), S_OK);
        seen.push_back(state);
    };
    EventRegistrationToken token;
    ASSERT_EQ(view->add_ContainsFullScreenElementChanged(&handler, &token), S_OK);
    EXPECT_EQ(handler.refs, 2u);

    struct Step {
        UINT message;
        WPARAM wParam;
    };
    // Control message on, the same again (no change), Esc, F11, control message off.
    for (const Step& s : {Step{devFullScreenMessage, 1}, Step{devFullScreenMessage, 1}, Step{WM_KEYDOWN, VK_ESCAPE},
                          Step{WM_KEYDOWN, VK_F11}, Step{devFullScreenMessage, 0}, Step{devFullScreenMessage, 7}})
        PostMessageW(viewWindow, s.message, s.wParam, 0);
    drainPosted();
    EXPECT_EQ(seen, (std::vector<BOOL>{TRUE, FALSE, TRUE, FALSE}));
    int events = 0;
    for (const std::string& line : logLines())
        if (line.rfind("event ContainsFullScreenElementChanged ", 0) == 0) ++events;
    EXPECT_EQ(events, 4);

    ASSERT_EQ(view->remove_ContainsFullScreenElementChanged(token), S_OK);
    EXPECT_EQ(handler.refs, 1u);
    PostMessageW(viewWindow, devFullScreenMessage, 1, 0);
    drainPosted();
    EXPECT_EQ(seen.size(), 4u);
}

// A ProcessFailed handler that keeps the kinds it was told, checking the sender.
struct ProcessFailedWatch {
    explicit ProcessFailedWatch(ICoreWebView2* view)
    {
        handler.onInvoke = [this, view](ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args) {
            EXPECT_EQ(sender, view);
            COREWEBVIEW2_PROCESS_FAILED_KIND kind = -1;
            EXPECT_EQ(args->get_ProcessFailedKind(&kind), S_OK);
            kinds.push_back(kind);
        };
    }
    ProcessFailedHandler handler;
    std::vector<COREWEBVIEW2_PROCESS_FAILED_KIND> kinds;
};

int linesStartingWith(const char* prefix)
{
    int n = 0;
    for (const std::string& line : logLines())
        n += line.rfind(prefix, 0) == 0;
    return n;
}

// The browser's exit closes the view: its window goes, the event says so,
// and every call on the old controller and view fails from then on. The
// environment stays usable; its next view runs in a new browser.
TEST_F(DevRuntime, BrowserExitClosesTheViewForGood)
{
    ASSERT_NO_FATAL_FAILURE(createAll());
    ICoreWebView2Controller3* c3 = controller3();
    ProcessFailedWatch watch(view);
    EventRegistrationToken token;
    ASSERT_EQ(view->add_ProcessFailed(&watch.handler, &token), S_OK);
    EXPECT_EQ(watch.handler.refs, 2u);

    // The window goes and the calls fail at once; the event comes through the queue.
    const HRESULT closed = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    PostMessageW(viewWindow, devProcessFailedMessage, COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED, 0);
    drainPosted();
    EXPECT_FALSE(IsWindow(viewWindow));
    EXPECT_EQ(linesStartingWith("browser exited"), 1);
    EXPECT_TRUE(watch.kinds.empty());
    EXPECT_EQ(controller->put_Bounds({0, 0, 10, 10}), closed);
    ASSERT_TRUE(pumpUntil([&] { return !watch.kinds.empty(); }));
    EXPECT_EQ(watch.kinds, (std::vector<COREWEBVIEW2_PROCESS_FAILED_KIND>{0}));
    EXPECT_EQ(linesStartingWith("event ProcessFailed 0"), 1);

    FullScreenHandler fullScreen;
    ProcessFailedHandler another;
    ScriptHandler script;
    ICoreWebView2* core = nullptr;
    ICoreWebView2Settings* set = nullptr;
    LPWSTR source = nullptr;
    BOOL flag = FALSE;
    struct Call {
        const char* name;
        std::function<HRESULT()> call;
    };
    const Call calls[] = {
        {"put_Bounds", [&] { return controller->put_Bounds({0, 0, 10, 10}); }},
        {"put_IsVisible", [&] { return controller->put_IsVisible(FALSE); }},
        {"MoveFocus", [&] { return controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC); }},
        {"NotifyParentWindowPositionChanged", [&] { return controller->NotifyParentWindowPositionChanged(); }},
        {"get_CoreWebView2", [&] { return controller->get_CoreWebView2(&core); }},
        {"put_DefaultBackgroundColor", [&] { return c3->put_DefaultBackgroundColor({255, 1, 2, 3}); }},
        {"put_BoundsMode", [&] { return c3->put_BoundsMode(COREWEBVIEW2_BOUNDS_MODE_USE_RAW_PIXELS); }},
        {"put_ShouldDetectMonitorScaleChanges", [&] { return c3->put_ShouldDetectMonitorScaleChanges(TRUE); }},
        {"SetBoundsAndZoomFactor", [&] { return controller->SetBoundsAndZoomFactor({0, 0, 1, 1}, 1.0); }},
        {"get_Settings", [&] { return view->get_Settings(&set); }},
        {"get_Source", [&] { return view->get_Source(&source); }},
        {"Navigate", [&] { return view->Navigate(L"https://again.example/"); }},
        {"Reload", [&] { return view->Reload(); }},
        {"add_ContainsFullScreenElementChanged",
         [&] { return view->add_ContainsFullScreenElementChanged(&fullScreen, &token); }},
        {"get_ContainsFullScreenElement", [&] { return view->get_ContainsFullScreenElement(&flag); }},
        {"add_ProcessFailed", [&] { return view->add_ProcessFailed(&another, &token); }},
        {"AddScriptToExecuteOnDocumentCreated", [&] { return view->AddScriptToExecuteOnDocumentCreated(L"x", &script); }},
        {"Stop", [&] { return view->Stop(); }},
        {"Close", [&] { return controller->Close(); }},
    };
    for (const Call& c : calls) {
        const int before = linesStartingWith((std::string(c.name) + " -> 0x8007139F").c_str());
        EXPECT_EQ(c.call(), closed) << c.name;
        EXPECT_EQ(linesStartingWith((std::string(c.name) + " -> 0x8007139F").c_str()), before + 1) << c.name;
    }
    EXPECT_EQ(core, nullptr);
    EXPECT_EQ(set, nullptr);
    EXPECT_EQ(source, nullptr);
    EXPECT_EQ(fullScreen.refs + another.refs + script.refs, 3u) << "a refused handler is not kept";

    ControllerHandler created;
    ICoreWebView2Controller* next = nullptr;
    created.onInvoke = [&](HRESULT hr, ICoreWebView2Controller* result) {
        EXPECT_EQ(hr, S_OK);
        next = result;
        if (next) next->AddRef();
    };
    ASSERT_EQ(environment->CreateCoreWebView2Controller(parent, &created), S_OK);
    ASSERT_TRUE(pumpUntil([&] { return created.calls > 0; }));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->put_Bounds({0, 0, 300, 200}), S_OK);
    ICoreWebView2* nextView = nullptr;
    ASSERT_EQ(next->get_CoreWebView2(&nextView), S_OK);
    EXPECT_EQ(nextView->Navigate(L"https://again.example/"), S_OK);
    EXPECT_NE(FindWindowExW(parent, nullptr, devViewClass, nullptr), nullptr);
    nextView->Release();
    next->Release();
}

// After a browser's exit both ProcessFailed (kind 0) and the environment's
// BrowserProcessExited come through the queue, in the order asked for, and
// either can be held back; the view's window goes before them, or, if asked,
// after them. Each browser has a process id of its own; a removed handler
// hears nothing more.
TEST_F(DevRuntime, BrowserExitRaisesBothEventsInTheOrderAskedFor)
{
    ASSERT_NO_FATAL_FAILURE(createAll());
    ICoreWebView2Environment5* environment5 = nullptr;
    ASSERT_EQ(environment->QueryInterface(iidCoreWebView2Environment5, reinterpret_cast<void**>(&environment5)), S_OK);
    environment5->Release();  // the environment keeps it alive
    std::vector<std::string> events;
    std::vector<UINT32> processIds;
    BrowserExitedHandler exited;
    exited.onInvoke = [&](ICoreWebView2Environment* sender, ICoreWebView2BrowserProcessExitedEventArgs* args) {
        EXPECT_EQ(sender, environment);
        COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND kind = -1;
        EXPECT_EQ(args->get_BrowserProcessExitKind(&kind), S_OK);
        EXPECT_EQ(kind, COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_FAILED);
        UINT32 id = 0;
        EXPECT_EQ(args->get_BrowserProcessId(&id), S_OK);
        processIds.push_back(id);
        events.push_back("BrowserProcessExited");
    };
    ProcessFailedHandler failed;
    failed.onInvoke = [&](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*) {
        events.push_back(IsWindow(viewWindow) ? "ProcessFailed, the view's window still there" : "ProcessFailed");
    };
    EventRegistrationToken exitToken, failedToken;
    ASSERT_EQ(environment5->add_BrowserProcessExited(&exited, &exitToken), S_OK);
    EXPECT_EQ(exited.refs, 2u);

    struct Case {
        const char* name;
        const wchar_t* exitedFirst;
        const wchar_t* hold;
        std::vector<std::string> beforeRelease;  // with one held back
        std::vector<std::string> expected;
        const wchar_t* windowAfter;  // VESTRAL_DEVRUNTIME_PROCESS_FAILED_FIRST
    };
    const Case cases[] = {
        {"ProcessFailed first", nullptr, nullptr, {}, {"ProcessFailed", "BrowserProcessExited"}, nullptr},
        {"BrowserProcessExited first", L"1", nullptr, {}, {"BrowserProcessExited", "ProcessFailed"}, nullptr},
        {"BrowserProcessExited held", nullptr, L"BrowserProcessExited", {"ProcessFailed"},
         {"ProcessFailed", "BrowserProcessExited"}, nullptr},
        {"ProcessFailed held", L"1", L"ProcessFailed", {"BrowserProcessExited"},
         {"BrowserProcessExited", "ProcessFailed"}, nullptr},
        {"the view's window goes after the events", nullptr, nullptr, {},
         {"ProcessFailed, the view's window still there", "BrowserProcessExited"}, L"1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != &cases[0]) {  // each case's browser is a new one, started by a new view
            release(view);
            release(controller);
            ControllerHandler created;
            created.onInvoke = [&](HRESULT, ICoreWebView2Controller* result) {
                controller = result;
                if (result) result->AddRef();
            };
            ASSERT_EQ(environment->CreateCoreWebView2Controller(parent, &created), S_OK);
            ASSERT_TRUE(pumpUntil([&] { return created.calls > 0; }));
            ASSERT_NE(controller, nullptr);
            ASSERT_EQ(controller->get_CoreWebView2(&view), S_OK);
            viewWindow = FindWindowExW(parent, nullptr, devViewClass, nullptr);
        }
        ASSERT_EQ(view->add_ProcessFailed(&failed, &failedToken), S_OK);
        SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_BROWSER_EXITED_FIRST", c.exitedFirst);
        SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_HOLD", c.hold);
        SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_PROCESS_FAILED_FIRST", c.windowAfter);
        events.clear();
        PostMessageW(viewWindow, devProcessFailedMessage, COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED, 0);
        // The exit posts the events; once they came, nothing more is on its way.
        const std::vector<std::string>& first = c.hold ? c.beforeRelease : c.expected;
        EXPECT_TRUE(pumpUntil([&] { return events.size() >= first.size(); }));
        drainPosted();
        EXPECT_EQ(events, first);
        if (c.hold) {
            PostMessageW(findDevQueue(GetCurrentProcessId()), devReleaseHeldMessage, 0, 0);  // the one environment's
            drainPosted();
            EXPECT_EQ(events, c.expected);
        }
        EXPECT_FALSE(IsWindow(viewWindow)) << "the view's window stayed";
    }
    SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_HOLD", nullptr);
    ASSERT_EQ(processIds.size(), 5u);
    EXPECT_EQ(std::count(processIds.begin(), processIds.end(), processIds[0]), 1) << "one id per browser";

    ASSERT_EQ(environment5->remove_BrowserProcessExited(exitToken), S_OK);
    EXPECT_EQ(exited.refs, 1u);
}

// An update replaced this copy's version: its install folder, marked by the
// install tool, counts as removed once no browser of this copy runs, and a
// new environment from it then fails as the real runtime's removed folder
// makes it fail.
TEST_F(DevRuntime, AReplacedVersionFailsNewEnvironmentsOnceItsBrowserExited)
{
    ASSERT_NO_FATAL_FAILURE(createAll());
    ASSERT_TRUE(CloseHandle(CreateFileW(removalMarker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr)));
    auto newEnvironment = [&] {
        HRESULT result = E_PENDING;
        EnvironmentHandler handler;
        handler.onInvoke = [&](HRESULT hr, ICoreWebView2Environment* made) {
            result = hr;
            EXPECT_EQ(made != nullptr, SUCCEEDED(hr));
        };
        EXPECT_EQ(createEnvironmentExport(true, 0, nullptr, nullptr, &handler), S_OK);
        EXPECT_TRUE(pumpUntil([&] { return handler.calls > 0; }));
        return result;
    };
    EXPECT_EQ(newEnvironment(), S_OK) << "still in use by its browser";

    PostMessageW(viewWindow, devProcessFailedMessage, COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED, 0);
    drainPosted();
    EXPECT_EQ(newEnvironment(), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(linesStartingWith("install folder removed"), 1);

    ASSERT_TRUE(DeleteFileW(removalMarker.c_str()));
    EXPECT_EQ(newEnvironment(), S_OK) << "installed again";
}

// A page's exit leaves the crashed page until Reload; other kinds are the
// event alone. Removing the handler ends its events.
TEST_F(DevRuntime, PageExitShowsUntilReloadAndOtherKindsAreTheEventAlone)
{
    ASSERT_NO_FATAL_FAILURE(createAll());
    ProcessFailedWatch watch(view);
    EventRegistrationToken token;
    ASSERT_EQ(view->add_ProcessFailed(&watch.handler, &token), S_OK);
    for (WPARAM kind : {1, 2, 6})
        PostMessageW(viewWindow, devProcessFailedMessage, kind, 0);
    drainPosted();
    EXPECT_EQ(watch.kinds, (std::vector<COREWEBVIEW2_PROCESS_FAILED_KIND>{1, 2, 6}));
    EXPECT_TRUE(IsWindow(viewWindow));
    EXPECT_EQ(linesStartingWith("page crashed"), 1);
    EXPECT_EQ(linesStartingWith("browser exited"), 0);
    EXPECT_EQ(controller->put_Bounds({0, 0, 300, 200}), S_OK);

    EXPECT_EQ(view->Reload(), S_OK);
    EXPECT_EQ(view->Reload(), S_OK);
    EXPECT_EQ(linesStartingWith("Reload"), 2);
    EXPECT_EQ(linesStartingWith("page reloaded"), 1) << "the second Reload found the page well";

    ASSERT_EQ(view->remove_ProcessFailed(token), S_OK);
    EXPECT_EQ(watch.handler.refs, 1u);
    PostMessageW(viewWindow, devProcessFailedMessage, 2, 0);
    drainPosted();
    EXPECT_EQ(watch.kinds.size(), 3u);
}

// A page that stops answering is reported again every few seconds until a
// Reload brings it back.
TEST_F(DevRuntime, AnUnresponsivePageIsReportedAgainUntilReloaded)
{
    ASSERT_NO_FATAL_FAILURE(createAll());
    ProcessFailedWatch watch(view);
    EventRegistrationToken token;
    ASSERT_EQ(view->add_ProcessFailed(&watch.handler, &token), S_OK);
    PostMessageW(viewWindow, devHangMessage, 1, 0);
    ASSERT_TRUE(pumpUntil([&] { return watch.kinds.size() == 2; })) << "reported again";
    EXPECT_EQ(watch.kinds, (std::vector<COREWEBVIEW2_PROCESS_FAILED_KIND>{2, 2}));
    EXPECT_EQ(view->Reload(), S_OK);
    EXPECT_EQ(linesStartingWith("page answers again"), 1);
    const DWORD start = GetTickCount();
    pumpUntil([&] { return GetTickCount() - start > 2500; });
    EXPECT_EQ(watch.kinds.size(), 2u) << "no report once the page answers";
    ASSERT_EQ(view->remove_ProcessFailed(token), S_OK);
}

// Which navigations load a document (ContentLoading, its error page
// included) and which leave the page as it was: a download, a stopped load,
// an overtaken navigation, another program's scheme. A download raises
// DownloadStarting after its end; unhandled, the runtime saves the file.
TEST_F(DevRuntime, OnlyNavigationsThatLoadADocumentRaiseContentLoading)
{
    ASSERT_NO_FATAL_FAILURE(createAll());
    ICoreWebView2_4* view4 = nullptr;
    ASSERT_EQ(view->QueryInterface(iidCoreWebView2_4, reinterpret_cast<void**>(&view4)), S_OK);
    view4->Release();  // the view keeps it alive
    std::vector<std::string> events;
    ContentLoadingHandler content;
    content.onInvoke = [&](ICoreWebView2* sender, ICoreWebView2ContentLoadingEventArgs* args) {
        EXPECT_EQ(sender, view);
        UINT64 id = 0;
        BOOL error = -1;
        EXPECT_EQ(args->get_NavigationId(&id), S_OK);
        EXPECT_EQ(args->get_IsErrorPage(&error), S_OK);
        events.push_back("content " + std::to_string(id) + " error=" + std::to_string(error));
    };
    NavigationHandler completed;
    completed.onInvoke = [&](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
        UINT64 id = 0;
        BOOL success = -1;
        COREWEBVIEW2_WEB_ERROR_STATUS status = -1;
        args->get_NavigationId(&id);
        args->get_IsSuccess(&success);
        args->get_WebErrorStatus(&status);
        events.push_back("end " + std::to_string(id) + " success=" + std::to_string(success) +
                         " status=" + std::to_string(status));
    };
    BOOL handle = FALSE;
    DownloadHandler download;
    download.onInvoke = [&](ICoreWebView2* sender, ICoreWebView2DownloadStartingEventArgs* args) {
        EXPECT_EQ(sender, view);
        BOOL cancel = -1, handled = -1;
        EXPECT_EQ(args->get_Cancel(&cancel), S_OK);
        EXPECT_EQ(args->get_Handled(&handled), S_OK);
        EXPECT_EQ(cancel, FALSE);
        EXPECT_EQ(handled, FALSE);
        if (handle) {
            EXPECT_EQ(args->put_Handled(TRUE), S_OK);
        }
        events.push_back("download");
    };
    EventRegistrationToken tokens[3];
    ASSERT_EQ(view->add_ContentLoading(&content, &tokens[0]), S_OK);
    ASSERT_EQ(view->add_NavigationCompleted(&completed, &tokens[1]), S_OK);
    ASSERT_EQ(view4->add_DownloadStarting(&download, &tokens[2]), S_OK);
    auto go = [&](const wchar_t* uri) {
        COPYDATASTRUCT data = {devGoMessage, static_cast<DWORD>((wcslen(uri) + 1) * sizeof(wchar_t)),
                               const_cast<wchar_t*>(uri)};
        EXPECT_EQ(SendMessageW(viewWindow, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), TRUE);
    };
    HWND queue = findDevQueue(GetCurrentProcessId());
    struct Step {
        const char* name;
        std::function<void()> act;
        std::vector<std::string> events;
        const char* log;  // a line the step leaves in the log, or NULL
    };
    const Step steps[] = {
        {"a page loads", [&] { view->Navigate(L"https://a.example/"); }, {"content 1 error=0", "end 1 success=1 status=0"},
         nullptr},
        {"the network is gone", [&] {
             SendMessageW(viewWindow, devNetworkMessage, 0, 0);
             view->Navigate(L"https://b.example/");
         }, {"content 2 error=1", "end 2 success=0 status=11"}, nullptr},
        {"an HTTP error answer", [&] {
             SendMessageW(viewWindow, devNetworkMessage, 1, 0);
             SendMessageW(viewWindow, devNavigationFailMessage, 0, 503);
             view->Navigate(L"https://c.example/");
         }, {"content 3 error=0", "end 3 success=0 status=0"}, nullptr},
        // WebView2Feedback #2163 and #4417.
        {"a download, aborted", [&] {
             SendMessageW(viewWindow, devDownloadMessage, 9, 0);
             go(L"https://a.example/replay.vrp");
         }, {"end 4 success=0 status=9", "download"}, "download saved to the default folder, the runtime's dialog shown"},
        {"a download, unknown, handled", [&] {
             handle = TRUE;
             SendMessageW(viewWindow, devDownloadMessage, 0, 0);
             go(L"https://a.example/wallpaper.png");
         }, {"end 5 success=0 status=0", "download"}, "download goes on without the runtime's dialog"},
        {"another program's scheme", [&] { go(L"mailto:support@example.com"); }, {"end 6 success=0 status=9"},
         nullptr},
        {"window.stop() while loading", [&] {
             SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_HOLD", L"NavigationCompleted");
             view->Navigate(L"https://d.example/");
             PostMessageW(viewWindow, devStopMessage, 0, 0);
             drainPosted();
             SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_HOLD", nullptr);
             PostMessageW(queue, devReleaseHeldMessage, 0, 0);
         }, {"end 7 success=0 status=9"}, nullptr},
        {"overtaken", [&] {
             SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_HOLD", L"NavigationCompleted");
             view->Navigate(L"https://e.example/");
             view->Navigate(L"https://f.example/");
             SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_HOLD", nullptr);
             PostMessageW(queue, devReleaseHeldMessage, 0, 0);
         }, {"end 8 success=0 status=9", "content 9 error=0", "end 9 success=1 status=0"}, nullptr},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        events.clear();
        step.act();
        drainPosted();
        drainPosted();
        EXPECT_EQ(events, step.events);
        if (step.log) {
            EXPECT_EQ(linesStartingWith(step.log), 1);
        }
    }
    EXPECT_EQ(view->remove_ContentLoading(tokens[0]), S_OK);
    EXPECT_EQ(view->remove_NavigationCompleted(tokens[1]), S_OK);
    EXPECT_EQ(view4->remove_DownloadStarting(tokens[2]), S_OK);
    EXPECT_EQ(content.refs, 1u);
    EXPECT_EQ(download.refs, 1u);
}

// A new window the page asks for: what the request says, and what comes of
// it. Handled, nothing opens; otherwise the runtime opens a popup of its own.
// window.close() raises WindowCloseRequested with a plain IUnknown.
TEST_F(DevRuntime, NewWindowAndCloseRequestsCarryWhatThePageAsked)
{
    ASSERT_NO_FATAL_FAILURE(createAll());
    std::vector<std::string> requests;
    BOOL handle = FALSE;
    NewWindowHandler newWindow;
    newWindow.onInvoke = [&](ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args) {
        EXPECT_EQ(sender, view);
        LPWSTR uri = nullptr;
        BOOL user = -1, size = -1, position = -1, menu = -1;
        ICoreWebView2WindowFeatures* features = nullptr;
        EXPECT_EQ(args->get_Uri(&uri), S_OK);
        EXPECT_EQ(args->get_IsUserInitiated(&user), S_OK);
        ASSERT_EQ(args->get_WindowFeatures(&features), S_OK);
        EXPECT_EQ(features->get_HasSize(&size), S_OK);
        EXPECT_EQ(features->get_HasPosition(&position), S_OK);
        EXPECT_EQ(features->get_ShouldDisplayMenuBar(&menu), S_OK);
        EXPECT_EQ(features->Release(), 0u);
        requests.push_back(utf8(uri) + " user=" + std::to_string(user) + " size=" + std::to_string(size) +
                           " position=" + std::to_string(position) + " menu=" + std::to_string(menu));
        CoTaskMemFree(uri);
        if (handle) {
            EXPECT_EQ(args->put_Handled(TRUE), S_OK);
        }
    };
    int closes = 0;
    CloseHandler close;
    close.onInvoke = [&](ICoreWebView2* sender, IUnknown* args) {
        EXPECT_EQ(sender, view);
        void* other = reinterpret_cast<void*>(1);
        EXPECT_EQ(args->QueryInterface(iidNavigationCompletedEventArgs, &other), E_NOINTERFACE);
        closes++;
    };
    EventRegistrationToken tokens[2];
    ASSERT_EQ(view->add_NewWindowRequested(&newWindow, &tokens[0]), S_OK);
    ASSERT_EQ(view->add_WindowCloseRequested(&close, &tokens[1]), S_OK);
    auto ask = [&](const wchar_t* request) {
        COPYDATASTRUCT data = {devNewWindowMessage, static_cast<DWORD>((wcslen(request) + 1) * sizeof(wchar_t)),
                               const_cast<wchar_t*>(request)};
        return SendMessageW(viewWindow, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    };
    EXPECT_EQ(ask(L"u https://forum.example/"), TRUE);
    EXPECT_EQ(ask(L"sp https://login.example/a b"), TRUE);
    drainPosted();
    handle = TRUE;
    EXPECT_EQ(ask(L"- https://forum.example/"), TRUE);
    for (const wchar_t* refused : {L"x https://forum.example/", L"u", L"u ", L" https://forum.example/"})
        EXPECT_EQ(ask(refused), FALSE) << utf8(refused);
    drainPosted();
    EXPECT_EQ(requests, (std::vector<std::string>{"https://forum.example/ user=1 size=0 position=0 menu=1",
                                                   "https://login.example/a b user=0 size=1 position=1 menu=0",
                                                   "https://forum.example/ user=0 size=0 position=0 menu=1"}));
    EXPECT_EQ(linesStartingWith("the runtime opens a popup of its own"), 2);
    EXPECT_EQ(linesStartingWith("new window handled by the app"), 1);

    PostMessageW(viewWindow, devCloseMessage, 0, 0);
    drainPosted();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(IsWindow(viewWindow)) << "closing is the app's to do";
    EXPECT_EQ(view->remove_NewWindowRequested(tokens[0]), S_OK);
    EXPECT_EQ(view->remove_WindowCloseRequested(tokens[1]), S_OK);
    EXPECT_EQ(newWindow.refs, 1u);
    EXPECT_EQ(close.refs, 1u);
}

// What the page reports of itself, as the view window's text.
std::string pageState(HWND viewWindow)
{
    wchar_t state[128] = L"";
    GetWindowTextW(viewWindow, state, 128);
    return utf8(state);
}

// The real view follows monitor scale changes only while it tracks them;
// otherwise the app sets the rasterization scale itself.
TEST_F(DevRuntime, PageFollowsTheMonitorScaleOnlyWhileTracked)
{
    ASSERT_NO_FATAL_FAILURE(createAll());
    ICoreWebView2Controller3* c3 = controller3();
    double scale = 0;
    ASSERT_EQ(c3->get_RasterizationScale(&scale), S_OK);
    EXPECT_EQ(scale, GetDpiForWindow(parent) / 96.0);
    BOOL tracking = FALSE;
    ASSERT_EQ(c3->get_ShouldDetectMonitorScaleChanges(&tracking), S_OK);
    EXPECT_TRUE(tracking);  // the runtime's default

    struct Step {
        const char* name;
        BOOL track;
        WPARAM monitorPercent;  // 0: the app sets 1.25 itself
        double expected;
        const char* logged;
    };
    const Step steps[] = {
        {"tracked", TRUE, 150, 1.5, "monitor scale 1.5 followed"},
        {"not tracked", FALSE, 200, 1.5, "monitor scale 2 ignored"},
        {"set by the app", FALSE, 0, 1.25, "put_RasterizationScale 1.25"},
        {"tracked again", TRUE, 100, 1.0, "monitor scale 1 followed"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        DeleteFileW(logPath.c_str());
        ASSERT_EQ(c3->put_ShouldDetectMonitorScaleChanges(step.track), S_OK);
        if (step.monitorPercent)
            PostMessageW(viewWindow, devMonitorScaleMessage, step.monitorPercent, 0);
        else
            ASSERT_EQ(c3->put_RasterizationScale(1.25), S_OK);
        drainPosted();
        ASSERT_EQ(c3->get_RasterizationScale(&scale), S_OK);
        EXPECT_EQ(scale, step.expected);
        char shown[64];
        snprintf(shown, sizeof shown, "devicePixelRatio=%g", step.expected);
        EXPECT_NE(pageState(viewWindow).find(shown), std::string::npos) << pageState(viewWindow);
        std::vector<std::string> log = logLines();
        EXPECT_NE(std::find(log.begin(), log.end(), step.logged), log.end());
    }
}

// What a finished navigation reports, read as the launcher reads it.
struct Finished {
    UINT64 id;
    BOOL success;
    COREWEBVIEW2_WEB_ERROR_STATUS status;
    int http;
    std::string source;
};

TEST_F(DevRuntime, NavigationsEndAsTheNetworkAndThePageAllow)
{
    ASSERT_NO_FATAL_FAILURE(createAll());
    NavigationHandler handler;
    std::vector<Finished> finished;
    handler.onInvoke = [&](ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs* args) {
        Finished f = {};
        EXPECT_EQ(args->get_NavigationId(&f.id), S_OK);
        EXPECT_EQ(args->get_IsSuccess(&f.success), S_OK);
        EXPECT_EQ(args->get_WebErrorStatus(&f.status), S_OK);
        ICoreWebView2NavigationCompletedEventArgs2* args2 = nullptr;
        EXPECT_EQ(args->QueryInterface(iidNavigationCompletedEventArgs2, reinterpret_cast<void**>(&args2)), S_OK);
        if (args2) {
            EXPECT_EQ(args2->get_HttpStatusCode(&f.http), S_OK);
            args2->Release();
        }
        LPWSTR source = nullptr;
        EXPECT_EQ(sender->get_Source(&source), S_OK);
        f.source = utf8(source);
        CoTaskMemFree(source);
        finished.push_back(f);
    };
    EventRegistrationToken token;
    ASSERT_EQ(view->add_NavigationCompleted(&handler, &token), S_OK);
    auto text = [&] {
        wchar_t buffer[512] = L"";
        GetWindowTextW(viewWindow, buffer, 512);
        std::string all = utf8(buffer);
        return all.substr(all.find('\n') + 1);  // what the page shows, after its state
    };
    const wchar_t html[] =
        L"<html><head><title>T</title><style>p{color:red}</style></head><body><h1>Нет\n  &amp; связи</h1>"
        L"<a href=\"https://c.example/?q=1&amp;r=2\">Повторить</a></body></html>";

    struct Step {
        const char* name;
        std::function<void()> act;
        Finished expected;
        const char* shown;
    };
    const Step steps[] = {
        {"online", [&] { view->Navigate(L"https://a.example/"); }, {1, TRUE, 0, 200, "https://a.example/"},
         "https://a.example/"},
        {"offline", [&] {
             PostMessageW(viewWindow, devNetworkMessage, 0, 0);
             drainPosted();
             view->Navigate(L"https://b.example/");
         }, {2, FALSE, 11, 0, "https://b.example/"}, "Can't reach this page (error 11): https://b.example/"},
        {"a page from a string needs no network", [&] { view->NavigateToString(html); },
         {3, TRUE, 0, 200, "about:blank"}, "Нет & связи Повторить"},
        {"its link, offline", [&] {
             PostMessageW(viewWindow, WM_LBUTTONDOWN, MK_LBUTTON, 0);
             drainPosted();  // the click; its navigation's end is posted meanwhile
         },
         {4, FALSE, 11, 0, "https://c.example/?q=1&r=2"}, "Can't reach this page (error 11): https://c.example/?q=1&r=2"},
        {"a certificate error, once", [&] {
             PostMessageW(viewWindow, devNetworkMessage, 1, 0);
             PostMessageW(viewWindow, devNavigationFailMessage, 2, 0);
             drainPosted();
             view->Navigate(L"https://d.example/");
         }, {5, FALSE, 2, 0, "https://d.example/"}, "Can't reach this page (error 2): https://d.example/"},
        {"then online again", [&] { view->Navigate(L"https://d.example/"); }, {6, TRUE, 0, 200, "https://d.example/"},
         "https://d.example/"},
        {"unknown, a server answered", [&] {
             PostMessageW(viewWindow, devNavigationFailMessage, 0, 502);
             drainPosted();
             view->Navigate(L"https://e.example/");
         }, {7, FALSE, 0, 502, "https://e.example/"}, "The server's page (HTTP 502): https://e.example/"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        finished.clear();
        step.act();
        drainPosted();
        ASSERT_EQ(finished.size(), 1u);
        const Finished& f = finished[0];
        EXPECT_EQ(f.id, step.expected.id);
        EXPECT_EQ(f.success, step.expected.success);
        EXPECT_EQ(f.status, step.expected.status);
        EXPECT_EQ(f.http, step.expected.http);
        EXPECT_EQ(f.source, step.expected.source);
        EXPECT_EQ(text(), step.shown);
    }

    // A navigation overtaken by the next one ends aborted; the page shows the last.
    finished.clear();
    view->Navigate(L"https://f.example/");
    view->Navigate(L"https://g.example/");
    drainPosted();
    ASSERT_EQ(finished.size(), 2u);
    EXPECT_EQ(finished[0].status, COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED);
    EXPECT_FALSE(finished[0].success);
    EXPECT_TRUE(finished[1].success);
    EXPECT_EQ(text(), "https://g.example/");

    std::vector<std::string> log = logLines();
    for (const char* line : {"network off", "network on", "navfail 2 http=0", "page follows https://c.example/?q=1&r=2",
                             "event NavigationCompleted id=8 success=0 status=9 http=0"})
        EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
    EXPECT_EQ(view->remove_NavigationCompleted(token), S_OK);
    EXPECT_EQ(handler.refs, 1u);
}

using NavigationStartingHandler =
    Handler<ICoreWebView2NavigationStartingEventHandler, iidNavigationStartingEventHandler, ICoreWebView2*,
            ICoreWebView2NavigationStartingEventArgs*>;

// Every top-level navigation starts, then ends under the same id, whoever
// started it: the app, the page (a link, its script, window.stop()), history
// or the player (Alt+Left, the mouse's back button, F5).
TEST_F(DevRuntime, EveryNavigationStartsAndEndsUnderOneId)
{
    ASSERT_NO_FATAL_FAILURE(createAll());
    std::vector<std::string> events;
    NavigationStartingHandler starting;
    starting.onInvoke = [&](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        UINT64 id = 0;
        LPWSTR uri = nullptr;
        EXPECT_EQ(args->get_NavigationId(&id), S_OK);
        EXPECT_EQ(args->get_Uri(&uri), S_OK);
        events.push_back("start " + std::to_string(id) + " " + utf8(uri));
        CoTaskMemFree(uri);
    };
    NavigationHandler completed;
    completed.onInvoke = [&](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
        Finished f = {};
        args->get_NavigationId(&f.id);
        args->get_IsSuccess(&f.success);
        args->get_WebErrorStatus(&f.status);
        ICoreWebView2NavigationCompletedEventArgs2* args2 = nullptr;
        if (SUCCEEDED(args->QueryInterface(iidNavigationCompletedEventArgs2, reinterpret_cast<void**>(&args2)))) {
            args2->get_HttpStatusCode(&f.http);
            args2->Release();
        }
        char text[96];
        snprintf(text, sizeof text, "end %llu success=%d status=%d http=%d", static_cast<unsigned long long>(f.id),
                 f.success, static_cast<int>(f.status), f.http);
        events.push_back(text);
    };
    EventRegistrationToken startToken, endToken;
    ASSERT_EQ(view->add_NavigationStarting(&starting, &startToken), S_OK);
    ASSERT_EQ(view->add_NavigationCompleted(&completed, &endToken), S_OK);
    HWND queue = findDevQueue(GetCurrentProcessId());
    ASSERT_NE(queue, nullptr);
    // The page's script navigating, as devruntime-control go sends it.
    auto go = [&](const wchar_t* uri) {
        COPYDATASTRUCT data = {devGoMessage, static_cast<DWORD>((wcslen(uri) + 1) * sizeof(wchar_t)),
                               const_cast<wchar_t*>(uri)};
        EXPECT_EQ(SendMessageW(viewWindow, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), TRUE);
    };
    auto post = [&](UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        PostMessageW(viewWindow, message, wParam, lParam);
    };
    // Held ends wait until released, so the page can act while they load.
    auto whileLoading = [&](const std::function<void()>& act) {
        SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_HOLD", L"NavigationCompleted");
        act();
        drainPosted();
        SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_HOLD", nullptr);
        PostMessageW(queue, devReleaseHeldMessage, 0, 0);
    };
    auto text = [&] {
        wchar_t buffer[512] = L"";
        GetWindowTextW(viewWindow, buffer, 512);
        std::string all = utf8(buffer);
        return all.substr(all.find('\n') + 1);
    };
    const wchar_t html[] = L"<p>Ждём</p><a href=\"https://e.example/\">Снова</a>";

    struct Step {
        const char* name;
        std::function<void()> act;
        std::vector<std::string> events;
        const char* shown;
        BOOL canGoBack;
    };
    const Step steps[] = {
        {"the app navigates", [&] { view->Navigate(L"https://a.example/"); },
         {"start 1 https://a.example/", "end 1 success=1 status=0 http=200"}, "https://a.example/", FALSE},
        // WebView2.idl, LaunchingExternalUriScheme.
        {"a link to another program", [&] { go(L"mailto:support@example.com"); },
         {"start 2 mailto:support@example.com", "end 2 success=0 status=9 http=0"}, "https://a.example/", FALSE},
        {"the page's script", [&] { go(L"https://b.example/"); },
         {"start 3 https://b.example/", "end 3 success=1 status=0 http=200"}, "https://b.example/", TRUE},
        {"an HTTP error answer", [&] {
             post(devNavigationFailMessage, 0, 503);
             drainPosted();
             go(L"https://c.example/");
         }, {"start 4 https://c.example/", "end 4 success=0 status=0 http=503"},
         "The server's page (HTTP 503): https://c.example/", TRUE},
        {"Alt+Left", [&] { post(WM_SYSKEYDOWN, VK_LEFT, 1 << 29); },
         {"start 5 https://b.example/", "end 5 success=1 status=0 http=200"}, "https://b.example/", TRUE},
        {"Left without Alt", [&] { post(WM_KEYDOWN, VK_LEFT, 0); }, {}, "https://b.example/", TRUE},
        {"the mouse's back button", [&] { post(WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON1)); },
         {"start 6 https://a.example/", "end 6 success=1 status=0 http=200"}, "https://a.example/", FALSE},
        {"GoBack with nothing before", [&] { EXPECT_EQ(view->GoBack(), S_OK); }, {}, "https://a.example/", FALSE},
        {"a page from a string", [&] { view->NavigateToString(html); },
         {"start 7 about:blank", "end 7 success=1 status=0 http=200"}, "Ждём Снова", TRUE},
        {"its link", [&] { post(WM_LBUTTONDOWN, MK_LBUTTON); },
         {"start 8 https://e.example/", "end 8 success=1 status=0 http=200"}, "https://e.example/", TRUE},
        {"back to it", [&] { post(devBackMessage); },
         {"start 9 about:blank", "end 9 success=1 status=0 http=200"}, "Ждём Снова", TRUE},
        {"GoBack", [&] { EXPECT_EQ(view->GoBack(), S_OK); },
         {"start 10 https://a.example/", "end 10 success=1 status=0 http=200"}, "https://a.example/", FALSE},
        {"reload", [&] { post(devReloadMessage); },
         {"start 11 https://a.example/", "end 11 success=1 status=0 http=200"}, "https://a.example/", FALSE},
        // WebView2Feedback #2757: the first navigation reports the abort.
        {"F5 while loading", [&] { whileLoading([&] {
             view->Navigate(L"https://f.example/");
             post(WM_KEYDOWN, VK_F5);
         }); },
         {"start 12 https://f.example/", "start 13 https://f.example/", "end 12 success=0 status=9 http=0",
          "end 13 success=1 status=0 http=200"}, "https://f.example/", TRUE},
        // WebView2.idl, HttpStatusCode: window.stop() may come with 200.
        {"window.stop() while loading", [&] { whileLoading([&] {
             view->Navigate(L"https://g.example/");
             post(devStopMessage);
         }); },
         {"start 14 https://g.example/", "end 14 success=0 status=9 http=200"}, "https://g.example/", TRUE},
        {"window.stop() after loading", [&] { post(devStopMessage); }, {}, "https://g.example/", TRUE},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        events.clear();
        step.act();
        drainPosted();
        drainPosted();  // the page's own navigation ends after the message that started it
        EXPECT_EQ(events, step.events);
        EXPECT_EQ(text(), step.shown);
        BOOL canGoBack = -1;
        EXPECT_EQ(view->get_CanGoBack(&canGoBack), S_OK);
        EXPECT_EQ(canGoBack, step.canGoBack);
    }

    // Another program's data that is no address is refused, and nothing starts.
    events.clear();
    const wchar_t spaced[] = L"https://a b/";
    const char bytes[] = "https://a/";
    COPYDATASTRUCT refused[] = {
        {devGoMessage, sizeof spaced, const_cast<wchar_t*>(spaced)},
        {devGoMessage, sizeof bytes, const_cast<char*>(bytes)},
        {devGoMessage, 4 * sizeof(wchar_t), const_cast<wchar_t*>(L"https://a/")},  // no terminator within
        {devGoMessage + 1, sizeof L"https://a/", const_cast<wchar_t*>(L"https://a/")},
    };
    for (COPYDATASTRUCT& data : refused)
        EXPECT_EQ(SendMessageW(viewWindow, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), FALSE);
    drainPosted();
    EXPECT_TRUE(events.empty());

    EXPECT_EQ(view->remove_NavigationStarting(startToken), S_OK);
    EXPECT_EQ(view->remove_NavigationCompleted(endToken), S_OK);
    EXPECT_EQ(starting.refs, 1u);
    EXPECT_EQ(completed.refs, 1u);
    std::vector<std::string> log = logLines();
    for (const char* line : {"page goes to mailto:support@example.com", "history back to https://b.example/",
                             "page reloads https://a.example/", "page stops loading", "page stops, nothing loading"})
        EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
}

TEST_F(DevRuntime, PageAndLogShowTheVisibilityState)
{
    ASSERT_NO_FATAL_FAILURE(createAll());
    EXPECT_EQ(pageState(viewWindow), "visibilityState=visible devicePixelRatio=1");
    struct Step {
        BOOL visible;
        const char* state;
        long logged;  // a change is logged once, the same state again not
    };
    for (const Step& step : {Step{FALSE, "visibilityState=hidden devicePixelRatio=1", 1},
                             Step{FALSE, "visibilityState=hidden devicePixelRatio=1", 0},
                             Step{TRUE, "visibilityState=visible devicePixelRatio=1", 1}}) {
        DeleteFileW(logPath.c_str());
        ASSERT_EQ(controller->put_IsVisible(step.visible), S_OK);
        EXPECT_EQ(pageState(viewWindow), step.state);
        std::vector<std::string> log = logLines();
        EXPECT_EQ(std::count(log.begin(), log.end(), std::string("page ") + step.state), step.logged);
    }
}

// Destroying the parent ends a pending creation with E_ABORT before
// DestroyWindow returns, and never completes it again.
TEST_F(DevRuntime, DestroyingTheParentAbortsAPendingControllerAtOnce)
{
    for (const wchar_t* delay : {L"0", L"40"}) {
        SCOPED_TRACE(utf8(delay));
        ASSERT_NO_FATAL_FAILURE(createEnvironment());
        DeleteFileW(logPath.c_str());
        SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_CONTROLLER_DELAY_MS", delay);
        HWND doomed = CreateWindowExW(0, L"STATIC", L"doomed", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, nullptr,
                                      nullptr, nullptr);
        ASSERT_NE(doomed, nullptr);
        ControllerHandler handler;
        bool destroying = false;
        bool insideDestroy = false;
        HRESULT result = S_OK;
        handler.onInvoke = [&](HRESULT hr, ICoreWebView2Controller* created) {
            result = hr;
            insideDestroy = destroying;
            EXPECT_EQ(created, nullptr);
        };
        ASSERT_EQ(environment->CreateCoreWebView2Controller(doomed, &handler), S_OK);
        destroying = true;
        DestroyWindow(doomed);
        destroying = false;
        EXPECT_EQ(handler.calls, 1);
        EXPECT_EQ(result, E_ABORT);
        EXPECT_TRUE(insideDestroy);
        // The creation's queued delivery lets go of the handler without calling it.
        EXPECT_TRUE(pumpUntil([&] { return handler.refs == 1; }));
        drainPosted();
        EXPECT_EQ(handler.calls, 1);
        std::vector<std::string> log = logLines();
        EXPECT_EQ(std::count(log.begin(), log.end(), "invoke ControllerCompleted 0x80004004"), 1);
        release(environment);
    }
}

TEST_F(DevRuntime, HeldCompletionsWaitUntilReleased)
{
    SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_HOLD", L"EnvironmentCompleted,ControllerCompleted");
    EnvironmentHandler environmentDone;
    environmentDone.onInvoke = [&](HRESULT, ICoreWebView2Environment* result) {
        environment = result;
        result->AddRef();
    };
    ASSERT_EQ(createEnvironmentExport(true, 0, nullptr, nullptr, &environmentDone), S_OK);
    drainPosted();
    EXPECT_EQ(environmentDone.calls, 0);
    // Other test programs running beside this one have queues of their own.
    HWND queue = findDevQueue(GetCurrentProcessId());
    ASSERT_NE(queue, nullptr);
    PostMessageW(queue, devReleaseHeldMessage, 0, 0);
    drainPosted();
    ASSERT_EQ(environmentDone.calls, 1);
    ASSERT_NE(environment, nullptr);

    ControllerHandler controllerDone;
    ASSERT_EQ(environment->CreateCoreWebView2Controller(parent, &controllerDone), S_OK);
    drainPosted();
    EXPECT_EQ(controllerDone.calls, 0);
    PostMessageW(queue, devReleaseHeldMessage, 0, 0);
    drainPosted();
    EXPECT_EQ(controllerDone.calls, 1);
    const std::vector<std::string> order = {"hold EnvironmentCompleted", "release EnvironmentCompleted",
                                            "hold ControllerCompleted", "release ControllerCompleted"};
    std::vector<std::string> seen;
    for (const std::string& line : logLines()) {
        if (line.rfind("hold ", 0) == 0 || line.rfind("release ", 0) == 0) seen.push_back(line);
    }
    EXPECT_EQ(seen, order);
}

TEST_F(DevRuntime, BrowserVersionIsTheInstallFolderName)
{
    ASSERT_NO_FATAL_FAILURE(createEnvironment());
    LPWSTR version = nullptr;
    ASSERT_EQ(environment->get_BrowserVersionString(&version), S_OK);
    EXPECT_STREQ(version, testVersion);
    CoTaskMemFree(version);
}

// The bare-name load that shows, from inside a host, whether its current
// directory is searched for libraries. This program leaves the search as
// it is, so a library only the current directory has is found there.
TEST_F(DevRuntime, LoadProbeReportsWhereABareNameIsFound)
{
    std::wstring root = logPath.substr(0, logPath.find_last_of(L'\\'));
    std::wstring current = root + L"\\current";
    CreateDirectoryW(current.c_str(), nullptr);
    ASSERT_TRUE(CopyFileW((ownFolder() + L"\\EmbeddedBrowserWebView.dll").c_str(),
                          (current + L"\\vestral-load-probe.dll").c_str(), FALSE));
    wchar_t saved[MAX_PATH];
    ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, saved), 0u);
    ASSERT_TRUE(SetCurrentDirectoryW(current.c_str()));
    for (const wchar_t* name : {L"vestral-load-probe.dll", L"vestral-nowhere.dll"}) {
        SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_LOAD_PROBE", name);
        createEnvironment();
        release(environment);
    }
    SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_LOAD_PROBE", nullptr);
    SetCurrentDirectoryW(saved);

    std::vector<std::string> probes;
    for (const std::string& line : logLines()) {
        if (line.rfind("probe ", 0) == 0) probes.push_back(line);
    }
    const std::vector<std::string> expected = {
        "probe LoadLibrary vestral-load-probe.dll loaded " + utf8(current) + "\\vestral-load-probe.dll",
        "probe LoadLibrary vestral-nowhere.dll not loaded 126",
    };
    EXPECT_EQ(probes, expected);
}

// The runtime's own dependency is found beside it, though this program's
// folder has a copy too: loaded as the launcher loads it, the runtime's
// dependencies come from its own folder.
TEST_F(DevRuntime, DependencyProbeNamesTheCopyBesideTheRuntime)
{
    SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_DEPENDENCY_PROBE", L"1");
    createEnvironment();
    SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_DEPENDENCY_PROBE", nullptr);

    std::vector<std::string> probes;
    for (const std::string& line : logLines()) {
        if (line.rfind("probe ", 0) == 0) probes.push_back(line);
    }
    const std::vector<std::string> expected = {"probe dependency " + utf8(runtimeFolder) + "\\" +
                                               utf8(devDependencyDll)};
    EXPECT_EQ(probes, expected);
}

}  // namespace
