// Registers the development runtime where the launcher looks for WebView2:
// the channel's versioned install folder and EdgeUpdate's ClientState key.
#pragma once

#include <string>

enum class DevChannel { stable, beta, dev, canary };
enum class DevHive { machine, user };

// "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}" and so on.
const wchar_t* devChannelGuid(DevChannel channel);

// The library the development runtime links against; it lies beside the
// runtime wherever the runtime is built or installed.
extern const wchar_t devDependencyDll[];

// Copies the DLL to <folder>\EBWebView\x64\EmbeddedBrowserWebView.dll, where
// folder is the channel's standard install folder for version (four numbers,
// A.B.C.D), and sets the channel's ClientState value EBWebView to folder.
// The runtime's dependency, when it lies beside the DLL, is copied beside it too.
// An update: when that value named another folder, that folder gets the
// removal mark (devcontrol.h), and this one loses it.
// On failure returns false and says why in *error.
bool installDevRuntime(const wchar_t* dllSource, DevChannel channel, DevHive hive, const wchar_t* version,
                       std::wstring* folder, std::wstring* error);

// Removes the ClientState keys of all four channels in both hives; the
// folders stay. Keys that do not exist are fine.
bool removeDevRuntimes(std::wstring* error);
