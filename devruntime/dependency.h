// The development runtime's own dependency (devruntime-dependency.dll).
#pragma once

#include <windows.h>

// The full path this library was loaded from, as GetModuleFileNameW gives it.
extern "C" DWORD devDependencyPath(wchar_t* path, DWORD capacity);
