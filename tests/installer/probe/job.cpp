#include "probe.h"

bool startInJob(const wchar_t* commandLine, JobChild* child)
{
    // Wine starts the desktop process (explorer.exe) for the prefix's first
    // window, as a child of whoever asks; asked for here, it stays out of
    // the job and the job ends with the program.
    GetDesktopWindow();
    child->job = CreateJobObjectW(nullptr, nullptr);
    if (!child->job) return false;
    std::wstring line = commandLine;
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &si, &pi))
        return false;
    bool assigned = AssignProcessToJobObject(child->job, pi.hProcess);
    ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);
    child->process = pi.hProcess;
    child->id = pi.dwProcessId;
    return assigned;
}

long waitForExit(JobChild* child, DWORD timeoutMs)
{
    if (WaitForSingleObject(child->process, timeoutMs) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(child->process, &code);
    return static_cast<long>(code);
}

bool waitForJob(JobChild* child, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info = {};
        if (!QueryInformationJobObject(child->job, JobObjectBasicAccountingInformation, &info, sizeof info,
                                       nullptr))
            return false;
        if (info.ActiveProcesses == 0) return true;
        if (GetTickCount() - start > timeoutMs) return false;
        Sleep(50);
    }
}

void closeJob(JobChild* child)
{
    // Whatever is still running was waited for long enough: it goes, so no
    // leftover holds the test's output open.
    if (child->job) TerminateJobObject(child->job, 99);
    if (child->process) CloseHandle(child->process);
    if (child->job) CloseHandle(child->job);
    *child = JobChild();
}

int runAndWaitForAll(const wchar_t* commandLine)
{
    JobChild child;
    if (!startInJob(commandLine, &child)) {
        print(L"cannot start " + std::wstring(commandLine) + L"\n");
        closeJob(&child);
        return 1;
    }
    long code = waitForExit(&child, 90000);
    bool allEnded = code != -1 && waitForJob(&child, 60000);
    closeJob(&child);
    print(L"exit=" + std::to_wstring(code) + L"\n");
    return allEnded ? 0 : 1;
}
