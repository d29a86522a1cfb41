; The installer of Tavrin: a 32-bit installer that puts Tavrin.exe into
; Program Files for every user of the notebook, starts it at every logon and
; once at the end of the installation, and registers an uninstaller.
;
;   makensis /DVERSION=3.0.6.0 /DPROGRAM=...\Tavrin.exe /DICON=...\app.ico
;            /DOUTFILE=...\Tavrin-3.0.6.0-setup.exe [/DSIGN_SCRIPT=.../sign.sh] Tavrin.nsi
;
; Installing over an installed copy, and uninstalling, first close a running
; copy. Everything the installer creates is listed here once, and the
; uninstaller removes exactly that.

!ifndef VERSION | PROGRAM | ICON | OUTFILE
  !error "give VERSION, PROGRAM, ICON and OUTFILE with /D"
!endif

Unicode true
Target x86-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
; Installed files take the time of their installation: a stored file time
; would differ between two checkouts of the same sources.
SetDateSave off

; The release's own packing signs the uninstaller before it is packed and
; the installer once it is written (tools/sign.sh, from tools/dist.sh).
!ifdef SIGN_SCRIPT
  !uninstfinalize 'bash "${SIGN_SCRIPT}" "%1"' = 0
  !finalize 'bash "${SIGN_SCRIPT}" "%1"' = 0
!endif

!include LogicLib.nsh

!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define UNINSTALL_PARENT "Software\Microsoft\Windows\CurrentVersion\Uninstall"
!define UNINSTALL_KEY "${UNINSTALL_PARENT}\Tavrin"
!define WINDOW_CLASS "Tavrin"
!define CLOSE_WAIT_STEPS 100   ; of 100 ms

Name "Tavrin"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$PROGRAMFILES\Tavrin"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey "ProductName" "Tavrin"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Tavrin ${VERSION} setup"
; A standard key makensis insists on; the project names no copyright holder.
VIAddVersionKey "LegalCopyright" ""

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; Asks the running copy, if any, to close with "$0 -q" and waits until it has
; gone: no window of class "Tavrin" left and its process ended (until then
; its program file cannot be replaced). -q itself returns before the running
; copy has ended. Every wait is bounded; a copy that does not close within
; about ten seconds stops the installation or the removal.
!macro CLOSE_RUNNING_TAVRIN UN
Function ${UN}CloseRunningTavrin
  again:
  FindWindow $1 "${WINDOW_CLASS}"
  ${If} $1 = 0
    Return
  ${EndIf}
  DetailPrint "Closing the running Tavrin"
  System::Call 'user32::GetWindowThreadProcessId(p r1, *i 0 r2)'
  System::Call 'kernel32::OpenProcess(i 0x00100000, i 0, i r2) p .r3'   ; SYNCHRONIZE

  ; "$0" -q, waited for at most ten seconds.
  System::Alloc 68   ; STARTUPINFO, all zero but its size
  Pop $4
  System::Call '*$4(i 68)'
  System::Alloc 16   ; PROCESS_INFORMATION
  Pop $5
  System::Call 'kernel32::CreateProcessW(p 0, w `"$0" -q`, p 0, p 0, i 0, i 0, p 0, p 0, p r4, p r5) i .r6'
  ${If} $6 <> 0
    System::Call '*$5(p .r6, p .r7)'
    System::Call 'kernel32::WaitForSingleObject(p r6, i 10000)'
    System::Call 'kernel32::CloseHandle(p r6)'
    System::Call 'kernel32::CloseHandle(p r7)'
  ${EndIf}
  System::Free $4
  System::Free $5

  StrCpy $4 0   ; polls so far
  ${Do}
    FindWindow $1 "${WINDOW_CLASS}"
    StrCpy $5 0   ; WAIT_OBJECT_0: ended, or no process to wait for
    ${If} $3 <> 0
      System::Call 'kernel32::WaitForSingleObject(p r3, i 0) i .r5'
    ${EndIf}
    ${If} $1 = 0
    ${AndIf} $5 = 0
      ${ExitDo}
    ${EndIf}
    IntOp $4 $4 + 1
    ${IfThen} $4 > ${CLOSE_WAIT_STEPS} ${|} ${ExitDo} ${|}
    Sleep 100
  ${Loop}
  ${If} $3 <> 0
    System::Call 'kernel32::CloseHandle(p r3)'
  ${EndIf}
  ${If} $4 > ${CLOSE_WAIT_STEPS}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Tavrin is still running and did not close." /SD IDCANCEL IDRETRY again
    Abort "Tavrin is still running."
  ${EndIf}
FunctionEnd
!macroend
!insertmacro CLOSE_RUNNING_TAVRIN ""
!insertmacro CLOSE_RUNNING_TAVRIN "un."

Section "Tavrin"
  SetShellVarContext all
  ; The new program asks the old one to close: it is the same request.
  InitPluginsDir
  File "/oname=$PLUGINSDIR\Tavrin.exe" "${PROGRAM}"
  StrCpy $0 "$PLUGINSDIR\Tavrin.exe"
  Call CloseRunningTavrin
  Delete "$PLUGINSDIR\Tavrin.exe"

  SetOutPath "$INSTDIR"
  File "${PROGRAM}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "${RUN_KEY}" "Tavrin" '"$INSTDIR\Tavrin.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Tavrin"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\Tavrin.exe",0'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

  ; Started now as well, silent or not: the owner expects the icon right
  ; after installing, not only after the next logon.
  Exec '"$INSTDIR\Tavrin.exe"'
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  StrCpy $0 "$INSTDIR\Tavrin.exe"
  ${If} ${FileExists} "$0"
    Call un.CloseRunningTavrin
  ${EndIf}

  Delete "$INSTDIR\Tavrin.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  DeleteRegValue HKLM "${RUN_KEY}" "Tavrin"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ; The shared keys above them go only where nothing else is left in them:
  ; a fresh 32-bit registry view has neither until this installer writes.
  DeleteRegKey /ifempty HKLM "${RUN_KEY}"
  DeleteRegKey /ifempty HKLM "${UNINSTALL_PARENT}"
SectionEnd
