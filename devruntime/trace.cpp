#include "trace.h"
#include "timing.h"

#include <map>
#include <stdarg.h>
#include <stdio.h>
#include <wchar.h>

std::string utf8(const wchar_t* text)
{
    if (!text) return "<null>";
    std::string out;
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return out;
    std::string bytes(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &bytes[0], size, nullptr, nullptr);
    bytes.resize(size - 1);
    for (char c : bytes) {
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

std::string format(const char* pattern, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, pattern);
    int n = vsnprintf(buffer, sizeof buffer, pattern, args);
    va_end(args);
    if (n < 0) return std::string();
    return std::string(buffer, n < int(sizeof buffer) ? n : int(sizeof buffer) - 1);
}

std::string hresultText(HRESULT hr)
{
    return format("0x%08lX", static_cast<unsigned long>(hr));
}

bool readEnvironment(const wchar_t* name, std::wstring* value)
{
    value->clear();
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        DWORD capacity = static_cast<DWORD>(value->size()) + 1;
        DWORD n = GetEnvironmentVariableW(name, value->empty() ? nullptr : &(*value)[0],
                                          value->empty() ? 0 : capacity);
        if (n == 0) {
            bool exists = GetLastError() != ERROR_ENVVAR_NOT_FOUND;
            value->clear();
            return exists;
        }
        if (n < capacity) {  // copied; n excludes the terminator
            value->resize(n);
            return true;
        }
        value->assign(n, L'\0');  // n is the size needed, terminator included
    }
}

void logLine(const std::string& line)
{
    OwnWork work;
    std::wstring path;
    if (!readEnvironment(L"VESTRAL_DEVRUNTIME_LOG", &path) || path.empty()) return;
    // Opened and closed per line so the file is complete whenever the process dies.
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

namespace {

// Whether the comma-separated list in `variable` names `name`, either alone
// or as "name@N" with N the count of times this name was asked about in that
// list, this time included.
bool listed(const wchar_t* variable, const char* name, std::map<std::string, unsigned>* asked)
{
    OwnWork work;
    const std::string counted = std::string(name) + "@" + std::to_string(++(*asked)[name]);
    std::wstring list;
    if (!readEnvironment(variable, &list)) return false;
    std::string names = utf8(list.c_str()) + ",";
    size_t start = 0;
    for (size_t comma; (comma = names.find(',', start)) != std::string::npos; start = comma + 1) {
        size_t first = names.find_first_not_of(' ', start);
        size_t last = names.find_last_not_of(' ', comma - 1);
        if (first >= comma || last < first) continue;
        std::string entry = names.substr(first, last - first + 1);
        if (entry == name || entry == counted) return true;
    }
    return false;
}

}  // namespace

bool failureRequested(const char* name)
{
    static std::map<std::string, unsigned> asked;
    return listed(L"VESTRAL_DEVRUNTIME_FAIL", name, &asked);
}

// Started again right after it ended, an app finds its profile's previous
// browser still shutting down, and the new view's creation completes with
// 0x8007139F (WebView2Feedback #2495) or 0x800700AA (#2065); a test names
// the code, and the creation that meets it with VESTRAL_DEVRUNTIME_FAIL.
HRESULT completionFailure()
{
    std::wstring text;
    if (!readEnvironment(L"VESTRAL_DEVRUNTIME_FAIL_WITH", &text) || text.empty()) return E_FAIL;
    wchar_t* end = nullptr;
    unsigned long code = wcstoul(text.c_str(), &end, 16);
    return *end == L'\0' && FAILED(HRESULT(code)) ? HRESULT(code) : E_FAIL;
}

bool holdRequested(const char* name)
{
    static std::map<std::string, unsigned> asked;
    return listed(L"VESTRAL_DEVRUNTIME_HOLD", name, &asked);
}

HRESULT enter(const char* method, const std::string& args)
{
    logLine(args.empty() ? std::string(method) : std::string(method) + " " + args);
    return failureRequested(method) ? fail(method, E_FAIL) : S_OK;
}

HRESULT fail(const char* method, HRESULT hr)
{
    logLine(std::string(method) + " -> " + hresultText(hr));
    return hr;
}

HRESULT notImplemented(const char* method, const std::string& args)
{
    HRESULT hr = enter(method, args);
    return FAILED(hr) ? hr : fail(method, E_NOTIMPL);
}

std::string tokenText(EventRegistrationToken token)
{
    return format("%lld", static_cast<long long>(token.value));
}
