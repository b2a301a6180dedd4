; DorvexLauncherSetup.exe: installs, upgrades in place and uninstalls DorvexLauncher.
; Built by the Windows presets (installer/CMakeLists.txt), which define:
;   VERSION      the product version, a.b.c.d
;   LAUNCHER     the signed DorvexLauncher.exe to install
;   OUTFILE      where the setup program goes
;   SIGN         a command that signs the file %1 in place (the installer and the uninstaller)
;   LAUNCHER_FACTS  an include file with WINDOW_CLASS and FOLDER_SDDL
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
; WINDOW_CLASS (the launcher window's class) and FOLDER_SDDL (the install folder's security),
; taken by the build from the launcher's own sources (src/platform/win32/platform_win32.h,
; src/net/install_dir.h), so installer and launcher cannot disagree.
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
  ${IfNot} ${FileExists} "$INSTDIR\*.*"
    ; Created with Program Files' rights: standard users may not change what the elevated
    ; launcher runs or what others run from here.
    System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w "${FOLDER_SDDL}", i 1, *p .r1, p 0) i .r0'
    ${If} $0 == 0
      Abort "$INSTDIR: 보안 설정을 만들 수 없습니다."
    ${EndIf}
    System::Call '*(i 12, p r1, i 0) p .r2'
    System::Call 'kernel32::CreateDirectoryW(w "$INSTDIR", p r2) i .r0'
    System::Free $2
    System::Call 'kernel32::LocalFree(p r1)'
    ${If} $0 == 0
      Abort "$INSTDIR 폴더를 만들 수 없습니다."
    ${EndIf}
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
