// Reading pages: the text and first link of HTML given as a string, and what
// the view shows once a navigation ended (page.h).
#include "page.h"

#include <wchar.h>
#include <wctype.h>

std::wstring shownText(const NavigationEnd& end)
{
    const std::wstring& uri = end.page.uri;
    if (end.page.html) return end.page.text;
    // Tested before success, so a 404 shows the server's page even though the navigation failed.
    if (end.httpStatus >= 400) return L"The server's page (HTTP " + std::to_wstring(end.httpStatus) + L"): " + uri;
    // A failed end with status 200, such as a stopped load, still shows the address.
    if (end.success || end.httpStatus > 0) return uri;
    return L"Can't reach this page (error " + std::to_wstring(end.status) + L"): " + uri;
}

namespace {

// One entity, at text[at] == '&'; advances `at` past it. Unknown ones stay as written.
wchar_t entity(const std::wstring& text, size_t* at)
{
    static const struct {
        const wchar_t* name;
        wchar_t character;
    } known[] = {{L"&amp;", L'&'}, {L"&lt;", L'<'}, {L"&gt;", L'>'}, {L"&quot;", L'"'}, {L"&#39;", L'\''},
                 {L"&nbsp;", L' '}};
    for (const auto& k : known) {
        size_t n = wcslen(k.name);
        if (text.compare(*at, n, k.name) == 0) {
            *at += n;
            return k.character;
        }
    }
    // Only the '&' is consumed: for "&copy;" the caller then reads "copy;" as ordinary text.
    return text[(*at)++];
}

}  // namespace

std::wstring htmlText(const std::wstring& html, std::wstring* link)
{
    // Same length as `html`, so one index serves both: names are matched here, while text and
    // addresses keep their case.
    std::wstring lower = html;
    for (wchar_t& c : lower) c = towlower(c);
    std::wstring text;
    bool space = false;
    size_t at = 0;
    while (at < html.size()) {
        if (html[at] == L'<') {
            size_t end = html.find(L'>', at);
            if (end == std::wstring::npos) break;
            for (const wchar_t* hidden : {L"style", L"script", L"title"}) {
                size_t n = wcslen(hidden);
                // The character after the name must end it, so "<titlebar>" is not taken for
                // "<title>".
                if (lower.compare(at + 1, n, hidden) == 0 && (lower[at + 1 + n] == L'>' || iswspace(lower[at + 1 + n]))) {
                    size_t close = lower.find(std::wstring(L"</") + hidden, end);
                    // With no closing tag, everything to the end of the input is hidden.
                    end = close == std::wstring::npos ? html.size() - 1 : html.find(L'>', close);
                    if (end == std::wstring::npos) end = html.size() - 1;
                }
            }
            // The search may run past this tag, hence the test against `end`; npos fails it too.
            size_t href = lower.find(L"href=\"", at);
            if (link->empty() && lower.compare(at, 3, L"<a ") == 0 && href < end) {
                size_t from = href + 6, to = html.find(L'"', from);
                for (size_t i = from; i < to && i < end;) link->push_back(html[i] == L'&' ? entity(html, &i) : html[i++]);
            }
            at = end + 1;
            // A tag separates words like white space: "a<b>b</b>" reads "a b".
            space = true;
            continue;
        }
        if (iswspace(html[at])) {
            space = true;
            ++at;
            continue;
        }
        // A space is written only once a further character follows, so none leads or trails the
        // text.
        if (space && !text.empty()) text += L' ';
        space = false;
        text += html[at] == L'&' ? entity(html, &at) : html[at++];
    }
    return text;
}
