; DorvexLauncherSetup.exe: installs and upgrades DorvexLauncher (the helper, installed as
; uninstall.exe, uninstalls it).
; Built by the Windows presets (installer/CMakeLists.txt), which define:
;   VERSION      the product version, a.b.c.d
;   LAUNCHER     the signed DorvexLauncher.exe to install
;   HELPER       the signed DorvexSetupHelper.exe (helper/setup_helper.cpp): run by the
;                installer, and installed as the uninstaller (uninstall.exe)
;   OUTFILE      where the setup program goes
;   SIGN         a command that signs the file %1 in place (the installer)
;
; Silent, for fleet deployment:   DorvexLauncherSetup.exe /S [/AUTOSTART] [/LOG=path]
; Silent uninstall:               "C:\VALMOR\uninstall.exe" /S
; Exit codes (both): 0 done, 3010 (the uninstaller only) done but a file in use is deleted at
; the next restart, 1618 another install is running, 1602 cancelled by a person, 1603 any other
; failure.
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
; The setup mutex's rights: only Administrators and SYSTEM (helper/install_folder.h,
; kSetupMutexSddl, the same text).
!define MUTEX_SDDL "O:BAD:P(A;;GA;;;SY)(A;;GA;;;BA)"

Name "${APP}"
OutFile "${OUTFILE}"
; The launcher looks for its folder only at C:\VALMOR or D:\VALMOR (see .onInit): there is no
; folder to choose, and /D= naming another one is refused.
InstallDir "C:\VALMOR"
BrandingText "${APP} ${VERSION}"
!finalize '${SIGN}'

VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=1042 "ProductName" "${APP}"
VIAddVersionKey /LANG=1042 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1042 "FileDescription" "${APP} 설치"
VIAddVersionKey /LANG=1042 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1042 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1042 "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${NSISDIR}\Contrib\Graphics\Icons\modern-install.ico"
!define MUI_FINISHPAGE_RUN "$INSTDIR\${APP}.exe"
!define MUI_CUSTOMFUNCTION_ABORT UserCancelled
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_LANGUAGE "Korean"

;=== The installer's own folder =================================================================
; Everything the installer runs or loads (its helper, NSIS's plug-ins, the payload it copies)
; comes from a new folder under Program Files, which only administrators can write, made by this
; run before anything else. NB: NSIS would otherwise make $PLUGINSDIR in %TEMP% (as SYSTEM,
; C:\Windows\Temp, where every user may create folders) and take a folder that someone made
; there first as it finds it. NSIS creates its plug-in folder only while $PLUGINSDIR is empty,
; and removes $PLUGINSDIR with everything in it when the installer ends.
Var WORK

Function MakeWorkFolder
  ClearErrors
  GetTempFileName $WORK "$PROGRAMFILES"
  ${If} ${Errors}
  ${OrIf} $WORK == ""
    SetErrorLevel 1603
    Quit
  ${EndIf}
  Delete $WORK
  ClearErrors
  CreateDirectory $WORK
  ${If} ${Errors}
    SetErrorLevel 1603
    Quit
  ${EndIf}
  UnsafeStrCpy $PLUGINSDIR $WORK
  File "/oname=$PLUGINSDIR\DorvexSetupHelper.exe" "${HELPER}"
FunctionEnd

;=== The log: one line per step, and the reason of any failure ================================
; By default in the Windows folder's Logs, which only administrators may change. /LOG=path names
; another file: it is opened without following a link, and refused (the default is used, and
; says so) when it is a link or has another name elsewhere (a hard link): the elevated installer
; would otherwise append into a file of someone else's choosing. The one handle stays open for
; the whole run; the helper appends through its own, checked the same way.
Var LOGFILE
Var LOGHANDLE
Var RESULT ; the exit code so far

; Opens $0 for appending without following a link; $LOGHANDLE is 0 unless it is a plain file
; with one name.
Function OpenLog
  StrCpy $LOGHANDLE 0
  ; FILE_APPEND_DATA|FILE_READ_ATTRIBUTES|SYNCHRONIZE, shared for reading and writing,
  ; OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT|FILE_ATTRIBUTE_NORMAL
  System::Call 'kernel32::CreateFileW(w r0, i 0x100084, i 3, p 0, i 4, i 0x200080, p 0) p .r1'
  ${If} $1 == -1
    Return
  ${EndIf}
  System::Alloc 52 ; BY_HANDLE_FILE_INFORMATION: the attributes first, the links at 40
  Pop $2
  System::Call 'kernel32::GetFileInformationByHandle(p r1, p r2) i .r3'
  System::Call '*$2(i .r4, i, i, i, i, i, i, i, i, i, i .r5)'
  System::Free $2
  IntOp $4 $4 & 0x410 ; FILE_ATTRIBUTE_REPARSE_POINT|FILE_ATTRIBUTE_DIRECTORY
  ${If} $3 == 0
  ${OrIf} $4 != 0
  ${OrIf} $5 != 1
    System::Call 'kernel32::CloseHandle(p r1)'
    Return
  ${EndIf}
  StrCpy $LOGHANDLE $1
  StrCpy $LOGFILE $0
FunctionEnd

Function ChooseLog
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  StrCpy $6 ""
  StrCpy $LOGHANDLE 0
  StrCpy $LOGFILE ""
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/LOG=" $1
  ${IfNot} ${Errors}
  ${AndIf} $1 != ""
    StrCpy $0 $1
    Call OpenLog
    ${If} $LOGHANDLE == 0
      StrCpy $6 "the log named by /LOG= ($0) is a link, a folder or a file with another name elsewhere, or cannot be opened: logging here instead"
    ${EndIf}
  ${EndIf}
  ${If} $LOGHANDLE == 0
    CreateDirectory "$WINDIR\Logs"
    StrCpy $0 "$WINDIR\Logs\DorvexLauncherSetup.log"
    Call OpenLog
  ${EndIf}
  ${If} $6 != ""
    Push $6
    Call WriteLog
  ${EndIf}
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

Function WriteLog
  Exch $0
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  Push $7
  Push $8
  DetailPrint "$0"
  ${If} $LOGHANDLE != 0
    ${GetTime} "" "L" $2 $3 $4 $5 $6 $7 $8
    FileSeek $LOGHANDLE 0 END
    FileWriteUTF16LE $LOGHANDLE "$4-$3-$2 $6:$7:$8 $0$\r$\n"
  ${EndIf}
  Pop $8
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $0
FunctionEnd

!macro Log text
  Push `${text}`
  Call WriteLog
!macroend

; One install or uninstall at a time, on the whole machine: a second one exits with 1618. Any
; user may create a named object, so an existing mutex counts only when Administrators or SYSTEM
; own it (helper/install_folder.h, DecideMutex); any other is squatted: said in the log, and
; ignored. The installer's own is made with rights only they have, and held until it ends.
Function OneAtATime
  System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w "${MUTEX_SDDL}", i 1, *p .r2, p 0) i .r0'
  System::Call '*(i 12, p r2, i 0) p .r3'
  System::Call 'kernel32::CreateMutexW(p r3, i 0, w "Global\DorvexLauncherSetup") p .r0 ?e'
  Pop $1
  System::Free $3
  System::Call 'kernel32::LocalFree(p r2)'
  ${If} $0 == 0
    ; ERROR_ACCESS_DENIED: ours grants Administrators and SYSTEM, so this one is not ours
    !insertmacro Log "the setup mutex Global\DorvexLauncherSetup is squatted (error $1, not made by an installer): ignored"
    Return
  ${EndIf}
  ${If} $1 != 183 ; ERROR_ALREADY_EXISTS
    Return
  ${EndIf}
  StrCpy $6 0
  StrCpy $7 0
  ; SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION
  System::Call 'advapi32::GetSecurityInfo(p r0, i 6, i 1, *p .r4, p 0, p 0, p 0, *p .r5) i .r2'
  ${If} $2 == 0
    System::Call 'advapi32::IsWellKnownSid(p r4, i 26) i .r6' ; WinBuiltinAdministratorsSid
    System::Call 'advapi32::IsWellKnownSid(p r4, i 22) i .r7' ; WinLocalSystemSid
    System::Call 'kernel32::LocalFree(p r5)'
  ${EndIf}
  ${If} $6 != 0
  ${OrIf} $7 != 0
    !insertmacro Log "refused: another install or uninstall of ${APP} is running (exit 1618)"
    MessageBox MB_OK|MB_ICONSTOP "${APP}의 다른 설치 또는 제거가 진행 중입니다." /SD IDOK
    SetErrorLevel 1618
    Quit
  ${EndIf}
  !insertmacro Log "the setup mutex Global\DorvexLauncherSetup is squatted (owned by neither Administrators nor SYSTEM): ignored"
FunctionEnd

; Fails the run: the reason to the log and, unless silent, on screen; exit code 1603.
Function Fail
  Exch $0
  Push "failed: $0 (exit 1603)"
  Call WriteLog
  MessageBox MB_OK|MB_ICONSTOP "$0" /SD IDOK
  SetErrorLevel 1603
  Pop $0
  Abort
FunctionEnd

!define HELPER_EXE '"$PLUGINSDIR\DorvexSetupHelper.exe"'

; Every process whose program is this folder's launcher, in any session, is asked to close and
; ended after 10 s (helper/setup_win.cpp): found by its image, not by its window.
Function CloseLaunchers
  ExecWait '${HELPER_EXE} close-launchers "$LOGFILE" "$INSTDIR\${APP}.exe" 10' $0
  !insertmacro Log "closing running launchers (helper exit $0)"
FunctionEnd

;=== Start at logon (/AUTOSTART) ===============================================================
; The launcher asks for administrator rights, so Windows does not start it from a Run key at
; logon. A scheduled task with a logon trigger, for the Users group at their highest rights,
; starts it with no prompt for every user whose account holds those rights (as PC-room seats'
; accounts do). Its definition carries a security descriptor (helper/install_folder.h,
; kLogonTaskSddl): only Administrators and SYSTEM may read, run or change it.
!define TASK "DorvexLauncher"

Function RegisterLogonTask
  ExecWait '${HELPER_EXE} task-xml "$LOGFILE" "$PLUGINSDIR\task.xml" "$INSTDIR\${APP}.exe"' $0
  ${If} $0 != 0
    Push "시작 프로그램 작업을 등록할 수 없습니다. (helper $0)"
    Call Fail
  ${EndIf}
  ExecWait '"$SYSDIR\schtasks.exe" /Create /TN "${TASK}" /XML "$PLUGINSDIR\task.xml" /F' $0
  ${If} $0 != 0
    Push "시작 프로그램 작업을 등록할 수 없습니다. (schtasks $0)"
    Call Fail
  ${EndIf}
  !insertmacro Log "logon task ${TASK} registered: the launcher starts at every user's logon"
FunctionEnd

;=== Install ===================================================================================

Function .onInit
  Call MakeWorkFolder
  Call ChooseLog
  StrCpy $RESULT 0
  ${GetParameters} $0
  !insertmacro Log "setup ${VERSION} started: $0"
  Call OneAtATime
  ; The launcher looks for itself at C:\VALMOR, or D:\VALMOR where it is installed there. Only
  ; an install an installer made on D: (owner Administrators, the protected rights), on a fixed
  ; drive under a parent only administrators may change, chooses D: (helper choose-folder).
  ExecWait '${HELPER_EXE} choose-folder "$LOGFILE"' $0
  ${If} $0 == 21
    StrCpy $1 "D:\VALMOR"
  ${ElseIf} $0 == 20
    StrCpy $1 "C:\VALMOR"
  ${Else}
    ${If} $0 == 22
      StrCpy $2 "D:\VALMOR 이(가) 이동식 드라이브에 있어 설치할 수 없습니다."
    ${ElseIf} $0 == 23
      StrCpy $2 "D:\VALMOR 의 상위 폴더를 관리자가 아닌 사용자가 바꿀 수 있어 설치할 수 없습니다."
    ${Else}
      StrCpy $2 "설치 폴더를 정할 수 없습니다. (helper $0)"
    ${EndIf}
    !insertmacro Log "refused: the install folder (helper exit $0) (exit 1603)"
    MessageBox MB_OK|MB_ICONSTOP "$2" /SD IDOK
    SetErrorLevel 1603
    Abort
  ${EndIf}
  ; Any other folder (/D=) would hold a launcher that never finds its own files.
  ${If} $INSTDIR != $1
  ${AndIf} $INSTDIR != "$1\"
    !insertmacro Log "refused: ${APP} installs only into $1, not $INSTDIR (exit 1603)"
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

Section "${APP}"
  SetShellVarContext all
  !insertmacro Log "installing into $INSTDIR"
  Call CloseLaunchers
  ; The payload goes into the installer's own folder; the helper builds a new install folder
  ; from it beside the old one and swaps it in by renames (helper/setup_helper.cpp, install).
  ; Nothing is written through a name that existed before, and nothing of the old folder stays
  ; in the new one but copies of the settings file and of a loader the publisher signed.
  ClearErrors
  File "/oname=$PLUGINSDIR\${APP}.exe" "${LAUNCHER}"
  ${If} ${Errors}
    Push "$INSTDIR\${APP}.exe 파일을 준비할 수 없습니다."
    Call Fail
  ${EndIf}
  ExecWait '${HELPER_EXE} install "$LOGFILE" "$INSTDIR" "$PLUGINSDIR"' $0
  !insertmacro Log "the install folder (helper exit $0)"
  ${If} $0 == 10
    Push "$INSTDIR 폴더가 다른 위치로 연결된 링크(정션, 심볼릭 링크)라서 설치할 수 없습니다."
    Call Fail
  ${ElseIf} $0 == 11
    Push "$INSTDIR 이(가) 있는 드라이브는 보안 설정을 지원하지 않습니다(FAT, exFAT). NTFS 드라이브에 설치하십시오."
    Call Fail
  ${ElseIf} $0 == 12
    Push "$INSTDIR 자리에 폴더가 아닌 파일이 있어 설치할 수 없습니다."
    Call Fail
  ${ElseIf} $0 == 14
    Push "$INSTDIR 폴더를 다른 프로그램이 사용 중이라 설치할 수 없습니다. 로그에 그 프로그램이 있습니다."
    Call Fail
  ${ElseIf} $0 == 15
    ; The previous folder is aside and its name is someone else's now: nothing elevated may go on
    ; pointing there (the logon task runs it elevated, a fleet tool runs the uninstall entry).
    ExecWait '"$SYSDIR\schtasks.exe" /Delete /TN "${TASK}" /F' $1
    Delete "$SMPROGRAMS\${APP}.lnk"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    !insertmacro Log "the previous folder could not go back: the logon task (schtasks $1), the shortcut and the Apps & features entry removed"
    Push "$INSTDIR 폴더를 바꾸는 동안 다른 사용자가 그 이름을 차지했습니다. 이전 설치는 로그에 적힌 관리자 전용 폴더에 있습니다. 다시 설치하십시오."
    Call Fail
  ${ElseIf} $0 != 0
    Push "$INSTDIR 폴더를 만들 수 없어 설치할 수 없습니다. ($0)"
    Call Fail
  ${EndIf}
  CreateShortCut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\${APP}.exe"
  ; Asked for once, kept by every upgrade (which leaves a registered task as it is).
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/AUTOSTART" $1
  ${IfNot} ${Errors}
    Call RegisterLogonTask
  ${EndIf}

  ; The new version shows in Apps & features only once its program is in place.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${APP}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${APP}.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  ; The uninstaller runs in place and returns when it is done, whatever is appended (/S).
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
  !insertmacro Log "Apps & features entry written"
SectionEnd
