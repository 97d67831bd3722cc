#include "support.h"

#include <algorithm>
#include <ctype.h>
#include <string.h>
#include <wctype.h>

std::wstring windowsPath(const char* unixPath)
{
    // Wine maps the build machine's root to drive Z:.
    std::wstring result = L"Z:";
    // With a length of -1 the count includes the terminating zero: "/tmp/a" gives n = 7, six
    // characters of text, and the result Z:\tmp\a. The second call writes its zero onto the
    // string's own terminator.
    int n = MultiByteToWideChar(CP_UTF8, 0, unixPath, -1, nullptr, 0);
    std::wstring wide(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1)
        MultiByteToWideChar(CP_UTF8, 0, unixPath, -1, &wide[0], n);
    for (wchar_t& c : wide) {
        if (c == L'/')
            c = L'\\';
    }
    return result + wide;
}

std::string utf8(const std::wstring& text)
{
    // The conversion call treats a length of 0 as an error, so empty text is answered here.
    if (text.empty())
        return {};
    // The explicit length keeps zeros inside the text and leaves a terminator out of the count, so
    // n is the exact size of the result.
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

// The process id keeps parallel test processes apart and the counter keeps calls within one
// process apart. A name left over from an earlier run makes the loop try the next number; another
// error ends it with an empty string. The folder is the caller's to remove.
std::wstring newTempFolder(const wchar_t* prefix)
{
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    static unsigned counter = 0;
    for (;;) {
        std::wstring folder = std::wstring(base) + prefix + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++counter);
        if (CreateDirectoryW(folder.c_str(), nullptr))
            return folder;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return L"";
    }
}

bool writeFile(const std::wstring& path, const std::string& bytes)
{
    // An existing file is emptied first, and the share mode of 0 keeps others from opening it
    // until the handle is closed.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    // A write can succeed with fewer bytes than asked, so the count is checked too.
    return ok && written == bytes.size();
}

// A file that can't be opened gives the same empty vector as an empty file.
std::vector<std::string> readLines(const std::wstring& path)
{
    std::vector<std::string> lines;
    // Full sharing lets a test read a log while the program under test still has it open for
    // writing.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return lines;
    std::string data;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        data.append(buffer, got);
    CloseHandle(file);
    size_t start = 0;
    // A final newline adds no empty line, but an empty line in the middle is kept: "a\r\n\r\nb\n"
    // gives "a", "" and "b".
    while (start < data.size()) {
        size_t end = data.find('\n', start);
        if (end == std::string::npos)
            end = data.size();
        std::string line = data.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

namespace {

// Windows compares environment names without regard to case, so "Path" and "PATH" must meet as one
// name.
std::wstring upper(std::wstring s)
{
    for (wchar_t& c : s)
        c = towupper(c);
    return s;
}

// The current environment with the changes applied, as a CreateProcess block.
std::wstring environmentBlock(const std::vector<EnvChange>& changes)
{
    std::vector<std::wstring> entries;
    wchar_t* strings = GetEnvironmentStringsW();
    for (const wchar_t* p = strings; *p; p += wcslen(p) + 1) {
        std::wstring entry = p;
        // For "=C:=C:\" the search from index 1 finds the second '=' at 3, so the name is "=C:"
        // and not empty.
        size_t eq = entry.find(L'=', 1);  // entries like "=C:=C:\" start with '='
        std::wstring name = upper(entry.substr(0, eq));
        // Entries to be changed and entries to be unset are both dropped here; the loop below adds
        // back those with a value. This way a name from the current environment can't appear
        // beside its replacement.
        bool replaced = std::any_of(changes.begin(), changes.end(),
                                    [&](const EnvChange& c) { return upper(c.name) == name; });
        if (!replaced)
            entries.push_back(entry);
    }
    FreeEnvironmentStringsW(strings);
    for (const EnvChange& c : changes) {
        if (!c.unset)
            entries.push_back(c.name + L"=" + c.value);
    }
    // CreateProcess expects a Unicode block sorted by name without regard to case.
    std::sort(entries.begin(), entries.end(),
              [](const std::wstring& a, const std::wstring& b) { return upper(a) < upper(b); });
    std::wstring block;
    for (const std::wstring& e : entries) {
        block += e;
        block += L'\0';
    }
    // A zero ends each entry and one more ends the block. They are appended as characters because
    // a literal would stop at the zero.
    block += L'\0';
    return block;
}

// Carries the search terms into the EnumWindows callback and the result back out; found must start
// as null, since matchWindow writes it only on a match.
struct FindWindowQuery {
    DWORD processId;
    const wchar_t* className;
    HWND found;
};

BOOL CALLBACK matchWindow(HWND hwnd, LPARAM param)
{
    FindWindowQuery* q = reinterpret_cast<FindWindowQuery*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    wchar_t cls[64];
    // A class name longer than the buffer arrives cut to 63 characters, so className has to be
    // shorter than 64 to match reliably.
    if (pid == q->processId && GetClassNameW(hwnd, cls, 64) && wcscmp(cls, q->className) == 0) {
        q->found = hwnd;
        // FALSE stops the enumeration, so the first match is the one kept.
        return FALSE;
    }
    return TRUE;
}

std::wstring windowText(HWND hwnd)
{
    wchar_t text[1024];
    // For a window of another process this reads the stored caption without sending a message, so
    // a stuck thread can't block it. The caption is cut at 1023 characters.
    int n = GetWindowTextW(hwnd, text, 1024);
    return std::wstring(text, n > 0 ? n : 0);
}

// A control's text, asked with a time limit: the window's thread may be stuck,
// and an unbounded WM_GETTEXT would stop the test with it.
std::wstring itemText(HWND dialog, int id)
{
    HWND item = GetDlgItem(dialog, id);
    wchar_t text[1024] = L"";
    DWORD_PTR copied = 0;
    // A missing control, a time-out after one second and an empty text give the same empty result.
    if (!item || !SendMessageTimeoutW(item, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                                      1000, &copied))
        return std::wstring();
    // copied is the control's own answer to the message, so it is held within the buffer before it
    // is used as a length.
    return std::wstring(text, copied < 1024 ? copied : 1023);
}

}  // namespace

namespace {

// A test that is stopped (a time-out) must not leave its programs running
// into the next test: they end when this process's handles close.
HANDLE childrenJob()
{
    // Created once, at the first call, and kept open until this process ends, because closing the
    // handle would kill the children. If it can't be set up, the null is kept as well and
    // startProcess runs its programs without a job.
    static HANDLE job = [] {
        HANDLE created = CreateJobObjectW(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (created && !SetInformationJobObject(created, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            CloseHandle(created);
            created = nullptr;
        }
        return created;
    }();
    return job;
}

}  // namespace

// On success the caller owns child->process and hands it to waitExit, which closes it. On failure
// child is left untouched.
bool startProcess(const std::wstring& exe, const std::vector<EnvChange>& env, Child* child,
                  const std::wstring& currentDirectory)
{
    std::wstring block = environmentBlock(env);
    // The quotes keep a path with spaces in one piece. CreateProcessW may write into the command
    // line, so it gets a string of its own.
    std::wstring commandLine = L"\"" + exe + L"\"";
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    // Suspended until it is in the job, so whatever it starts is in it too.
    if (!CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE,
                        CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED, &block[0],
                        currentDirectory.empty() ? nullptr : currentDirectory.c_str(), &si, &pi))
        return false;
    if (HANDLE job = childrenJob())
        AssignProcessToJobObject(job, pi.hProcess);
    ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);
    child->process = pi.hProcess;
    child->id = pi.dwProcessId;
    return true;
}

// Returns the exit code, or -1 after a time-out. The handle is closed either way, so a Child can
// be waited for once.
long waitExit(Child* child, DWORD timeoutMs)
{
    long result = -1;
    if (WaitForSingleObject(child->process, timeoutMs) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(child->process, &code);
        result = static_cast<long>(code);
    } else {
        // Termination completes asynchronously; the second wait gives the process time to be gone
        // before the test goes on, for example to delete its files.
        TerminateProcess(child->process, 99);
        WaitForSingleObject(child->process, 5000);
    }
    CloseHandle(child->process);
    child->process = nullptr;
    return result;
}

bool postTogether(Posted first, Posted second)
{
    return postTogether(std::vector<Posted>{first, second});
}

// The thread that owns the first window is suspended while the messages are queued, so it finds
// them waiting together and can't handle the first before the last has arrived. This holds for
// windows of that same thread.
bool postTogether(const std::vector<Posted>& messages)
{
    if (messages.empty())
        return false;
    HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, GetWindowThreadProcessId(messages[0].window, nullptr));
    if (!thread)
        return false;
    bool held = SuspendThread(thread) != static_cast<DWORD>(-1);
    bool posted = true;
    // After one failed post the remaining messages are skipped.
    for (const Posted& m : messages)
        posted = posted && PostMessageW(m.window, m.message, 0, 0);
    // A resume must match a successful suspend, or it would undo a suspension made by someone
    // else.
    if (held)
        ResumeThread(thread);
    CloseHandle(thread);
    return held && posted;
}

// Google Test accepts letters, digits and underscores in a parameterised test's name: "a-b.c"
// becomes "a_b_c".
std::string testCaseName(const char* text)
{
    std::string name;
    // isalnum is undefined for negative values, which a plain char above 127 can be, hence the
    // cast.
    for (const char* p = text; *p; p++)
        name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// Returns the tool's exit code, -1 if it had to be stopped after 15 seconds, or -2 if it didn't
// start. arguments go into the command line as they are, so the caller does the quoting.
long devruntimeControl(const std::wstring& arguments)
{
    const std::wstring exe = windowsPath(DEVRUNTIME_CONTROL_EXE);
    std::wstring line = L"\"" + exe + L"\" " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(exe.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return -2;
    CloseHandle(info.hThread);
    Child tool = {info.hProcess, info.dwProcessId};
    return waitExit(&tool, 15000);
}

struct ProcessWindows {
    DWORD processId;
    std::vector<HWND> windows;
};

BOOL CALLBACK collectProcessWindow(HWND hwnd, LPARAM param)
{
    ProcessWindows* q = reinterpret_cast<ProcessWindows*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == q->processId)
        q->windows.push_back(hwnd);
    return TRUE;
}

std::vector<HWND> processWindows(DWORD processId)
{
    ProcessWindows q = {processId, {}};
    EnumWindows(collectProcessWindow, reinterpret_cast<LPARAM>(&q));
    return q.windows;
}

std::wstring className(HWND window)
{
    wchar_t name[64] = L"";
    GetClassNameW(window, name, ARRAYSIZE(name));
    return name;
}

// Looks through the top-level windows again on each round, since the program may not have created
// its window yet. Gives null when the time runs out.
HWND waitForWindow(DWORD processId, const wchar_t* className, DWORD timeoutMs)
{
    FindWindowQuery q = {processId, className, nullptr};
    waitUntil(timeoutMs, [&] {
        EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&q));
        return q.found != nullptr;
    });
    return q.found;
}

bool waitForMessageBox(DWORD processId, DWORD timeoutMs, MessageBoxSeen* seen)
{
    // #32770 is the system's class for dialogs, so another dialog of that process would match as
    // well.
    HWND box = waitForWindow(processId, L"#32770", timeoutMs);
    if (!box)
        return false;
    seen->window = box;
    // The dialog is found as soon as it exists; its caption and text are
    // filled a moment later.
    waitUntil(5000, [&] {
        // Text and caption are read anew on each round. If the five seconds run out, seen keeps
        // the last reading and the function still returns true, leaving the test to judge it.
        seen->text = itemText(box, 0xFFFF);
        seen->caption = windowText(box);
        return !seen->text.empty() && !seen->caption.empty() && IsWindowVisible(box);
    });
    seen->yes = GetDlgItem(box, IDYES) != nullptr;
    seen->no = GetDlgItem(box, IDNO) != nullptr;
    seen->ok = GetDlgItem(box, IDOK) != nullptr;
    seen->cancel = GetDlgItem(box, IDCANCEL) != nullptr;
    return true;
}

// Posted, not sent, so the call returns at once even if the box's thread is busy. The message is
// what a click on that button sends to the dialog.
void answerMessageBox(HWND box, int buttonId)
{
    PostMessageW(box, WM_COMMAND, buttonId, 0);
}

HWND newTestWindow(const wchar_t* className, WNDPROC procedure, DWORD style, const RECT& rect)
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = className;
    // Registering a class name again fails and leaves the first registration in place, so a later
    // call with the same name keeps the earlier window procedure.
    RegisterClassExW(&wc);
    return CreateWindowExW(0, className, className, style, rect.left, rect.top, rect.right - rect.left,
                           rect.bottom - rect.top, nullptr, nullptr, wc.hInstance, nullptr);
}

RECT windowRect(HWND hwnd)
{
    RECT r = {};
    GetWindowRect(hwnd, &r);
    return r;
}

namespace {

MONITORINFO nearestMonitor(HWND hwnd)
{
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    // Nearest, so a window outside the visible screens still gets a monitor. cbSize has to be set
    // before this call or it fails.
    GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info);
    return info;
}

}  // namespace

RECT monitorRect(HWND hwnd)
{
    return nearestMonitor(hwnd).rcMonitor;
}

// Redirects one imported function of the test program itself and returns the former address, which
// a second call can put back. Calls made from other modules go through their own tables and aren't
// affected. Gives null if the import isn't found.
void* patchImport(const char* dll, const char* name, void* replacement)
{
    BYTE* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name; d++) {
        if (_stricmp(reinterpret_cast<char*>(base + d->Name), dll) != 0)
            continue;
        // Two parallel tables: the first still holds the names, while the loader has overwritten
        // the second with addresses. They advance together so that a name found in one gives the
        // slot in the other.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; names++, slots++) {
            // An import by ordinal has no name to read; its value is no offset to follow.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (strcmp(reinterpret_cast<char*>(byName->Name), name) != 0)
                continue;
            DWORD protection;
            // The table may be read-only, so the page is opened for the write and its former
            // protection restored. The second call also needs a place for the old value, or it
            // fails.
            VirtualProtect(&slots->u1.Function, sizeof(void*), PAGE_READWRITE, &protection);
            void* previous = reinterpret_cast<void*>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof(void*), protection, &protection);
            return previous;
        }
    }
    return nullptr;
}

void dispatchPending()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

RECT workAreaRect(HWND hwnd)
{
    return nearestMonitor(hwnd).rcWork;
}

::testing::AssertionResult taskbarShown(HWND hwnd)
{
    // Declared outside the lambda so that the failure message shows the last reading.
    MONITORINFO info = {};
    if (waitUntil(5000, [&] {
            info = nearestMonitor(hwnd);
            return !EqualRect(&info.rcWork, &info.rcMonitor);
        }))
        return ::testing::AssertionSuccess();
    const RECT& r = info.rcMonitor;
    return ::testing::AssertionFailure() << "no taskbar: the work area is the whole monitor, " << r.left << ","
                                         << r.top << "," << r.right << "," << r.bottom;
}

namespace {

// Stores the first child whose static style is SS_ICON and ends the enumeration; found is left
// alone if there is none.
BOOL CALLBACK findIconControl(HWND child, LPARAM found)
{
    if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON)
        return TRUE;
    *reinterpret_cast<HWND*>(found) = child;
    return FALSE;
}

// A width x height picture, 0x00RRGGBB per pixel, made by `draw` on a memory
// DC over the picture's bits; empty if anything fails.
template <class Draw>
std::vector<DWORD> picture(int width, int height, Draw draw)
{
    std::vector<DWORD> pixels;
    if (width <= 0 || height <= 0)
        return pixels;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC memory = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (memory && bitmap) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        DWORD* first = static_cast<DWORD*>(bits);
        if (draw(memory, first)) {
            // GDI may batch drawing calls, so they are flushed before the bits are read directly.
            // Rows of 32-bit pixels have no padding, so in a 2 x 2 picture index 3 is the second
            // pixel of the second row.
            GdiFlush();
            for (int i = 0; i < width * height; i++)
                pixels.push_back(first[i] & 0x00FFFFFF);  // the top byte is not colour
        }
        // A bitmap can't be deleted while it is selected into a DC, so the old one goes back
        // first. The pixels have been copied by then, because the bits go with the bitmap.
        SelectObject(memory, old);
    }
    if (bitmap)
        DeleteObject(bitmap);
    if (memory)
        DeleteDC(memory);
    return pixels;
}

}  // namespace

std::vector<DWORD> screenPixels(const RECT& area)
{
    HDC screen = GetDC(nullptr);
    std::vector<DWORD> pixels =
        picture(area.right - area.left, area.bottom - area.top, [&](HDC memory, DWORD*) {
            return BitBlt(memory, 0, 0, area.right - area.left, area.bottom - area.top, screen, area.left, area.top,
                          SRCCOPY) != FALSE;
        });
    ReleaseDC(nullptr, screen);
    return pixels;
}

bool messageBoxShowsIcon(HWND box, LPCWSTR systemIcon)
{
    HWND control = nullptr;
    EnumChildWindows(box, findIconControl, reinterpret_cast<LPARAM>(&control));
    HICON expected = LoadIconW(nullptr, systemIcon);
    if (!control || !expected)
        return false;
    // Asynchronous: a box whose thread is stuck must not stop this one.
    SetWindowPos(box, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
    // Raising the box repaints it a moment later: the picture counts once it
    // holds still and is not one flat colour.
    const RECT area = windowRect(control);
    // A round passes only if it equals the one before, so at least two captures are taken: in the
    // first, last is still empty.
    std::vector<DWORD> last, shown;
    bool drawn = waitUntil(5000, [&] {
        last = shown;
        shown = screenPixels(area);
        return !shown.empty() && shown == last &&
               std::count(shown.begin(), shown.end(), shown[0]) != std::ptrdiff_t(shown.size());
    });
    if (!drawn)
        return false;
    // The control fills its background and draws its icon over it at the
    // control's size. The icon's corners are see-through, so the first
    // pixel is that background: the same drawing here must match exactly.
    std::vector<DWORD> drawnHere =
        picture(area.right - area.left, area.bottom - area.top, [&](HDC memory, DWORD* bits) {
            // shown was captured from the same area, so its size is exactly the number of pixels
            // in this picture.
            std::fill(bits, bits + shown.size(), shown[0]);
            return DrawIconEx(memory, 0, 0, expected, area.right - area.left, area.bottom - area.top, 0, nullptr,
                              DI_NORMAL) != FALSE;
        });
    return drawnHere == shown;
}
