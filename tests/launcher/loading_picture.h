// What the launcher's window shows before its view exists, read off the
// screen: the game's background, the emblem at the centre, and one line of
// text under it.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

// The width, in pixels, of `line` in the system's message font at `dpi`.
int messageLineWidth(const wchar_t* line, UINT dpi);

// Whether the client area of `window` shows, within a few seconds: #131818
// at its corners; `emblem` drawn at `size` px over #131818 exactly at its
// centre; under it, horizontally centred, light text about `lineWidth` px
// wide. The window is raised above all others first, so that no window of a
// test running alongside covers it.
::testing::AssertionResult showsLoading(HWND window, HICON emblem, int size, int lineWidth);
