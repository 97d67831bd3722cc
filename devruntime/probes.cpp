#include "probes.h"

#include "dependency.h"
#include "trace.h"
#include "wv2abi.h"

void probeLibrarySearch()
{
    std::wstring name;
    if (!readEnvironment(L"VESTRAL_DEVRUNTIME_LOAD_PROBE", &name) || name.empty()) return;
    HMODULE module = LoadLibraryW(name.c_str());
    if (!module) {
        logLine("probe LoadLibrary " + utf8(name.c_str()) + " not loaded " + format("%lu", GetLastError()));
        return;
    }
    wchar_t path[MAX_PATH] = L"";
    GetModuleFileNameW(module, path, MAX_PATH);
    FreeLibrary(module);
    logLine("probe LoadLibrary " + utf8(name.c_str()) + " loaded " + utf8(path));
}

void probeDependency()
{
    std::wstring asked;
    if (!readEnvironment(L"VESTRAL_DEVRUNTIME_DEPENDENCY_PROBE", &asked)) return;
    wchar_t path[MAX_PATH] = L"";
    devDependencyPath(path, MAX_PATH);
    logLine("probe dependency " + utf8(path));
}

void probeHandler(const char* handler, IUnknown* object)
{
    std::wstring asked;
    if (!object || !readEnvironment(L"VESTRAL_DEVRUNTIME_QUERY_HANDLERS", &asked)) return;
    // Callers that test only the pointer would take a stale one for an answer.
    void* out = object;
    HRESULT hr = object->QueryInterface(iidCoreWebView2Settings, &out);
    if (SUCCEEDED(hr) && out) static_cast<IUnknown*>(out)->Release();
    logLine(format("probe QueryInterface %s -> ", handler) + hresultText(hr) +
            (out ? " out=<left set>" : " out=<null>"));
}
