// bench.exe <launcher.exe> <bare.exe> <work folder> [--runs N]
//
// Measures the launcher from outside against the bare window program and
// prints the benchmark table in Markdown. The launcher is unchanged: its
// moments come from the development runtime's timing file
// (VESTRAL_DEVRUNTIME_TIMING), the bare program's from its own.
// Exit code: 0 when every figure was measured (targets met or not), 1 when
// one could not be (the reason goes to stderr), 2 on bad arguments.
#include <windows.h>

#include <psapi.h>
#include <winternl.h>
#include <stdarg.h>
#include <stdio.h>
#include <wchar.h>

#include <algorithm>
#include <string>
#include <vector>

#include "devcontrol.h"

namespace {

const DWORD waitMs = 20000;  // the longest any single wait may take
const int cycles = 1000;     // the launcher's full-screen round trips, and resizes
const int bareCycles = 100;  // the bare program's round trips: only its median is wanted
const int warmUpCycles = 10; // first-use allocations are not leaks
const wchar_t launcherClass[] = L"KelmixVestral";
const wchar_t bareClass[] = L"VestralBenchBare";
const ULONGLONG sizeTarget = 256 * 1024;
const int iconsExpected = 6;
const double startUpRatioTarget = 1.15;
const double visibleRatioTarget = 1.10;
const UINT slowViewMs = 3000;  // a runtime that takes its time to make the view
const double secondStartRatioTarget = 1.10;
// The switch's absolute time is Wine's window management here, as long for a
// bare window (see bench/reading.md): the claim here is the ratio and the
// difference to the bare program; the absolute target is judged on Windows.
const char fullScreenTarget[] = "<= 2 ms absolute, on Windows";
const char fullScreenVerdict[] = "Windows only; here the ratio";

double countsPerMs;

LONGLONG now()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

double ms(LONGLONG counts)
{
    return counts / countsPerMs;
}

bool failWith(const char* pattern, ...)
{
    va_list args;
    va_start(args, pattern);
    fputs("bench: ", stderr);
    vfprintf(stderr, pattern, args);
    fputc('\n', stderr);
    va_end(args);
    return false;
}

std::wstring quoted(const std::wstring& text)
{
    return L"\"" + text + L"\"";
}

// --- timing files: "<name> <number> <number>..." per line -------------------

struct Reading {
    std::string name;
    std::vector<long long> values;
};

bool readTimings(const std::wstring& path, std::vector<Reading>* readings)
{
    readings->clear();
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::string text;
    char buffer[65536];
    DWORD got;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    CloseHandle(file);
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = text.substr(start, end - start);  // a line without \n is still being written
        Reading reading;
        size_t space = line.find(' ');
        reading.name = line.substr(0, space);
        while (space != std::string::npos) {
            size_t next = line.find(' ', space + 1);
            reading.values.push_back(atoll(line.substr(space + 1, next - space - 1).c_str()));
            space = next;
        }
        readings->push_back(reading);
    }
    return true;
}

const Reading* findReading(const std::vector<Reading>& readings, const char* name, size_t values)
{
    for (const Reading& reading : readings)
        if (reading.name == name && reading.values.size() >= values) return &reading;
    return nullptr;
}

// --- processes and their windows ----------------------------------------------

struct WindowSearch {
    DWORD process;
    const wchar_t* className;
    HWND found;
    int count;
};

bool ownedBy(HWND window, const WindowSearch* search)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process == search->process;
}

BOOL CALLBACK matchWindow(HWND window, LPARAM lParam)
{
    auto* search = reinterpret_cast<WindowSearch*>(lParam);
    wchar_t name[64];
    if (ownedBy(window, search) && GetClassNameW(window, name, ARRAYSIZE(name)) &&
        !wcscmp(name, search->className)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK countWindow(HWND window, LPARAM lParam)
{
    auto* search = reinterpret_cast<WindowSearch*>(lParam);
    if (ownedBy(window, search)) ++search->count;
    return TRUE;
}

BOOL CALLBACK countWindowTree(HWND window, LPARAM lParam)
{
    auto* search = reinterpret_cast<WindowSearch*>(lParam);
    if (ownedBy(window, search)) {
        ++search->count;
        EnumChildWindows(window, countWindow, lParam);  // all descendants
    }
    return TRUE;
}

// Top-level, child and message-only windows of a process.
int windowCount(DWORD process)
{
    WindowSearch search = {process, nullptr, nullptr, 0};
    EnumWindows(countWindowTree, reinterpret_cast<LPARAM>(&search));
    for (HWND window = nullptr; (window = FindWindowExW(HWND_MESSAGE, window, nullptr, nullptr));)
        countWindow(window, reinterpret_cast<LPARAM>(&search));
    return search.count;
}

struct Child {
    PROCESS_INFORMATION info = {};
    LONGLONG startedAt = 0;
    HWND window = nullptr;

    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child()
    {
        if (!info.hProcess) return;
        // Only reached with the process still running when a measurement failed.
        if (WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(info.hProcess, 1);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
};

// Process creation is the moment just before CreateProcessW: the counter is
// system-wide, so the child's readings share this base.
bool start(const std::wstring& commandLine, Child* child)
{
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    std::wstring line = commandLine;  // CreateProcessW may write to it
    child->startedAt = now();
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child->info))
        return failWith("cannot start %ls: error %lu", commandLine.c_str(), GetLastError());
    return true;
}

// Until the timing file has its "loop" line, the process is idle and its window found.
bool waitUntilIdle(Child* child, const std::wstring& timingPath, const wchar_t* className,
                   std::vector<Reading>* readings)
{
    ULONGLONG started = GetTickCount64();
    while (!readTimings(timingPath, readings) || !findReading(*readings, "loop", 2)) {
        if (WaitForSingleObject(child->info.hProcess, 10) == WAIT_OBJECT_0) {
            DWORD code = 0;
            GetExitCodeProcess(child->info.hProcess, &code);
            return failWith("%ls ended (exit code %lu) before its message loop ran", className, code);
        }
        if (GetTickCount64() - started > waitMs)
            return failWith("%ls did not reach its message loop within %lu ms", className, waitMs);
    }
    DWORD idle = WaitForInputIdle(child->info.hProcess, waitMs);
    if (idle != 0) return failWith("%ls did not become idle (WaitForInputIdle: %lu)", className, idle);
    WindowSearch search = {child->info.dwProcessId, className, nullptr, 0};
    EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&search));
    if (!search.found) return failWith("no window of class %ls in the started process", className);
    child->window = search.found;
    return true;
}

bool stop(Child* child)
{
    if (!PostMessageW(child->window, WM_CLOSE, 0, 0))
        return failWith("cannot ask the window to close: error %lu", GetLastError());
    if (WaitForSingleObject(child->info.hProcess, waitMs) != WAIT_OBJECT_0)
        return failWith("the process did not end within %lu ms of WM_CLOSE", waitMs);
    DWORD code = 1;
    GetExitCodeProcess(child->info.hProcess, &code);
    if (code != 0) return failWith("the process ended with exit code %lu", code);
    return true;
}

// --- statistics and printing --------------------------------------------------

struct Spread {
    double median, min, max;
};

Spread spread(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

std::string text(const char* pattern, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, pattern);
    vsnprintf(buffer, sizeof buffer, pattern, args);
    va_end(args);
    return buffer;
}

std::string msText(const Spread& s)
{
    return text("%.2f ms (%.2f-%.2f)", s.median, s.min, s.max);
}

std::string bytesText(double bytes)
{
    return text("%.0f KiB", bytes / 1024);
}

void row(const std::string& figure, const std::string& launcher, const std::string& bare,
         const std::string& ratio, const std::string& target, const std::string& verdict)
{
    printf("| %s | %s | %s | %s | %s | %s |\n", figure.c_str(), launcher.c_str(), bare.c_str(), ratio.c_str(),
           target.c_str(), verdict.c_str());
}

const char* verdict(bool met)
{
    return met ? "met" : "**missed**";
}

// --- executable size ----------------------------------------------------------

struct IconSum {
    HMODULE module;
    ULONGLONG bytes;
    int count;
};

BOOL CALLBACK addIconLanguage(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR lParam)
{
    auto* sum = reinterpret_cast<IconSum*>(lParam);
    HRSRC resource = FindResourceExW(module, type, name, language);
    if (resource) {
        sum->bytes += SizeofResource(module, resource);
        ++sum->count;
    }
    return TRUE;
}

BOOL CALLBACK addIcon(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR lParam)
{
    EnumResourceLanguagesW(module, type, name, addIconLanguage, lParam);
    return TRUE;
}

bool measureSize(const std::wstring& exe, ULONGLONG* total, IconSum* icons)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(exe.c_str(), GetFileExInfoStandard, &data))
        return failWith("cannot read the size of %ls: error %lu", exe.c_str(), GetLastError());
    *total = (ULONGLONG(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module) return failWith("cannot open %ls for its resources: error %lu", exe.c_str(), GetLastError());
    *icons = {module, 0, 0};
    EnumResourceNamesW(module, MAKEINTRESOURCEW(3) /* RT_ICON */, addIcon, reinterpret_cast<LONG_PTR>(icons));
    FreeLibrary(module);
    return true;
}

// --- memory and leak counters ---------------------------------------------

// Wine's GetProcessHandleCount gives 0; the system handle table has them all.
bool handlesInSystemTable(DWORD processId, DWORD* count)
{
    struct Entry {
        PVOID object;
        ULONG_PTR processId, handle;
        ULONG access;
        USHORT backTrace, type;
        ULONG attributes, reserved;
    };
    struct Table {
        ULONG_PTR count, reserved;
        Entry entries[1];
    };
    const SYSTEM_INFORMATION_CLASS extendedHandleInformation = SYSTEM_INFORMATION_CLASS(64);
    std::vector<char> buffer(1 << 20);
    NTSTATUS status;
    ULONG needed = 0;
    while ((status = NtQuerySystemInformation(extendedHandleInformation, buffer.data(), ULONG(buffer.size()),
                                              &needed)) == NTSTATUS(0xC0000004L) /* length mismatch */ &&
           buffer.size() < (64u << 20))
        buffer.resize(buffer.size() * 2);
    if (status != 0) return failWith("the system handle table cannot be read: status 0x%08lX", ULONG(status));
    const Table* table = reinterpret_cast<const Table*>(buffer.data());
    *count = 0;
    for (ULONG_PTR i = 0; i < table->count; ++i)
        if (table->entries[i].processId == processId) ++*count;
    return true;
}

// Wine's PrivateUsage is 0 for other processes; this is what it counts:
// committed memory private to the process.
bool committedPrivate(HANDLE process, SIZE_T* bytes)
{
    *bytes = 0;
    MEMORY_BASIC_INFORMATION region;
    char* address = nullptr;
    while (VirtualQueryEx(process, address, &region, sizeof region) == sizeof region) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) *bytes += region.RegionSize;
        address = static_cast<char*>(region.BaseAddress) + region.RegionSize;
    }
    if (GetLastError() != ERROR_INVALID_PARAMETER)  // the end of the address space
        return failWith("VirtualQueryEx failed: error %lu", GetLastError());
    if (*bytes == 0) return failWith("the process has no private committed memory");
    return true;
}

struct Memory {
    SIZE_T peakWorkingSet, privateBytes;
    bool privateFromRegions;  // PrivateUsage was 0
};

bool measureMemory(HANDLE process, Memory* memory)
{
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    if (!GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters))
        return failWith("GetProcessMemoryInfo failed: error %lu", GetLastError());
    memory->peakWorkingSet = counters.PeakWorkingSetSize;
    memory->privateBytes = counters.PrivateUsage;
    memory->privateFromRegions = counters.PrivateUsage == 0;
    return !memory->privateFromRegions || committedPrivate(process, &memory->privateBytes);
}

struct Counters {
    DWORD userObjects, userError, gdiObjects, gdiError, handles;
    bool handlesFromTable;  // GetProcessHandleCount gave 0
    int windows;
    Memory memory;
};

bool sample(HANDLE process, DWORD processId, Counters* counters)
{
    SetLastError(ERROR_SUCCESS);
    counters->userObjects = GetGuiResources(process, GR_USEROBJECTS);
    counters->userError = GetLastError();
    SetLastError(ERROR_SUCCESS);
    counters->gdiObjects = GetGuiResources(process, GR_GDIOBJECTS);
    counters->gdiError = GetLastError();
    if (!GetProcessHandleCount(process, &counters->handles))
        return failWith("GetProcessHandleCount failed: error %lu", GetLastError());
    counters->handlesFromTable = counters->handles == 0;
    if (counters->handlesFromTable && !handlesInSystemTable(processId, &counters->handles)) return false;
    counters->windows = windowCount(processId);
    return measureMemory(process, &counters->memory);
}

// --- start-up and footprint ---------------------------------------------------

struct StartUps {
    std::vector<double> toMark, toLoop, own, peakWorkingSet, privateBytes;
    bool privateFromRegions = false;
    // The launcher's: from the browser's exit to the new view's Navigate, the
    // stand-in's own work in between (left out of it), and the recovery as a
    // share of the same process's start-up to Navigate.
    std::vector<double> recovery, recoveryOwn, recoveryShare;
    // The launcher's: a second start on the same profile, until the running
    // window is in front and the second process has ended.
    std::vector<double> secondStart;
};

// The view's browser exits, as devruntime-control processfailed 0 says; the
// launcher makes a new view and navigates it to the game. The stand-in's
// reading: from its raising the event to that Navigate, and its own work in between.
bool recoverOnce(const Child& child, const std::wstring& timingPath, double startUpMs, StartUps* results)
{
    WindowSearch search = {child.info.dwProcessId, devViewClass, nullptr, 0};
    EnumChildWindows(child.window, matchWindow, reinterpret_cast<LPARAM>(&search));
    if (!search.found) return failWith("the launcher's window has no view of class %ls", devViewClass);
    if (!PostMessageW(search.found, devProcessFailedMessage, 0 /* the browser process exited */, 0))
        return failWith("cannot tell the view its browser exited: error %lu", GetLastError());
    ULONGLONG started = GetTickCount64();
    std::vector<Reading> readings;
    const Reading* recovery = nullptr;
    while (!readTimings(timingPath, &readings) || !(recovery = findReading(readings, "recovery", 2))) {
        if (WaitForSingleObject(child.info.hProcess, 10) == WAIT_OBJECT_0)
            return failWith("the launcher ended before its new view was navigated");
        if (GetTickCount64() - started > waitMs)
            return failWith("no new view was navigated within %lu ms of the browser's exit", waitMs);
    }
    double recoveryMs = ms(recovery->values[0] - recovery->values[1]);
    results->recovery.push_back(recoveryMs);
    results->recoveryOwn.push_back(ms(recovery->values[1]));
    results->recoveryShare.push_back(recoveryMs / startUpMs);
    return true;
}

// The player starts the game again while it runs minimized: from the second
// process's creation until the running window is in front, restored, and the
// second process has ended, whichever comes later.
bool secondStartOnce(const std::wstring& commandLine, const Child& first, StartUps* results)
{
    ShowWindow(first.window, SW_MINIMIZE);
    ULONGLONG started = GetTickCount64();
    // With no other window to activate, the minimized one may stay the
    // foreground window: in front counts only once it is restored.
    while (!IsIconic(first.window)) {
        if (GetTickCount64() - started > waitMs)
            return failWith("the launcher's window was not minimized within %lu ms", waitMs);
        Sleep(1);
    }
    Child second;
    if (!start(commandLine, &second)) return false;
    LONGLONG inFront = 0, ended = 0;
    started = GetTickCount64();
    while (!inFront || !ended) {
        // Waiting on the process is the poll's pause, and catches its end at once.
        if (ended)
            Sleep(1);
        else if (WaitForSingleObject(second.info.hProcess, 1) == WAIT_OBJECT_0)
            ended = now();
        if (!inFront && GetForegroundWindow() == first.window && !IsIconic(first.window)) inFront = now();
        if (GetTickCount64() - started > waitMs)
            return failWith("a second start did not bring the window forward and end within %lu ms", waitMs);
    }
    DWORD code = 1;
    GetExitCodeProcess(second.info.hProcess, &code);
    if (code != 0) return failWith("the second start ended with exit code %lu", code);
    results->secondStart.push_back(ms(std::max(inFront, ended) - second.startedAt));
    return true;
}

// launcher: a launcher's run, which also measures a recovery and a second
// start once the start-up's figures are taken.
bool startOnce(const std::wstring& commandLine, const std::wstring& timingPath, const wchar_t* className,
               const char* mark, bool launcher, StartUps* results)
{
    if (!DeleteFileW(timingPath.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
        return failWith("cannot remove %ls: error %lu", timingPath.c_str(), GetLastError());
    Child child;
    std::vector<Reading> readings;
    if (!start(commandLine, &child) || !waitUntilIdle(&child, timingPath, className, &readings)) return false;
    const Reading* marked = findReading(readings, mark, 2);
    const Reading* loop = findReading(readings, "loop", 2);
    if (!marked) return failWith("%ls's timing file has no \"%s\" line", className, mark);
    if (marked->values[0] < child.startedAt)
        return failWith("%ls's readings precede its start: the counter is not shared", className);
    // Time the stand-in runtime spent on its own work is not the launcher's.
    results->toMark.push_back(ms(marked->values[0] - child.startedAt - marked->values[1]));
    results->toLoop.push_back(ms(loop->values[0] - child.startedAt - loop->values[1]));
    results->own.push_back(ms(loop->values[1]));

    Memory memory;
    if (!measureMemory(child.info.hProcess, &memory)) return false;
    results->peakWorkingSet.push_back(double(memory.peakWorkingSet));
    results->privateBytes.push_back(double(memory.privateBytes));
    results->privateFromRegions = memory.privateFromRegions;
    if (launcher && !(recoverOnce(child, timingPath, results->toMark.back(), results) &&
                      secondStartOnce(commandLine, child, results)))
        return false;
    return stop(&child);
}

// --- the window on screen --------------------------------------------------

// From the process's start to its window shown, read from outside the
// process: the harness looks for the window every millisecond. (Wine 8 does
// not deliver another process's EVENT_OBJECT_SHOW to an out-of-context
// WinEvent hook.) Then the window is closed, which must end the process with
// status 0 (the launcher's view may still be on its way).
bool visibleOnce(const std::wstring& commandLine, const wchar_t* className, std::vector<double>* results)
{
    Child child;
    if (!start(commandLine, &child)) return false;
    ULONGLONG started = GetTickCount64();
    WindowSearch search = {child.info.dwProcessId, className, nullptr, 0};
    for (;;) {
        if (!search.found) EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found && IsWindowVisible(search.found)) break;
        if (WaitForSingleObject(child.info.hProcess, 1) == WAIT_OBJECT_0)
            return failWith("%ls ended before its window was shown", className);
        if (GetTickCount64() - started > waitMs)
            return failWith("no window of %ls was shown within %lu ms", className, waitMs);
    }
    results->push_back(ms(now() - child.startedAt));
    child.window = search.found;
    return stop(&child);
}

// --- full-screen switching and resizes --------------------------------------

// The view must have been given the window's whole client area.
bool viewFits(HWND window, HWND view, const char* after)
{
    RECT client, bounds;
    if (!GetClientRect(window, &client) || !GetClientRect(view, &bounds))
        return failWith("cannot read the window's rectangles after %s: error %lu", after, GetLastError());
    if (bounds.right != client.right || bounds.bottom != client.bottom)
        return failWith("after %s the view is %ldx%ld in a %ldx%ld client area", after, bounds.right, bounds.bottom,
                        client.right, client.bottom);
    return true;
}

// The request goes to target: the launcher's view, as the page would ask, or
// the bare program's window. view, when there is one, must follow.
bool fullScreenRoundTrips(HWND window, HWND target, HWND view, int count)
{
    for (int i = 0; i < count; ++i) {
        const WPARAM steps[] = {1, 0};  // enter, then leave
        for (WPARAM on : steps) {
            DWORD_PTR result;
            if (!SendMessageTimeoutW(target, devFullScreenMessage, on, 0, SMTO_NORMAL, waitMs, &result))
                return failWith("the full-screen request was not taken: error %lu", GetLastError());
            bool popup = (GetWindowLongPtrW(window, GWL_STYLE) & WS_POPUP) != 0;
            if (popup != (on == 1))
                return failWith("the window did not %s full screen", on ? "enter" : "leave");
            if (view && !viewFits(window, view, on ? "entering full screen" : "leaving full screen")) return false;
        }
    }
    return true;
}

bool resizes(HWND window, HWND view, int count)
{
    for (int i = 0; i < count; ++i) {
        int width = i % 2 ? 1200 : 1000, height = i % 2 ? 800 : 700;
        if (!SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE))
            return failWith("SetWindowPos failed: error %lu", GetLastError());
        if (!viewFits(window, view, "a resize")) return false;
    }
    return true;
}

struct Switches {
    std::vector<double> enter, leave;
    int resizeCalls = 0;  // most put_Bounds calls (bare: WM_SIZE) in one switch
};

// The "fullscreen" lines after the warm-up's: on, counts to the last resize,
// the stand-in's own counts in between, resize calls.
bool readSwitches(const std::wstring& path, int measured, Switches* switches)
{
    std::vector<Reading> readings;
    if (!readTimings(path, &readings)) return failWith("cannot read %ls", path.c_str());
    std::vector<const Reading*> lines;
    for (const Reading& reading : readings)
        if (reading.name == "fullscreen" && reading.values.size() == 4) lines.push_back(&reading);
    size_t expected = 2 * size_t(warmUpCycles + measured);
    if (lines.size() != expected)
        return failWith("%u full-screen readings in %ls for %u switches", unsigned(lines.size()), path.c_str(),
                        unsigned(expected));
    for (size_t i = 2 * warmUpCycles; i < lines.size(); ++i) {
        const std::vector<long long>& v = lines[i]->values;
        if (v[3] < 1) return failWith("a full-screen switch resized nothing (%ls)", path.c_str());
        (v[0] ? switches->enter : switches->leave).push_back(ms(v[1] - v[2]));
        switches->resizeCalls = std::max(switches->resizeCalls, int(v[3]));
    }
    return true;
}

bool measureSwitching(const std::wstring& launcher, const std::wstring& timingPath, Counters counters[3],
                      Switches* switches)
{
    if (!DeleteFileW(timingPath.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
        return failWith("cannot remove %ls: error %lu", timingPath.c_str(), GetLastError());
    Child child;
    std::vector<Reading> readings;
    if (!start(quoted(launcher), &child) || !waitUntilIdle(&child, timingPath, launcherClass, &readings))
        return false;
    WindowSearch search = {child.info.dwProcessId, devViewClass, nullptr, 0};
    EnumChildWindows(child.window, matchWindow, reinterpret_cast<LPARAM>(&search));
    HWND view = search.found;
    if (!view) return failWith("the launcher's window has no view of class %ls", devViewClass);

    HANDLE process = child.info.hProcess;
    DWORD id = child.info.dwProcessId;
    HWND window = child.window;
    return fullScreenRoundTrips(window, view, view, warmUpCycles) && resizes(window, view, warmUpCycles) &&
           sample(process, id, &counters[0]) && fullScreenRoundTrips(window, view, view, cycles) &&
           sample(process, id, &counters[1]) && resizes(window, view, cycles) &&
           sample(process, id, &counters[2]) && stop(&child) && readSwitches(timingPath, cycles, switches);
}

bool measureBareSwitching(const std::wstring& bare, const std::wstring& timingPath, Switches* switches)
{
    if (!DeleteFileW(timingPath.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
        return failWith("cannot remove %ls: error %lu", timingPath.c_str(), GetLastError());
    Child child;
    std::vector<Reading> readings;
    return start(quoted(bare) + L" " + quoted(timingPath), &child) &&
           waitUntilIdle(&child, timingPath, bareClass, &readings) &&
           fullScreenRoundTrips(child.window, child.window, nullptr, warmUpCycles + bareCycles) && stop(&child) &&
           readSwitches(timingPath, bareCycles, switches);
}

void leakRow(const char* name, double before, double afterSwitches, double afterResizes, bool measurable,
             const std::string& why)
{
    if (!measurable) {
        row(name, "n/a: " + why, "", "", "no growth", "not measurable here");
        return;
    }
    row(name, text("%.0f / %.0f / %.0f", before, afterSwitches, afterResizes), "", "", "no growth",
        verdict(afterSwitches <= before && afterResizes <= afterSwitches));
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    int runs = 15;
    if (argc == 6 && !wcscmp(argv[4], L"--runs")) runs = _wtoi(argv[5]);
    if ((argc != 4 && argc != 6) || runs < 1 || runs > 1000) {
        fputs("usage: bench.exe <launcher.exe> <bare.exe> <work folder> [--runs 1..1000]\n", stderr);
        return 2;
    }
    const std::wstring launcher = argv[1], bare = argv[2], work = argv[3];
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    countsPerMs = frequency.QuadPart / 1000.0;

    // The stand-in runtime times itself and keeps no call log, which would cost it time.
    const std::wstring launcherTiming = work + L"\\launcher-timing.txt", bareTiming = work + L"\\bare-timing.txt";
    if (!SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_TIMING", launcherTiming.c_str()) ||
        !SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_LOG", nullptr) ||
        !SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_FAIL", nullptr) ||
        !SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_CONTROLLER_DELAY_MS", nullptr)) {
        failWith("cannot set the environment: error %lu", GetLastError());
        return 1;
    }

    ULONGLONG size = 0;
    IconSum icons = {};
    if (!measureSize(launcher, &size, &icons)) return 1;

    // One unmeasured start of each first: the files' first load is not what is measured.
    StartUps launcherRuns, bareRuns;
    for (int i = 0; i <= runs; ++i) {
        if (!startOnce(quoted(launcher), launcherTiming, launcherClass, "navigate", true, &launcherRuns) ||
            !startOnce(quoted(bare) + L" " + quoted(bareTiming), bareTiming, bareClass, "shown", false, &bareRuns))
            return 1;
        if (i == 0) launcherRuns = bareRuns = StartUps();
    }

    // The window on screen, with the view made at once and 3 s late; the bare
    // program's in the same rounds. One unmeasured round first, as above.
    std::vector<double> visibleAtOnce, visibleSlowView, visibleBare;
    for (int i = 0; i <= runs; ++i) {
        if (!SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_CONTROLLER_DELAY_MS", nullptr) ||
            !visibleOnce(quoted(launcher), launcherClass, &visibleAtOnce) ||
            !SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_CONTROLLER_DELAY_MS", std::to_wstring(slowViewMs).c_str()) ||
            !visibleOnce(quoted(launcher), launcherClass, &visibleSlowView) ||
            !visibleOnce(quoted(bare) + L" " + quoted(bareTiming), bareClass, &visibleBare))
            return 1;
        if (i == 0) visibleAtOnce.clear(), visibleSlowView.clear(), visibleBare.clear();
    }
    if (!SetEnvironmentVariableW(L"VESTRAL_DEVRUNTIME_CONTROLLER_DELAY_MS", nullptr)) {
        failWith("cannot set the environment: error %lu", GetLastError());
        return 1;
    }

    Counters counters[3];
    Switches switches, bareSwitches;
    if (!measureSwitching(launcher, launcherTiming, counters, &switches) ||
        !measureBareSwitching(bare, bareTiming, &bareSwitches))
        return 1;

    row("figure", "launcher", "bare window", "ratio", "target", "verdict");
    row("---", "---", "---", "---", "---", "---");
    row("executable size", text("%llu B, icons %llu B of it (%d images)", size, icons.bytes, icons.count), "", "",
        text("<= %llu B with %d icons", sizeTarget, iconsExpected),
        verdict(size <= sizeTarget && icons.count == iconsExpected));

    Spread lm = spread(launcherRuns.toMark), bm = spread(bareRuns.toMark);
    Spread ll = spread(launcherRuns.toLoop), bl = spread(bareRuns.toLoop);
    row(text("start-up to Navigate (bare: window shown), median (min-max) of %d", runs), msText(lm), msText(bm),
        text("%.2f (%+.1f ms)", lm.median / bm.median, lm.median - bm.median), "", "");
    row(text("**start-up to first message-loop iteration**, median (min-max) of %d", runs), msText(ll),
        msText(bl), text("**%.2f** (%+.1f ms)", ll.median / bl.median, ll.median - bl.median),
        text("<= %.2f", startUpRatioTarget), verdict(ll.median / bl.median <= startUpRatioTarget));
    Spread vb = spread(visibleBare);
    const struct {
        const char* when;
        const std::vector<double>& times;
    } visibles[] = {{"view made at once", visibleAtOnce}, {"view made 3000 ms late", visibleSlowView}};
    for (const auto& v : visibles) {
        Spread vl = spread(v.times);
        row(text("**start-up to the window visible** (%s), median (min-max) of %d", v.when, runs), msText(vl),
            msText(vb), text("**%.2f** (%+.1f ms)", vl.median / vb.median, vl.median - vb.median),
            text("<= %.2f", visibleRatioTarget), verdict(vl.median / vb.median <= visibleRatioTarget));
    }
    row("stand-in runtime's own work, left out of the launcher's start-up", msText(spread(launcherRuns.own)), "",
        "", "", "");
    Spread rc = spread(launcherRuns.recovery), rs = spread(launcherRuns.recoveryShare);
    row(text("recovery from the browser's exit to the new view's Navigate, median (min-max) of %d", runs),
        msText(rc) + "; the stand-in's own work left out: " + msText(spread(launcherRuns.recoveryOwn)), "",
        text("**%.2f** of the same process's start-up to Navigate (%+.1f ms)", rs.median, rc.median - lm.median),
        "<= 1.00", verdict(rs.median <= 1.0));

    Spread ss = spread(launcherRuns.secondStart);
    row(text("**second start**: to the running window in front and the second's exit (bare: start-up to window "
             "shown), median (min-max) of %d", runs),
        msText(ss), msText(bm), text("**%.2f** (%+.1f ms)", ss.median / bm.median, ss.median - bm.median),
        text("<= %.2f", secondStartRatioTarget), verdict(ss.median / bm.median <= secondStartRatioTarget));

    Spread le = spread(switches.enter), be = spread(bareSwitches.enter);
    Spread lv = spread(switches.leave), bv = spread(bareSwitches.leave);
    row(text("full-screen enter: event to new bounds, median (min-max) of %d (bare: %d)", cycles, bareCycles),
        msText(le), msText(be), text("**%.2f** (%+.1f ms)", le.median / be.median, le.median - be.median),
        fullScreenTarget, fullScreenVerdict);
    row(text("full-screen leave: event to new bounds, median (min-max) of %d (bare: %d)", cycles, bareCycles),
        msText(lv), msText(bv), text("**%.2f** (%+.1f ms)", lv.median / bv.median, lv.median - bv.median),
        fullScreenTarget, fullScreenVerdict);
    row("resizes per switch, at most (launcher: put_Bounds; bare: WM_SIZE)", text("%d", switches.resizeCalls),
        text("%d", bareSwitches.resizeCalls), "", "", "");

    Spread lw = spread(launcherRuns.peakWorkingSet), bw = spread(bareRuns.peakWorkingSet);
    Spread lp = spread(launcherRuns.privateBytes), bp = spread(bareRuns.privateBytes);
    row(text("peak working set, idle in the loop, median of %d", runs), bytesText(lw.median), bytesText(bw.median),
        text("%.2f (+%s)", lw.median / bw.median, bytesText(lw.median - bw.median).c_str()), "", "");
    row(text("private bytes%s, idle in the loop, median of %d",
             launcherRuns.privateFromRegions ? " (committed private memory; PrivateUsage is 0 here)" : "", runs),
        bytesText(lp.median), bytesText(bp.median),
        text("%.2f (+%s)", lp.median / bp.median, bytesText(lp.median - bp.median).c_str()), "", "");

    const Counters &b = counters[0], &f = counters[1], &r = counters[2];
    std::string phases = text(" (before / after %d full-screen round trips / after %d resizes)", cycles, cycles);
    // A process with a window owns user objects: 0 means the counter is not there.
    leakRow(("user objects" + phases).c_str(), b.userObjects, f.userObjects, r.userObjects, b.userObjects > 0,
            text("GetGuiResources gives 0, error %lu", b.userError));
    leakRow(("GDI objects" + phases).c_str(), b.gdiObjects, f.gdiObjects, r.gdiObjects, b.gdiObjects > 0,
            text("GetGuiResources gives 0, error %lu", b.gdiError));
    leakRow((std::string(b.handlesFromTable ? "handles (system handle table; GetProcessHandleCount gives 0 here)"
                                            : "handles") + phases).c_str(),
            b.handles, f.handles, r.handles, true, "");
    leakRow(("windows, message-only ones included" + phases).c_str(), b.windows, f.windows, r.windows, true, "");
    leakRow((std::string(b.memory.privateFromRegions ? "private bytes (committed private memory)" : "private bytes") +
             phases).c_str(),
            double(b.memory.privateBytes), double(f.memory.privateBytes), double(r.memory.privateBytes), true, "");
    return 0;
}
