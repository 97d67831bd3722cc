// Checks the stand-in makes of the app that hosts it, for tests; each runs
// only when its variable asks for it, so other runs log nothing more.
//
// VESTRAL_DEVRUNTIME_LOAD_PROBE names a library to load by bare name when the
// environment is created, as a runtime's own code might: logs
//   probe LoadLibrary <name> loaded <path>   or   probe LoadLibrary <name> not loaded <error>
// VESTRAL_DEVRUNTIME_DEPENDENCY_PROBE (any value) logs where the runtime's own
// dependency (devruntime-dependency.dll, which it links against) was loaded from:
//   probe dependency <path>
// VESTRAL_DEVRUNTIME_QUERY_HANDLERS (any value) queries every handler the app
// passes in for an interface no handler has, with the out pointer set first:
//   probe QueryInterface <handler> -> <result> out=<null>|<left set>
#pragma once

#include <unknwn.h>

void probeLibrarySearch();
void probeDependency();
void probeHandler(const char* handler, IUnknown* object);
