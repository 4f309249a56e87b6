; The Windows installer of Varsel, built on Linux with makensis (Debian nsis):
;
;   makensis -DVERSION=1.2.3 -DVARSEL_EXE=path/varsel.exe -DBATCH_EXE=path/varsel-batch.exe \
;            -DSTATION_DIR=path/demo -DLICENCES_DIR=path/licences [-DOUTDIR=folder] \
;            windows/installer/varsel.nsi
;
; gives OUTDIR/varsel-setup-1.2.3.exe. It installs both programs, a sample station folder, the
; licences of the libraries built into the programs (windows/thirdparty.sh puts them into
; LICENCES_DIR), a Start-menu shortcut and an uninstaller registered in "Programs and
; Features". An optional component (unselected; /WATCH selects it) registers the scheduled task
; "Varsel watch": varsel-batch.exe watch at the installing user's logon. Silent use:
; varsel-setup-1.2.3.exe /S [/WATCH] [/D=C:\folder] and uninstall.exe /S; exit code 2 when the
; task could not be registered or removed (everything else is done).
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
!define WATCH_TASK "Varsel watch"
; Set in the uninstall key once the task is registered: only then do the installer and the
; uninstaller touch the Task Scheduler.
!define WATCH_MARK "VarselWatchTask"

Name "Varsel"
Caption "Varsel ${VERSION}: установка"
OutFile "${OUTDIR}/varsel-setup-${VERSION}.exe"
InstallDir "$PROGRAMFILES64\Varsel"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ManifestDPIAware true

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "Sections.nsh"
!include "WordFunc.nsh"

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_COMPONENTS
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

Function un.onInit
  !insertmacro Places
FunctionEnd

; A watcher the task started holds varsel-batch.exe open, so it is ended (as «Завершить» in the
; Task Scheduler does) before the files are replaced or removed; the task starts it again at the
; next logon. Nothing is reported: it may well not be running.
; Leaves the mark in $R9.
!macro EndWatcher
  ReadRegDWORD $R9 HKLM "${UNINSTALL_KEY}" "${WATCH_MARK}"
  ${If} $R9 == 1
    nsExec::ExecToLog '"$SYSDIR\schtasks.exe" /End /TN "${WATCH_TASK}"'
    Pop $0
  ${EndIf}
!macroend

Section "Varsel: программы и пример станции" SecMain
  SectionIn RO
  !insertmacro EndWatcher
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

; The watcher at the installing user's logon, with that user's rights (InteractiveToken,
; LeastPrivilege: never SYSTEM, never elevated), so it uses the configuration folder the window
; started from the Start menu uses, and in the same working folder as the shortcut (a relative
; Src is relative to it). A task definition rather than schtasks /SC ONLOGON /TR: that one would
; stop the watcher after 72 hours and on battery power (a UPS), fire at anybody's logon and start
; in system32. The console window stays open while the watcher runs (Task Scheduler cannot hide
; the window of a task in the user's session); Ctrl+C in it stops the watcher between two sends.
!macro XmlLine text
  FileWriteUTF16LE $4 '${text}$\r$\n'
!macroend

Section /o "Отправка без оператора при входе в Windows" SecWatch
  System::Call 'secur32::GetUserNameExW(i 2, w .r1, *i ${NSIS_MAX_STRLEN}) i .r0'
  ${If} $0 == 0
  ${OrIf} $1 == ""
    ReadEnvStr $0 USERDOMAIN
    ReadEnvStr $1 USERNAME
    StrCpy $1 "$0\$1"
  ${EndIf}
  ; A user name or a folder may hold "&"; "<" and ">" they cannot hold.
  ${WordReplace} "$1" "&" "&amp;" "+" $5
  ${WordReplace} "$INSTDIR" "&" "&amp;" "+" $2

  InitPluginsDir
  StrCpy $3 "$PLUGINSDIR\varsel-watch.xml"
  FileOpen $4 "$3" w
  FileWriteUTF16LE /BOM $4 ''
  !insertmacro XmlLine '<?xml version="1.0" encoding="UTF-16"?>'
  !insertmacro XmlLine '<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">'
  !insertmacro XmlLine '  <RegistrationInfo>'
  !insertmacro XmlLine '    <Description>Varsel: каждый законченный выпуск отправляется без оператора (varsel-batch watch).</Description>'
  !insertmacro XmlLine '  </RegistrationInfo>'
  !insertmacro XmlLine '  <Triggers>'
  !insertmacro XmlLine '    <LogonTrigger>'
  !insertmacro XmlLine '      <Enabled>true</Enabled>'
  !insertmacro XmlLine '      <UserId>$5</UserId>'
  !insertmacro XmlLine '    </LogonTrigger>'
  !insertmacro XmlLine '  </Triggers>'
  !insertmacro XmlLine '  <Principals>'
  !insertmacro XmlLine '    <Principal id="Author">'
  !insertmacro XmlLine '      <UserId>$5</UserId>'
  !insertmacro XmlLine '      <LogonType>InteractiveToken</LogonType>'
  !insertmacro XmlLine '      <RunLevel>LeastPrivilege</RunLevel>'
  !insertmacro XmlLine '    </Principal>'
  !insertmacro XmlLine '  </Principals>'
  !insertmacro XmlLine '  <Settings>'
  !insertmacro XmlLine '    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>'
  !insertmacro XmlLine '    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>'
  !insertmacro XmlLine '    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>'
  !insertmacro XmlLine '    <ExecutionTimeLimit>PT0S</ExecutionTimeLimit>'
  !insertmacro XmlLine '    <Enabled>true</Enabled>'
  !insertmacro XmlLine '  </Settings>'
  !insertmacro XmlLine '  <Actions Context="Author">'
  !insertmacro XmlLine '    <Exec>'
  !insertmacro XmlLine '      <Command>"$2\varsel-batch.exe"</Command>'
  !insertmacro XmlLine '      <Arguments>watch</Arguments>'
  !insertmacro XmlLine '      <WorkingDirectory>$2</WorkingDirectory>'
  !insertmacro XmlLine '    </Exec>'
  !insertmacro XmlLine '  </Actions>'
  !insertmacro XmlLine '</Task>'
  FileClose $4

  DetailPrint 'Задание планировщика "${WATCH_TASK}": "$INSTDIR\varsel-batch.exe" watch при входе $1'
  nsExec::ExecToLog '"$SYSDIR\schtasks.exe" /Create /TN "${WATCH_TASK}" /XML "$3" /F'
  Pop $0
  ${If} $0 == 0
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "${WATCH_MARK}" 1
  ${Else}
    DetailPrint 'Не удалось зарегистрировать задание планировщика "${WATCH_TASK}" (код $0)'
    MessageBox MB_OK|MB_ICONEXCLAMATION 'Не удалось зарегистрировать задание планировщика "${WATCH_TASK}" (schtasks.exe: код $0).$\r$\n$\r$\nПрограммы установлены. Наблюдение можно запустить вручную:$\r$\n"$INSTDIR\varsel-batch.exe" watch' /SD IDOK
    SetErrorLevel 2
  ${EndIf}
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecMain} "varsel.exe, varsel-batch.exe, «${SAMPLE_STATION}», «${LICENCES}», ярлык в меню «Пуск» и программа удаления."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecWatch} "Задание планировщика «${WATCH_TASK}»: при входе в Windows пользователя, который устанавливает программу, запускается varsel-batch.exe watch и отправляет каждый законченный выпуск сам (продукты [AUTO] Products), пока его не остановят. Его окно консоли остаётся открытым; Ctrl+C в нём останавливает наблюдение."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; /WATCH on the command line selects the task (silent install: /S /WATCH /D=...).
Function .onInit
  !insertmacro Places
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/WATCH" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecWatch}
  ${EndIf}
FunctionEnd

; Removes what the installer put there. A station's own configuration kept beside the programs
; (OSTREL.CNF, ASCVAR.CNF, its ascents) stays, and so does the folder holding it; so does
; %APPDATA%\Varsel. The sample station and the licences are the installer's own and go whole;
; so does the task "Varsel watch" when the installer registered it.
Section "Uninstall"
  !insertmacro EndWatcher
  ${If} $R9 == 1
    nsExec::ExecToLog '"$SYSDIR\schtasks.exe" /Delete /TN "${WATCH_TASK}" /F'
    Pop $0
    ${If} $0 != 0
      DetailPrint 'Не удалось удалить задание планировщика "${WATCH_TASK}" (код $0)'
      MessageBox MB_OK|MB_ICONEXCLAMATION 'Не удалось удалить задание планировщика "${WATCH_TASK}" (schtasks.exe: код $0).$\r$\n$\r$\nЕсли оно осталось, удалите его в «Планировщике заданий».' /SD IDOK
      SetErrorLevel 2
    ${EndIf}
  ${EndIf}
  Delete "${SHORTCUT}"
  Delete "$INSTDIR\varsel.exe"
  Delete "$INSTDIR\varsel-batch.exe"
  RMDir /r "$INSTDIR\${SAMPLE_STATION}"
  RMDir /r "$INSTDIR\${LICENCES}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
