; The Windows installer of Varsel, built on Linux with makensis (Debian nsis):
;
;   makensis -DVERSION=1.2.3 -DVARSEL_EXE=path/varsel.exe -DBATCH_EXE=path/varsel-batch.exe \
;            -DSTATION_DIR=path/demo -DLICENCES_DIR=path/licences [-DOUTDIR=folder] \
;            windows/installer/varsel.nsi
;
; gives OUTDIR/varsel-setup-1.2.3.exe. It installs both programs, a sample station folder, the
; licences of the libraries built into the programs (windows/thirdparty.sh puts them into
; LICENCES_DIR), a Start-menu shortcut and an uninstaller registered in "Programs and
; Features". Silent use:
; varsel-setup-1.2.3.exe /S [/D=C:\folder] and uninstall.exe /S.
;
; The programs are 64-bit, so the installer is too (amd64 stub): it then runs under a 64-bit-only
; Wine, writes the 64-bit registry view and installs into the 64-bit Program Files.

Unicode true
Target amd64-unicode

!ifndef VERSION
  !error "VERSION is not defined (-DVERSION=...)"
!endif
!ifndef VARSEL_EXE
  !error "VARSEL_EXE is not defined (-DVARSEL_EXE=path of varsel.exe)"
!endif
!ifndef BATCH_EXE
  !error "BATCH_EXE is not defined (-DBATCH_EXE=path of varsel-batch.exe)"
!endif
!ifndef STATION_DIR
  !error "STATION_DIR is not defined (-DSTATION_DIR=folder of the sample station)"
!endif
!ifndef LICENCES_DIR
  !error "LICENCES_DIR is not defined (-DLICENCES_DIR=folder of the libraries' licences)"
!endif
!ifndef OUTDIR
  !define OUTDIR "."
!endif

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Varsel"
!define SHORTCUT "$SMPROGRAMS\Varsel — отправка.lnk"
!define SAMPLE_STATION "Пример станции"
!define LICENCES "Лицензии"

Name "Varsel"
Caption "Varsel ${VERSION}: установка"
OutFile "${OUTDIR}/varsel-setup-${VERSION}.exe"
InstallDir "$PROGRAMFILES64\Varsel"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ManifestDPIAware true

!include "MUI2.nsh"
!include "FileFunc.nsh"

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

VIProductVersion "0.0.0.0"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "ProductName" "Varsel"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "FileDescription" "Установка Varsel"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "LegalCopyright" "Varsel"

; Per-machine: shortcut for all users, key under HKLM, both in their 64-bit places.
!macro Places
  SetShellVarContext all
  SetRegView 64
!macroend

Function .onInit
  !insertmacro Places
FunctionEnd

Function un.onInit
  !insertmacro Places
FunctionEnd

Section "Varsel"
  SetOutPath "$INSTDIR"
  File "/oname=varsel.exe" "${VARSEL_EXE}"
  File "/oname=varsel-batch.exe" "${BATCH_EXE}"

  SetOutPath "$INSTDIR\${SAMPLE_STATION}"
  File /r "${STATION_DIR}/*"

  SetOutPath "$INSTDIR\${LICENCES}"
  File "${LICENCES_DIR}/*"

  ; The shortcut starts the program in its own folder.
  SetOutPath "$INSTDIR"
  CreateShortcut "${SHORTCUT}" "$INSTDIR\varsel.exe" "" "$INSTDIR\varsel.exe" 0 SW_SHOWNORMAL "" \
    "Отправка сообщений аэрологической станции"

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Varsel"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Varsel"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\varsel.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

; Removes what the installer put there. A station's own configuration kept beside the programs
; (OSTREL.CNF, ASCVAR.CNF, its ascents) stays, and so does the folder holding it; so does
; %APPDATA%\Varsel. The sample station and the licences are the installer's own and go whole.
Section "Uninstall"
  Delete "${SHORTCUT}"
  Delete "$INSTDIR\varsel.exe"
  Delete "$INSTDIR\varsel-batch.exe"
  RMDir /r "$INSTDIR\${SAMPLE_STATION}"
  RMDir /r "$INSTDIR\${LICENCES}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
