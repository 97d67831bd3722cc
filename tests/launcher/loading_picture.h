// What the launcher's window shows before its view exists, read off the
// screen: the game's background, the emblem at the centre, and one line of
// text under it.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

// The width, in pixels, of `line` in the system's message font at `dpi`.
int messageLineWidth(const wchar_t* line, UINT dpi);

// The emblem at `size` px over #131818 as a reference tool (ImageMagick, at
// build time) scales it from one image of the icon group: from256, the
// largest, scaled down (how the emblem should look); from128, the 128-px
// image scaled up (how it must not). Empty if there is no such reference.
enum class EmblemFrom { from256, from128 };
std::vector<DWORD> emblemReference(int size, EmblemFrom from);

// Whether two pictures of the emblem agree but for a scaler's own rounding
// and filter: at most 1 % of their pixels differ by more than 8 levels in a
// channel. An image scaled up from a smaller one differs at every edge.
::testing::AssertionResult sameEmblem(const std::vector<DWORD>& shown, const std::vector<DWORD>& expected);

// Whether the client area of `window` shows, within a few seconds: #131818
// at its corners; `emblem` (size x size, 0x00RRGGBB) at its centre, as
// sameEmblem judges; under it, horizontally centred, light text about
// `lineWidth` px wide. The window is raised above all others first, so that
// no window of a test running alongside covers it.
::testing::AssertionResult showsLoading(HWND window, const std::vector<DWORD>& emblem, int size, int lineWidth);
