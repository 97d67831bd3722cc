// Call log and fault injection of the development runtime, for tests.
//
// VESTRAL_DEVRUNTIME_LOG names a file that gets one UTF-8 line per call.
// VESTRAL_DEVRUNTIME_FAIL lists method names (comma-separated) that fail.
// VESTRAL_DEVRUNTIME_HOLD lists completions that wait to be released.
// VESTRAL_DEVRUNTIME_FAIL_WITH, an HRESULT in hex, is what a failing
// completion reports instead of E_FAIL.
// All are read on every call, so a test can change them between calls. A
// name with "@N" (e.g. EnvironmentCompleted@2) means only the Nth time this
// process comes to that name, counted from 1.
#pragma once

#include <windows.h>
#include <eventtoken.h>

#include <string>

// UTF-8 form of a wide string, "<null>" for NULL. CR and LF become \r and \n
// so that every call stays on one line.
std::string utf8(const wchar_t* text);
#if defined(__GNUC__)
#define DEVRUNTIME_PRINTF_LIKE __attribute__((format(printf, 1, 2)))
#else
#define DEVRUNTIME_PRINTF_LIKE
#endif
std::string format(const char* pattern, ...) DEVRUNTIME_PRINTF_LIKE;
std::string tokenText(EventRegistrationToken token);
std::string hresultText(HRESULT hr);  // 0x80004005

void logLine(const std::string& line);
bool failureRequested(const char* name);
// What a creation's completion (EnvironmentCompleted, ControllerCompleted)
// reports when the test asked it to fail.
HRESULT completionFailure();
// VESTRAL_DEVRUNTIME_HOLD lists completions (EnvironmentCompleted,
// ControllerCompleted) kept back until devruntime-control release.
bool holdRequested(const char* name);

// Logs "<method> <args>"; returns E_FAIL (and logs it) when the test asked
// this method to fail, S_OK otherwise.
HRESULT enter(const char* method, const std::string& args = std::string());
// Logs "<method> -> 0x........" and returns hr.
HRESULT fail(const char* method, HRESULT hr);
// A method with no behaviour here.
HRESULT notImplemented(const char* method, const std::string& args = std::string());

// Reads an environment variable; false when it does not exist (an empty one exists).
bool readEnvironment(const wchar_t* name, std::wstring* value);
