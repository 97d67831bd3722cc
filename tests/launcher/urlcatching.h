// The prefix's https addresses opened by the URL catcher (urlcatcher.cpp)
// instead of a browser, for tests that check what the launcher hands the
// shell. Wine opens URLs through the machine-wide class only (it does not
// merge the per-user one), so the catcher stands in there.
#pragma once

#include <string>

// Points the prefix's https command at the catcher; returns the command it replaces.
std::wstring catchHttpsUrls();
// Puts back the command catchHttpsUrls returned.
void releaseHttpsUrls(const std::wstring& saved);
