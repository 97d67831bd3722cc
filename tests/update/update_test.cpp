// The update path in-process against a local HTTPS server (tests/update/
// fixtures): the launcher's update files with settings pointing at one
// folder of that server per case, its timers recorded and fired by the test
// (a minute and a day are too long to wait for), the setup it would start a
// signed stand-in that writes down its command line.
// The CA that issued the server's certificate and both publishers' is put
// in this Wine prefix's root store; the prefix is the build tree's own.
#include "update.h"
#include "webview.h"
#include "support.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const wchar_t publisher[] = L"Vestral Test Publisher";
const char runningVersion[] = "1.1.0";

std::string readAll(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "";
    std::string bytes;
    char buffer[65536];
    DWORD got;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got)
        bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

std::wstring fixtures()
{
    return windowsPath(UPDATE_FIXTURES);
}

// The timers the update path sets, never started for real.
struct TimerSet {
    HWND window;
    UINT_PTR id;
    UINT ms;
};
std::vector<TimerSet> timers;
UINT_PTR WINAPI recordingSetTimer(HWND window, UINT_PTR id, UINT ms, TIMERPROC)
{
    timers.push_back({window, id, ms});
    return id;
}

// Whether the check's thread has said it is done.
volatile LONG checksDone = 0;
decltype(&PostMessageW) realPostMessage = nullptr;
BOOL WINAPI watchingPostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    BOOL posted = realPostMessage(window, message, wParam, lParam);
    if (message == updateCheckedMessage)
        InterlockedIncrement(&checksDone);
    return posted;
}

// The command lines the update path started.
std::vector<std::wstring> started;
decltype(&CreateProcessW) realCreateProcess = nullptr;
BOOL WINAPI recordingCreateProcess(LPCWSTR exe, LPWSTR command, LPSECURITY_ATTRIBUTES process,
                                   LPSECURITY_ATTRIBUTES thread, BOOL inherit, DWORD flags, LPVOID env,
                                   LPCWSTR folder, LPSTARTUPINFOW startup, LPPROCESS_INFORMATION info)
{
    started.push_back(command ? command : L"");
    return realCreateProcess(exe, command, process, thread, inherit, flags, env, folder, startup, info);
}

BYTE key[64];
WORD serverPort = 0;

class UpdatePath : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(nullptr, patchImport("user32.dll", "SetTimer", reinterpret_cast<void*>(&recordingSetTimer)));
        realPostMessage = reinterpret_cast<decltype(&PostMessageW)>(
            patchImport("user32.dll", "PostMessageW", reinterpret_cast<void*>(&watchingPostMessage)));
        ASSERT_NE(nullptr, realPostMessage);
        realCreateProcess = reinterpret_cast<decltype(&CreateProcessW)>(
            patchImport("kernel32.dll", "CreateProcessW", reinterpret_cast<void*>(&recordingCreateProcess)));
        ASSERT_NE(nullptr, realCreateProcess);

        serverPort = static_cast<WORD>(atoi(readAll(fixtures() + L"\\port").c_str()));
        ASSERT_NE(0, serverPort) << "no server (the fixture update_server_start)";
        std::string hex = readAll(fixtures() + L"\\keys\\update.hex");
        ASSERT_GE(hex.size(), 128u);
        for (int i = 0; i < 64; i++)
            key[i] = static_cast<BYTE>(std::stoi(hex.substr(i * 2, 2), nullptr, 16));
        std::string ca = readAll(fixtures() + L"\\keys\\ca.der");
        ASSERT_TRUE(CertAddEncodedCertificateToSystemStoreW(L"Root", reinterpret_cast<const BYTE*>(ca.data()),
                                                            static_cast<DWORD>(ca.size())));

        localAppData_ = newTempFolder(L"update");
        ASSERT_FALSE(localAppData_.empty());
        SetEnvironmentVariableW(L"LocalAppData", localAppData_.c_str());
        folder_ = localAppData_ + L"\\kelmix\\Vestral\\Update";
        setupLog_ = localAppData_ + L"\\setup.log";
        SetEnvironmentVariableW(L"VESTRAL_TEST_SETUP_LOG", setupLog_.c_str());
    }

    // The update path started with the server's folder of case `name` (port
    // 0: the server's), in a launcher of `version`.
    void start(const wchar_t* name, WORD port = 0, const char* version = runningVersion)
    {
        // Process ids come round again: the counter tells this test's requests apart.
        LARGE_INTEGER counter;
        QueryPerformanceCounter(&counter);
        folderPath_ = L"/" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter.QuadPart) + L"/" +
                      name + L"/";
        UpdateSettings settings = {L"localhost", port ? port : serverPort, folderPath_.c_str(), L"update.txt",
                                   publisher, key, version};
        ASSERT_TRUE(updateStart(settings));
        window_ = FindWindowExW(nullptr, nullptr, L"KelmixVestralUpdate", nullptr);
        while (window_ && GetWindowThreadProcessId(window_, nullptr) != GetCurrentThreadId())
            window_ = FindWindowExW(nullptr, window_, L"KelmixVestralUpdate", nullptr);
        ASSERT_NE(nullptr, window_);
    }

    static void navigated(bool success, bool ownPage = false)
    {
        WebViewNavigation navigation = {};
        navigation.address = ownPage ? L"about:blank" : L"https://play.vestral.example/?app=windows";
        navigation.latest = true;
        navigation.ownPage = ownPage;
        navigation.success = success;
        navigation.httpStatus = success ? 200 : 0;
        updateOnNavigation(navigation);
    }

    // The game loaded and the check's timer fired; false unless a check ran to its end.
    bool check()
    {
        if (timers.empty())
            navigated(true);
        if (timers.empty())
            return false;
        LONG before = checksDone;
        SendMessageW(window_, WM_TIMER, timers.back().id, 0);
        if (!waitUntil(60000, [&] { return checksDone > before; }))
            return false;
        // The result was posted before it was counted: it is dispatched here.
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        return true;
    }

    // The game loaded and the check's timer fired; the check goes on alone.
    void fireCheck()
    {
        navigated(true);
        ASSERT_EQ(1u, timers.size());
        SendMessageW(window_, WM_TIMER, timers[0].id, 0);
    }

    std::vector<std::wstring> files() const
    {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((folder_ + L"\\*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return names;
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                names.push_back(found.cFileName);
        } while (FindNextFileW(search, &found));
        FindClose(search);
        return names;
    }

    bool holds(const wchar_t* name) const
    {
        for (const std::wstring& file : files()) {
            if (file == name)
                return true;
        }
        return false;
    }

    // How often this test asked the server for a file of its case.
    int requests(const std::string& file) const
    {
        std::istringstream log(readAll(fixtures() + L"\\requests.log"));
        int n = 0;
        for (std::string line; std::getline(log, line);)
            n += line == "GET " + utf8(folderPath_) + file;
        return n;
    }

    std::wstring expectedCommand() const
    {
        return L"\"" + folder_ + L"\\Vestral-1.2.0-setup.exe\" /S /UPDATE=" + std::to_wstring(GetCurrentProcessId());
    }

    // The good case's files, as an earlier run would have left them.
    bool keepGoodUpdate() const
    {
        std::wstring from = fixtures() + L"\\www\\good\\";
        SHCreateDirectoryExW(nullptr, folder_.c_str(), nullptr);
        return CopyFileW((from + L"update.txt").c_str(), (folder_ + L"\\update.txt").c_str(), FALSE) &&
               CopyFileW((from + L"Vestral-1.2.0-setup.exe").c_str(),
                         (folder_ + L"\\Vestral-1.2.0-setup.exe").c_str(), FALSE);
    }

    std::wstring localAppData_, folder_, setupLog_, folderPath_;
    HWND window_ = nullptr;
};

TEST_F(UpdatePath, TheFirstCheckComesAMinuteAfterTheGameFirstLoadedThenDaily)
{
    ASSERT_NO_FATAL_FAILURE(start(L"good"));
    navigated(false);
    navigated(true, true);
    EXPECT_TRUE(timers.empty()) << "before the game loaded";
    navigated(true);
    ASSERT_EQ(1u, timers.size());
    EXPECT_EQ(window_, timers[0].window);
    EXPECT_EQ(60000u, timers[0].ms);
    navigated(true);
    EXPECT_EQ(1u, timers.size()) << "the game loading again";
    EXPECT_EQ(0, requests("update.txt")) << "before the minute was up";
    ASSERT_TRUE(check());
    ASSERT_EQ(2u, timers.size());
    EXPECT_EQ(24u * 3600 * 1000, timers[1].ms);
    EXPECT_EQ(timers[0].id, timers[1].id) << "a second timer alongside the first";
    EXPECT_EQ(1, requests("update.txt"));
}

TEST_F(UpdatePath, AGoodUpdateIsDownloadedWhilePlayingAndStartedWhenTheGameCloses)
{
    ASSERT_NO_FATAL_FAILURE(start(L"good"));
    ASSERT_TRUE(check());
    std::wstring served = fixtures() + L"\\www\\good\\";
    EXPECT_EQ(readAll(served + L"Vestral-1.2.0-setup.exe"), readAll(folder_ + L"\\Vestral-1.2.0-setup.exe"));
    EXPECT_EQ(readAll(served + L"update.txt"), readAll(folder_ + L"\\update.txt"));
    EXPECT_EQ(2u, files().size()) << "only the setup and its manifest";
    EXPECT_TRUE(started.empty()) << "while playing";

    updateAtClose();
    ASSERT_EQ(1u, started.size());
    EXPECT_EQ(expectedCommand(), started[0]);
    // The stand-in ran: it is the verified file that was started.
    ASSERT_TRUE(waitUntil(10000, [&] { return !readAll(setupLog_).empty(); }));
    EXPECT_EQ(utf8(expectedCommand()) + "\n", readAll(setupLog_));
}

TEST_F(UpdatePath, ASetupKeptByAnEarlierRunIsStartedAtThisRunsCloseAndOlderFilesGo)
{
    ASSERT_TRUE(keepGoodUpdate());
    ASSERT_TRUE(writeFile(folder_ + L"\\Vestral-1.1.5-setup.exe", "an older setup"));
    ASSERT_NO_FATAL_FAILURE(start(L"good"));
    ASSERT_TRUE(check());
    EXPECT_EQ(1, requests("update.txt"));
    EXPECT_EQ(0, requests("Vestral-1.2.0-setup.exe")) << "downloaded again";
    EXPECT_FALSE(holds(L"Vestral-1.1.5-setup.exe"));
    updateAtClose();
    ASSERT_EQ(1u, started.size());
    EXPECT_EQ(expectedCommand(), started[0]);
}

// The launcher the setup installed, or a newer one, removes it.
TEST_F(UpdatePath, AKeptSetupNotAboveTheRunningLauncherGoes)
{
    ASSERT_TRUE(keepGoodUpdate());
    ASSERT_NO_FATAL_FAILURE(start(L"notfound", 0, "1.2.0"));
    ASSERT_TRUE(check());
    EXPECT_TRUE(files().empty());
}

TEST_F(UpdatePath, AKeptSetupIsStartedAtCloseWithoutACheck)
{
    ASSERT_TRUE(keepGoodUpdate());
    ASSERT_NO_FATAL_FAILURE(start(L"good"));
    updateAtClose();
    ASSERT_EQ(1u, started.size());
    EXPECT_EQ(expectedCommand(), started[0]);
}

// A server folder whose update is refused: nothing kept, nothing started,
// the game untouched; a setup that was downloaded and failed is not fetched
// again in the run.
struct Refused {
    const char* name;
    const wchar_t* folder;
    int setupRequests;  // after two checks
    WORD port;          // 0: the server's
};

void PrintTo(const Refused& row, std::ostream* out)
{
    *out << row.name;
}

const Refused refusedRows[] = {
    {"a setup with one byte changed", L"onebyte", 1, 0},
    {"a manifest signed with another key", L"otherkey", 0, 0},
    {"a manifest line changed after signing", L"changed", 0, 0},
    {"an older version", L"older", 0, 0},
    {"the same version", L"same", 0, 0},
    {"a size that does not match", L"size", 1, 0},
    {"a manifest over 4 KB", L"big", 0, 0},
    {"no manifest on the server (404)", L"notfound", 0, 0},
    {"no server", L"good", 0, 1},
    {"a setup signed by another publisher", L"otherpublisher", 1, 0},
    {"an unsigned setup", L"unsigned", 1, 0},
};

class RefusedUpdate : public UpdatePath, public ::testing::WithParamInterface<Refused> {};

TEST_P(RefusedUpdate, KeepsAndStartsNothing)
{
    const Refused& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(row.folder, row.port));
    ASSERT_TRUE(check());
    EXPECT_TRUE(files().empty()) << "kept: " << (files().empty() ? "" : utf8(files()[0]));
    ASSERT_TRUE(check());
    if (!row.port) {
        EXPECT_EQ(2, requests("update.txt"));
        EXPECT_EQ(row.setupRequests, requests("Vestral-1.2.0-setup.exe"));
    }
    updateAtClose();
    EXPECT_TRUE(started.empty());
}

INSTANTIATE_TEST_SUITE_P(UpdatePath, RefusedUpdate, ::testing::ValuesIn(refusedRows),
                         [](const ::testing::TestParamInfo<Refused>& info) { return testCaseName(info.param.name); });

// A download the network cut off was not the wrong setup: the next check
// fetches it again.
TEST_F(UpdatePath, ADownloadCutOffIsTriedAgainAtTheNextCheck)
{
    ASSERT_NO_FATAL_FAILURE(start(L"cutoff"));
    ASSERT_TRUE(check());
    EXPECT_TRUE(files().empty());
    ASSERT_TRUE(check());
    EXPECT_EQ(2, requests("Vestral-1.2.0-setup.exe"));
    updateAtClose();
    EXPECT_TRUE(started.empty());
}

TEST_F(UpdatePath, ASetupReplacedAfterItsDownloadIsNotStartedAndGoes)
{
    ASSERT_NO_FATAL_FAILURE(start(L"good"));
    ASSERT_TRUE(check());
    // Signed by the studio too, but not the file the manifest names.
    ASSERT_TRUE(CopyFileW((fixtures() + L"\\www\\onebyte\\Vestral-1.2.0-setup.exe").c_str(),
                          (folder_ + L"\\Vestral-1.2.0-setup.exe").c_str(), FALSE));
    updateAtClose();
    EXPECT_TRUE(started.empty());
    EXPECT_FALSE(holds(L"Vestral-1.2.0-setup.exe"));
}

// The server accepts and never answers: the close does not wait for it.
TEST_F(UpdatePath, AStalledServerDoesNotHoldTheClose)
{
    ASSERT_TRUE(keepGoodUpdate());
    ASSERT_NO_FATAL_FAILURE(start(L"stall"));
    ASSERT_NO_FATAL_FAILURE(fireCheck());
    ASSERT_TRUE(waitUntil(15000, [&] { return requests("update.txt") == 1; }));
    DWORD before = GetTickCount();
    updateAtClose();
    EXPECT_LT(GetTickCount() - before, 2000u);
    EXPECT_TRUE(started.empty()) << "a check was still running";
}

// Not even a setup kept from before: the check may be about to replace it.
TEST_F(UpdatePath, TheWindowClosedWhileDownloadingStartsNothing)
{
    ASSERT_TRUE(keepGoodUpdate());
    ASSERT_NO_FATAL_FAILURE(start(L"slowsetup"));
    ASSERT_NO_FATAL_FAILURE(fireCheck());
    ASSERT_TRUE(waitUntil(15000, [&] { return holds(L"Vestral-1.3.0-setup.exe.part"); }));
    updateAtClose();
    EXPECT_TRUE(started.empty());
}

TEST_F(UpdatePath, WindowsEndingTheSessionStartsNothing)
{
    ASSERT_NO_FATAL_FAILURE(start(L"good"));
    ASSERT_TRUE(check());
    // As Windows sends them to every top-level window.
    SendMessageW(window_, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP);
    SendMessageW(window_, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP);
    updateAtClose();
    EXPECT_TRUE(started.empty());
}

}  // namespace
