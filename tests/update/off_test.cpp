// A build without the update settings: the launcher holds nothing of the
// update path, so it cannot make a request of its own. Without WinHTTP's
// name it cannot load WinHTTP, and without the update window's class it has
// no schedule.
#include "support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string utf16(const char* text)
{
    std::string bytes;
    for (; *text; text++) {
        bytes += *text;
        bytes += '\0';
    }
    return bytes;
}

TEST(UpdateOff, TheLauncherHoldsNoUpdatePath)
{
    std::ifstream file(LAUNCHER_EXE, std::ios::binary);
    ASSERT_TRUE(file) << LAUNCHER_EXE;
    std::string image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_NE(std::string::npos, image.find(utf16("KelmixVestral"))) << "the search finds nothing at all";
    EXPECT_EQ(std::string::npos, image.find(utf16("winhttp.dll")));
    EXPECT_EQ(std::string::npos, image.find(utf16("KelmixVestralUpdate")));
}

}  // namespace
