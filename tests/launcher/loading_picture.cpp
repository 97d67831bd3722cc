#include "loading_picture.h"

#include "support.h"

#include <sstream>
#include <string>
#include <vector>

#include <stdio.h>

namespace {

const DWORD background = 0x131818;

// Text drawn #e6ecec on the background: its strokes, and the brighter half
// of their smoothed edges.
bool light(DWORD pixel)
{
    return (pixel & 0xff) > 0x80 && ((pixel >> 8) & 0xff) > 0x80 && ((pixel >> 16) & 0xff) > 0x80;
}

// What is wrong with the picture; empty when nothing is.
std::string check(const std::vector<DWORD>& shown, int width, int height, const std::vector<DWORD>& emblem, int size,
                  int lineWidth)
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
    std::vector<DWORD> centre;
    for (int y = 0; y < size; y++)
        centre.insert(centre.end(), shown.begin() + size_t(top + y) * width + left,
                      shown.begin() + size_t(top + y) * width + left + size);
    ::testing::AssertionResult same = sameEmblem(centre, emblem);
    if (!same) {
        out << "the " << size << " px emblem at the centre: " << same.message();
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

std::vector<DWORD> emblemReference(int size, EmblemFrom from)
{
    std::string name = std::string(EMBLEM_REFERENCES) + (from == EmblemFrom::from256 ? "/from256-" : "/from128-") +
                       std::to_string(size) + ".rgba";
    FILE* file = _wfopen(windowsPath(name.c_str()).c_str(), L"rb");
    if (!file)
        return {};
    std::vector<unsigned char> rgba(size_t(size) * size * 4);
    size_t read = fread(rgba.data(), 1, rgba.size(), file);
    fclose(file);
    if (read != rgba.size())
        return {};
    std::vector<DWORD> picture(size_t(size) * size);
    for (size_t i = 0; i < picture.size(); i++) {
        const unsigned char* p = &rgba[4 * i];
        const int alpha = p[3];
        DWORD pixel = 0;
        for (int channel = 0; channel < 3; channel++) {
            const int under = (background >> (16 - 8 * channel)) & 0xff;
            pixel = pixel << 8 | DWORD((p[channel] * alpha + under * (255 - alpha) + 127) / 255);
        }
        picture[i] = pixel;
    }
    return picture;
}

::testing::AssertionResult sameEmblem(const std::vector<DWORD>& shown, const std::vector<DWORD>& expected)
{
    if (expected.empty())
        return ::testing::AssertionFailure() << "no reference picture";
    if (shown.size() != expected.size())
        return ::testing::AssertionFailure() << "pictures of different sizes";
    size_t apart = 0;
    int most = 0;
    for (size_t i = 0; i < shown.size(); i++) {
        int worst = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            int d = int((shown[i] >> shift) & 0xff) - int((expected[i] >> shift) & 0xff);
            d = d < 0 ? -d : d;
            worst = d > worst ? d : worst;
        }
        apart += worst > 8;
        most = worst > most ? worst : most;
    }
    if (apart * 100 <= shown.size())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << apart << " of " << shown.size()
                                         << " pixels differ by more than 8 levels (at most " << most << ")";
}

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

::testing::AssertionResult showsLoading(HWND window, const std::vector<DWORD>& emblem, int size, int lineWidth)
{
    if (emblem.size() != size_t(size) * size)
        return ::testing::AssertionFailure() << "no " << size << " px emblem to compare with";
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
