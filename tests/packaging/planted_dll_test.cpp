// Start-up next to planted DLLs: copies named like DLLs a GUI program loads,
// or like the runtime's own dependency, are put in the launcher's folder and
// in its current directory, and none of them may be loaded.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "discovery.h"
#include "pe_reader.h"
#include "test_paths.h"

namespace {

const wchar_t kMarkerVariable[] = L"VESTRAL_PLANT_MARKER";
const wchar_t kCaption[] = L"\u0412\u0435\u0441\u0442\u0440\u0430\u043b";

std::wstring lower(std::wstring s) {
    for (wchar_t& c : s)
        if (c >= L'A' && c <= L'Z') c = wchar_t(c - L'A' + L'a');
    return s;
}

std::wstring widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

std::string narrow(const std::wstring& s) {
    int n = WideCharToMultiByte(CP_UTF8, 0, s.c_str(), int(s.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, s.c_str(), int(s.size()), &out[0], n, nullptr, nullptr);
    return out;
}

// File names (lower case) of the planted DLLs the build made.
std::vector<std::wstring> plantedNames() {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((buildPath(PLANTED_DIR) + L"\\*.dll").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do names.push_back(lower(found.cFileName));
    while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

// A scratch folder under the temporary folder, removed with its files. Its
// name has Cyrillic letters and a space, as an install folder may.
class ScratchFolder {
public:
    explicit ScratchFolder(const wchar_t* tag) {
        wchar_t temp[MAX_PATH];
        DWORD n = GetTempPathW(MAX_PATH, temp);
        if (n == 0 || n >= MAX_PATH) return;
        path_ = std::wstring(temp) + kCaption + L" " + tag + L" " + std::to_wstring(GetCurrentProcessId());
        if (!CreateDirectoryW(path_.c_str(), nullptr)) path_.clear();
    }
    ~ScratchFolder() {
        if (path_.empty()) return;
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((path_ + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                    EXPECT_TRUE(DeleteFileW((path_ + L"\\" + found.cFileName).c_str()))
                        << narrow(found.cFileName) << ", error " << GetLastError();
                }
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        EXPECT_TRUE(RemoveDirectoryW(path_.c_str())) << "error " << GetLastError();
    }
    const std::wstring& path() const { return path_; }
    std::wstring file(const std::wstring& name) const { return path_ + L"\\" + name; }

private:
    std::wstring path_;
};

bool plantAll(const ScratchFolder& folder, const std::vector<std::wstring>& names) {
    for (const std::wstring& name : names)
        if (!CopyFileW((buildPath(PLANTED_DIR) + L"\\" + name).c_str(), folder.file(name).c_str(), FALSE))
            return false;
    return true;
}

// What the planted DLLs wrote: one path per line, or "" if none ran.
std::string markerText(const std::wstring& marker) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!readFile(marker, &bytes, &error)) return std::string();
    std::wstring text(bytes.size() / 2, L'\0');
    if (!text.empty()) std::memcpy(&text[0], bytes.data(), text.size() * 2);
    return narrow(text);
}

struct Window {
    DWORD process;
    HWND found;
};

BOOL CALLBACK findProcessWindow(HWND window, LPARAM param) {
    Window* w = reinterpret_cast<Window*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != w->process || !IsWindowVisible(window)) return TRUE;
    w->found = window;
    return FALSE;
}

// Starts the program and waits for its first visible window, which shows
// start-up ran. A message box (no runtime) is answered "No"; any other
// window is asked to close. Reports what was seen in *shown.
bool runStartUp(const std::wstring& exe, const std::wstring& directory, std::string* shown, std::string* error) {
    std::wstring commandLine = L"\"" + exe + L"\"";
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, directory.c_str(),
                        &si, &pi)) {
        *error = "CreateProcessW failed, error " + std::to_string(GetLastError());
        return false;
    }
    CloseHandle(pi.hThread);
    Window w = {pi.dwProcessId, nullptr};
    // Generous limits guard against a hang only; start-up takes well under a second.
    for (int i = 0; i < 200 && !w.found; ++i) {
        if (WaitForSingleObject(pi.hProcess, 100) == WAIT_OBJECT_0) break;
        EnumWindows(findProcessWindow, reinterpret_cast<LPARAM>(&w));
    }
    bool ok = w.found != nullptr;
    if (!ok) {
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        *error = code == STILL_ACTIVE ? "no window appeared"
                                      : "exited with " + std::to_string(code) + " before showing a window";
    } else {
        wchar_t className[64] = {}, title[64] = {};
        GetClassNameW(w.found, className, 64);
        GetWindowTextW(w.found, title, 64);
        *shown = narrow(className) + " \"" + narrow(title) + "\"";
        bool box = std::wstring(className) == L"#32770" && std::wstring(title) == kCaption;
        if (!(box ? PostMessageW(w.found, WM_COMMAND, IDNO, 0) : PostMessageW(w.found, WM_CLOSE, 0, 0))) {
            *error = "could not close its window, error " + std::to_string(GetLastError());
            ok = false;
        }
    }
    if (WaitForSingleObject(pi.hProcess, 15000) != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, 5000);
        if (ok) *error = "did not exit after its window was closed";
        ok = false;
    }
    CloseHandle(pi.hProcess);
    return ok;
}

TEST(PlantedDlls, StandInReportsWhenLoaded) {
    std::vector<std::wstring> names = plantedNames();
    ASSERT_FALSE(names.empty()) << "no planted DLLs in " << PLANTED_DIR;
    ScratchFolder folder(L"check");
    ASSERT_FALSE(folder.path().empty());
    // A name no system has, so that only this file can answer it.
    std::wstring dll = folder.file(L"plant-check.dll");
    ASSERT_TRUE(CopyFileW((buildPath(PLANTED_DIR) + L"\\" + names[0]).c_str(), dll.c_str(), FALSE));
    std::wstring marker = folder.file(L"marker.txt");
    ASSERT_TRUE(SetEnvironmentVariableW(kMarkerVariable, marker.c_str()));
    HMODULE module = LoadLibraryW(dll.c_str());
    EXPECT_TRUE(SetEnvironmentVariableW(kMarkerVariable, nullptr));
    ASSERT_NE(module, nullptr) << "error " << GetLastError();
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_NE(markerText(marker).find("plant-check.dll"), std::string::npos);
}

TEST(PlantedDlls, EveryImportedDllHasAStandIn) {
    std::vector<uint8_t> bytes;
    PeImage image;
    std::string error;
    ASSERT_TRUE(readFile(launcherPath(), &bytes, &error) && parsePe(bytes, &image, &error)) << error;
    std::vector<std::wstring> names = plantedNames();
    for (const std::string& name : image.imports) {
        std::wstring dll = lower(widen(name));
        // kernel32 and ntdll are mapped into every process before the exe's
        // imports are looked at; a stand-in could not even import itself.
        if (dll == L"kernel32.dll" || dll == L"ntdll.dll") continue;
        EXPECT_NE(std::find(names.begin(), names.end(), dll), names.end()) << "no stand-in for " << name;
    }
}

// What Wine can show. Wine 8 maps its own builtin DLL for any name it has one
// for, even when a file of that name lies in the program's folder (its load
// log then names the planted path but says "builtin"). So for the system
// names here (user32, version, uxtheme, ...) this test passes under Wine
// whatever the launcher does; on Windows it is the real check. Forcing the
// planted copies with WINEDLLOVERRIDES=<name>=n,b does not help: Wine then
// loads a planted user32 from the program's folder (it does not protect
// KnownDLLs) and its own user32 pulls in a planted version.dll, neither of
// which Windows does. What Wine does show is the names it has no builtin for:
// EmbeddedBrowserWebView.dll and WebView2Loader.dll planted here would be
// loaded if the launcher ever looked the runtime up by bare name.
TEST(PlantedDlls, LauncherStartsWithoutLoadingThem) {
    std::vector<std::wstring> names = plantedNames();
    ASSERT_FALSE(names.empty()) << "no planted DLLs in " << PLANTED_DIR;
    ScratchFolder app(L"app"), current(L"cwd");
    ASSERT_FALSE(app.path().empty());
    ASSERT_FALSE(current.path().empty());
    std::wstring exe = app.file(L"vestral.exe");
    ASSERT_TRUE(CopyFileW(launcherPath().c_str(), exe.c_str(), FALSE)) << "error " << GetLastError();
    ASSERT_TRUE(plantAll(app, names)) << "error " << GetLastError();
    ASSERT_TRUE(plantAll(current, names)) << "error " << GetLastError();

    std::wstring marker = current.file(L"marker.txt");
    ASSERT_TRUE(SetEnvironmentVariableW(kMarkerVariable, marker.c_str()));
    std::string shown, error;
    bool started = runStartUp(exe, current.path(), &shown, &error);
    EXPECT_TRUE(SetEnvironmentVariableW(kMarkerVariable, nullptr));

    EXPECT_TRUE(started) << error;
    EXPECT_EQ(markerText(marker), "") << "planted DLLs were loaded";
    std::printf("start-up showed %s\n", shown.c_str());
}

// The runtime's library has libraries of its own beside it. A copy of one
// planted under its name next to the launcher (say, in a Downloads folder) or
// in the current directory must never be what the runtime gets: the launcher
// loads the runtime so that its dependencies come from its own folder. The
// development runtime links against such a library and, asked, logs where it
// came from. The planted copies work, so a wrong choice shows as their path
// rather than as a failed start.
TEST(PlantedDlls, TheRuntimesOwnDependencyComesFromItsFolder) {
    RuntimeInfo runtime;
    ASSERT_EQ(findRuntime(&runtime), S_OK) << "no runtime registered";
    const std::wstring dependency = buildPath(DEPENDENCY_DLL);
    const std::wstring name = dependency.substr(dependency.find_last_of(L'\\') + 1);
    std::wstring own = runtime.clientDll;
    own = own.substr(0, own.find_last_of(L'\\') + 1) + name;
    ASSERT_NE(GetFileAttributesW(own.c_str()), INVALID_FILE_ATTRIBUTES) << "not installed with the runtime: "
                                                                       << narrow(own);

    ScratchFolder app(L"app-dependency"), current(L"cwd-dependency");
    ASSERT_FALSE(app.path().empty());
    ASSERT_FALSE(current.path().empty());
    std::wstring exe = app.file(L"vestral.exe");
    ASSERT_TRUE(CopyFileW(launcherPath().c_str(), exe.c_str(), FALSE)) << "error " << GetLastError();
    for (const ScratchFolder* folder : {&app, &current})
        ASSERT_TRUE(CopyFileW(dependency.c_str(), folder->file(name).c_str(), FALSE)) << "error " << GetLastError();

    std::wstring log = current.file(L"runtime.log");
    ASSERT_TRUE(SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_LOG", log.c_str()));
    ASSERT_TRUE(SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_DEPENDENCY_PROBE", L"1"));
    std::string shown, error;
    bool started = runStartUp(exe, current.path(), &shown, &error);
    EXPECT_TRUE(SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_LOG", nullptr));
    EXPECT_TRUE(SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_DEPENDENCY_PROBE", nullptr));

    EXPECT_TRUE(started) << error;
    EXPECT_EQ(shown.rfind("KelmixVestral ", 0), 0u) << "the game window, not " << shown;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(readFile(log, &bytes, &error)) << error;
    std::string text(bytes.begin(), bytes.end()), reports;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        if (text.compare(start, 17, "probe dependency ") == 0) reports += text.substr(start, end - start + 1);
    }
    EXPECT_EQ(reports, "probe dependency " + narrow(own) + "\n");
}

}  // namespace
