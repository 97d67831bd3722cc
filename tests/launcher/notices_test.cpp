// Every notice as the player sees it: one caption, its text, its icon and
// buttons. The box is inspected and answered from a timer that runs inside
// its own modal loop.
#include "launcher.h"
#include "support.h"

#include <gtest/gtest.h>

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

TEST(Notices, TheWebViewErrorNeverShowsTheRuntimesOwnText)
{
    Seen s = watch(IDOK, [] { onWebViewError(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)); });
    ASSERT_TRUE(s.shown);
    EXPECT_EQ(utf8(noticeWebViewError), utf8(s.text));
    EXPECT_EQ(LoadIconW(nullptr, IDI_ERROR), s.icon);
}

}  // namespace
