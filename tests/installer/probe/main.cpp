// probe.exe shortcut <lnk>                    target, arguments and folder of a shortcut
// probe.exe wait-window <class>               waits for a top-level window of that class
// probe.exe close <class>                     closes it and waits until it is gone
// probe.exe pid <class>                       the process id of a window of that class
// probe.exe trust <certificate.der>           adds a CA to the prefix's root store (a test's own CA)
// probe.exe run <command line>                runs it and everything it starts; prints exit=N
// probe.exe dialog <button> <command line>
//     runs it, prints the caption and text of its first message box, answers with
//     retry|cancel|yes|no|ok, prints exit=N
// probe.exe wizard <button>|- <class>|- <folder>|- <command line>
//     runs it; answers its first message box (if a button is given) after closing
//     the windows of that class (if given); then clicks Next through every page,
//     printing page=<title> (and space=<text> where the page shows the space
//     required); with a folder, prints shot=N left top width height for each
//     page and waits for <folder>\N.png; leaves the finish page's box unticked;
//     prints exit=N
#include "probe.h"

#include <wchar.h>

void print(const std::wstring& text)
{
    int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                   nullptr);
    std::string bytes(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &bytes[0], size, nullptr, nullptr);
    DWORD written;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

int wmain(int argc, wchar_t** argv)
{
    if (argc == 3 && !wcscmp(argv[1], L"shortcut")) return printShortcut(argv[2]);
    if (argc == 3 && !wcscmp(argv[1], L"wait-window")) return waitForClass(argv[2]);
    if (argc == 3 && !wcscmp(argv[1], L"close")) return closeClass(argv[2]);
    if (argc == 3 && !wcscmp(argv[1], L"pid")) return printProcessId(argv[2]);
    if (argc == 3 && !wcscmp(argv[1], L"trust")) return trustCertificate(argv[2]);
    if (argc == 3 && !wcscmp(argv[1], L"run")) return runAndWaitForAll(argv[2]);
    if (argc == 4 && !wcscmp(argv[1], L"dialog")) return answerDialog(argv[2], argv[3]);
    if (argc == 6 && !wcscmp(argv[1], L"wizard")) return driveWizard(argv[2], argv[3], argv[4], argv[5]);
    print(L"usage: probe.exe shortcut <lnk> | wait-window <class> | close <class> | pid <class> |\n"
          L"       trust <certificate.der> | run <command line> |\n"
          L"       dialog retry|cancel|yes|no|ok <command line> |\n"
          L"       wizard <button>|- <class>|- <folder>|- <command line>\n");
    return 2;
}
