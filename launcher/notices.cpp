#include "launcher.h"

const wchar_t noticeCaption[] = L"Вестрал";
const wchar_t noticeRuntimeMissing[] =
    L"Для запуска нужен Microsoft Edge WebView2 Runtime. Открыть официальный сайт Microsoft?";
const wchar_t noticeClassFailed[] = L"Не удалось создать окно игры.";
const wchar_t noticeWindowFailed[] = L"Не удалось открыть окно игры.";
const wchar_t noticeProfileFailed[] = L"Не удалось открыть папку пользователя.";
const wchar_t noticeEmbedFailed[] = L"Не удалось открыть WebView2.";
const wchar_t noticeWebViewError[] =
    L"Ошибка WebView2. Проверьте, что среда Microsoft Edge WebView2 обновлена, и перезапустите игру.";

int box(const wchar_t* text, UINT type)
{
    // Owned by no window: the game window keeps getting its messages meanwhile.
    return MessageBoxW(nullptr, text, noticeCaption, type);
}

void onWebViewError(HRESULT)
{
    // The runtime's own error text means nothing to a player; the layer ends
    // the process once the box is closed.
    box(noticeWebViewError, MB_ICONERROR);
}
