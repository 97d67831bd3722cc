; The installer's own strings. $0 holds the version or the file they name.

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
