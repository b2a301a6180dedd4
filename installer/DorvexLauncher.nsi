; DorvexLauncherSetup.exe: installs, upgrades in place and uninstalls DorvexLauncher.
; Built by the Windows presets (installer/CMakeLists.txt), which define:
;   VERSION      the product version, a.b.c.d
;   LAUNCHER     the signed DorvexLauncher.exe to install
;   HELPER       the signed DorvexSetupHelper.exe (helper/setup_helper.cpp), run, not installed
;   OUTFILE      where the setup program goes
;   SIGN         a command that signs the file %1 in place (the installer and the uninstaller)
;   LAUNCHER_FACTS  an include file with WINDOW_CLASS
; Silent, for PC-room deployment:  DorvexLauncherSetup.exe /S
; Silent uninstall:                "C:\VALMOR\uninstall.exe" /S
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
; WINDOW_CLASS (the launcher window's class), taken by the build from the launcher's own
; sources (src/platform/win32/platform_win32.h), so installer and launcher cannot disagree. The
; install folder's rights come from the same sources, compiled into the helper.
!include "${LAUNCHER_FACTS}"

Name "${APP}"
OutFile "${OUTFILE}"
; The launcher looks for its folder only at C:\VALMOR or D:\VALMOR (see .onInit): there is no
; folder to choose.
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
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Korean"

; Asks every launcher window to close, as Windows asks a window at log-off: the launcher then
; takes its tray icon away and ends. A box it shows goes first, then the launcher itself.
!macro CloseLauncher un
Function ${un}CloseLauncher
  StrCpy $1 0
  ${Do}
    FindWindow $0 "${WINDOW_CLASS}" ""
    ${If} $0 == 0
      ${Break}
    ${EndIf}
    System::Call 'user32::GetLastActivePopup(p r0) p .r3'
    ${If} $3 != $0
      SendMessage $3 ${WM_CLOSE} 0 0 /TIMEOUT=2000
    ${EndIf}
    SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=2000
    Sleep 250
    IntOp $1 $1 + 1
  ${LoopUntil} $1 >= 40
  ; The window is gone; the process may take a moment to let go of its file.
  ${IfNot} ${FileExists} "$INSTDIR\${APP}.exe"
    Return
  ${EndIf}
  StrCpy $1 0
  ${Do}
    ClearErrors
    FileOpen $4 "$INSTDIR\${APP}.exe" a
    ${IfNot} ${Errors}
      FileClose $4
      ${Break}
    ${EndIf}
    Sleep 250
    IntOp $1 $1 + 1
  ${LoopUntil} $1 >= 40
FunctionEnd
!macroend
!insertmacro CloseLauncher ""
!insertmacro CloseLauncher "un."

Function .onInit
  ; Where the launcher itself will look: D:\VALMOR when it is installed there already.
  ${If} ${FileExists} "D:\VALMOR\${APP}.exe"
    StrCpy $INSTDIR "D:\VALMOR"
  ${Else}
    StrCpy $INSTDIR "C:\VALMOR"
  ${EndIf}
FunctionEnd

Section "${APP}"
  SetShellVarContext all
  Call CloseLauncher
  ; Before any file is written: the folder is made one that only administrators can change,
  ; whether an earlier version, a user or nobody made it (the helper's exit codes:
  ; helper/install_folder.h). On a refusal nothing is written.
  InitPluginsDir
  File "/oname=$PLUGINSDIR\DorvexSetupHelper.exe" "${HELPER}"
  nsExec::ExecToLog '"$PLUGINSDIR\DorvexSetupHelper.exe" protect-folder "$INSTDIR"'
  Pop $0
  ${If} $0 == 10
    StrCpy $1 "$INSTDIR 폴더가 다른 위치로 연결된 링크(정션, 심볼릭 링크)라서 설치할 수 없습니다."
  ${ElseIf} $0 == 11
    StrCpy $1 "$INSTDIR 이(가) 있는 드라이브는 보안 설정을 지원하지 않습니다(FAT, exFAT). NTFS 드라이브에 설치하십시오."
  ${ElseIf} $0 == 12
    StrCpy $1 "$INSTDIR 자리에 폴더가 아닌 파일이 있어 설치할 수 없습니다."
  ${ElseIf} $0 != 0
    StrCpy $1 "$INSTDIR 폴더의 보안 설정을 바꿀 수 없어 설치할 수 없습니다. ($0)"
  ${EndIf}
  ${If} $0 != 0
    DetailPrint "$1"
    MessageBox MB_OK|MB_ICONSTOP "$1" /SD IDOK
    SetErrorLevel 1603
    Abort
  ${EndIf}
  SetOutPath "$INSTDIR"
  ; Only the launcher: the settings file and the loader are the launcher's, kept on upgrade.
  File "/oname=${APP}.exe" "${LAUNCHER}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\${APP}.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${APP}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${APP}.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Call un.CloseLauncher
  ; Everything the installer and the launcher wrote, and the folder once it is empty.
  Delete "$INSTDIR\${APP}.exe"
  Delete "$INSTDIR\DorvexManager.ini"
  Delete "$INSTDIR\LauncherLoader.exe"
  Delete "$INSTDIR\~dorvex-*.tmp"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${APP}.lnk"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
