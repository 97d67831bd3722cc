; Per-user installer of the Вестрал launcher: no administrator rights, nothing
; under HKLM or Program Files.
;
;   makensis -INPUTCHARSET UTF8 -DVERSION=1.1.0 -DLAUNCHER=vestral.exe
;            -DNOTICES=THIRD-PARTY-NOTICES.txt -DOUTFILE=Vestral-1.1.0-setup.exe
;            [-DBOOTSTRAPPER=MicrosoftEdgeWebview2Setup.exe] [-DSIGN=<command with %1>]
;            vestral.nsi
;
; A launcher that downloaded its update starts it as it exits, with
; /S /UPDATE=<its process id>: the setup first waits for that process to end
; (60 s at most; then it gives up as if the game were running).
;
; Exit status of the installer and of the uninstaller (run with _?= to see it):
;   0 done, 1 cancelled by the player, 3 the game is running,
;   4 a newer version is installed, 5 an install in another folder cannot be
;   removed (its uninstaller is missing or fails); on 3, 4 and 5 nothing has
;   been changed.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
; Input files' times would make two builds of the same inputs differ.
SetDateSave off
RequestExecutionLevel user
ManifestDPIAware true

!ifndef VERSION | LAUNCHER | NOTICES | OUTFILE
  !error "define VERSION (x.y.z), LAUNCHER, NOTICES and OUTFILE"
!endif
!searchparse /noerrors ".${VERSION}." "." VERSION_MAJOR "." VERSION_MINOR "." VERSION_PATCH "."
!ifndef VERSION_PATCH
  !error "VERSION must be x.y.z, got '${VERSION}'"
!endif

!ifdef SIGN
  ; makensis replaces %1 with the file to sign; a failing signer fails the build.
  !finalize `${SIGN}` = 0
  !uninstfinalize `${SIGN}` = 0
!endif

!define PRODUCT_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vestral"
!define GAME_WINDOW_CLASS "KelmixVestral"
!define SHORTCUT_NAME "Вестрал.lnk"
!define EXIT_GAME_RUNNING 3
!define EXIT_NEWER_INSTALLED 4
!define EXIT_ELSEWHERE_KEPT 5

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WordFunc.nsh

Name "$(PRODUCT_IN_TEXT)"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Vestral"
InstallDirRegKey HKCU "${PRODUCT_KEY}" InstallLocation
BrandingText "kelmix"

!define MUI_ABORTWARNING
; The game's look (installer/images, made by its render script): its icon on
; the setup and the uninstaller, its emblem on the game's ground in the
; header and beside the finish page.
!define MUI_ICON "${__FILEDIR__}\images\vestral.ico"
!define MUI_UNICON "${__FILEDIR__}\images\vestral.ico"
!define MUI_HEADERIMAGE
!define MUI_HEADERIMAGE_RIGHT
!define MUI_HEADERIMAGE_BITMAP "${__FILEDIR__}\images\header.bmp"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${__FILEDIR__}\images\side.bmp"
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_COMPONENTS
!define MUI_DIRECTORYPAGE_TEXT_TOP "$(DIRECTORY_TOP)"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\vestral.exe"
!define MUI_FINISHPAGE_RUN_TEXT "$(RUN_GAME)"
!insertmacro MUI_PAGE_FINISH

!define MUI_PAGE_HEADER_TEXT "$(UNINSTALL_TITLE)"
!define MUI_PAGE_HEADER_SUBTEXT "$(UNINSTALL_SUBTITLE)"
!define MUI_COMPONENTSPAGE_TEXT_TOP "$(UNINSTALL_TOP)"
!define MUI_COMPONENTSPAGE_TEXT_COMPLIST " "
!define MUI_PAGE_CUSTOMFUNCTION_SHOW un.HideSpaceRequired
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

; English first: NSIS takes the first language when the player's UI language
; is neither of these, and Russian for any Russian UI language.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Russian"
!include "strings.nsh"

VIProductVersion "${VERSION_MAJOR}.${VERSION_MINOR}.${VERSION_PATCH}.0"
VIFileVersion "${VERSION_MAJOR}.${VERSION_MINOR}.${VERSION_PATCH}.0"
VIAddVersionKey ProductName "Вестрал"
VIAddVersionKey CompanyName "kelmix"
VIAddVersionKey LegalCopyright "© kelmix"
VIAddVersionKey FileDescription "Вестрал Setup"
VIAddVersionKey FileVersion "${VERSION}"
VIAddVersionKey ProductVersion "${VERSION}"

; The game is never closed for the player, who may be in the middle of a
; match: it is found by its window class (Wine's Restart Manager sees
; nothing), and silent mode gives up without touching anything.
!macro DEFINE_GAME_CHECKS un
Function ${un}EnsureGameClosed
  ${Do}
    System::Call 'user32::FindWindowW(w "${GAME_WINDOW_CLASS}", p 0) p .r0'
    ${If} $0 P= 0
      Return
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(GAME_RUNNING)" /SD IDCANCEL IDRETRY retry
    SetErrorLevel ${EXIT_GAME_RUNNING}
    Quit
    retry:
  ${Loop}
FunctionEnd

; A running launcher without a window, or one started since the check above,
; cannot be deleted; Wine would also silently keep it on a plain overwrite.
; So the old launcher goes first, before any other file is touched.
Function ${un}RemoveLauncherFirst
  Delete "$INSTDIR\vestral.exe"
  ${If} ${FileExists} "$INSTDIR\vestral.exe"
    StrCpy $0 "$INSTDIR\vestral.exe"
    MessageBox MB_OK|MB_ICONSTOP "$(FILE_IN_USE)" /SD IDOK
    SetErrorLevel ${EXIT_GAME_RUNNING}
    Quit
  ${EndIf}
FunctionEnd
!macroend
!insertmacro DEFINE_GAME_CHECKS ""
!insertmacro DEFINE_GAME_CHECKS "un."

; The launcher that started this update has left its window, but its process
; may take a moment to end; until then its file cannot be replaced.
Function WaitForUpdatingLauncher
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/UPDATE=" $R1
  ${If} ${Errors}
    Return
  ${EndIf}
  IntOp $R1 $R1 + 0
  ; SYNCHRONIZE. A process already gone cannot be opened: nothing to wait for.
  System::Call 'kernel32::OpenProcess(i 0x00100000, i 0, i R1) p .r2'
  ${If} $2 P= 0
    Return
  ${EndIf}
  System::Call 'kernel32::WaitForSingleObject(p r2, i 60000) i .r3'
  System::Call 'kernel32::CloseHandle(p r2)'
  ${If} $3 != 0
    SetErrorLevel ${EXIT_GAME_RUNNING}
    Quit
  ${EndIf}
FunctionEnd

Function .onInit
  Call WaitForUpdatingLauncher
  ReadRegStr $R0 HKCU "${PRODUCT_KEY}" DisplayVersion
  ${If} $R0 != ""
    ${VersionCompare} $R0 "${VERSION}" $R1
    ${If} $R1 = 1
      StrCpy $0 $R0
      MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "$(NEWER_INSTALLED)" /SD IDNO IDYES downgrade
      SetErrorLevel ${EXIT_NEWER_INSTALLED}
      Quit
      downgrade:
    ${EndIf}
  ${EndIf}
  Call EnsureGameClosed
FunctionEnd

; An install in another folder is removed, so that one install and one
; uninstall entry remain; its own uninstaller knows its files. When it cannot
; be removed (its uninstaller is missing, or fails), nothing is changed: this
; install would orphan its files, or leave it half removed.
Function RemoveInstallElsewhere
  ReadRegStr $R0 HKCU "${PRODUCT_KEY}" InstallLocation
  ${If} $R0 == ""
  ${OrIf} $R0 == $INSTDIR
    Return
  ${EndIf}
  StrCpy $0 $R0
  ${IfNot} ${FileExists} "$R0\uninstall.exe"
    ; Its files are gone too: only the entry is left, and ours replaces it.
    ${IfNot} ${FileExists} "$R0\vestral.exe"
    ${AndIfNot} ${FileExists} "$R0\THIRD-PARTY-NOTICES.txt"
      Return
    ${EndIf}
    MessageBox MB_OK|MB_ICONSTOP "$(ELSEWHERE_NO_UNINSTALLER)" /SD IDOK
    SetErrorLevel ${EXIT_ELSEWHERE_KEPT}
    Quit
  ${EndIf}
  ClearErrors
  ExecWait '"$R0\uninstall.exe" /S _?=$R0' $1
  ${If} ${Errors}
    StrCpy $1 "?"
  ${EndIf}
  ; Its launcher runs (without a window yet): nothing of ours is touched so far.
  ${If} $1 == ${EXIT_GAME_RUNNING}
    StrCpy $0 "$R0\vestral.exe"
    MessageBox MB_OK|MB_ICONSTOP "$(FILE_IN_USE)" /SD IDOK
    SetErrorLevel ${EXIT_GAME_RUNNING}
    Quit
  ${EndIf}
  ${If} $1 != 0
    MessageBox MB_OK|MB_ICONSTOP "$(ELSEWHERE_UNINSTALL_FAILED)" /SD IDOK
    SetErrorLevel ${EXIT_ELSEWHERE_KEPT}
    Quit
  ${EndIf}
  ; Run with _?= it cannot delete itself or its folder.
  Delete "$R0\uninstall.exe"
  RMDir "$R0"
FunctionEnd

!ifdef BOOTSTRAPPER
; Microsoft's rule for installers: the runtime is there when `pv` is set and
; not 0.0.0.0, in HKLM's 32-bit view or in HKCU. Without it the bootstrapper
; installs it for this user; if that fails, the launcher still asks at start.
!define WEBVIEW2_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
Function InstallWebView2IfMissing
  SetRegView 32
  ReadRegStr $0 HKLM "SOFTWARE\${WEBVIEW2_CLIENT}" pv
  SetRegView default
  ${If} $0 != ""
  ${AndIf} $0 != "0.0.0.0"
    Return
  ${EndIf}
  ReadRegStr $0 HKCU "Software\${WEBVIEW2_CLIENT}" pv
  ${If} $0 != ""
  ${AndIf} $0 != "0.0.0.0"
    Return
  ${EndIf}
  DetailPrint "$(INSTALLING_RUNTIME)"
  InitPluginsDir
  File "/oname=$PLUGINSDIR\MicrosoftEdgeWebview2Setup.exe" "${BOOTSTRAPPER}"
  ExecWait '"$PLUGINSDIR\MicrosoftEdgeWebview2Setup.exe" /silent /install' $0
  DetailPrint "MicrosoftEdgeWebview2Setup.exe: $0"
FunctionEnd
!endif

Section "$(SECTION_GAME)"
  SectionIn RO
  ; Again: the game may have been started while the pages were shown.
  Call EnsureGameClosed
  ; Before anything is touched here: it may stop the install.
  Call RemoveInstallElsewhere
  Call RemoveLauncherFirst

  SetOutPath "$INSTDIR"
  File "/oname=vestral.exe" "${LAUNCHER}"
  File "/oname=THIRD-PARTY-NOTICES.txt" "${NOTICES}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  WriteRegStr HKCU "${PRODUCT_KEY}" DisplayName "Вестрал"
  WriteRegStr HKCU "${PRODUCT_KEY}" DisplayIcon "$INSTDIR\vestral.exe"
  WriteRegStr HKCU "${PRODUCT_KEY}" DisplayVersion "${VERSION}"
  WriteRegStr HKCU "${PRODUCT_KEY}" Publisher "kelmix"
  WriteRegStr HKCU "${PRODUCT_KEY}" InstallLocation "$INSTDIR"
  WriteRegStr HKCU "${PRODUCT_KEY}" UninstallString '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${PRODUCT_KEY}" QuietUninstallString '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${PRODUCT_KEY}" NoModify 1
  WriteRegDWORD HKCU "${PRODUCT_KEY}" NoRepair 1
  ${GetSize} "$INSTDIR" "/M=* /S=0K /G=0" $0 $1 $2
  WriteRegDWORD HKCU "${PRODUCT_KEY}" EstimatedSize $0

  SetShellVarContext current
  CreateShortcut "$SMPROGRAMS\${SHORTCUT_NAME}" "$INSTDIR\vestral.exe"

!ifdef BOOTSTRAPPER
  Call InstallWebView2IfMissing
!endif
SectionEnd

Section "$(SECTION_DESKTOP)"
  SetShellVarContext current
  CreateShortcut "$DESKTOP\${SHORTCUT_NAME}" "$INSTDIR\vestral.exe"
SectionEnd

Section "-un.Game"
  Call un.EnsureGameClosed
  Call un.RemoveLauncherFirst
  Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
  Delete "$INSTDIR\uninstall.exe"
  ; Never /r: the player may have chosen a folder that holds other files.
  RMDir "$INSTDIR"
  SetShellVarContext current
  Delete "$SMPROGRAMS\${SHORTCUT_NAME}"
  Delete "$DESKTOP\${SHORTCUT_NAME}"
  DeleteRegKey HKCU "${PRODUCT_KEY}"
SectionEnd

; The game's profile (sign-in, settings, the web view's data) stays unless
; the player asks for it to go.
Section /o "un.$(SECTION_DELETE_PROFILE)" SecDeleteProfile
  RMDir /r "$LOCALAPPDATA\kelmix\Vestral"
  RMDir "$LOCALAPPDATA\kelmix"
SectionEnd

; Removing frees space: the page's "Space required: 0.0 KB" would only puzzle.
Function un.HideSpaceRequired
  ShowWindow $mui.ComponentsPage.SpaceRequired ${SW_HIDE}
FunctionEnd

Function un.onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/DELETEPROFILE" $1
  ${IfNot} ${Errors}
    SectionSetFlags ${SecDeleteProfile} ${SF_SELECTED}
  ${EndIf}
  Call un.EnsureGameClosed
FunctionEnd
