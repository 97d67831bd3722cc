// The network as the development runtime's pages meet it: on or off, a
// failure the next navigation to an address meets, and a file the next one
// to an http or https address is answered with. Process-wide, so a view
// created later (after a recovery) finds it as it was left.
//
// VESTRAL_DEVRUNTIME_NETWORK=off starts with the network off, and
// VESTRAL_DEVRUNTIME_NAVFAIL=STATUS[,HTTP] with a failure pending, so the
// launcher's very first navigation can meet them; devruntime-control changes
// both later.
#pragma once

#include "wv2abi.h"

// How a navigation to an address ends.
struct NavigationResult {
    bool success;
    COREWEBVIEW2_WEB_ERROR_STATUS status;
    int httpStatus;  // 0: no server answered
    bool download;   // the server sent a file to save instead of a page
};

void setNetwork(bool on);
// The next navigation to an address fails with this status (and HTTP status).
void setNavigationFailure(COREWEBVIEW2_WEB_ERROR_STATUS status, int httpStatus);
// The next navigation to an http or https address is answered with a file
// to save (an attachment): it becomes a download and ends with `status`.
void setDownload(COREWEBVIEW2_WEB_ERROR_STATUS status);
// The result of a navigation to `uri` starting now; takes the pending failure.
NavigationResult navigationResult(const wchar_t* uri);
