#include "buildconfig.h"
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
const wchar_t noticeUnresponsive[] = L"Игра не отвечает. Перезапустить её?";

namespace {

// The address goes into the waiting page's link as it is: it must hold
// nothing that HTML would read otherwise.
constexpr bool plainInHtml(const wchar_t* text)
{
    return !*text || (*text != L'"' && *text != L'&' && *text != L'<' && *text != L'>' && *text != L'\'' &&
                      plainInHtml(text + 1));
}
static_assert(plainInHtml(GAME_URL), "the game's address needs escaping in the waiting page");

}  // namespace

// On the game's own background, with system fonts only: nothing is loaded
// from the network, and the page has no script of its own. The text scales with the window and
// wraps, so it stays readable from a small window to a large monitor. The
// button follows the game's address itself, since web messages are off; the
// launcher sees that attempt end like its own retries.
const wchar_t waitingPage[] =
    L"<!DOCTYPE html><html lang=\"ru\"><head><meta charset=\"utf-8\">"
    L"<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
    L"<title>Вестрал</title><style>"
    L"html{height:100%;background:#131818}"
    L"body{margin:0;min-height:100%;box-sizing:border-box;display:flex;align-items:center;justify-content:center;"
    L"padding:6vmin;text-align:center;color:#e6ecec;background:#131818;"
    L"font:clamp(16px,2.6vmin,34px)/1.45 'Segoe UI',Tahoma,sans-serif}"
    L"main{max-width:34em}"
    L"h1{margin:0 0 .6em;font-size:1.6em;font-weight:600}"
    L"p{margin:0 0 1.8em;color:#b8c4c4}"
    L"a{display:inline-block;padding:.7em 1.7em;border-radius:.35em;background:#e6ecec;color:#131818;"
    L"font-weight:600;text-decoration:none}"
    L"a:hover,a:focus{background:#fff;outline:2px solid #fff;outline-offset:3px}"
    L"</style></head><body><main>"
    L"<h1>Нет соединения с сервером игры</h1>"
    L"<p>Проверьте подключение к интернету. Вестрал попробует подключиться снова сам "
    L"и откроет игру, как только связь появится.</p>"
    L"<a href=\"" GAME_URL L"\">Повторить сейчас</a>"
    L"</main></body></html>";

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
