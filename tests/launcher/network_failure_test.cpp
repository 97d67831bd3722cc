// Which finished navigations count as the network failing (only those the
// waiting page and a retry can help with), and the waiting page itself.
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
    bool network;
};

const StatusCase statusCases[] = {
    {true, 0, 200, false},
    {true, 11, 200, false},  // a status on success means nothing
    // Certificate errors are never hidden.
    {false, 1, 0, false},
    {false, 2, 0, false},
    {false, 3, 0, false},
    {false, 4, 0, false},
    {false, 5, 0, false},
    {false, 6, 0, true},
    {false, 7, 0, true},
    {false, 8, 0, false},
    {false, 9, 0, true},
    {false, 10, 0, true},
    {false, 11, 0, true},
    {false, 12, 0, true},
    {false, 13, 0, true},
    {false, 14, 0, false},
    {false, 15, 0, false},
    {false, 16, 0, false},
    {false, 17, 0, false},
    {false, 18, 0, false},
    // Unknown: a failure of the network only when no server answered.
    {false, 0, 0, true},
    {false, 0, 404, false},
    {false, 0, 503, false},
    {false, 0, -1, false},  // a runtime that does not tell
};

TEST(NetworkFailure, OnlyStatusesOfAnUnreachableServerCount)
{
    for (const StatusCase& c : statusCases) {
        WebViewNavigation navigation = {c.success, c.status, c.httpStatus, false};
        EXPECT_EQ(c.network, networkFailure(navigation))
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
