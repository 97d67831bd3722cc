// The game's emblem for the window's early picture, sharp at every scale:
// the icon group's largest image, drawn at its own size or scaled down with
// a smoothing filter, never scaled up. Asked for another size, LoadImage
// takes the nearest image of the group and stretches it (the 128-px one
// for 160 px, at 125 %), and the emblem looks soft.
#include "launcher.h"

namespace {

// Straight BGRA from the icon, premultiplied as GdiAlphaBlend takes it.
void premultiply(RGBQUAD* pixels, int count)
{
    for (int i = 0; i < count; i++) {
        RGBQUAD& p = pixels[i];
        p.rgbBlue = static_cast<BYTE>((p.rgbBlue * p.rgbReserved + 127) / 255);
        p.rgbGreen = static_cast<BYTE>((p.rgbGreen * p.rgbReserved + 127) / 255);
        p.rgbRed = static_cast<BYTE>((p.rgbRed * p.rgbReserved + 127) / 255);
    }
}

// A top-down 32-bit picture, `size` square.
BITMAPINFO pictureFormat(int size)
{
    BITMAPINFO format = {};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = size;
    format.bmiHeader.biHeight = -size;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    return format;
}

// Such a picture to draw from, its pixels at *pixels; NULL if refused. (A
// DIB section, not the heap: painting allocates nothing there.)
HBITMAP newPicture(int size, RGBQUAD** pixels)
{
    BITMAPINFO format = pictureFormat(size);
    void* bits = nullptr;
    HBITMAP picture = CreateDIBSection(nullptr, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    *pixels = static_cast<RGBQUAD*>(bits);
    return picture;
}

// The group's largest image as premultiplied pixels, emblemLargest square;
// false if it cannot be read.
bool readEmblem(RGBQUAD* pixels)
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    HICON icon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(2), IMAGE_ICON, emblemLargest,
                                               emblemLargest, LR_DEFAULTCOLOR));
    if (!icon)
        return false;
    ICONINFO info;
    bool read = false;
    if (GetIconInfo(icon, &info)) {
        BITMAPINFO format = pictureFormat(emblemLargest);
        HDC screen = GetDC(nullptr);
        read = info.hbmColor && screen &&
               GetDIBits(screen, info.hbmColor, 0, emblemLargest, pixels, &format, DIB_RGB_COLORS) == emblemLargest;
        if (screen)
            ReleaseDC(nullptr, screen);
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
    }
    DestroyIcon(icon);
    if (read)
        premultiply(pixels, emblemLargest * emblemLargest);
    return read;
}

void blend(HDC dc, int left, int top, int size, HBITMAP picture)
{
    HDC memory = CreateCompatibleDC(dc);
    if (!memory)
        return;
    HGDIOBJ old = SelectObject(memory, picture);
    const BLENDFUNCTION over = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    GdiAlphaBlend(dc, left, top, size, size, memory, 0, 0, size, size, over);
    SelectObject(memory, old);
    DeleteDC(memory);
}

// The source pixels a destination pixel is made of along one axis, and their
// weights: a triangle as wide as the scale on each side of the destination
// pixel's centre (a smoothing filter; every source pixel counts).
struct Taps {
    int first;
    int count;
    float weight[2 * emblemLargest / 128 + 2];  // 2 x the scale + 1 at most; 128 px at 96 dpi is the smallest
};

void tapsFor(int destination, int size, Taps* taps)
{
    const float scale = float(emblemLargest) / size;
    const float centre = (destination + 0.5f) * scale;
    int first = int(centre - scale + 0.5f);
    int last = int(centre + scale + 0.5f);
    first = first < 0 ? 0 : first;
    last = last > emblemLargest ? emblemLargest : last;
    float total = 0;
    taps->first = first;
    taps->count = 0;
    for (int source = first; source < last && taps->count < int(ARRAYSIZE(taps->weight)); source++) {
        float distance = (source + 0.5f - centre) / scale;
        float weight = 1 - (distance < 0 ? -distance : distance);
        taps->weight[taps->count++] = weight > 0 ? weight : 0;
        total += weight > 0 ? weight : 0;
    }
    for (int i = 0; i < taps->count; i++)
        taps->weight[i] /= total;
}

// `source` (emblemLargest square) scaled down to `size` square, channel by
// channel in premultiplied form, so see-through edges keep their colour.
void scaleDown(const RGBQUAD* source, RGBQUAD* scaled, int size)
{
    // The same for every row: worked out once.
    Taps columnTaps[emblemLargest];
    for (int x = 0; x < size; x++)
        tapsFor(x, size, &columnTaps[x]);
    for (int y = 0; y < size; y++) {
        Taps rows;
        tapsFor(y, size, &rows);
        for (int x = 0; x < size; x++) {
            const Taps& columns = columnTaps[x];
            float sum[4] = {};
            for (int j = 0; j < rows.count; j++) {
                const RGBQUAD* row = source + size_t(rows.first + j) * emblemLargest + columns.first;
                for (int i = 0; i < columns.count; i++) {
                    const float w = rows.weight[j] * columns.weight[i];
                    sum[0] += w * row[i].rgbBlue;
                    sum[1] += w * row[i].rgbGreen;
                    sum[2] += w * row[i].rgbRed;
                    sum[3] += w * row[i].rgbReserved;
                }
            }
            RGBQUAD& out = scaled[size_t(y) * size + x];
            out.rgbBlue = static_cast<BYTE>(sum[0] + 0.5f);
            out.rgbGreen = static_cast<BYTE>(sum[1] + 0.5f);
            out.rgbRed = static_cast<BYTE>(sum[2] + 0.5f);
            out.rgbReserved = static_cast<BYTE>(sum[3] + 0.5f);
        }
    }
}

}  // namespace

void drawEmblem(HDC dc, int left, int top, int size)
{
    RGBQUAD* source;
    HBITMAP largest = newPicture(emblemLargest, &source);
    if (!largest)
        return;
    if (readEmblem(source)) {
        if (size == emblemLargest) {
            blend(dc, left, top, size, largest);
        } else {
            RGBQUAD* pixels;
            HBITMAP scaled = newPicture(size, &pixels);
            if (scaled) {
                scaleDown(source, pixels, size);
                blend(dc, left, top, size, scaled);
                DeleteObject(scaled);
            }
        }
    }
    DeleteObject(largest);
}
