// Every notice as the player sees it: one caption, its text, its icon and
// buttons. The box is inspected and answered from a timer that runs inside
// its own modal loop.
#include "launcher.h"
#include "support.h"

#include <gtest/gtest.h>

// The launcher's entry point (main.cpp, built under this name for the test).
int launcherMain();

namespace {

struct Seen {
    bool shown = false;
    std::wstring caption;
    std::wstring text;
    HICON icon = nullptr;
    bool yes = false, no = false, ok = false;
};

Seen seen;
int answer = IDOK;

BOOL CALLBACK findIcon(HWND child, LPARAM found)
{
    if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
        *reinterpret_cast<HICON*>(found) = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
    return TRUE;
}

BOOL CALLBACK findBox(HWND hwnd, LPARAM found)
{
    wchar_t cls[16];
    if (GetClassNameW(hwnd, cls, 16) && wcscmp(cls, L"#32770") == 0 && IsWindowVisible(hwnd)) {
        *reinterpret_cast<HWND*>(found) = hwnd;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK inspectBox(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), findBox, reinterpret_cast<LPARAM>(&box));
    if (!box)
        return;
    KillTimer(nullptr, timer);
    wchar_t text[1024] = L"";
    seen.shown = true;
    GetWindowTextW(box, text, 1024);
    seen.caption = text;
    GetDlgItemTextW(box, 0xFFFF, text, 1024);
    seen.text = text;
    EnumChildWindows(box, findIcon, reinterpret_cast<LPARAM>(&seen.icon));
    seen.yes = GetDlgItem(box, IDYES) != nullptr;
    seen.no = GetDlgItem(box, IDNO) != nullptr;
    seen.ok = GetDlgItem(box, IDOK) != nullptr;
    PostMessageW(box, WM_COMMAND, answer, 0);
}

// Shows a notice through `show` and returns what was seen.
template <class Show>
Seen watch(int reply, Show show)
{
    seen = Seen();
    answer = reply;
    UINT_PTR timer = SetTimer(nullptr, 0, 20, inspectBox);
    show();
    KillTimer(nullptr, timer);
    return seen;
}

struct NoticeCase {
    const wchar_t* text;
    UINT type;
    LPCWSTR icon;
    bool yesNo;
};

TEST(Notices, EachShowsItsTextIconAndButtonsUnderOneCaption)
{
    const NoticeCase cases[] = {
        {noticeRuntimeMissing, MB_YESNO | MB_ICONQUESTION, IDI_QUESTION, true},
        {noticeClassFailed, MB_ICONERROR, IDI_ERROR, false},
        {noticeWindowFailed, MB_ICONERROR, IDI_ERROR, false},
        {noticeProfileFailed, MB_ICONERROR, IDI_ERROR, false},
        {noticeEmbedFailed, MB_ICONERROR, IDI_ERROR, false},
        {noticeWebViewError, MB_ICONERROR, IDI_ERROR, false},
    };
    for (const NoticeCase& c : cases) {
        int reply = c.yesNo ? IDYES : IDOK;
        int result = 0;
        Seen s = watch(reply, [&] { result = box(c.text, c.type); });
        ASSERT_TRUE(s.shown) << utf8(c.text);
        EXPECT_EQ(reply, result) << "box hands back the answer";
        EXPECT_EQ(utf8(L"Вестрал"), utf8(s.caption));
        EXPECT_EQ(utf8(c.text), utf8(s.text));
        EXPECT_EQ(LoadIconW(nullptr, c.icon), s.icon) << utf8(c.text);
        EXPECT_EQ(c.yesNo, s.yes && s.no) << utf8(c.text);
        EXPECT_EQ(!c.yesNo, s.ok && !s.yes && !s.no) << utf8(c.text);
    }
}

// Start-up when an allocation fails, which no test can make happen from
// outside: the launcher runs in-process, with this program's HeapAlloc
// failing at the given call.
int allocations = 0;
int failingAllocation = 0;
decltype(&HeapAlloc) realHeapAlloc;

LPVOID WINAPI countedHeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes)
{
    return ++allocations == failingAllocation ? nullptr : realHeapAlloc(heap, flags, bytes);
}

// A game shown in the window means no allocation failed where it should
// have: closing it ends the launcher's message loop instead of leaving the
// test waiting in it. (The window itself shows before anything is allocated.)
// The launcher's window made in this process: another test's may be open
// beside it.
HWND ownGameWindow()
{
    for (HWND w : processWindows(GetCurrentProcessId())) {
        if (className(w) == windowClassName)
            return w;
    }
    return nullptr;
}

void CALLBACK closeGameWindow(HWND, UINT, UINT_PTR, DWORD)
{
    HWND window = ownGameWindow();
    if (window && viewReady)
        PostMessageW(window, WM_CLOSE, 0, 0);
}

TEST(Notices, StartUpOutOfMemoryShowsTheNoticeOfWhatItCouldNotOpen)
{
    // The launcher allocates the profile path first, then the view, then the
    // view's copy of that path; the first row shows the count lines up.
    const struct {
        const char* allocation;
        int call;
        const wchar_t* text;
    } cases[] = {
        {"the profile path", 1, noticeProfileFailed},
        {"the view", 2, noticeEmbedFailed},
        {"the view's copy of the profile path", 3, noticeEmbedFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.allocation);
        allocations = 0;
        failingAllocation = c.call;
        realHeapAlloc = reinterpret_cast<decltype(&HeapAlloc)>(
            patchImport("kernel32.dll", "HeapAlloc", reinterpret_cast<void*>(&countedHeapAlloc)));
        ASSERT_NE(nullptr, realHeapAlloc);
        UINT_PTR guard = SetTimer(nullptr, 0, 100, closeGameWindow);
        int status = -1;
        Seen s = watch(IDOK, [&] { status = launcherMain(); });
        KillTimer(nullptr, guard);
        patchImport("kernel32.dll", "HeapAlloc", reinterpret_cast<void*>(realHeapAlloc));

        EXPECT_EQ(0, status);
        EXPECT_TRUE(s.shown) << "no notice";
        EXPECT_EQ(utf8(c.text), utf8(s.text));
        EXPECT_EQ(LoadIconW(nullptr, IDI_ERROR), s.icon) << "the error icon";
        EXPECT_TRUE(s.ok && !s.yes && !s.no);

        // The launcher returned and left its window: the next row starts
        // afresh (the window's destruction posts a quit, taken here too).
        DestroyWindow(ownGameWindow());
        UnregisterClassW(windowClassName, GetModuleHandleW(nullptr));
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }
}

TEST(Notices, TheWebViewErrorNeverShowsTheRuntimesOwnText)
{
    Seen s = watch(IDOK, [] { onWebViewError(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)); });
    ASSERT_TRUE(s.shown);
    EXPECT_EQ(utf8(noticeWebViewError), utf8(s.text));
    EXPECT_EQ(LoadIconW(nullptr, IDI_ERROR), s.icon);
}

}  // namespace
