// Running the real launcher for end-to-end tests, with the development
// runtime registered in the test prefix.
#pragma once

#include "support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

const DWORD startTimeout = 15000;

bool startsWith(const std::string& s, const char* prefix);
// "left top right bottom", as the runtime's log writes bounds.
std::string rectText(const RECT& r);
// The development runtime's view (a child window) in its parent's client coordinates.
RECT viewBounds(HWND window);
// Whether, in the runtime's log, the focus last went into the view after the
// view was last hidden (the window minimized), without being refused.
bool focusedSinceHidden(const std::vector<std::string>& log);

// One launcher run in a folder of its own: LocalAppData and the runtime's log
// point into it, so runs never share a profile or a log.
class Launch {
public:
    explicit Launch(std::vector<EnvChange> env = {}, const wchar_t* localAppDataTail = L"\\Local");
    ~Launch();

    bool started() const { return started_; }
    DWORD id() const { return child_.id; }
    long exitCode(DWORD timeoutMs = 10000) { return waitExit(&child_, timeoutMs); }
    std::vector<std::string> log() const { return readLines(log_); }
    const std::wstring& localAppData() const { return localAppData_; }
    bool logHas(const char* prefix) const;

    // The main window once the game is navigated and focused; NULL if that
    // does not happen in time.
    HWND waitForGame();

    // The run every game test makes: waits for the game, hands its window to
    // `play`, then closes the window as the player would; the launcher must
    // then end with status 0.
    template <class Play>
    void playGame(Play play);

private:
    std::wstring folder_;
    std::wstring log_;
    std::wstring localAppData_;
    Child child_;
    bool started_ = false;
};

template <class Play>
void Launch::playGame(Play play)
{
    ASSERT_TRUE(started_);
    HWND window = waitForGame();
    ASSERT_NE(nullptr, window) << "no game window (a notice instead?)";
    play(window);
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0, exitCode());
}
