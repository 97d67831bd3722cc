; The installer's own strings. $0 holds the version, the file or the folder they
; name; $1 a status.

LangString PRODUCT_IN_TEXT ${LANG_ENGLISH} "Вестрал"
LangString PRODUCT_IN_TEXT ${LANG_RUSSIAN} "игры «Вестрал»"

LangString SECTION_GAME ${LANG_ENGLISH} "Game"
LangString SECTION_GAME ${LANG_RUSSIAN} "Игра"
LangString SECTION_DESKTOP ${LANG_ENGLISH} "Desktop shortcut"
LangString SECTION_DESKTOP ${LANG_RUSSIAN} "Ярлык на рабочем столе"

LangString DIRECTORY_TOP ${LANG_ENGLISH} "Setup will install Вестрал in the following folder. To install in a different folder, click Browse and select another folder. $_CLICK"
LangString DIRECTORY_TOP ${LANG_RUSSIAN} "Игра «Вестрал» будет установлена в указанную папку. Чтобы выбрать другую, нажмите «Обзор». $_CLICK"

LangString RUN_GAME ${LANG_ENGLISH} "&Start Вестрал"
LangString RUN_GAME ${LANG_RUSSIAN} "&Запустить игру"

LangString GAME_RUNNING ${LANG_ENGLISH} "Вестрал is running. Close the game, then click Retry to continue or Cancel to quit."
LangString GAME_RUNNING ${LANG_RUSSIAN} "Игра «Вестрал» запущена. Закройте её и нажмите «Повторить», чтобы продолжить, или «Отмена», чтобы выйти."

LangString FILE_IN_USE ${LANG_ENGLISH} "$0 is in use and cannot be replaced. Close the game and try again."
LangString FILE_IN_USE ${LANG_RUSSIAN} "Файл $0 занят и не может быть заменён. Закройте игру и попробуйте ещё раз."

LangString NEWER_INSTALLED ${LANG_ENGLISH} "A newer version of Вестрал ($0) is already installed. Replace it with version ${VERSION}?"
LangString NEWER_INSTALLED ${LANG_RUSSIAN} "Уже установлена более новая версия игры «Вестрал» ($0). Заменить её версией ${VERSION}?"

LangString ELSEWHERE_NO_UNINSTALLER ${LANG_ENGLISH} "Вестрал is already installed in $0, but its uninstaller is missing, so it cannot be replaced by an install in another folder. Nothing has been changed. Install into $0 instead."
LangString ELSEWHERE_NO_UNINSTALLER ${LANG_RUSSIAN} "Игра «Вестрал» уже установлена в папку $0, но её программа удаления не найдена, поэтому установить игру в другую папку нельзя. Ничего не изменено. Установите игру в папку $0."
LangString ELSEWHERE_UNINSTALL_FAILED ${LANG_ENGLISH} "Вестрал is already installed in $0, and its uninstaller failed (status $1), so it cannot be replaced by an install in another folder. Nothing has been changed. Uninstall it first, or install into $0 instead."
LangString ELSEWHERE_UNINSTALL_FAILED ${LANG_RUSSIAN} "Игра «Вестрал» уже установлена в папку $0, и её программа удаления завершилась с ошибкой (код $1), поэтому установить игру в другую папку нельзя. Ничего не изменено. Сначала удалите игру или установите её в папку $0."

LangString INSTALLING_RUNTIME ${LANG_ENGLISH} "Installing the Microsoft Edge WebView2 Runtime..."
LangString INSTALLING_RUNTIME ${LANG_RUSSIAN} "Установка среды Microsoft Edge WebView2..."

LangString UNINSTALL_TITLE ${LANG_ENGLISH} "Uninstall Вестрал"
LangString UNINSTALL_TITLE ${LANG_RUSSIAN} "Удаление игры «Вестрал»"
LangString UNINSTALL_SUBTITLE ${LANG_ENGLISH} "Choose whether to keep your game data."
LangString UNINSTALL_SUBTITLE ${LANG_RUSSIAN} "Выберите, сохранить ли данные игры."
LangString UNINSTALL_TOP ${LANG_ENGLISH} "Вестрал will be removed from this computer. Your game data (sign-in, settings and cache) is kept unless you tick the box below."
LangString UNINSTALL_TOP ${LANG_RUSSIAN} "Игра «Вестрал» будет удалена с компьютера. Данные игры (вход в аккаунт, настройки и кэш) сохранятся, если не отметить пункт ниже."
LangString SECTION_DELETE_PROFILE ${LANG_ENGLISH} "Delete game data"
LangString SECTION_DELETE_PROFILE ${LANG_RUSSIAN} "Удалить данные игры"
