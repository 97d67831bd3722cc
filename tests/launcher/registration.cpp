#include "registration.h"

#include "support.h"

#include <gtest/gtest.h>

void registerOnly(const char* dll, DevHive hive)
{
    std::wstring folder, error;
    ASSERT_TRUE(removeDevRuntimes(&error)) << utf8(error);
    if (dll) {
        ASSERT_TRUE(installDevRuntime(windowsPath(dll).c_str(), DevChannel::stable, hive, runtimeVersion, &folder,
                                      &error))
            << utf8(error);
    }
}

void restoreRegistration()
{
    std::wstring folder, error;
    EXPECT_TRUE(removeDevRuntimes(&error)) << utf8(error);
    EXPECT_TRUE(installDevRuntime(windowsPath(DEVRUNTIME_DLL).c_str(), DevChannel::stable, DevHive::machine,
                                  runtimeVersion, &folder, &error))
        << utf8(error);
}
