; Per-user setup program of Dovra Desktop. The Windows cross build makes it
; (target `setup`) and hands over what it packs:
;   makensis -DVERSION=1.0.0 -DOUTFILE=... -DHOST_EXE=... -DLOADER_DLL=...
;            -DSIDECAR_EXE=... -DICON=... dovra-desktop.nsi
;
; Exit codes of the setup program and of the uninstaller, /S included:
;   0  done
;   1  cancelled by the user
;   2  stopped by an error, such as a file that could not be written
;   3  Dovra Desktop or its sidecar is running from the installation
;      folder; nothing was changed

!ifndef VERSION | OUTFILE | HOST_EXE | LOADER_DLL | SIDECAR_EXE | ICON
  !error "VERSION, OUTFILE, HOST_EXE, LOADER_DLL, SIDECAR_EXE and ICON must be defined"
!endif

Unicode true
Target amd64-unicode
; Installs into the user's own folders and registry: no administrator rights.
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define PRODUCT "Dovra Desktop"
!define PUBLISHER "Harvenne"
!define IDENTIFIER "com.harvenne.dovra-desktop"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
!define SETUP_LOG "setup.log"
!define RUNTIME_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define EXIT_RUNNING 3

Name "${PRODUCT}"
OutFile "${OUTFILE}"
; The user's programs folder (what Windows calls UserProgramFiles).
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
; A file that cannot be replaced stops the setup (Retry or Cancel; silent:
; Cancel) instead of being skipped, which would leave a mix of versions.
AllowSkipFiles off
ShowInstDetails show
ShowUninstDetails show

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Stops with EXIT_RUNNING while a program of the installation runs. A
; running program's file (and a loaded library's) cannot be opened for
; writing. The sidecar counts too: it may outlive the window.
!macro CHECK_IN_USE un file
  ${If} $0 == 0
    Push "${file}"
    Call ${un}InUse
    Pop $0
  ${EndIf}
!macroend

!macro DEFINE_RUNNING_CHECK un
  Function ${un}InUse ; path -> 1 when it exists and cannot be opened for writing
    Exch $0
    Push $1
    ${If} ${FileExists} $0
      ClearErrors
      FileOpen $1 $0 a
      ${If} ${Errors}
        StrCpy $0 1
      ${Else}
        FileClose $1
        StrCpy $0 0
      ${EndIf}
    ${Else}
      StrCpy $0 0
    ${EndIf}
    Pop $1
    Exch $0
  FunctionEnd

  Function ${un}StopWhileRunning
    Push $0
    retry:
    StrCpy $0 0
    !insertmacro CHECK_IN_USE "${un}" "$INSTDIR\dovra-desktop.exe"
    !insertmacro CHECK_IN_USE "${un}" "$INSTDIR\WebView2Loader.dll"
    !insertmacro CHECK_IN_USE "${un}" "$INSTDIR\dovra-sidecar.exe"
    ${If} $0 == 1
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
        "${PRODUCT} is running from $INSTDIR.$\r$\n$\r$\nClose ${PRODUCT} (and wait for dovra-sidecar.exe to end), then choose Retry." \
        /SD IDCANCEL IDRETRY retry
      SetErrorLevel ${EXIT_RUNNING}
      Quit
    ${EndIf}
    Pop $0
  FunctionEnd
!macroend
!insertmacro DEFINE_RUNNING_CHECK ""
!insertmacro DEFINE_RUNNING_CHECK "un."

Function .onInit
  SetShellVarContext current
  Call StopWhileRunning
FunctionEnd

; The web view's runtime registers its version (value pv) per machine or per
; user, in the 64-bit or the 32-bit view; "0.0.0.0" means uninstalled.
!macro RUNTIME_PV root key
  ${If} $1 == 0
    ReadRegStr $0 ${root} "${key}" "pv"
    ${If} $0 != ""
    ${AndIf} $0 != "0.0.0.0"
      StrCpy $1 1
    ${EndIf}
  ${EndIf}
!macroend

Function RuntimeInstalled ; -> 1 or 0
  Push $0
  Push $1
  StrCpy $1 0
  !insertmacro RUNTIME_PV HKLM "Software\WOW6432Node\${RUNTIME_CLIENT}"
  !insertmacro RUNTIME_PV HKLM "Software\${RUNTIME_CLIENT}"
  !insertmacro RUNTIME_PV HKCU "Software\WOW6432Node\${RUNTIME_CLIENT}"
  !insertmacro RUNTIME_PV HKCU "Software\${RUNTIME_CLIENT}"
  StrCpy $0 $1
  Pop $1
  Exch $0
FunctionEnd

Section "-Install"
  SetOutPath "$INSTDIR"
  File "/oname=dovra-desktop.exe" "${HOST_EXE}"
  File "/oname=WebView2Loader.dll" "${LOADER_DLL}"
  File "/oname=dovra-sidecar.exe" "${SIDECAR_EXE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The working folder of the shortcut is the output path, the install folder.
  CreateShortcut "${SHORTCUT}" "$INSTDIR\dovra-desktop.exe" "" "$INSTDIR\dovra-desktop.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\dovra-desktop.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1

  ; The log is written before the size is taken, so the size covers it.
  FileOpen $0 "$INSTDIR\${SETUP_LOG}" w
  FileWrite $0 "${PRODUCT} ${VERSION} installed in $INSTDIR$\r$\n"
  Call RuntimeInstalled
  Pop $1
  ${If} $1 == 0
    StrCpy $2 "${PRODUCT} needs the Microsoft Edge WebView2 Runtime, which is not installed on this computer. \
Install the Evergreen WebView2 Runtime from Microsoft (https://developer.microsoft.com/microsoft-edge/webview2/), \
then start ${PRODUCT}."
    FileWrite $0 "$2$\r$\n"
    DetailPrint "$2"
    MessageBox MB_OK|MB_ICONINFORMATION "$2" /SD IDOK
  ${EndIf}
  FileClose $0

  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function un.onInit
  SetShellVarContext current
  Call un.StopWhileRunning
FunctionEnd

Section "un.Program files, Start-menu shortcut and uninstall entry" UN_PROGRAM
  SectionIn RO
  Delete "$INSTDIR\dovra-desktop.exe"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\dovra-sidecar.exe"
  Delete "$INSTDIR\${SETUP_LOG}"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: anything else in the folder is not ours to remove.
  RMDir "$INSTDIR"
  Delete "${SHORTCUT}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

; Off unless the user ticks it, and so always off with /S.
Section /o "un.My data: settings, sign-in and the web view's storage" UN_DATA
  RMDir /r "$APPDATA\${IDENTIFIER}"
  RMDir /r "$LOCALAPPDATA\${IDENTIFIER}"
SectionEnd
