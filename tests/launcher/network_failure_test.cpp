// What a failed load of the game's address says of its server (only what
// the waiting page and a retry can help with counts), and the waiting page itself.
#include "buildconfig.h"
#include "launcher.h"
#include "support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct StatusCase {
    bool success;
    COREWEBVIEW2_WEB_ERROR_STATUS status;
    int httpStatus;
    Outage expected;
};

const Outage none = Outage::none, unreachable = Outage::unreachable, unavailable = Outage::unavailable;

const StatusCase statusCases[] = {
    {true, 0, 200, none},
    {true, 11, 200, none},  // a status on success means nothing
    // Certificate errors are never hidden.
    {false, 1, 0, none},
    {false, 2, 0, none},
    {false, 3, 0, none},
    {false, 4, 0, none},
    {false, 5, 0, none},
    {false, 6, 0, unreachable},
    {false, 7, 0, unreachable},
    {false, 8, 0, unreachable},  // an answer that makes no sense: a server restarting
    {false, 9, 0, unreachable},
    {false, 10, 0, unreachable},
    {false, 11, 0, unreachable},
    {false, 12, 0, unreachable},
    {false, 13, 0, unreachable},
    {false, 14, 0, none},
    {false, 15, 0, none},
    {false, 16, 0, none},
    {false, 17, 0, none},
    {false, 18, 0, none},
    // Aborted or reset after the server answered: window.stop(), not the network.
    {false, 9, 200, none},
    {false, 10, 200, none},
    {false, 9, -1, unreachable},  // a runtime that does not tell
    // Unknown: a failure of the network only when no server answered.
    {false, 0, 0, unreachable},
    {false, 0, -1, none},  // a runtime that does not tell
    // The server's answers: its gateway while it restarts, or its own page.
    {false, 0, 502, unreachable},
    {false, 0, 504, unreachable},
    {false, 9, 502, unreachable},
    {false, 0, 503, unavailable},
    {false, 0, 404, none},
    {false, 0, 403, none},
    {false, 0, 500, none},
};

TEST(NetworkFailure, OnlyStatusesOfAnUnreachableServerCount)
{
    for (const StatusCase& c : statusCases) {
        WebViewNavigation navigation = {L"https://game.example/", true, false, true, c.success, c.status, c.httpStatus};
        EXPECT_EQ(static_cast<int>(c.expected), static_cast<int>(outage(navigation)))
            << "success " << c.success << " status " << c.status << " http " << c.httpStatus;
    }
}

// The page must work with the network down and without web messages: nothing
// to fetch, no script, one link (the button) to the game.
TEST(WaitingPage, IsSelfContainedRussianAndLinksOnlyToTheGame)
{
    const std::wstring page = waitingPage;
    for (const wchar_t* expected : {L"<html lang=\"ru\">", L"Нет соединения с сервером игры", L">Повторить сейчас</a>",
                                    L"background:#131818", L"name=\"viewport\"", L"clamp("})
        EXPECT_NE(std::wstring::npos, page.find(expected)) << utf8(expected);
    for (const wchar_t* absent : {L"<script", L"src=", L"url(", L"@import", L"<link", L"<iframe", L"postMessage",
                                  L"http://"})
        EXPECT_EQ(std::wstring::npos, page.find(absent)) << utf8(absent);
    size_t link = page.find(L"href=");
    ASSERT_NE(std::wstring::npos, link);
    const std::wstring button = std::wstring(L"href=\"") + GAME_URL + L"\">";
    EXPECT_EQ(utf8(button), utf8(page.substr(link, button.size())));
    EXPECT_EQ(std::wstring::npos, page.find(L"href=", link + 1));
    EXPECT_EQ(1, [&] {
        int n = 0;
        for (size_t at = 0; (at = page.find(L"https://", at)) != std::wstring::npos; at++)
            n++;
        return n;
    }());
}

}  // namespace
