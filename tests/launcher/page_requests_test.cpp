// What the page asks for besides the game, in-process: the launcher's parts
// drive a real view of the development runtime in a test window, the
// runtime playing the page (a link that wants a new window, a page that
// stops answering). The shell, the message box and the clock are
// the test's: what the launcher hands the player's browser and asks the
// player is recorded, and minutes pass at once.
#include "devcontrol.h"
#include "launcher.h"
#include "support.h"

#include <gtest/gtest.h>

#include <shellapi.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

ULONGLONG now = 1000000;

ULONGLONG WINAPI testClock()
{
    return now;
}

// What the launcher handed the shell, and what the shell answers.
struct ShellCall {
    HWND owner;
    std::wstring verb, file;
    bool parameters, directory;
    INT show;
};
std::vector<ShellCall> shellCalls;
INT_PTR shellAnswer = 42;

HINSTANCE WINAPI testShellExecute(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                                  INT show)
{
    shellCalls.push_back({owner, verb ? verb : L"<null>", file ? file : L"<null>", parameters != nullptr,
                          directory != nullptr, show});
    return reinterpret_cast<HINSTANCE>(shellAnswer);
}

// The message boxes the launcher showed; while one is open the test does
// `whileAsked` (the box's modal loop would go on dispatching meanwhile),
// then answers.
struct BoxShown {
    HWND owner;
    std::wstring text, caption;
    UINT type;
};
std::vector<BoxShown> boxes;
std::function<void()> whileAsked;
int answer = IDNO;

int WINAPI testMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type)
{
    boxes.push_back({owner, text, caption, type});
    // A second box while one is open is counted, and closed at once.
    static bool open = false;
    if (open)
        return IDNO;
    open = true;
    if (whileAsked)
        whileAsked();
    open = false;
    return answer;
}

class PageRequests : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(nullptr, patchImport("kernel32.dll", "GetTickCount64", reinterpret_cast<void*>(&testClock)));
        ASSERT_NE(nullptr, patchImport("shell32.dll", "ShellExecuteW", reinterpret_cast<void*>(&testShellExecute)));
        ASSERT_NE(nullptr, patchImport("user32.dll", "MessageBoxW", reinterpret_cast<void*>(&testMessageBox)));
        std::wstring folder = newTempFolder(L"requests");
        log_ = folder + L"\\runtime.log";
        SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_LOG", log_.c_str());
        window_ = newTestWindow(L"PageRequestsTest", proc, WS_OVERLAPPEDWINDOW, {100, 100, 900, 700});
        ASSERT_NE(nullptr, window_);
        ShowWindow(window_, SW_SHOWNORMAL);
        webView = webviewCreate();
        ASSERT_TRUE(webviewSetUserDataFolder(webView, (folder + L"\\profile").c_str()));
        // As main hands them over.
        WebViewHandlers handlers = {};
        handlers.navigation = onNavigationCompleted;
        handlers.processFailed = onProcessFailed;
        handlers.newWindow = onNewWindowRequested;
        handlers.close = onCloseRequested;
        webviewSetHandlers(webView, handlers);
        ASSERT_TRUE(webviewEmbed(webView, window_));
        showGame(window_);
        dispatchPending();
        ASSERT_TRUE(showsTheGame());
    }

    std::vector<std::string> log() const { return readLines(log_); }

    // Log lines starting with prefix, from line `from` on.
    int lines(const char* prefix, size_t from = 0) const
    {
        std::vector<std::string> all = log();
        int n = 0;
        for (size_t i = from; i < all.size(); i++)
            n += all[i].rfind(prefix, 0) == 0;
        return n;
    }

    HWND view() const { return FindWindowExW(window_, nullptr, devViewClass, nullptr); }

    // What devruntime-control go and newwindow send the view.
    bool copyData(UINT kind, const std::wstring& text) const
    {
        COPYDATASTRUCT data = {kind, static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)),
                               const_cast<wchar_t*>(text.c_str())};
        return SendMessageW(view(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)) == TRUE;
    }

    bool showsTheGame() const
    {
        wchar_t text[512] = L"";
        GetWindowTextW(view(), text, 512);
        const wchar_t* page = wcschr(text, L'\n');
        return page && wcscmp(page + 1, gameUrl) == 0;
    }

    std::wstring log_;
    HWND window_ = nullptr;
};

// --- links -----------------------------------------------------------------

struct LinkCase {
    const char* name;
    const wchar_t* request;  // "FLAGS ADDRESS", as devruntime-control newwindow takes it
    INT_PTR shell;           // what the shell answers
    bool opened;             // the player's browser got it, and the runtime opened nothing
};

void PrintTo(const LinkCase& c, std::ostream* out)
{
    *out << c.name;
}

const LinkCase linkCases[] = {
    {"a plain link to another site", L"u https://forum.example/topic?id=7#last", 42, true},
    {"an http link to another site", L"u http://vk.example/vestral", 42, true},
    {"the same address with a size asked", L"us https://forum.example/topic?id=7#last", 42, false},
    {"the same address with a position asked", L"up https://forum.example/topic?id=7#last", 42, false},
    {"not from a click", L"- https://forum.example/topic?id=7#last", 42, false},
    {"the game's site, another subdomain", L"u https://wiki.vestral.example/guide", 42, false},
    {"a file address", L"u file:///C:/Windows/win.ini", 42, false},
    {"a script address", L"u javascript:alert(1)", 42, false},
    {"an address with a space", L"u https://forum.example/a b", 42, false},
    {"an address with a quote", L"u https://forum.example/\"--incognito", 42, false},
    {"the shell refuses", L"u https://forum.example/topic?id=7#last", SE_ERR_NOASSOC, false},
};

class Links : public PageRequests, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(Links, APlainLinkToAnotherSiteOpensInThePlayersBrowser)
{
    const LinkCase& c = GetParam();
    shellCalls.clear();
    shellAnswer = c.shell;
    const size_t mark = log().size();
    ASSERT_TRUE(copyData(devNewWindowMessage, c.request));
    dispatchPending();
    ASSERT_EQ(1, lines("event NewWindowRequested ", mark));
    const std::wstring address = wcschr(c.request, L' ') + 1;
    if (c.opened || c.shell != 42) {
        ASSERT_EQ(1u, shellCalls.size()) << "handed to the shell once";
        const ShellCall& call = shellCalls[0];
        EXPECT_EQ(nullptr, call.owner);
        EXPECT_EQ(L"open", call.verb);
        EXPECT_EQ(utf8(address), utf8(call.file)) << "exactly the address";
        EXPECT_FALSE(call.parameters || call.directory);
        EXPECT_EQ(SW_SHOWNORMAL, call.show);
    } else {
        EXPECT_TRUE(shellCalls.empty()) << utf8(shellCalls[0].file);
    }
    EXPECT_EQ(c.opened ? 1 : 0, lines("new window handled by the app", mark));
    EXPECT_EQ(c.opened ? 0 : 1, lines("the runtime opens a popup of its own", mark));
    EXPECT_TRUE(showsTheGame());
}

INSTANTIATE_TEST_SUITE_P(Links, Links, ::testing::ValuesIn(linkCases),
                         [](const ::testing::TestParamInfo<LinkCase>& info) {
                             return testCaseName(info.param.name);
                         });

// --- a page that stops answering ---------------------------------------------

const wchar_t question[] = L"Игра не отвечает. Перезапустить её?";

class Unresponsive : public PageRequests {
protected:
    void SetUp() override
    {
        boxes.clear();
        whileAsked = nullptr;
        ASSERT_NO_FATAL_FAILURE(PageRequests::SetUp());
    }
    void TearDown() override { whileAsked = nullptr; }

    // One of the runtime's reports; the question it may bring comes from
    // the message loop, which runs at once.
    void report(COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE)
    {
        SendMessageW(view(), devProcessFailedMessage, kind, 0);
        dispatchPending();
    }

    int navigations() const { return lines("Navigate "); }
};

// Something happens while the question is open, then the player answers.
struct AskCase {
    const char* name;
    void (*whileAsked)(Unresponsive* test);
    int answer;
    int reloads;
    int views;
};

void PrintTo(const AskCase& c, std::ostream* out)
{
    *out << c.name;
}

class Asking : public Unresponsive, public ::testing::WithParamInterface<AskCase> {
public:
    void moreReports()
    {
        report();
        report();
    }
    void pageExits() { report(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED); }
    void browserExits()
    {
        SendMessageW(view(), devProcessFailedMessage, COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED, 0);
        EXPECT_TRUE(waitUntil(15000, [&] { return navigations() == 2; })) << "the recovery goes on";
    }
};

const AskCase askCases[] = {
    {"more reports, then yes", [](Unresponsive* t) { static_cast<Asking*>(t)->moreReports(); }, IDYES, 1, 1},
    {"more reports, then no", [](Unresponsive* t) { static_cast<Asking*>(t)->moreReports(); }, IDNO, 0, 1},
    // The runtime's error page replaces the page, reloaded as any page whose process exited.
    {"the page's process exits, then yes", [](Unresponsive* t) { static_cast<Asking*>(t)->pageExits(); }, IDYES, 1,
     1},
    {"the browser exits, then yes", [](Unresponsive* t) { static_cast<Asking*>(t)->browserExits(); }, IDYES, 0, 2},
};

TEST_P(Asking, OneQuestionAndOnlyAnAnswerAboutThePageStillThereCounts)
{
    const AskCase& c = GetParam();
    const size_t mark = log().size();
    size_t callsBeforeAnswer = 0;
    whileAsked = [&] {
        std::vector<std::string> all = log();
        for (size_t i = mark; i < all.size(); i++)
            callsBeforeAnswer += all[i].rfind("event ", 0) != 0 && all[i].rfind("page ", 0) != 0;
        c.whileAsked(this);
    };
    answer = c.answer;
    report();
    whileAsked = nullptr;
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(0u, callsBeforeAnswer) << "no runtime call before the answer";
    EXPECT_EQ(utf8(question), utf8(boxes[0].text));
    EXPECT_EQ(utf8(noticeCaption), utf8(boxes[0].caption));
    EXPECT_EQ(UINT(MB_YESNO | MB_ICONWARNING), boxes[0].type);
    EXPECT_EQ(nullptr, boxes[0].owner);
    dispatchPending();
    EXPECT_EQ(c.reloads, lines("Reload", mark));
    EXPECT_EQ(c.views, navigations());
    EXPECT_EQ(c.views, lines("CreateWebViewEnvironmentWithOptionsInternal"));
}

INSTANTIATE_TEST_SUITE_P(Answers, Asking, ::testing::ValuesIn(askCases),
                         [](const ::testing::TestParamInfo<AskCase>& info) {
                             return testCaseName(info.param.name);
                         });

TEST_F(Unresponsive, NoMeansNoQuestionForTwoMinutesOfReports)
{
    answer = IDNO;
    report();
    ASSERT_EQ(1u, boxes.size());
    for (ULONGLONG step : {1000ull, 60000ull, 58999ull}) {
        now += step;
        report();
    }
    EXPECT_EQ(1u, boxes.size()) << "within two minutes of the answer";
    now += 1;
    answer = IDYES;
    report();
    EXPECT_EQ(2u, boxes.size()) << "two minutes after the answer";
    EXPECT_EQ(1, lines("Reload"));
}

// A Yes reloads even right after a reload the page's own exit brought: the
// player asked, the once-a-minute rule is for the launcher's own reloads.
TEST_F(Unresponsive, YesReloadsWhateverTheLastReload)
{
    report(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
    ASSERT_EQ(1, lines("Reload"));
    answer = IDYES;
    report();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(2, lines("Reload"));
}

}  // namespace
