// The pages a view shows: what its history keeps of each, how a navigation
// to one ends, and what a reader sees of HTML given as a string. Plain data
// and functions, apart from the view that uses them.
#pragma once

#include "wv2abi.h"

#include <string>
#include <utility>

// A page the view can show, as its history keeps it: an address, or HTML
// given as a string (whose address is about:blank).
struct Page {
    Page() = default;
    explicit Page(std::wstring address) : uri(std::move(address)) {}

    std::wstring uri;
    bool html = false;
    std::wstring text;  // what an HTML page shows
    std::wstring link;  // its first link
};

// How a navigation ends, decided as it starts.
struct NavigationEnd {
    Page page;
    int entry;      // the history entry it shows again; -1: a new one after the current
    bool external;  // handed to the program registered for its scheme: the page on screen stays
    bool download;  // the server sent a file to save: no document, the page on screen stays
    bool success;
    COREWEBVIEW2_WEB_ERROR_STATUS status;
    int httpStatus;
};

// What a reader sees of an HTML page: its text without markup, style, script
// or title, with runs of white space as one space. `link` gets the first
// link's address.
std::wstring htmlText(const std::wstring& html, std::wstring* link);

// What the view shows once a navigation to `end.page` ended as the latest:
// an HTML page's text; an address that loaded, or whose server answered
// (its own page, an error page for 4xx and 5xx); or the runtime's own
// "can't reach" page when no server answered.
std::wstring shownText(const NavigationEnd& end);
