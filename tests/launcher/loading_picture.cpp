#include "loading_picture.h"

#include "support.h"

#include <sstream>
#include <vector>

namespace {

const DWORD background = 0x131818;

// Text drawn #e6ecec on the background: its strokes, and the brighter half
// of their smoothed edges.
bool light(DWORD pixel)
{
    return (pixel & 0xff) > 0x80 && ((pixel >> 8) & 0xff) > 0x80 && ((pixel >> 16) & 0xff) > 0x80;
}

// What is wrong with the picture; empty when nothing is.
std::string check(const std::vector<DWORD>& shown, int width, int height, HICON emblem, int size, int lineWidth)
{
    std::ostringstream out;
    if (shown.size() != size_t(width) * height)
        return "the screen cannot be read";
    const DWORD corners[] = {shown[0], shown[width - 1], shown[size_t(height - 1) * width],
                             shown[size_t(height) * width - 1]};
    for (DWORD corner : corners) {
        if (corner != background) {
            out << "a corner shows " << std::hex << corner << ", not the background";
            return out.str();
        }
    }
    const int left = (width - size) / 2, top = (height - size) / 2;
    const std::vector<DWORD> expected = iconPicture(emblem, size, background);
    int differ = 0;
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++)
            differ += shown[size_t(top + y) * width + left + x] != expected[size_t(y) * size + x];
    if (differ) {
        out << differ << " pixels of the " << size << " px emblem at the centre differ";
        return out.str();
    }
    int textLeft = width, textRight = -1, textTop = height;
    for (int y = top + size; y < height; y++) {
        for (int x = 0; x < width; x++) {
            if (light(shown[size_t(y) * width + x])) {
                textLeft = x < textLeft ? x : textLeft;
                textRight = x > textRight ? x : textRight;
                textTop = y < textTop ? y : textTop;
            }
        }
    }
    if (textRight < 0)
        return "no text under the emblem";
    const int textWidth = textRight + 1 - textLeft;
    const int centreOff = (textLeft + textRight + 1) / 2 - width / 2;
    if (textWidth < lineWidth * 9 / 10 - 2 || textWidth > lineWidth + 2 || centreOff < -3 || centreOff > 3 ||
        textTop - (top + size) > size / 2) {
        out << "text " << textWidth << " px wide (expected about " << lineWidth << "), " << centreOff
            << " px off the centre, " << textTop - (top + size) << " px under the emblem";
        return out.str();
    }
    return "";
}

}  // namespace

int messageLineWidth(const wchar_t* line, UINT dpi)
{
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi))
        return -1;
    HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE extent = {-1, -1};
    GetTextExtentPoint32W(dc, line, lstrlenW(line), &extent);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    DeleteObject(font);
    return extent.cx;
}

::testing::AssertionResult showsLoading(HWND window, HICON emblem, int size, int lineWidth)
{
    if (!emblem)
        return ::testing::AssertionFailure() << "no emblem to compare with";
    // Asynchronous: a window whose thread is busy must not stop this one.
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
    std::string problem;
    bool shown = waitUntil(5000, [&] {
        RECT client;
        if (!GetClientRect(window, &client))
            return false;
        MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
        problem = check(screenPixels(client), client.right - client.left, client.bottom - client.top, emblem, size,
                        lineWidth);
        return problem.empty();
    });
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
    if (shown)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << problem;
}
