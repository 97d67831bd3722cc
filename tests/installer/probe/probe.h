// The probe's commands: what the installer tests read or do from inside the
// Wine prefix, where Windows APIs see what a player's PC would show.
#pragma once

#include <windows.h>

#include <string>

// Text to stdout, UTF-8, so Cyrillic survives the pipe to the test driver.
void print(const std::wstring& text);

int printShortcut(const wchar_t* lnkPath);
int waitForClass(const wchar_t* className);
int closeClass(const wchar_t* className);
int printProcessId(const wchar_t* className);
int trustCertificate(const wchar_t* derFile);
int runAndWaitForAll(const wchar_t* commandLine);
int answerDialog(const wchar_t* button, const wchar_t* commandLine);
int driveWizard(const wchar_t* answer, const wchar_t* closeFirst, const wchar_t* shotsFolder,
                const wchar_t* commandLine);
// IDRETRY, IDYES, ... for "retry", "yes", ...; 0 for anything else.
int buttonId(const wchar_t* name);

// A command line started with CREATE_SUSPENDED in a job whose processes are
// all counted, so the caller can wait for what the program starts too
// (NSIS's uninstaller re-launches itself from %TEMP% and returns at once).
struct JobChild {
    HANDLE job = nullptr;
    HANDLE process = nullptr;
    DWORD id = 0;
};
bool startInJob(const wchar_t* commandLine, JobChild* child);
// The first process's exit code, or -1 when it did not end in time.
long waitForExit(JobChild* child, DWORD timeoutMs);
// True once every process in the job has ended.
bool waitForJob(JobChild* child, DWORD timeoutMs);
void closeJob(JobChild* child);
