// The system libraries of the update path, loaded from System32 by name
// when the path starts. None of them is a known DLL: imported, each would be
// looked up in the launcher's own folder first, where a planted copy would
// run; a build without updates must not load them at all.
#include "update.h"

UpdateApi api;

bool loadUpdateApi()
{
    static const wchar_t* const names[] = {L"bcrypt.dll", L"winhttp.dll", L"wintrust.dll", L"crypt32.dll"};
    HMODULE modules[ARRAYSIZE(names)];
    for (size_t i = 0; i < ARRAYSIZE(names); i++) {
        modules[i] = LoadLibraryExW(names[i], nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!modules[i])
            return false;
    }
    bool all = true;
#define UPDATE_RESOLVE(library, name)                                                                             \
    api.name = reinterpret_cast<decltype(&::name)>(                                                                \
        reinterpret_cast<void*>(GetProcAddress(modules[library], #name)));                                         \
    all = all && api.name;
    UPDATE_FUNCTIONS(UPDATE_RESOLVE)
#undef UPDATE_RESOLVE
    return all;
}
