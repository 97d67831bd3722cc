// Which addresses a link may hand to the player's browser, and which hosts
// are the game's own site: the launcher's rules alone, as tables.
#include "launcher.h"
#include "support.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct SiteCase {
    const wchar_t* game;
    const wchar_t* address;
    bool onSite;
};

const SiteCase siteCases[] = {
    // The game's host without its first label.
    {L"https://play.vestral.example/?app=windows", L"https://play.vestral.example/lobby", true},
    {L"https://play.vestral.example/?app=windows", L"https://wiki.vestral.example/", true},
    {L"https://play.vestral.example/?app=windows", L"https://vestral.example/", true},
    {L"https://play.vestral.example/?app=windows", L"https://a.b.vestral.example/", true},
    // Case and port do not matter; neither does the scheme or who logs in.
    {L"https://play.vestral.example/?app=windows", L"https://WIKI.Vestral.Example:8443/x", true},
    {L"https://play.vestral.example:8080/?app=windows", L"http://user@shop.vestral.example/", true},
    // Look-alikes are other sites.
    {L"https://play.vestral.example/?app=windows", L"https://vestral.example.evil.test/", false},
    {L"https://play.vestral.example/?app=windows", L"https://notvestral.example/", false},
    {L"https://play.vestral.example/?app=windows", L"https://example/", false},
    {L"https://play.vestral.example/?app=windows", L"https://vestral.example@evil.test/", false},
    {L"https://play.vestral.example/?app=windows", L"https://play.vestral.example:x@evil.test/", false},
    {L"https://play.vestral.example/?app=windows", L"https://forum.example/?u=play.vestral.example", false},
    // A two-label host is the site itself.
    {L"https://vestral.example/", L"https://vestral.example/news", true},
    {L"https://vestral.example/", L"https://play.vestral.example/", true},
    {L"https://vestral.example/", L"https://other.example/", false},
    // A one-label host (a test server) is its own site, no more.
    {L"http://localhost:8080/", L"http://localhost/", true},
    {L"http://localhost:8080/", L"http://evil-localhost/", false},
};

void PrintTo(const SiteCase& c, std::ostream* out)
{
    *out << utf8(c.address) << " for " << utf8(c.game);
}

class GameSite : public ::testing::TestWithParam<SiteCase> {};

TEST_P(GameSite, TheGamesHostWithoutItsFirstLabel)
{
    const SiteCase& c = GetParam();
    EXPECT_EQ(c.onSite, onGameSite(c.address, c.game)) << utf8(c.address) << " for " << utf8(c.game);
}

INSTANTIATE_TEST_SUITE_P(Hosts, GameSite, ::testing::ValuesIn(siteCases),
                         [](const ::testing::TestParamInfo<SiteCase>& info) {
                             return std::to_string(info.index);
                         });

TEST(ShellSafeAddress, OnlyOneWellFormedHttpAddress)
{
    const std::wstring longest = L"https://forum.example/" + std::wstring(2048 - 22, L'a');
    const struct {
        std::wstring address;
        bool safe;
    } cases[] = {
        {L"https://forum.example/topic?id=7#last", true},
        {L"http://vk.example/vestral", true},
        {L"HTTPS://Forum.Example:443/a%20b", true},
        {L"https://[2001:db8::1]:8443/", true},
        {longest, true},
        {longest + L"a", false},
        {L"file:///C:/Windows/win.ini", false},
        {L"javascript:alert(1)", false},
        {L"ms-settings:privacy", false},
        {L"mailto:support@vestral.example", false},
        {L"https:forum.example", false},
        {L"https://", false},
        {L"https:///path", false},
        {L"https://user@/", false},
        {L"https://forum.example/a b", false},
        {L"https://forum.example/\" --incognito", false},
        {L"https://forum.example/'x'", false},
        {L"https://forum.example/\ta", false},
        {L"https://forum.example/\x7f", false},
        {L"https://forum.example\\..\\x", false},
        {L"https://форум.example/", false},
        {L"https://[2001:db8::1/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.safe, shellSafeAddress(c.address.c_str())) << utf8(c.address);
}

}  // namespace
