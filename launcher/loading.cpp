// The window's own picture while the view is being made. The runtime takes
// from a fraction of a second to half a minute (a cold start after a reboot)
// before a view exists; meanwhile the window is already on screen, on the
// game's background, with the game's emblem and a line that says the game is
// loading, and later that the start takes long: the player sees at once that
// the game started, and that nothing is stuck. Plain GDI, at the window's DPI.
#include "launcher.h"

namespace {

const COLORREF backgroundColour = RGB(0x13, 0x18, 0x18);
const COLORREF textColour = RGB(0xe6, 0xec, 0xec);
const int emblemSize = 128;  // px at 96 dpi
const int gap = 24;          // px at 96 dpi, between the emblem and the line
const UINT slowStartMs = 15000;

const wchar_t loadingLine[] = L"Загрузка игры…";
const wchar_t slowLine[] = L"Запуск занимает больше времени, чем обычно…";

bool slow = false;

void fillBackground(HWND window, HDC dc)
{
    RECT client;
    GetClientRect(window, &client);
    HBRUSH brush = CreateSolidBrush(backgroundColour);
    if (brush) {
        FillRect(dc, &client, brush);
        DeleteObject(brush);
    }
}

// The system's message font at the window's DPI; NULL leaves the DC's own.
HFONT messageFont(UINT dpi)
{
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi))
        return nullptr;
    return CreateFontIndirectW(&metrics.lfMessageFont);
}

void drawPicture(HWND window, HDC dc)
{
    RECT client;
    GetClientRect(window, &client);
    UINT dpi = GetDpiForWindow(window);
    if (!dpi)
        dpi = 96;
    int size = MulDiv(emblemSize, dpi, 96);
    size = size < emblemLargest ? size : emblemLargest;
    const int left = (client.left + client.right - size) / 2;
    const int top = (client.top + client.bottom - size) / 2;
    drawEmblem(dc, left, top, size);

    HFONT font = messageFont(dpi);
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    SetTextColor(dc, textColour);
    SetBkMode(dc, TRANSPARENT);
    const int margin = MulDiv(gap, dpi, 96);
    RECT line = {client.left + margin, top + size + margin, client.right - margin, client.bottom};
    DrawTextW(dc, slow ? slowLine : loadingLine, -1, &line, DT_CENTER | DT_TOP | DT_WORDBREAK | DT_NOPREFIX);
    if (font) {
        SelectObject(dc, oldFont);
        DeleteObject(font);
    }
}

}  // namespace

void showLoading(HWND window)
{
    ShowWindow(window, SW_SHOWMAXIMIZED);
    UpdateWindow(window);
    // Refused, the first line stays: nothing else depends on it.
    SetTimer(window, slowStartTimer, slowStartMs, nullptr);
}

LRESULT eraseLoading(HWND window, HDC dc)
{
    fillBackground(window, dc);
    return 1;
}

LRESULT paintLoading(HWND window)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    if (dc) {
        if (paint.fErase)
            fillBackground(window, dc);
        drawPicture(window, dc);
        EndPaint(window, &paint);
    }
    return 0;
}

void showLoadingAgain(HWND window)
{
    slow = false;
    SetTimer(window, slowStartTimer, slowStartMs, nullptr);
    InvalidateRect(window, nullptr, TRUE);
}

void onSlowStartTimer(HWND window)
{
    KillTimer(window, slowStartTimer);
    slow = true;
    InvalidateRect(window, nullptr, TRUE);
}

void loadingDone(HWND window)
{
    KillTimer(window, slowStartTimer);
}
