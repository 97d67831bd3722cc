#include "network.h"

#include "trace.h"

#include <stdlib.h>
#include <wchar.h>

namespace {

bool known = false;
bool networkOn = true;
bool failurePending = false;
NavigationResult failure = {false, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, 0};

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
    failure = {false, status, httpStatus};
    logLine(format("navfail %d http=%d", static_cast<int>(status), httpStatus));
}

NavigationResult navigationResult(const wchar_t* uri)
{
    load();
    if (failurePending) {
        failurePending = false;
        return failure;
    }
    if (!networkOn && overHttp(uri)) return {false, COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED, 0};
    return {true, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, 200};
}
