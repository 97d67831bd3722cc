#include "launch.h"

#include "devcontrol.h"

bool startsWith(const std::string& s, const char* prefix)
{
    return s.rfind(prefix, 0) == 0;
}

std::string rectText(const RECT& r)
{
    return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
           std::to_string(r.bottom);
}

RECT viewBounds(HWND window)
{
    RECT bounds = {};
    HWND view = FindWindowExW(window, nullptr, devViewClass, nullptr);
    if (view) {
        GetWindowRect(view, &bounds);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&bounds), 2);
    }
    return bounds;
}

bool focusedSinceHidden(const std::vector<std::string>& log)
{
    size_t hidden = log.size(), focused = log.size();
    for (size_t i = 0; i < log.size(); i++) {
        if (startsWith(log[i], "put_IsVisible 0"))
            hidden = i;
        else if (startsWith(log[i], "MoveFocus 0"))
            focused = i;
    }
    bool refused = focused + 1 < log.size() && startsWith(log[focused + 1], "MoveFocus -> ");
    return focused < log.size() && (hidden == log.size() || focused > hidden) && !refused;
}

Launch::Launch(std::vector<EnvChange> env, const wchar_t* localAppDataTail)
{
    folder_ = newTempFolder(L"launch");
    log_ = folder_ + L"\\runtime.log";
    localAppData_ = folder_ + localAppDataTail;
    bool ownLocalAppData = false;
    for (const EnvChange& c : env)
        ownLocalAppData = ownLocalAppData || c.name == L"LocalAppData";
    if (!ownLocalAppData)
        env.push_back({L"LocalAppData", localAppData_});
    env.push_back({L"VESTRAL_DEVRUNTIME_LOG", log_});
    started_ = startProcess(windowsPath(LAUNCHER_EXE), env, &child_);
}

Launch::~Launch()
{
    if (child_.process)
        waitExit(&child_, 0);
}

bool Launch::logHas(const char* prefix) const
{
    for (const std::string& line : log()) {
        if (startsWith(line, prefix))
            return true;
    }
    return false;
}

HWND Launch::waitForGame()
{
    HWND window = waitForWindow(child_.id, L"KelmixVestral", startTimeout);
    if (!window || !waitUntil(startTimeout, [&] {
            return logHas("Navigate") && logHas("MoveFocus") && logHas("event NavigationCompleted");
        }))
        return nullptr;
    // The game's address loaded. A message sent to the window is answered once
    // the launcher is done with that event, so no call of start-up is still to
    // come when a test goes on.
    DWORD_PTR answer;
    if (!SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, startTimeout, &answer))
        return nullptr;
    return window;
}
