// The icon as the system's own icon loader sees it.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "test_paths.h"

namespace {

// Mapped as an image resource: sections sit at their addresses as when the
// exe runs, but no code runs and nothing is imported.
class IconLoading : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryExW(launcherPath().c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module_, nullptr) << "LoadLibraryExW failed, error " << GetLastError();
    }
    void TearDown() override {
        if (module_) {
            EXPECT_TRUE(FreeLibrary(module_));
        }
    }
    HMODULE module_ = nullptr;
};

TEST_F(IconLoading, GroupTwoIsTheIconAndIdOneIsNone) {
    EXPECT_EQ(LoadIconW(module_, MAKEINTRESOURCEW(1)), nullptr);
    HICON icon = LoadIconW(module_, MAKEINTRESOURCEW(2));
    EXPECT_NE(icon, nullptr) << "error " << GetLastError();
}

struct Rgb {
    int r, g, b;
};

// Pixels of an icon loaded at one size, top row first.
bool iconPixels(HMODULE module, int size, std::vector<Rgb>* pixels) {
    HICON icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(2), IMAGE_ICON, size, size, 0));
    if (!icon) return false;
    ICONINFO info;
    bool ok = GetIconInfo(icon, &info);
    if (ok) {
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
        bi.bmiHeader.biWidth = size;
        bi.bmiHeader.biHeight = -size;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        std::vector<RGBQUAD> raw(size_t(size) * size);
        HDC dc = GetDC(nullptr);
        ok = dc && info.hbmColor && GetDIBits(dc, info.hbmColor, 0, size, raw.data(), &bi, DIB_RGB_COLORS) == size;
        if (dc) ReleaseDC(nullptr, dc);
        pixels->clear();
        for (const RGBQUAD& q : raw) pixels->push_back({q.rgbRed, q.rgbGreen, q.rgbBlue});
        if (info.hbmColor) DeleteObject(info.hbmColor);
        if (info.hbmMask) DeleteObject(info.hbmMask);
    }
    DestroyIcon(icon);
    return ok;
}

bool gold(const Rgb& c) { return c.r > 150 && c.r > c.g && c.g > c.b + 40; }
bool dark(const Rgb& c) { return c.r < 60 && c.g < 60 && c.b < 70; }

// Each size comes from its own image with red and blue in place: the frame is
// gold, with dark ground on both sides of it. An image scaled from another
// size blurs the one-pixel frame of the small ones, and a swapped channel
// order turns gold blue.
TEST_F(IconLoading, EachSizeShowsItsOwnGoldFrame) {
    const struct {
        int size, frameX, outsideX, insideX;
    } cases[] = {
        {256, 16, 8, 26},
        {32, 2, 1, 3},
        {16, 1, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size));
        std::vector<Rgb> px;
        ASSERT_TRUE(iconPixels(module_, c.size, &px)) << "error " << GetLastError();
        int row = c.size / 2 * c.size;
        const Rgb& frame = px[row + c.frameX];
        EXPECT_TRUE(gold(frame)) << "frame pixel " << frame.r << "," << frame.g << "," << frame.b;
        EXPECT_TRUE(dark(px[row + c.outsideX])) << "outside the frame";
        EXPECT_TRUE(dark(px[row + c.insideX])) << "inside the frame";
    }
}

}  // namespace
