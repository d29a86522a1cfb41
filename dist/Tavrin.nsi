; The installer of Tavrin: a 32-bit installer that puts Tavrin.exe into
; Program Files for every user of the notebook, starts it at every logon and
; once at the end of the installation, as the signed-in user, and registers
; an uninstaller.
;
;   makensis /DVERSION=3.0.6.0 /DPROGRAM=...\Tavrin.exe /DICON=...\app.ico
;            /DOUTFILE=...\Tavrin-3.0.6.0-setup.exe [/DSIGN_SCRIPT=.../sign.sh] Tavrin.nsi
;
; Installing over an installed copy, and uninstalling, first close a running
; copy. Everything the installer creates is listed here once, and the
; uninstaller removes exactly that.
;
; /DSHELL_LOOKUP_FINDS_NOTHING builds the installer the test runs where no
; desktop shell is found, as for an installation from a service.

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
; the installer once it is written (tools/internal/sign.sh, from tools/dist.sh).
!ifdef SIGN_SCRIPT
  !uninstfinalize 'bash "${SIGN_SCRIPT}" "%1"' = 0
  !finalize 'bash "${SIGN_SCRIPT}" "%1"' = 0
!endif

!include LogicLib.nsh
!include MUI2.nsh

!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define UNINSTALL_PARENT "Software\Microsoft\Windows\CurrentVersion\Uninstall"
!define UNINSTALL_KEY "${UNINSTALL_PARENT}\Tavrin"
!define WINDOW_CLASS "Tavrin"
!define CLOSE_WAIT_STEPS 100   ; of 100 ms

Name "Tavrin"
BrandingText "Tavrin ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\Tavrin"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey "ProductName" "Tavrin"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Tavrin ${VERSION} setup"
; A standard key makensis insists on; the project names no copyright holder.
VIAddVersionKey "LegalCopyright" ""

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${__FILEDIR__}/pages/wizard.bmp"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${__FILEDIR__}/pages/wizard.bmp"
!define MUI_HEADERIMAGE
!define MUI_HEADERIMAGE_RIGHT
!define MUI_HEADERIMAGE_BITMAP "${__FILEDIR__}/pages/header.bmp"
!define MUI_ABORTWARNING
!define MUI_UNABORTWARNING

!define MUI_WELCOMEPAGE_TEXT "This will install Tavrin ${VERSION} for every user of this computer.$\r$\n$\r$\n\
Tavrin shows whether the camera is on or off each time the camera key is pressed, \
with an icon next to the clock and a short popup.$\r$\n$\r$\nClick Next to continue."
!insertmacro MUI_PAGE_WELCOME
!define MUI_DIRECTORYPAGE_TEXT_TOP "Tavrin is installed for every user of this computer and starts whenever \
anyone logs on, so its folder must be inside $PROGRAMFILES, where only administrators can change files."
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE FolderPageLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
; The progress page stays until Next, so its details can be read.
!define MUI_FINISHPAGE_NOAUTOCLOSE
!define MUI_FINISHPAGE_TEXT "Tavrin has been installed. From now on it starts by itself whenever anyone \
logs on.$\r$\n$\r$\nClick Finish to close this wizard."
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Start Tavrin"
!define MUI_FINISHPAGE_RUN_FUNCTION StartTavrinFromFinishPage
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!define MUI_UNFINISHPAGE_NOAUTOCLOSE
!define MUI_FINISHPAGE_TEXT "Tavrin has been removed from this computer.$\r$\n$\r$\nClick Finish to close this wizard."
!insertmacro MUI_UNPAGE_FINISH

!insertmacro MUI_LANGUAGE "English"

; The folder rule: whatever is installed is run at every user's logon, so
; the folder must be one only administrators can change. A folder inside the
; 32-bit Program Files inherits its rights; any other is refused, whether it
; comes from the folder page, /D= or the folder recorded by an earlier
; installation. The comparison is made on canonical paths (full, with long
; names), never on what was typed: "$PROGRAMFILES\..\Tavrin" is refused and
; a short-name spelling of a folder inside is accepted.

; $0 in: a folder; out: its canonical form, or "" where it has none. The
; part that does not exist yet is kept as GetFullPathNameW gives it.
Function CanonicalFolder
  Push $1
  Push $2
  Push $3
  Push $4
  System::Call 'kernel32::GetFullPathNameW(w r0, i ${NSIS_MAX_STRLEN}, w .r1, p 0) i .r2'
  StrCpy $0 ""
  ${If} $2 = 0
  ${OrIf} $2 >= ${NSIS_MAX_STRLEN}
    Goto done
  ${EndIf}
  ${Do}
    StrLen $2 $1
    StrCpy $3 $1 1 -1
    ${IfThen} $3 != "\" ${|} ${ExitDo} ${|}
    ${IfThen} $2 <= 3 ${|} ${ExitDo} ${|}
    StrCpy $1 $1 -1
  ${Loop}
  StrCpy $4 ""   ; what does not exist yet, with its leading backslash
  ${Do}
    System::Call 'kernel32::GetLongPathNameW(w r1, w .r3, i ${NSIS_MAX_STRLEN}) i .r2'
    ${If} $2 > 0
    ${AndIf} $2 < ${NSIS_MAX_STRLEN}
      ${ExitDo}
    ${EndIf}
    StrLen $2 $1
    ${Do}
      IntOp $2 $2 - 1
      ${IfThen} $2 < 0 ${|} Goto done ${|}
      StrCpy $3 $1 1 $2
      ${IfThen} $3 == "\" ${|} ${ExitDo} ${|}
    ${Loop}
    StrCpy $3 $1 "" $2
    ${IfThen} $3 == "\" ${|} Goto done ${|}   ; a root that is not there
    StrCpy $4 "$3$4"
    ; A drive's root keeps its backslash: "C:" alone is that drive's current folder.
    ${If} $2 = 2
      IntOp $2 $2 + 1
    ${EndIf}
    ${IfThen} $2 = 0 ${|} Goto done ${|}
    StrCpy $1 $1 $2
  ${Loop}
  StrCpy $2 $3 1 -1
  ${If} $2 == "\"
    StrCpy $4 $4 "" 1
  ${EndIf}
  StrCpy $0 "$3$4"
  done:
  Pop $4
  Pop $3
  Pop $2
  Pop $1
FunctionEnd

; When $INSTDIR is inside the 32-bit Program Files, puts it in its canonical
; form and clears the error flag; otherwise sets the error flag and leaves
; $INSTDIR as it is.
Function CheckFolder
  Push $0
  Push $1
  Push $2
  Push $3
  StrCpy $0 $PROGRAMFILES
  Call CanonicalFolder
  StrCpy $1 $0
  StrCpy $0 $INSTDIR
  Call CanonicalFolder
  StrLen $2 $1
  StrCpy $3 $0 $2
  SetErrors
  ${If} $1 != ""
  ${AndIf} $3 == $1   ; StrCmp: letter case aside, as the file system compares
    StrCpy $3 $0 1 $2
    IntOp $2 $2 + 1
    StrLen $1 $0
    ${If} $3 == "\"
    ${AndIf} $1 > $2
      StrCpy $INSTDIR $0
      ClearErrors
    ${EndIf}
  ${EndIf}
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

Function FolderPageLeave
  Call CheckFolder
  ${If} ${Errors}
    MessageBox MB_OK|MB_ICONEXCLAMATION "Tavrin can only be installed in a folder inside$\r$\n$\r$\n$PROGRAMFILES$\r$\n$\r$\n\
where only administrators can change files. Please choose a folder there."
    Abort
  ${EndIf}
FunctionEnd

; Starts the installed Tavrin.exe as a child of the desktop shell's process,
; so that it runs with the signed-in user's own rights and not with the
; installer's administrator rights. Where that cannot be done it starts
; nothing, says so in the details and sets the error flag: a plain start
; would run it with the installer's rights, and the Run value starts it at
; the next logon anyway.
Function StartTavrinAsUser
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  Push $7
  Push $8
  Push $9
  StrCpy $3 0   ; the shell's process
  StrCpy $6 0   ; the attribute list
  StrCpy $7 0   ; the parent handle, as the attribute's value
  StrCpy $8 0   ; STARTUPINFOEXW
  StrCpy $9 0   ; PROCESS_INFORMATION
  StrCpy $5 0   ; started
!ifdef SHELL_LOOKUP_FINDS_NOTHING
  StrCpy $1 0
!else
  System::Call 'user32::GetShellWindow() p .r1'
  ${If} $1 = 0
    FindWindow $1 "Shell_TrayWnd"
  ${EndIf}
!endif
  ${If} $1 = 0
    DetailPrint "No desktop shell to start Tavrin under: it starts at the next logon."
    Goto done
  ${EndIf}
  System::Call 'user32::GetWindowThreadProcessId(p r1, *i 0 r2)'
  System::Call 'kernel32::OpenProcess(i 0x0080, i 0, i r2) p .r3'   ; PROCESS_CREATE_PROCESS
  ${If} $3 = 0
    DetailPrint "The desktop shell's process cannot be reached: Tavrin starts at the next logon."
    Goto done
  ${EndIf}

  ; Missing before Windows Vista: the System plug-in then leaves the size 0.
  StrCpy $4 0
  System::Call 'kernel32::InitializeProcThreadAttributeList(p 0, i 1, i 0, *p 0 r4)'
  ${If} $4 > 0
    System::Alloc $4
    Pop $6
    System::Call 'kernel32::InitializeProcThreadAttributeList(p r6, i 1, i 0, *p r4 r4) i .r2'
    ${If} $2 = 0
      System::Free $6
      StrCpy $6 0
    ${EndIf}
  ${EndIf}
  ${If} $6 = 0
    DetailPrint "This Windows cannot start a program as the signed-in user: Tavrin starts at the next logon."
    Goto done
  ${EndIf}
  System::Call '*(p r3) p .r7'
  System::Call 'kernel32::UpdateProcThreadAttribute(p r6, i 0, p 0x00020000, p r7, p ${NSIS_PTR_SIZE}, p 0, p 0) i .r2'
  ${If} $2 <> 0
    ; STARTUPINFOW, all zero but its size, then the attribute list.
    System::Call '*(i 72, p 0, p 0, p 0, i 0, i 0, i 0, i 0, i 0, i 0, i 0, i 0, &i2 0, &i2 0, p 0, p 0, p 0, p 0, p r6) p .r8'
    System::Call '*(p 0, p 0, i 0, i 0) p .r9'
    ; EXTENDED_STARTUPINFO_PRESENT; no handles inherited.
    System::Call 'kernel32::CreateProcessW(w "$INSTDIR\Tavrin.exe", w `"$INSTDIR\Tavrin.exe"`, p 0, p 0, i 0, i 0x00080000, p 0, w "$INSTDIR", p r8, p r9) i .r5'
  ${EndIf}
  ${If} $5 <> 0
    System::Call '*$9(p .r1, p .r2)'
    System::Call 'kernel32::CloseHandle(p r1)'
    System::Call 'kernel32::CloseHandle(p r2)'
    DetailPrint "Started Tavrin."
  ${Else}
    DetailPrint "Tavrin could not be started now: it starts at the next logon."
  ${EndIf}
  System::Call 'kernel32::DeleteProcThreadAttributeList(p r6)'

  done:
  ${IfThen} $6 <> 0 ${|} System::Free $6 ${|}
  ${IfThen} $7 <> 0 ${|} System::Free $7 ${|}
  ${IfThen} $8 <> 0 ${|} System::Free $8 ${|}
  ${IfThen} $9 <> 0 ${|} System::Free $9 ${|}
  ${If} $3 <> 0
    System::Call 'kernel32::CloseHandle(p r3)'
  ${EndIf}
  ClearErrors
  ${IfThen} $5 = 0 ${|} SetErrors ${|}
  Pop $9
  Pop $8
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
FunctionEnd

; The finish page's box: the details are no longer shown there, so a start
; that could not be made is said in a message.
Function StartTavrinFromFinishPage
  Call StartTavrinAsUser
  ${If} ${Errors}
    MessageBox MB_OK|MB_ICONINFORMATION "Tavrin could not be started now. It starts by itself the next time you log on."
  ${EndIf}
FunctionEnd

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
  Call CheckFolder
  ${If} ${Errors}
    Abort "Tavrin can only be installed in a folder inside $PROGRAMFILES."
  ${EndIf}
  ; The new program asks the old one to close: it is the same request. Its
  ; temporary copy is no step of the installation a user needs to see.
  InitPluginsDir
  SetDetailsPrint none
  File "/oname=$PLUGINSDIR\Tavrin.exe" "${PROGRAM}"
  SetDetailsPrint both
  StrCpy $0 "$PLUGINSDIR\Tavrin.exe"
  Call CloseRunningTavrin
  SetDetailsPrint none
  Delete "$PLUGINSDIR\Tavrin.exe"
  SetDetailsPrint both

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

  ; Started now as well: the owner expects the icon right after installing,
  ; not only after the next logon. The finish page's box starts it when
  ; there is one.
  ${If} ${Silent}
    Call StartTavrinAsUser
  ${EndIf}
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
