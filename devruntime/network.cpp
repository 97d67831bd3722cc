#include "network.h"

#include "trace.h"

#include <stdlib.h>
#include <wchar.h>

namespace {

bool known = false;
bool networkOn = true;
bool failurePending = false;
bool downloadPending = false;
COREWEBVIEW2_WEB_ERROR_STATUS downloadStatus = COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED;
NavigationResult failure = {false, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, 0, false};

// The starting state, from the environment, on first use.
void load()
{
    if (known) return;
    known = true;
    std::wstring value;
    if (readEnvironment(L"VESTRAL_DEVRUNTIME_NETWORK", &value) && value == L"off") setNetwork(false);
    if (readEnvironment(L"VESTRAL_DEVRUNTIME_NAVFAIL", &value) && !value.empty()) {
        wchar_t* end = nullptr;
        long status = wcstol(value.c_str(), &end, 10);
        long http = *end == L',' ? wcstol(end + 1, &end, 10) : 0;
        if (*end == L'\0') setNavigationFailure(static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(status), int(http));
    }
}

bool overHttp(const wchar_t* uri)
{
    return !_wcsnicmp(uri, L"http:", 5) || !_wcsnicmp(uri, L"https:", 6);
}

}  // namespace

void setNetwork(bool on)
{
    load();
    networkOn = on;
    logLine(std::string("network ") + (on ? "on" : "off"));
}

void setNavigationFailure(COREWEBVIEW2_WEB_ERROR_STATUS status, int httpStatus)
{
    load();
    failurePending = true;
    failure = {false, status, httpStatus, false};
    logLine(format("navfail %d http=%d", static_cast<int>(status), httpStatus));
}

void setDownload(COREWEBVIEW2_WEB_ERROR_STATUS status)
{
    downloadPending = true;
    downloadStatus = status;
    logLine(format("download next %d", static_cast<int>(status)));
}

NavigationResult navigationResult(const wchar_t* uri)
{
    load();
    if (downloadPending && overHttp(uri)) {
        // WebView2Feedback #2163 and #5172: the navigation that became a
        // download fails, ConnectionAborted (some hosts see Unknown), before
        // any answer a host could read: HTTP status 0.
        downloadPending = false;
        return {false, downloadStatus, 0, true};
    }
    if (failurePending) {
        failurePending = false;
        return failure;
    }
    if (!networkOn && overHttp(uri)) return {false, COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED, 0, false};
    return {true, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, 200, false};
}
