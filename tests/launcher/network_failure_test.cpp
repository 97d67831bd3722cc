// Which finished navigations count as the network failing: only those the
// waiting page and a retry can help with.
#include "launcher.h"

#include <gtest/gtest.h>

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

}  // namespace
