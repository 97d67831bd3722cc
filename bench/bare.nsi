; The bare installer the benchmark compares the setup with: the same target,
; compressor and launcher, one file and an uninstaller, no pages, no checks,
; no shortcuts, no uninstall entry.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
SetDateSave off
RequestExecutionLevel user
Name "bare"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\bare"

Section
  SetOutPath "$INSTDIR"
  File "/oname=vestral.exe" "${LAUNCHER}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
SectionEnd

Section Uninstall
  Delete "$INSTDIR\vestral.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
