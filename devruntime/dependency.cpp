// A library of the development runtime's own, beside it in its folder, as the
// real runtime's library has libraries of its own there. The runtime links
// against it, so the loader must find it when the runtime is loaded; it
// tells where it was loaded from, so a copy planted elsewhere under its name
// shows.
#include "dependency.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

DWORD devDependencyPath(wchar_t* path, DWORD capacity)
{
    return GetModuleFileNameW(reinterpret_cast<HMODULE>(&__ImageBase), path, capacity);
}
