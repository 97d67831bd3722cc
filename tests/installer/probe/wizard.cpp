#include "probe.h"

#include "support.h"

namespace {

const DWORD stepTimeoutMs = 60000;
// The wizard's own controls: Next/Install/Finish/Close, the page's title.
const int nextButton = 1;
const int titleText = 1037;
// On the components page: "Space required: ...".
const int spaceRequiredText = 1023;

struct JobWindowQuery {
    HANDLE job;
    HWND found;
};

bool inJob(HANDLE job, HWND window)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    struct {
        JOBOBJECT_BASIC_PROCESS_ID_LIST list;
        ULONG_PTR more[63];
    } ids = {};
    ids.list.NumberOfAssignedProcesses = 64;
    if (!QueryInformationJobObject(job, JobObjectBasicProcessIdList, &ids, sizeof ids, nullptr)) return false;
    for (DWORD i = 0; i < ids.list.NumberOfProcessIdsInList; i++) {
        if (ids.list.ProcessIdList[i] == processId) return true;
    }
    return false;
}

// The wizard: a visible dialog of the job's (the uninstaller runs as a
// copy of itself) that holds a page, a dialog of its own.
BOOL CALLBACK matchWizard(HWND window, LPARAM param)
{
    auto* query = reinterpret_cast<JobWindowQuery*>(param);
    wchar_t className[16];
    if (!IsWindowVisible(window) || !GetClassNameW(window, className, 16) || wcscmp(className, L"#32770")) return TRUE;
    if (!FindWindowExW(window, nullptr, L"#32770", nullptr) || !inJob(query->job, window)) return TRUE;
    query->found = window;
    return FALSE;
}

HWND findWizard(HANDLE job)
{
    JobWindowQuery query = {job, nullptr};
    EnumWindows(matchWizard, reinterpret_cast<LPARAM>(&query));
    return query.found;
}

std::wstring controlText(HWND dialog, int id)
{
    wchar_t text[512] = L"";
    GetDlgItemTextW(dialog, id, text, 512);
    return text;
}

// The finish page's "start the game" box is left unticked, so that the
// wizard ends without starting anything.
BOOL CALLBACK untickBox(HWND control, LPARAM)
{
    wchar_t className[16];
    LONG type = GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK;
    if (IsWindowVisible(control) && GetClassNameW(control, className, 16) && !wcscmp(className, L"Button") &&
        (type == BS_AUTOCHECKBOX || type == BS_CHECKBOX))
        SendMessageW(control, BM_SETCHECK, BST_UNCHECKED, 0);
    return TRUE;
}

// The window is raised above the other rows' windows and painted; its
// place is printed as shot=N left top width height, and the test driver,
// which reads the screen, answers with <folder>\N.png.
bool takeScreenshot(HWND window, const std::wstring& folder, int number)
{
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    DWORD_PTR result;
    SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result);
    RECT r;
    GetWindowRect(window, &r);
    print(L"shot=" + std::to_wstring(number) + L" " + std::to_wstring(r.left) + L" " + std::to_wstring(r.top) + L" " +
          std::to_wstring(r.right - r.left) + L" " + std::to_wstring(r.bottom - r.top) + L"\n");
    std::wstring picture = folder + L"\\" + std::to_wstring(number) + L".png";
    bool taken = waitUntil(30000, [&] { return GetFileAttributesW(picture.c_str()) != INVALID_FILE_ATTRIBUTES; });
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return taken;
}

// The page the wizard shows: NSIS keeps the dialogs of earlier pages hidden.
HWND shownPage(HWND wizard)
{
    HWND page = nullptr;
    while ((page = FindWindowExW(wizard, page, L"#32770", nullptr))) {
        if (IsWindowVisible(page)) return page;
    }
    return nullptr;
}

// The wizard's page if it is not `last` and its Next button can be clicked
// (the progress page's only once it is done).
HWND clickablePage(HWND wizard, HWND last)
{
    HWND page = wizard ? shownPage(wizard) : nullptr;
    HWND next = wizard ? GetDlgItem(wizard, nextButton) : nullptr;
    if (!page || page == last || !next || !IsWindowVisible(next) || !IsWindowEnabled(next)) return nullptr;
    return page;
}

// Waits for the next page, set up; nullptr when the wizard is gone.
HWND waitForNextPage(JobChild* child, HWND* wizard, HWND last)
{
    HWND page = nullptr;
    waitUntil(stepTimeoutMs, [&] {
        *wizard = findWizard(child->job);
        if (!*wizard && waitForJob(child, 0)) return true;
        HWND seen = clickablePage(*wizard, last);
        if (!seen) return false;
        // A page's controls are made after it is shown; once the wizard's
        // thread answers a message, its page is set up and on screen.
        DWORD_PTR result;
        if (!SendMessageTimeoutW(*wizard, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result)) return false;
        page = clickablePage(*wizard, last) == seen ? seen : nullptr;
        return page != nullptr;
    });
    return page;
}

// Closes the window and waits for its program to end, as a player who
// closes the game before answering.
bool closeAndWait(const wchar_t* className)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(FindWindowW(className, nullptr), &processId);
    HANDLE process = processId ? OpenProcess(SYNCHRONIZE, FALSE, processId) : nullptr;
    bool ended = process && closeClass(className) == 0 && WaitForSingleObject(process, stepTimeoutMs) == WAIT_OBJECT_0;
    if (process) CloseHandle(process);
    return ended;
}

}  // namespace

int driveWizard(const wchar_t* answer, const wchar_t* closeFirst, const wchar_t* shotsFolder,
                const wchar_t* commandLine)
{
    int answerId = 0;
    if (wcscmp(answer, L"-") && !(answerId = buttonId(answer))) {
        print(L"unknown button " + std::wstring(answer) + L"\n");
        return 2;
    }
    JobChild child;
    if (!startInJob(commandLine, &child)) {
        print(L"cannot start " + std::wstring(commandLine) + L"\n");
        closeJob(&child);
        return 1;
    }
    bool ok = true;
    if (answerId) {
        MessageBoxSeen box;
        ok = waitForMessageBox(child.id, stepTimeoutMs, &box);
        if (ok) {
            print(L"caption=" + box.caption + L"\ntext=" + box.text + L"\n");
            if (wcscmp(closeFirst, L"-")) ok = closeAndWait(closeFirst);
            if (!ok) print(L"the " + std::wstring(closeFirst) + L" window's program did not end\n");
            answerMessageBox(box.window, answerId);
        } else {
            print(L"no message box\n");
        }
    }
    HWND wizard = nullptr, page = nullptr;
    for (int number = 1; ok; number++) {
        page = waitForNextPage(&child, &wizard, page);
        if (!page) break;
        std::wstring title = controlText(wizard, titleText);
        print(L"page=" + title + L"\n");
        HWND space = GetDlgItem(page, spaceRequiredText);
        if (space && IsWindowVisible(space)) print(L"space=" + controlText(page, spaceRequiredText) + L"\n");
        if (wcscmp(shotsFolder, L"-") && !takeScreenshot(wizard, shotsFolder, number))
            print(L"no screenshot of page " + title + L"\n");
        EnumChildWindows(page, untickBox, 0);
        PostMessageW(wizard, WM_COMMAND, MAKEWPARAM(nextButton, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(wizard, nextButton)));
    }
    if (ok && !waitForJob(&child, 0)) print(L"the wizard stopped\n");
    long code = waitForExit(&child, stepTimeoutMs);
    bool allEnded = code != -1 && waitForJob(&child, stepTimeoutMs);
    closeJob(&child);
    print(L"exit=" + std::to_wstring(code) + L"\n");
    return ok && allEnded ? 0 : 1;
}
