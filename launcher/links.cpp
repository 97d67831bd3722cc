// Links to other sites. A plain link the player clicked to a site that is not
// the game's (the forum, the studio's groups, a support page) opens in the
// player's own browser, where they are logged in and see the address; left
// to the runtime it would open in a bare popup of its own. Anything else the
// page asks (a window it sized for a login or a payment, an open it was not
// clicked into, the game's own site, another scheme) stays the runtime's.
#include "launcher.h"

#include <shellapi.h>
#include <wchar.h>

namespace {

// Longer addresses are nothing a link to a site needs.
const size_t longestAddress = 2048;

// After "http://" or "https://", scheme in any case; NULL for anything else.
const wchar_t* afterHttpScheme(const wchar_t* address)
{
    if (!_wcsnicmp(address, L"http://", 7))
        return address + 7;
    if (!_wcsnicmp(address, L"https://", 8))
        return address + 8;
    return nullptr;
}

// The characters a URL is written with (RFC 3986), less both quotes: the
// runtime reports every other one percent-encoded.
bool urlCharacter(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
           (c && wcschr(L"-._~:/?#[]@!$&()*+,;=%", c));
}

// The host of an http or https address, port and user information left
// out: [from, to). False when there is none.
bool hostOf(const wchar_t* address, const wchar_t** from, const wchar_t** to)
{
    const wchar_t* start = afterHttpScheme(address);
    if (!start)
        return false;
    const wchar_t* end = start + wcscspn(start, L"/?#");
    for (const wchar_t* p = start; p < end; p++) {
        if (*p == L'@')
            start = p + 1;
    }
    const wchar_t* host = start;
    const wchar_t* hostEnd = host;
    if (*host == L'[') {
        while (hostEnd < end && *hostEnd != L']')
            hostEnd++;
        if (hostEnd == end)
            return false;
        hostEnd++;
    } else {
        while (hostEnd < end && *hostEnd != L':')
            hostEnd++;
    }
    *from = host;
    *to = hostEnd;
    return hostEnd > host;
}

bool equalNoCase(const wchar_t* a, size_t aLength, const wchar_t* b, size_t bLength)
{
    return aLength == bLength && _wcsnicmp(a, b, aLength) == 0;
}

}  // namespace

bool shellSafeAddress(const wchar_t* address)
{
    const size_t length = wcslen(address);
    if (length > longestAddress || !afterHttpScheme(address))
        return false;
    for (const wchar_t* p = address; *p; p++) {
        if (!urlCharacter(*p))
            return false;
    }
    const wchar_t *from, *to;
    return hostOf(address, &from, &to);
}

bool onGameSite(const wchar_t* address, const wchar_t* gameAddress)
{
    const wchar_t *host, *hostEnd, *site, *siteEnd;
    if (!hostOf(address, &host, &hostEnd) || !hostOf(gameAddress, &site, &siteEnd))
        return false;
    // play.vestral.example is on the site vestral.example; a two-label host
    // is a site itself.
    const wchar_t* firstDot = wmemchr(site, L'.', siteEnd - site);
    if (firstDot && wmemchr(firstDot + 1, L'.', siteEnd - firstDot - 1))
        site = firstDot + 1;
    const size_t hostLength = hostEnd - host, siteLength = siteEnd - site;
    if (equalNoCase(host, hostLength, site, siteLength))
        return true;
    return hostLength > siteLength && host[hostLength - siteLength - 1] == L'.' &&
           equalNoCase(hostEnd - siteLength, siteLength, site, siteLength);
}

bool onNewWindowRequested(HWND, const WebViewNewWindow& request)
{
    if (!request.userInitiated || request.sized || !shellSafeAddress(request.address) ||
        onGameSite(request.address, gameUrl))
        return false;
    // The player's browser gets the one address and nothing else. Only when
    // it took it is the runtime's popup not needed.
    HINSTANCE result = ShellExecuteW(nullptr, L"open", request.address, nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(result) > 32;
}
