// The runtime's registration in the test prefix, changed by tests that need
// another one (or none) for a while.
#pragma once

#include "setup.h"

// The version the prefix's development runtime is registered as.
const wchar_t runtimeVersion[] = L"120.0.2210.91";

// Leaves only this registration of a runtime library (NULL: none) in the prefix.
void registerOnly(const char* dll, DevHive hive);
// Puts the prefix's own registration back: the development runtime, machine-wide.
void restoreRegistration();
