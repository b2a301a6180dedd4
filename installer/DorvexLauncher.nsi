; DorvexLauncherSetup.exe: installs, upgrades in place and uninstalls DorvexLauncher.
; Built by the Windows presets (installer/CMakeLists.txt), which define:
;   VERSION      the product version, a.b.c.d
;   LAUNCHER     the signed DorvexLauncher.exe to install
;   HELPER       the signed DorvexSetupHelper.exe (helper/setup_helper.cpp), run, not installed
;   OUTFILE      where the setup program goes
;   SIGN         a command that signs the file %1 in place (the installer and the uninstaller)
;
; Silent, for fleet deployment:   DorvexLauncherSetup.exe /S [/AUTOSTART] [/LOG=path]
; Silent uninstall:               "C:\VALMOR\uninstall.exe" /S _?=C:\VALMOR
; Exit codes (both): 0 done, 3010 done but a file in use is replaced or deleted at the next
; restart, 1618 another install is running, 1602 cancelled by a person, 1603 any other failure.
; docs/deploy.md is the operator's guide.
Unicode true
ManifestSupportedOS all
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

!define APP "DorvexLauncher"
!define PUBLISHER "Dorvex"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP}"
; The install folder's rights come from the launcher's own sources, compiled into the helper.

Name "${APP}"
OutFile "${OUTFILE}"
; The launcher looks for its folder only at C:\VALMOR or D:\VALMOR (see .onInit): there is no
; folder to choose, and /D= naming another one is refused.
InstallDir "C:\VALMOR"
BrandingText "${APP} ${VERSION}"
!finalize '${SIGN}'
!uninstfinalize '${SIGN}'

VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=1042 "ProductName" "${APP}"
VIAddVersionKey /LANG=1042 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1042 "FileDescription" "${APP} 설치"
VIAddVersionKey /LANG=1042 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1042 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1042 "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${NSISDIR}\Contrib\Graphics\Icons\modern-install.ico"
!define MUI_UNICON "${NSISDIR}\Contrib\Graphics\Icons\modern-uninstall.ico"
!define MUI_FINISHPAGE_RUN "$INSTDIR\${APP}.exe"
!define MUI_CUSTOMFUNCTION_ABORT UserCancelled
!define MUI_CUSTOMFUNCTION_UNABORT un.UserCancelled
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Korean"

;=== The log: one line per step, and the reason of any failure ================================
; By default in the Windows folder's Logs, which only administrators may change (a folder users
; can write would let them point the elevated installer's writes elsewhere); /LOG=path names
; another file.
Var LOGFILE
Var RESULT ; the exit code so far: 0, or 3010 once a file waits for the next restart

!macro DefineLog un
Function ${un}ChooseLog
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/LOG=" $1
  ${If} ${Errors}
  ${OrIf} $1 == ""
    CreateDirectory "$WINDIR\Logs"
    StrCpy $LOGFILE "$WINDIR\Logs\DorvexLauncherSetup.log"
  ${Else}
    StrCpy $LOGFILE $1
  ${EndIf}
FunctionEnd

Function ${un}WriteLog
  Exch $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  Push $7
  Push $8
  DetailPrint "$0"
  ${GetTime} "" "L" $2 $3 $4 $5 $6 $7 $8
  FileOpen $1 $LOGFILE a
  ${IfNot} ${Errors}
    FileSeek $1 0 END
    FileWriteUTF16LE $1 "$4-$3-$2 $6:$7:$8 $0$\r$\n"
    FileClose $1
  ${EndIf}
  Pop $8
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; One install or uninstall at a time, on the whole machine: a second one exits with 1618.
Function ${un}OneAtATime
  System::Call 'kernel32::CreateMutexW(p 0, i 0, w "Global\DorvexLauncherSetup") p .r0 ?e'
  Pop $1
  ${If} $1 == 183 ; ERROR_ALREADY_EXISTS
    Push "refused: another install or uninstall of ${APP} is running (exit 1618)"
    Call ${un}WriteLog
    MessageBox MB_OK|MB_ICONSTOP "${APP}의 다른 설치 또는 제거가 진행 중입니다." /SD IDOK
    SetErrorLevel 1618
    Quit
  ${EndIf}
FunctionEnd

; Fails the run: the reason to the log and, unless silent, on screen; exit code 1603.
Function ${un}Fail
  Exch $0
  Push "failed: $0 (exit 1603)"
  Call ${un}WriteLog
  MessageBox MB_OK|MB_ICONSTOP "$0" /SD IDOK
  SetErrorLevel 1603
  Pop $0
  Abort
FunctionEnd

; Every process whose program is this folder's launcher, in any session, is asked to close and
; ended after 10 s (helper/setup_helper.cpp): found by its image, not by its window, so a
; launcher that shows its start-up box, or runs in another session, is found too.
Function ${un}CloseLaunchers
  nsExec::ExecToStack '"$PLUGINSDIR\DorvexSetupHelper.exe" close-launchers "$INSTDIR\${APP}.exe" 10'
  Pop $0
  Pop $1
  Push "closing running launchers (helper exit $0): $1"
  Call ${un}WriteLog
FunctionEnd
!macroend
!insertmacro DefineLog ""
!insertmacro DefineLog "un."

!macro Log text
  Push `${text}`
  Call WriteLog
!macroend
!macro unLog text
  Push `${text}`
  Call un.WriteLog
!macroend

;=== Start at logon (/AUTOSTART) ===============================================================
; The launcher asks for administrator rights, so Windows does not start it from a Run key at
; logon. A scheduled task with a logon trigger, for the Users group at their highest rights,
; starts it with no prompt for every user whose account holds those rights (as PC-room seats'
; accounts do); it is the Task Scheduler's own way, with no service of ours.
!define TASK "DorvexLauncher"

Function RegisterLogonTask
  FileOpen $0 "$PLUGINSDIR\task.xml" w
  FileWriteUTF16LE /BOM $0 '<?xml version="1.0" encoding="UTF-16"?>$\r$\n'
  FileWriteUTF16LE $0 '<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">$\r$\n'
  FileWriteUTF16LE $0 '  <RegistrationInfo><Description>Starts ${APP} at logon.</Description></RegistrationInfo>$\r$\n'
  FileWriteUTF16LE $0 '  <Triggers><LogonTrigger><Enabled>true</Enabled></LogonTrigger></Triggers>$\r$\n'
  FileWriteUTF16LE $0 '  <Principals><Principal id="Users"><GroupId>S-1-5-32-545</GroupId><RunLevel>HighestAvailable</RunLevel></Principal></Principals>$\r$\n'
  FileWriteUTF16LE $0 '  <Settings><MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy><DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries><StopIfGoingOnBatteries>false</StopIfGoingOnBatteries><ExecutionTimeLimit>PT0S</ExecutionTimeLimit><Enabled>true</Enabled></Settings>$\r$\n'
  FileWriteUTF16LE $0 '  <Actions Context="Users"><Exec><Command>$INSTDIR\${APP}.exe</Command></Exec></Actions>$\r$\n'
  FileWriteUTF16LE $0 '</Task>$\r$\n'
  FileClose $0
  nsExec::ExecToStack '"$SYSDIR\schtasks.exe" /Create /TN "${TASK}" /XML "$PLUGINSDIR\task.xml" /F'
  Pop $0
  Pop $1
  ${If} $0 != 0
    Push "시작 프로그램 작업을 등록할 수 없습니다. (schtasks $0: $1)"
    Call Fail
  ${EndIf}
  !insertmacro Log "logon task ${TASK} registered: the launcher starts at every user's logon"
FunctionEnd

;=== Install ===================================================================================

Function .onInit
  Call ChooseLog
  StrCpy $RESULT 0
  ${GetParameters} $0
  !insertmacro Log "setup ${VERSION} started: $0"
  Call OneAtATime
  ; The launcher looks for itself at C:\VALMOR, or D:\VALMOR where it is installed there: any
  ; other folder (/D=) would hold a launcher that never finds its own files.
  ${If} ${FileExists} "D:\VALMOR\${APP}.exe"
    StrCpy $1 "D:\VALMOR"
  ${Else}
    StrCpy $1 "C:\VALMOR"
  ${EndIf}
  ${If} $INSTDIR != $1
  ${AndIf} $INSTDIR != "$1\"
    Push "refused: ${APP} installs only into $1, not $INSTDIR (exit 1603)"
    Call WriteLog
    MessageBox MB_OK|MB_ICONSTOP "${APP}는 $1 에만 설치할 수 있습니다. ($INSTDIR)" /SD IDOK
    SetErrorLevel 1603
    Abort
  ${EndIf}
  StrCpy $INSTDIR $1
FunctionEnd

Function UserCancelled
  !insertmacro Log "cancelled by the user (exit 1602)"
  SetErrorLevel 1602
FunctionEnd

Function .onInstSuccess
  !insertmacro Log "done (exit $RESULT)"
  SetErrorLevel $RESULT
FunctionEnd

; Puts FILE (already written as FILE.new) in place; a FILE in use is replaced at the next
; restart, which makes the exit code 3010.
!macro PutInPlace file
  Delete "$INSTDIR\${file}" ; Rename replaces nothing; one in use stays, and is scheduled below
  ClearErrors
  Rename /REBOOTOK "$INSTDIR\${file}.new" "$INSTDIR\${file}"
  ${If} ${Errors}
    Push "$INSTDIR\${file} 파일을 바꿀 수 없습니다."
    Call Fail
  ${EndIf}
  ${If} ${FileExists} "$INSTDIR\${file}.new"
    StrCpy $RESULT 3010
    !insertmacro Log "$INSTDIR\${file} is in use: replaced at the next restart (exit 3010)"
  ${Else}
    !insertmacro Log "$INSTDIR\${file} written"
  ${EndIf}
!macroend

Section "${APP}"
  SetShellVarContext all
  !insertmacro Log "installing into $INSTDIR"
  InitPluginsDir
  File "/oname=$PLUGINSDIR\DorvexSetupHelper.exe" "${HELPER}"
  ; Before any file is written: the folder is made one that only administrators can change,
  ; whether an earlier version, a user or nobody made it (the helper's exit codes:
  ; helper/install_folder.h). On a refusal nothing is written.
  nsExec::ExecToStack '"$PLUGINSDIR\DorvexSetupHelper.exe" protect-folder "$INSTDIR"'
  Pop $0
  Pop $1
  !insertmacro Log "the install folder (helper exit $0): $1"
  ${If} $0 == 10
    Push "$INSTDIR 폴더가 다른 위치로 연결된 링크(정션, 심볼릭 링크)라서 설치할 수 없습니다."
    Call Fail
  ${ElseIf} $0 == 11
    Push "$INSTDIR 이(가) 있는 드라이브는 보안 설정을 지원하지 않습니다(FAT, exFAT). NTFS 드라이브에 설치하십시오."
    Call Fail
  ${ElseIf} $0 == 12
    Push "$INSTDIR 자리에 폴더가 아닌 파일이 있어 설치할 수 없습니다."
    Call Fail
  ${ElseIf} $0 != 0
    Push "$INSTDIR 폴더의 보안 설정을 바꿀 수 없어 설치할 수 없습니다. ($0)"
    Call Fail
  ${EndIf}
  !insertmacro Log "$INSTDIR protected"
  Call CloseLaunchers

  SetOutPath "$INSTDIR"
  ; Only the launcher: the settings file and the loader are the launcher's, kept on upgrade.
  ClearErrors
  File "/oname=${APP}.exe.new" "${LAUNCHER}"
  ${If} ${Errors}
    Push "$INSTDIR\${APP}.exe 파일을 쓸 수 없습니다."
    Call Fail
  ${EndIf}
  !insertmacro PutInPlace "${APP}.exe"
  ClearErrors
  WriteUninstaller "$INSTDIR\uninstall.exe.new"
  ${If} ${Errors}
    Push "$INSTDIR\uninstall.exe 파일을 쓸 수 없습니다."
    Call Fail
  ${EndIf}
  !insertmacro PutInPlace "uninstall.exe"
  CreateShortCut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\${APP}.exe"
  ; Asked for once, kept by every upgrade (which leaves a registered task as it is).
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/AUTOSTART" $1
  ${IfNot} ${Errors}
    Call RegisterLogonTask
  ${EndIf}

  ; The new version shows in Apps & features only once its program is in place or scheduled.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${APP}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${APP}.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  ; _?= runs the uninstaller in place, so that it returns only when it is done, with its exit
  ; code (without it, it copies itself away and returns at once).
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" _?=$INSTDIR'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
  !insertmacro Log "Apps & features entry written"
SectionEnd

;=== Uninstall =================================================================================

Var LEFT ; files that could neither be deleted nor scheduled

Function un.onInit
  Call un.ChooseLog
  StrCpy $RESULT 0
  StrCpy $LEFT ""
  ${GetParameters} $0
  !insertmacro unLog "uninstall started from $INSTDIR: $0"
  Call un.OneAtATime
FunctionEnd

Function un.UserCancelled
  !insertmacro unLog "cancelled by the user (exit 1602)"
  SetErrorLevel 1602
FunctionEnd

Function un.onUninstSuccess
  !insertmacro unLog "done (exit $RESULT)"
  SetErrorLevel $RESULT
FunctionEnd

; Deletes FILE; one in use is deleted at the next restart (exit 3010); one that can be neither
; is named in LEFT.
Function un.Remove
  Exch $0
  ${IfNot} ${FileExists} "$0"
    Pop $0
    Return
  ${EndIf}
  Delete "$0"
  ${If} ${FileExists} "$0"
    ClearErrors
    Delete /REBOOTOK "$0"
    ${If} ${Errors}
      StrCpy $LEFT "$LEFT $0"
      !insertmacro unLog "cannot delete $0, nor at the next restart"
    ${Else}
      StrCpy $RESULT 3010
      !insertmacro unLog "$0 is in use: deleted at the next restart (exit 3010)"
    ${EndIf}
  ${Else}
    !insertmacro unLog "$0 deleted"
  ${EndIf}
  Pop $0
FunctionEnd

Section "Uninstall"
  SetShellVarContext all
  InitPluginsDir
  File "/oname=$PLUGINSDIR\DorvexSetupHelper.exe" "${HELPER}"
  Call un.CloseLaunchers
  ; Everything the installer and the launcher wrote, and the folder once it is empty.
  Push "$INSTDIR\${APP}.exe"
  Call un.Remove
  Push "$INSTDIR\DorvexManager.ini"
  Call un.Remove
  Push "$INSTDIR\LauncherLoader.exe"
  Call un.Remove
  Push "$INSTDIR\${APP}.exe.new"
  Call un.Remove
  Push "$INSTDIR\uninstall.exe.new"
  Call un.Remove
  Delete "$INSTDIR\~dorvex-*.tmp"
  ; The uninstaller runs from here (_?=): a running program cannot be deleted, but Windows lets
  ; it be renamed out of the way (the copy goes at the next restart). Where even that is
  ; refused (Wine), a copy of the helper deletes it, and the folder, once this process ends.
  GetTempFileName $1
  Delete $1
  Rename "$INSTDIR\uninstall.exe" $1
  ${If} ${FileExists} "$INSTDIR\uninstall.exe"
    GetTempFileName $2
    CopyFiles /SILENT "$PLUGINSDIR\DorvexSetupHelper.exe" $2
    System::Call 'kernel32::GetCurrentProcessId() i .r3'
    Exec '"$2" remove-after $3 "$INSTDIR\uninstall.exe" "$INSTDIR"'
    !insertmacro unLog "uninstall.exe is removed as this uninstaller ends"
  ${Else}
    System::Call 'kernel32::MoveFileExW(w r1, p 0, i 4)' ; MOVEFILE_DELAY_UNTIL_REBOOT
    !insertmacro unLog "uninstall.exe moved out of the folder"
  ${EndIf}
  RMDir "$INSTDIR"
  ${If} ${FileExists} "$INSTDIR\*.*"
  ${AndIf} $RESULT == 3010
    RMDir /REBOOTOK "$INSTDIR"
  ${EndIf}
  Delete "$SMPROGRAMS\${APP}.lnk"
  nsExec::ExecToStack '"$SYSDIR\schtasks.exe" /Delete /TN "${TASK}" /F'
  Pop $0
  Pop $1
  !insertmacro unLog "logon task ${TASK} removed, if there was one (schtasks $0)"
  ; The entry stays while something of ours is left that nothing will remove: it is the way
  ; to try again.
  ${If} $LEFT != ""
    Push "${APP}의 파일을 지울 수 없습니다:$LEFT"
    Call un.Fail
  ${EndIf}
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  !insertmacro unLog "Apps & features entry removed"
SectionEnd
