// The environment options object handed to the runtime: one COM object that
// answers for ICoreWebView2EnvironmentOptions and …Options2.
#pragma once

#include "wv2abi.h"

// A new object with one reference, every property at its default except the
// target compatible browser version. NULL when out of memory.
ICoreWebView2EnvironmentOptions* createEnvironmentOptions(const wchar_t* targetCompatibleBrowserVersion);
