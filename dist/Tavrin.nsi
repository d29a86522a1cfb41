; The installer of Tavrin: a 32-bit installer that puts Tavrin.exe into
; Program Files for every user of the notebook, starts it at every logon and
; once at the end of the installation, as the signed-in user, and registers
; an uninstaller.
;
;   makensis /DVERSION=3.0.6.0 /DPUBLISHER=Tavrin /DPROGRAM=...\Tavrin.exe /DICON=...\app.ico
;            /DOUTFILE=...\Tavrin-3.0.6.0-setup.exe [/DSIGN_SCRIPT=.../sign.sh] Tavrin.nsi
;
; Installing over an installed copy, and uninstalling, first close a running
; copy. Everything the installer creates is listed here once, and the
; uninstaller removes exactly that. Every outcome has its own exit code
; (the EXIT_ defines below), since a deployment tool reads nothing else, and
; /LOG=file appends the outcome, in words, to that file.
;
; Test builds, never shipped:
;   /DSHELL_LOOKUP_FINDS_NOTHING      finds no desktop shell, as an
;                                     installation from a service does;
;   /DACCOUNT_TYPE_FROM_COMMAND_LINE  takes the account type from /ACCOUNT=
;                                     instead of asking the system, for an
;                                     account without administrator rights;
;   /DNEXT_VERSION                    is VERSION with its last number one
;                                     higher, for an update;
;   /DNOT_THE_USERS_SESSION           takes itself to be outside the users'
;                                     sessions, as when run as the system
;                                     account, the one way to reach that
;                                     path under Wine.

!ifndef VERSION | PUBLISHER | PROGRAM | ICON | OUTFILE
  !error "give VERSION, PUBLISHER, PROGRAM, ICON and OUTFILE with /D"
!endif
; Written for Debian 12's makensis 3.08: older ones lack what this script
; relies on, and would build a different installer from the same sources.
!if ${NSIS_PACKEDVERSION} < 0x03008000
  !error "makensis 3.08 or later is needed, this is ${NSIS_VERSION}"
!endif

!searchparse "${VERSION}" "" VERSION_1 "." VERSION_2 "." VERSION_3 "." VERSION_4
!ifdef NEXT_VERSION
  ; The same installer one version later, for the tests of an update.
  !define /math VERSION_4_NEXT ${VERSION_4} + 1
  !define /redef VERSION "${VERSION_1}.${VERSION_2}.${VERSION_3}.${VERSION_4_NEXT}"
!endif

Unicode true
Target x86-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
; Installed files take the time of their installation: a stored file time
; would differ between two checkouts of the same sources.
SetDateSave off
; A file that cannot be written stops the installation: a silent run would
; otherwise skip it without asking and report success.
AllowSkipFiles off

; The release's own packing signs the uninstaller before it is packed and
; the installer once it is written (tools/internal/sign.sh, from tools/dist.sh).
!ifdef SIGN_SCRIPT
  !uninstfinalize 'bash "${SIGN_SCRIPT}" "%1"' = 0
  !finalize 'bash "${SIGN_SCRIPT}" "%1"' = 0
!endif

!include LogicLib.nsh
!include FileFunc.nsh
!include WordFunc.nsh
!include MUI2.nsh

!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavrin"
!define WINDOW_CLASS "Tavrin"
!define CLOSE_WAIT_STEPS 100   ; of 100 ms
; One installer or uninstaller of Tavrin at a time on the machine, in any
; session: a second one waits this long for the first to end (longer than
; an installation with its ten seconds of closing takes), then gives up.
!define SETUP_LOCK "Global\TavrinSetup"
!define SETUP_LOCK_WAIT_S 30
!define /math SETUP_LOCK_WAIT_MS ${SETUP_LOCK_WAIT_S} * 1000

; The exit codes, for the installer and the uninstaller alike (the user
; guide has the table): Windows Installer's own where it has one with that
; meaning, since deployment tools know those, else a Win32 error code whose
; system text says the cause, since a tool shows an unknown code's text.
; Every way out sets one: NSIS's own 1 and 2 never reach the caller.
!define EXIT_DONE 0               ; ERROR_SUCCESS
!define EXIT_CANCELLED 1602       ; ERROR_INSTALL_USEREXIT
!define EXIT_FAILED 1603          ; ERROR_INSTALL_FAILURE: something could not be written
!define EXIT_FOLDER_REFUSED 161   ; ERROR_BAD_PATHNAME
!define EXIT_NOT_ADMIN 740        ; ERROR_ELEVATION_REQUIRED
!define EXIT_FILE_IN_USE 32       ; ERROR_SHARING_VIOLATION: Tavrin did not close, or its file is held
!define EXIT_BUSY 1618            ; ERROR_INSTALL_ALREADY_RUNNING
!define EXIT_NEWER_INSTALLED 1638 ; ERROR_PRODUCT_VERSION
!define EXIT_AT_RESTART 3010      ; ERROR_SUCCESS_REBOOT_REQUIRED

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
VIAddVersionKey "CompanyName" "${PUBLISHER}"
; A standard key makensis insists on; the project names no copyright holder.
VIAddVersionKey "LegalCopyright" ""

Var LogFile      ; from /LOG=, or ""
Var ClosedCopy   ; 1 once a running copy was closed
Var FinishText
Var Said         ; 1 once the outcome was said
Var Writing      ; 1 once the folder was taken and files may be written
Var MadeFolder   ; 1 when this run made the folder
Var Outside      ; 1 when this run is outside the users' sessions
Var Sessions     ; the sessions whose copy was closed, " 1 3 "

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${__FILEDIR__}/pages/wizard.bmp"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${__FILEDIR__}/pages/wizard.bmp"
!define MUI_HEADERIMAGE
!define MUI_HEADERIMAGE_RIGHT
!define MUI_HEADERIMAGE_BITMAP "${__FILEDIR__}/pages/header.bmp"
!define MUI_ABORTWARNING
!define MUI_UNABORTWARNING
; Called once the user has confirmed the cancel.
!define MUI_CUSTOMFUNCTION_ABORT Cancelled
!define MUI_CUSTOMFUNCTION_UNABORT un.Cancelled

!define MUI_WELCOMEPAGE_TEXT "This will install Tavrin ${VERSION} for every user of this computer.$\r$\n$\r$\n\
Tavrin shows whether the camera is on or off each time the camera key is pressed, \
with an icon next to the clock and a short popup.$\r$\n$\r$\nClick Next to continue."
!insertmacro MUI_PAGE_WELCOME
!define MUI_DIRECTORYPAGE_TEXT_TOP "Tavrin is installed for every user of this computer and starts whenever \
anyone logs on, so its folder must be a new one inside $PROGRAMFILES, where only administrators can change files."
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE FolderPageLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
; The progress page stays until Next, so its details can be read.
!define MUI_FINISHPAGE_NOAUTOCLOSE
; A file left to the next restart needs no restart to be done with: the
; text says what remains, no restart is offered.
!define MUI_FINISHPAGE_NOREBOOTSUPPORT
!define MUI_FINISHPAGE_TEXT "$FinishText"
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Start Tavrin"
!define MUI_FINISHPAGE_RUN_FUNCTION StartTavrinFromFinishPage
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!define MUI_UNFINISHPAGE_NOAUTOCLOSE
!define MUI_FINISHPAGE_NOREBOOTSUPPORT
!define MUI_FINISHPAGE_TEXT "$FinishText"
!insertmacro MUI_UNPAGE_FINISH

!insertmacro MUI_LANGUAGE "English"

; ---- outcomes --------------------------------------------------------------

; The outcome: $0 the exit code, $1 what happened, in words. Said in the
; details and in the log file the command line names: a silent run started
; by a deployment tool, possibly in a session nobody sees, leaves its
; reason where an administrator can read it afterwards.
!macro OUTCOME UN
Function ${UN}Outcome
  StrCpy $Said 1
  SetErrorLevel $0
  DetailPrint "$1"
  ${If} $LogFile != ""
    ClearErrors
    FileOpen $2 "$LogFile" a
    ${IfNot} ${Errors}
      FileSeek $2 0 END
      FileWrite $2 "Tavrin ${VERSION} ${UN}setup: $1 Exit code $0.$\r$\n"
      FileClose $2
    ${EndIf}
  ${EndIf}
FunctionEnd

; Stops with the outcome in $0 and $1, shown in a box unless the run is
; silent. What else a stop needs is done where every stop ends, NSIS's
; own (a file it could not write) included: .onInstFailed, un.onUninstFailed.
Function ${UN}Stop
  Call ${UN}Outcome
  MessageBox MB_OK|MB_ICONSTOP "$1" /SD IDOK
  Abort
FunctionEnd

Function ${UN}Cancelled
  StrCpy $0 ${EXIT_CANCELLED}
  !if "${UN}" == ""
    StrCpy $1 "The installation was cancelled; nothing was changed."
  !else
    StrCpy $1 "The removal was cancelled; nothing was removed."
  !endif
  Call ${UN}Outcome
FunctionEnd

; /LOG= and the account check, for .onInit and un.onInit. Without
; administrator rights every write would fail the same quiet way.
Function ${UN}Begin
  StrCpy $ClosedCopy 0
  StrCpy $Said 0
  Call ${UN}FindWhereWeRun
  ${${UN}GetParameters} $2
  ${${UN}GetOptions} $2 "/LOG=" $LogFile
  ${IfThen} ${Errors} ${|} StrCpy $LogFile "" ${|}
!ifdef ACCOUNT_TYPE_FROM_COMMAND_LINE
  ${${UN}GetOptions} $2 "/ACCOUNT=" $0
  ${IfThen} ${Errors} ${|} StrCpy $0 "Admin" ${|}
!else
  UserInfo::GetAccountType
  Pop $0
!endif
  ${If} $0 != "Admin"
    StrCpy $0 ${EXIT_NOT_ADMIN}
    !if "${UN}" == ""
      StrCpy $1 "Tavrin is installed for every user of this computer: only an administrator can install it. \
Run the installer as an administrator."
    !else
      StrCpy $1 "Tavrin is installed for every user of this computer: only an administrator can remove it. \
Run the uninstaller as an administrator."
    !endif
    Call ${UN}Outcome
    MessageBox MB_OK|MB_ICONSTOP "$1" /SD IDOK
    Abort
  ${EndIf}
  Call ${UN}TakeSetupLock
FunctionEnd

; Waits, for a bounded time, until no other installer or uninstaller of
; Tavrin runs, and then keeps the lock until this process ends (Windows
; releases it then, however the process ends, and the next one takes a
; lock its holder left without releasing it). Two at once would close,
; replace and remove the same files and values in turn. A lock that
; exists but cannot be opened (another account's, in another session) is
; held all the same.
Function ${UN}TakeSetupLock
  again:
  StrCpy $3 0   ; ms waited
  ${Do}
    System::Call 'kernel32::CreateMutexW(p 0, i 0, w "${SETUP_LOCK}") p .r2'
    ${If} $2 <> 0
      IntOp $4 ${SETUP_LOCK_WAIT_MS} - $3
      ; WAIT_OBJECT_0, or WAIT_ABANDONED: taken either way.
      System::Call 'kernel32::WaitForSingleObject(p r2, i r4) i .r4'
      ${If} $4 = 0
      ${OrIf} $4 = 0x80
        Return
      ${EndIf}
      System::Call 'kernel32::CloseHandle(p r2)'
      ${ExitDo}
    ${EndIf}
    ${IfThen} $3 >= ${SETUP_LOCK_WAIT_MS} ${|} ${ExitDo} ${|}
    Sleep 500
    IntOp $3 $3 + 500
  ${Loop}
  MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Another installation or removal of Tavrin is in progress. \
Wait until it has ended, then try again." /SD IDCANCEL IDRETRY again
  StrCpy $0 ${EXIT_BUSY}
  StrCpy $1 "Another installation or removal of Tavrin was in progress and did not end within \
${SETUP_LOCK_WAIT_S} seconds; nothing was changed."
  Call ${UN}Outcome
  Abort
FunctionEnd
!macroend
!insertmacro OUTCOME ""
!insertmacro OUTCOME "un."

Function .onInit
  StrCpy $Writing 0
  StrCpy $MadeFolder 0
  Call Begin
  Call RefuseOlderVersion
  StrCpy $FinishText "Tavrin has been installed. From now on it starts by itself whenever anyone \
logs on.$\r$\n$\r$\nClick Finish to close this wizard."
FunctionEnd

; An older version never replaces a newer one: the newer one's files, entry
; and running copy stay as they are. Versions are compared number by number
; ("10.0.0.0" is newer than "9.0.0.0"). The same version again repairs; an
; administrator who wants the older one uninstalls the newer one first.
Function RefuseOlderVersion
  ReadRegStr $2 HKLM "${UNINSTALL_KEY}" "DisplayVersion"
  ${IfThen} $2 == "" ${|} Return ${|}
  ${VersionCompare} "$2" "${VERSION}" $3
  ${If} $3 = 1
    StrCpy $0 ${EXIT_NEWER_INSTALLED}
    StrCpy $1 "Tavrin $2 is installed, which is newer than this version, ${VERSION}; nothing was changed. \
To install this older version, uninstall Tavrin first."
    Call Outcome
    MessageBox MB_OK|MB_ICONSTOP "$1" /SD IDOK
    Abort
  ${EndIf}
FunctionEnd

Function un.onInit
  Call un.Begin
  StrCpy $FinishText "Tavrin has been removed from this computer.$\r$\n$\r$\nClick Finish to close this wizard."
FunctionEnd

; ---- the folder ------------------------------------------------------------

; The folder rule: whatever is installed is run at every user's logon, so
; the folder must be one only administrators can change, and one that is
; Tavrin's alone: a new folder inside the 32-bit Program Files, whose rights
; it inherits, or the one the previous installation recorded. An existing
; folder may be another program's, whose rights its installer may have
; opened to every user. The rule holds for the folder page, /D= and the
; recorded folder alike, and is judged on canonical paths (full, with long
; names), compared as the file system compares names (ordinally, letter
; case aside), never on what was typed: "$PROGRAMFILES\..\Tavrin" is
; refused and a short-name spelling of a folder inside is accepted. While
; the recorded folder is there, no other is taken: Tavrin is installed in
; one folder only, and a second installation would leave the first without
; an entry, its uninstaller then removing the second's. It is refused rather
; than moved: a move would have to remove a folder whose program may still
; run in another session, and undo two folders when it fails; uninstalling
; first and installing into the new folder does the same in two steps that
; each say how they went.

; $0 in: a folder; out: its canonical form, or "" where it has none. The
; part that does not exist yet is kept as GetFullPathNameW gives it.
!macro CANONICAL_FOLDER UN
Function ${UN}CanonicalFolder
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
!macroend
!insertmacro CANONICAL_FOLDER ""
!insertmacro CANONICAL_FOLDER "un."

; $0, $1 in: two canonical paths; out: $0 1 when $1 is $0 or begins
; with it, letter case aside, else 0.
!macro STARTS_WITH UN
Function ${UN}StartsWith
  Push $2
  StrLen $2 $0
  StrCpy $1 $1 $2
  ${If} $2 = 0
    StrCpy $0 0
  ${Else}
    ; CSTR_EQUAL is 2; a missing function leaves "error".
    System::Call 'kernel32::CompareStringOrdinal(w r0, i -1, w r1, i -1, i 1) i .r2'
    ${If} $2 == 2
      StrCpy $0 1
    ${Else}
      StrCpy $0 0
    ${EndIf}
  ${EndIf}
  Pop $2
FunctionEnd
!macroend
!insertmacro STARTS_WITH ""
!insertmacro STARTS_WITH "un."

; $0, $1 in: two paths; out: $0 1 when both name the same file or folder
; (canonical forms equal, letter case aside), else 0.
Function un.SamePath
  Push $1
  Push $2
  Push $3
  Call un.CanonicalFolder
  StrCpy $2 $0
  StrCpy $0 $1
  Call un.CanonicalFolder
  StrCpy $1 $0
  StrCpy $0 $2
  StrLen $2 $0
  StrLen $3 $1
  ${If} $2 = $3
  ${AndIf} $2 > 0
    Call un.StartsWith
  ${Else}
    StrCpy $0 0
  ${EndIf}
  Pop $3
  Pop $2
  Pop $1
FunctionEnd

; Puts $INSTDIR in its canonical form when the rule takes it; $0 out: ""
; when taken, else why not, in words.
Function CheckFolder
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  StrCpy $0 $PROGRAMFILES
  Call CanonicalFolder
  StrCpy $2 $0   ; Program Files
  StrCpy $0 $INSTDIR
  Call CanonicalFolder
  StrCpy $3 $0   ; the folder
  StrCpy $4 "Tavrin can only be installed in a folder inside$\r$\n$\r$\n$PROGRAMFILES$\r$\n$\r$\n\
where only administrators can change files. Please choose a folder there."
  ${If} $2 == ""
  ${OrIf} $3 == ""
    Goto done
  ${EndIf}
  StrLen $1 $2
  StrLen $0 $3
  ${If} $0 <= $1
    Goto done   ; Program Files itself, or shorter
  ${EndIf}
  StrCpy $0 "$2\"
  StrCpy $1 $3
  Call StartsWith
  ${If} $0 = 0
    Goto done
  ${EndIf}
  ; $5: the recorded folder, canonical, where it is there; $1 1 when it is this one.
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  StrCpy $5 ""
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$0\*.*"
    Call CanonicalFolder
    StrCpy $5 $0
  ${EndIf}
  StrCpy $0 $5
  StrCpy $1 $3
  StrLen $2 $1
  StrLen $4 $0
  ${If} $2 = $4
    Call StartsWith
  ${Else}
    StrCpy $0 0
  ${EndIf}
  StrCpy $1 $0
  StrCpy $4 ""
  ${If} $1 = 0
    ${If} ${FileExists} "$3\*.*"
      StrCpy $4 "The folder$\r$\n$\r$\n$3$\r$\n$\r$\nexists already and is not where Tavrin was installed. \
Tavrin is installed only into a new folder of its own, since what it installs runs for every user. \
Please choose a folder that does not exist yet."
    ${ElseIf} $5 != ""
      StrCpy $4 "Tavrin is installed in$\r$\n$\r$\n$5$\r$\n$\r$\nand is installed in one folder only. Install it \
into that folder, or uninstall it first and then install it into$\r$\n$\r$\n$3"
    ${EndIf}
  ${EndIf}
  ${If} $4 == ""
    StrCpy $INSTDIR $3
  ${EndIf}
  done:
  StrCpy $0 $4
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
FunctionEnd

Function FolderPageLeave
  Push $0
  Call CheckFolder
  ${If} $0 != ""
    MessageBox MB_OK|MB_ICONEXCLAMATION "$0" /SD IDOK
    Pop $0
    Abort
  ${EndIf}
  Pop $0
FunctionEnd

; ---- starting and closing the program ---------------------------------------

; Starts the installed Tavrin.exe as a child of the desktop shell's process,
; so that it runs with the signed-in user's own rights and not with the
; installer's administrator rights. Where that cannot be done it starts
; nothing, says so in the details and sets the error flag: a plain start
; would run it with the installer's rights, and the Run value starts it at
; the next logon anyway. Outside the users' sessions, where there is no
; user's shell, it starts it in each user's session (StartInSessions).
!macro START_TAVRIN_AS_USER UN
Function ${UN}StartTavrinAsUser
  ${If} $Outside = 1
    Call ${UN}StartInSessions
    Return
  ${EndIf}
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
    System::Call 'kernel32::CloseHandle(p r2)'
    ; Not done before its window is there (or it has ended): the next
    ; installer or uninstaller, which may start the moment this one ends,
    ; finds a running copy by its window alone, and would otherwise move
    ; the file of a copy it could not close aside.
    StrCpy $4 0
    ${Do}
      FindWindow $2 "${WINDOW_CLASS}"
      ${IfThen} $2 <> 0 ${|} ${ExitDo} ${|}
      System::Call 'kernel32::WaitForSingleObject(p r1, i 100) i .r2'
      ${IfThen} $2 = 0 ${|} ${ExitDo} ${|}
      IntOp $4 $4 + 1
      ${IfThen} $4 >= ${CLOSE_WAIT_STEPS} ${|} ${ExitDo} ${|}
    ${Loop}
    System::Call 'kernel32::CloseHandle(p r1)'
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
!macroend
!insertmacro START_TAVRIN_AS_USER ""
!insertmacro START_TAVRIN_AS_USER "un."

; The finish page's box: the details are no longer shown there, so a start
; that could not be made is said in a message.
Function StartTavrinFromFinishPage
  Call StartTavrinAsUser
  ${If} ${Errors}
    MessageBox MB_OK|MB_ICONINFORMATION "Tavrin could not be started now. It starts by itself the next time you log on." /SD IDOK
  ${EndIf}
FunctionEnd

; Closes every running copy this session can see: posts WM_CLOSE to each
; window of class "Tavrin" and waits until its process has ended (until
; then its program file cannot be replaced). The program closes on
; WM_CLOSE from any sender; nothing is started for it. All the waiting
; together is bounded at about ten seconds; a copy that is still there then
; stops the installation or the removal. A copy in another session is not
; seen: its file is dealt with where it is replaced. Outside the users'
; sessions, where no user's window is seen, it closes the copy in each
; session instead (CloseInEverySession).
!macro CLOSE_RUNNING_TAVRIN UN
Function ${UN}CloseRunningTavrin
  ${If} $Outside = 1
    Call ${UN}CloseInEverySession
    Return
  ${EndIf}
  again:
  StrCpy $4 0   ; polls so far
  ${Do}
    FindWindow $1 "${WINDOW_CLASS}"
    ${IfThen} $1 = 0 ${|} ${ExitDo} ${|}
    ${If} $ClosedCopy = 0
      DetailPrint "Closing the running Tavrin"
    ${EndIf}
    StrCpy $ClosedCopy 1
    System::Call 'user32::GetWindowThreadProcessId(p r1, *i 0 r2)'
    System::Call 'kernel32::OpenProcess(i 0x00100000, i 0, i r2) p .r3'   ; SYNCHRONIZE
    System::Call 'user32::PostMessageW(p r1, i 0x0010, p 0, p 0)'         ; WM_CLOSE
    ${Do}
      ${If} $3 <> 0
        System::Call 'kernel32::WaitForSingleObject(p r3, i 100) i .r5'
        ${IfThen} $5 = 0 ${|} ${ExitDo} ${|}   ; WAIT_OBJECT_0: ended
      ${Else}
        ; Its process cannot be waited for: its window going must do.
        Sleep 100
        System::Call 'user32::IsWindow(p r1) i .r5'
        ${IfThen} $5 = 0 ${|} ${ExitDo} ${|}
      ${EndIf}
      IntOp $4 $4 + 1
      ${IfThen} $4 > ${CLOSE_WAIT_STEPS} ${|} ${ExitDo} ${|}
    ${Loop}
    ${If} $3 <> 0
      System::Call 'kernel32::CloseHandle(p r3)'
    ${EndIf}
    ${IfThen} $4 > ${CLOSE_WAIT_STEPS} ${|} ${ExitDo} ${|}
  ${Loop}
  ${If} $4 > ${CLOSE_WAIT_STEPS}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Tavrin is still running and did not close." /SD IDCANCEL IDRETRY again
    ${If} ${Silent}
      StrCpy $0 ${EXIT_FILE_IN_USE}
    ${Else}
      StrCpy $0 ${EXIT_CANCELLED}
    ${EndIf}
    StrCpy $1 "Tavrin is still running and did not close; nothing was changed."
    ; The copy never closed: there is nothing to start again.
    StrCpy $ClosedCopy 0
    Call ${UN}Outcome
    Abort
  ${EndIf}
FunctionEnd
!macroend
!insertmacro CLOSE_RUNNING_TAVRIN ""
!insertmacro CLOSE_RUNNING_TAVRIN "un."

; ---- the users' sessions ------------------------------------------------------

; Run as the system account or in session 0 (a deployment tool, a service,
; a maker's driver package), the installer is outside every signed-in
; user's session: FindWindow sees no window there, and a program it starts
; runs on no user's desktop. It then closes Tavrin in each session where it
; runs through the program's own "-q", started in that session with that
; session's user token, and starts Tavrin again there the same way, as that
; user, on that user's desktop. (Restart Manager would need the program to
; end on the session-end messages and to register for a restart; the
; program stays as it is.) Sessions are lists of their numbers, " 1 3 ".

; $Outside out: 1 when this run is outside the users' sessions, else 0.
!macro FIND_WHERE_WE_RUN UN
Function ${UN}FindWhereWeRun
  StrCpy $Sessions " "
!ifdef NOT_THE_USERS_SESSION
  StrCpy $Outside 1
!else
  Push $0
  Push $1
  Push $2
  Push $3
  StrCpy $Outside 0
  System::Call 'kernel32::GetCurrentProcessId() i .r0'
  System::Call 'kernel32::ProcessIdToSessionId(i r0, *i 0 r1) i .r2'
  ${If} $2 <> 0
  ${AndIf} $1 = 0
    StrCpy $Outside 1
  ${EndIf}
  ; TOKEN_QUERY, TokenUser, WinLocalSystemSid.
  System::Call 'advapi32::OpenProcessToken(p -1, i 0x0008, *p 0 r0) i .r2'
  ${If} $2 <> 0
    System::Call 'advapi32::GetTokenInformation(p r0, i 1, p 0, i 0, *i 0 r1)'
    ${If} $1 > 0
      System::Alloc $1
      Pop $3
      System::Call 'advapi32::GetTokenInformation(p r0, i 1, p r3, i r1, *i 0) i .r2'
      ${If} $2 <> 0
        System::Call '*$3(p .r1)'
        System::Call 'advapi32::IsWellKnownSid(p r1, i 22) i .r2'
        ${IfThen} $2 <> 0 ${|} StrCpy $Outside 1 ${|}
      ${EndIf}
      System::Free $3
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r0)'
  ${EndIf}
  Pop $3
  Pop $2
  Pop $1
  Pop $0
!endif
FunctionEnd
!macroend
!insertmacro FIND_WHERE_WE_RUN ""
!insertmacro FIND_WHERE_WE_RUN "un."

!macro SESSION_LISTS UN
; $R0 in: a list; $R1 in: a session; $R2 out: 1 when the list holds it.
Function ${UN}ListHas
  Push $R0
  Push $R3
  Push $R4
  StrLen $R3 " $R1 "
  StrCpy $R2 0
  ${Do}
    StrCpy $R4 $R0 $R3
    ${If} $R4 == " $R1 "
      StrCpy $R2 1
      ${ExitDo}
    ${EndIf}
    StrLen $R4 $R0
    ${IfThen} $R4 <= $R3 ${|} ${ExitDo} ${|}
    StrCpy $R0 $R0 "" 1
  ${Loop}
  Pop $R4
  Pop $R3
  Pop $R0
FunctionEnd

; $R0 in and out: a list, less its first session; $R1 out: that session,
; "" when the list is empty.
Function ${UN}ListTake
  Push $R2
  StrCpy $R1 ""
  ${Do}
    StrCpy $R2 $R0 1
    ${IfThen} $R2 != " " ${|} ${ExitDo} ${|}
    StrCpy $R0 $R0 "" 1
  ${Loop}
  ${Do}
    StrCpy $R2 $R0 1
    ${If} $R2 == " "
    ${OrIf} $R2 == ""
      ${ExitDo}
    ${EndIf}
    StrCpy $R1 "$R1$R2"
    StrCpy $R0 $R0 "" 1
  ${Loop}
  Pop $R2
FunctionEnd

; $R0 out: the sessions in which "$INSTDIR\Tavrin.exe" runs.
Function ${UN}TavrinSessions
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $R1
  Push $R2
  StrCpy $R0 " "
  System::Call 'kernel32::CreateToolhelp32Snapshot(i 2, i 0) p .r0'   ; TH32CS_SNAPPROCESS
  ${If} $0 <> -1
    ; PROCESSENTRY32W: nine 32-bit fields, then the file's name.
    System::Call '*(i 556, i, i, p, i, i, i, i, i, &w260) p .r1'
    System::Call 'kernel32::Process32FirstW(p r0, p r1) i .r2'
    ${DoWhile} $2 <> 0
      System::Call '*$1(i, i, i .r3, p, i, i, i, i, i, &w260 .r4)'
      ${If} $4 == "Tavrin.exe"
        System::Call 'kernel32::OpenProcess(i 0x1000, i 0, i r3) p .r2'   ; PROCESS_QUERY_LIMITED_INFORMATION
        ${If} $2 <> 0
          System::Call 'kernel32::QueryFullProcessImageNameW(p r2, i 0, w .r4, *i ${NSIS_MAX_STRLEN}) i .R2'
          System::Call 'kernel32::CloseHandle(p r2)'
          ${If} $R2 <> 0
          ${AndIf} $4 == "$INSTDIR\Tavrin.exe"
            System::Call 'kernel32::ProcessIdToSessionId(i r3, *i 0 R1) i .r2'
            ${If} $2 <> 0
              Call ${UN}ListHas
              ${IfThen} $R2 = 0 ${|} StrCpy $R0 "$R0$R1 " ${|}
            ${EndIf}
          ${EndIf}
        ${EndIf}
      ${EndIf}
      System::Call '*$1(i 556)'
      System::Call 'kernel32::Process32NextW(p r0, p r1) i .r2'
    ${Loop}
    System::Free $1
    System::Call 'kernel32::CloseHandle(p r0)'
  ${EndIf}
  Pop $R2
  Pop $R1
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; $R0 out: the sessions a user is signed in to and working in (active).
Function ${UN}ActiveSessions
  Push $R2
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $R1
  StrCpy $R0 " "
  System::Call 'wtsapi32::WTSEnumerateSessionsW(p 0, i 0, i 1, *p 0 r0, *i 0 r1) i .r2'
  ${If} $2 <> 0
    StrCpy $2 0
    ${DoWhile} $2 < $1
      ; WTS_SESSION_INFOW: the session, its window station's name, its state.
      IntOp $3 $2 * 12
      IntOp $3 $0 + $3
      System::Call '*$3(i .R1, p, i .r4)'
      ${IfThen} $4 = 0 ${|} StrCpy $R0 "$R0$R1 " ${|}   ; WTSActive
      IntOp $2 $2 + 1
    ${Loop}
    System::Call 'wtsapi32::WTSFreeMemory(p r0)'
  ${EndIf}
  ; And the console's, where a notebook's user works: none when nobody is
  ; attached to it (0xFFFFFFFF).
  System::Call 'kernel32::WTSGetActiveConsoleSessionId() i .R1'
  ${If} $R1 <> -1
    Call ${UN}ListHas
    ${IfThen} $R2 = 0 ${|} StrCpy $R0 "$R0$R1 " ${|}
  ${EndIf}
  Pop $R1
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
  Pop $R2
FunctionEnd

; Runs "$INSTDIR\Tavrin.exe" with the tail $R2 in session $R1, as the user
; signed in there, with that user's environment, on that user's desktop;
; $R3 out: the process's handle, or 0 when it could not be started.
Function ${UN}RunInSession
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  StrCpy $R3 0
  StrCpy $2 0   ; the environment
  StrCpy $3 0   ; the desktop's name
  StrCpy $4 0   ; STARTUPINFOW
  StrCpy $5 0   ; PROCESS_INFORMATION
  ; Only the system account may have another session's user token.
  System::Call 'wtsapi32::WTSQueryUserToken(i R1, *p 0 r0) i .r1'
  ${If} $1 = 0
    Goto done
  ${EndIf}
  ; The test build keeps the installer's environment and desktop: under
  ; Wine every process is in the one session, on a desktop of another
  ; name, and finds the simulated notebook's libraries through the
  ; environment the test gives it.
!ifndef NOT_THE_USERS_SESSION
  System::Call 'userenv::CreateEnvironmentBlock(*p 0 r2, p r0, i 0) i .r1'
  ${IfThen} $1 = 0 ${|} StrCpy $2 0 ${|}
  System::Call '*(&w16 "winsta0\default") p .r3'
!endif
  System::Call '*(i 68, p 0, p r3, p 0, i 0, i 0, i 0, i 0, i 0, i 0, i 0, i 0, &i2 0, &i2 0, p 0, p 0, p 0, p 0) p .r4'
  System::Call '*(p 0, p 0, i 0, i 0) p .r5'
  ; CREATE_UNICODE_ENVIRONMENT; no handles inherited.
  System::Call 'advapi32::CreateProcessAsUserW(p r0, w "$INSTDIR\Tavrin.exe", w `"$INSTDIR\Tavrin.exe"$R2`, p 0, p 0, i 0, i 0x400, p r2, w "$INSTDIR", p r4, p r5) i .r1'
  ${If} $1 <> 0
    System::Call '*$5(p .R3, p .r1)'
    System::Call 'kernel32::CloseHandle(p r1)'
  ${EndIf}
  ${If} $2 <> 0
    System::Call 'userenv::DestroyEnvironmentBlock(p r2)'
  ${EndIf}
  System::Call 'kernel32::CloseHandle(p r0)'
  done:
  ${IfThen} $3 <> 0 ${|} System::Free $3 ${|}
  ${IfThen} $4 <> 0 ${|} System::Free $4 ${|}
  ${IfThen} $5 <> 0 ${|} System::Free $5 ${|}
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; Closes Tavrin in every session where it runs, for CloseRunningTavrin:
; "-q" in each, then waits, within the same ten seconds, until none runs.
; The sessions whose copy it closed are kept in $Sessions, to start it
; there again.
Function ${UN}CloseInEverySession
  again:
  Call ${UN}TavrinSessions
  ${If} $R0 == " "
    Return
  ${EndIf}
  DetailPrint "Closing Tavrin in every session where it runs"
  StrCpy $ClosedCopy 1
  ${Do}
    Call ${UN}ListTake
    ${IfThen} $R1 == "" ${|} ${ExitDo} ${|}
    Push $R0
    StrCpy $R0 $Sessions
    Call ${UN}ListHas
    ${IfThen} $R2 = 0 ${|} StrCpy $Sessions "$Sessions$R1 " ${|}
    StrCpy $R2 " -q"
    Call ${UN}RunInSession
    ${If} $R3 <> 0
      System::Call 'kernel32::WaitForSingleObject(p R3, i 10000)'
      System::Call 'kernel32::CloseHandle(p R3)'
    ${Else}
      DetailPrint "Tavrin cannot be closed in session $R1."
    ${EndIf}
    Pop $R0
  ${Loop}
  StrCpy $4 0
  ${Do}
    Call ${UN}TavrinSessions
    ${IfThen} $R0 == " " ${|} ${ExitDo} ${|}
    Sleep 100
    IntOp $4 $4 + 1
    ${IfThen} $4 > ${CLOSE_WAIT_STEPS} ${|} ${ExitDo} ${|}
  ${Loop}
  ${If} $R0 != " "
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Tavrin is still running and did not close." /SD IDCANCEL IDRETRY again
    ${If} ${Silent}
      StrCpy $0 ${EXIT_FILE_IN_USE}
    ${Else}
      StrCpy $0 ${EXIT_CANCELLED}
    ${EndIf}
    StrCpy $1 "Tavrin is still running and did not close; nothing was changed."
    ; The copies that did close are started again where they ran.
    Call ${UN}Outcome
    Abort
  ${EndIf}
FunctionEnd

; Starts Tavrin, for StartTavrinAsUser, in each session whose copy was
; closed, or, when none was, in each session a user works in; the error
; flag when it was started in none.
Function ${UN}StartInSessions
  Push $R0
  Push $R1
  Push $R2
  Push $R3
  Push $0
  StrCpy $R0 $Sessions
  ${If} $R0 == " "
    Call ${UN}ActiveSessions
  ${EndIf}
  StrCpy $0 0
  ${Do}
    Call ${UN}ListTake
    ${IfThen} $R1 == "" ${|} ${ExitDo} ${|}
    StrCpy $R2 ""
    Call ${UN}RunInSession
    ${If} $R3 <> 0
      System::Call 'kernel32::CloseHandle(p R3)'
      DetailPrint "Started Tavrin in session $R1."
      IntOp $0 $0 + 1
    ${Else}
      DetailPrint "Tavrin could not be started in session $R1: it starts there at the next logon."
    ${EndIf}
  ${Loop}
  ${If} $0 = 0
    DetailPrint "No signed-in user to start Tavrin for: it starts at the next logon."
  ${EndIf}
  ClearErrors
  ${IfThen} $0 = 0 ${|} SetErrors ${|}
  Pop $0
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd
!macroend
!insertmacro SESSION_LISTS ""
!insertmacro SESSION_LISTS "un."

; ---- the files ---------------------------------------------------------------

; $0 in: a file; out: a free name beside it to move it to, or "" when none
; can be had. Earlier ones that can go now go.
Function AsideName
  Push $1
  Push $2
  StrCpy $1 "$0.old"
  StrCpy $2 0
  ${Do}
    Delete "$1"
    ${IfNot} ${FileExists} "$1"
      StrCpy $0 $1
      ${ExitDo}
    ${EndIf}
    IntOp $2 $2 + 1
    ${If} $2 > 9
      StrCpy $0 ""
      ${ExitDo}
    ${EndIf}
    StrCpy $1 "$0.old$2"
  ${Loop}
  Pop $2
  Pop $1
FunctionEnd

; Puts "$INSTDIR\$0.new" in place of "$INSTDIR\$0". The old file is moved
; aside rather than overwritten: a program's file that is running (a copy
; in another session) can be renamed but not written or deleted. The file
; moved aside goes now or, when it is still held, at the next restart (the
; reboot flag says so). $1 out: "" when done, else the file that could not
; be moved, with nothing changed.
Function PutInPlace
  Push $0
  Push $2
  Push $3
  StrCpy $2 "$INSTDIR\$0"
  StrCpy $3 ""   ; where the old file went
  StrCpy $1 ""
  ${If} ${FileExists} "$2"
    StrCpy $0 $2
    Call AsideName
    ClearErrors
    ${If} $0 != ""
      Rename "$2" "$0"
    ${EndIf}
    ${If} $0 == ""
    ${OrIf} ${Errors}
      StrCpy $1 $2
      Goto done
    ${EndIf}
    StrCpy $3 $0
  ${EndIf}
  ClearErrors
  Rename "$2.new" "$2"
  ${If} ${Errors}
    ${If} $3 != ""
      Rename "$3" "$2"
    ${EndIf}
    StrCpy $1 $2
    Goto done
  ${EndIf}
  ${If} $3 != ""
    Delete /REBOOTOK "$3"
  ${EndIf}
  done:
  Pop $3
  Pop $2
  Pop $0
FunctionEnd

; $0 out: the size of the installed files in kilobytes, rounded up, as
; the entry's EstimatedSize gives it. The files moved aside for the next
; restart are not counted: they are not the installation.
Function InstalledKilobytes
  Push $1
  Push $2
  Push $3
  StrCpy $1 0
  System::Alloc 36   ; WIN32_FILE_ATTRIBUTE_DATA
  Pop $2
  ${ForEach} $3 0 1 + 1
    ${If} $3 = 0
      StrCpy $0 "$INSTDIR\Tavrin.exe"
    ${Else}
      StrCpy $0 "$INSTDIR\uninstall.exe"
    ${EndIf}
    ; GetFileExInfoStandard: the attributes, three times of two halves, and
    ; the size's high and low halves; the low one is enough for these files.
    System::Call 'kernel32::GetFileAttributesExW(w r0, i 0, p r2) i .r0'
    ${If} $0 <> 0
      System::Call '*$2(i, i, i, i, i, i, i, i, i .r0)'
      IntOp $1 $1 + $0
    ${EndIf}
  ${Next}
  System::Free $2
  IntOp $1 $1 + 1023
  IntOp $0 $1 / 1024
  Pop $3
  Pop $2
  Pop $1
FunctionEnd

; $0 out: today's local date as YYYYMMDD, the form of the entry's InstallDate.
Function Today
  Push $1
  Push $2
  Push $3
  System::Alloc 16   ; SYSTEMTIME
  Pop $0
  System::Call 'kernel32::GetLocalTime(p r0)'
  System::Call '*$0(&i2 .r1, &i2 .r2, &i2, &i2 .r3)'
  System::Free $0
  IntFmt $2 "%02d" $2
  IntFmt $3 "%02d" $3
  StrCpy $0 "$1$2$3"
  Pop $3
  Pop $2
  Pop $1
FunctionEnd

; An installation that stopped before its files were in place leaves none
; of its own behind, and no folder it made, and a copy it closed runs
; again. Nothing is touched before the folder was taken: a refused one may
; be another program's.
Function .onInstFailed
  ${If} $Said = 0
    ; NSIS stopped it: a file it could not write, named in the details.
    StrCpy $0 ${EXIT_FAILED}
    StrCpy $1 "Tavrin could not be installed: a file could not be written into $INSTDIR. Nothing was changed."
    Call Outcome
  ${EndIf}
  ${If} $Writing = 1
    Delete "$INSTDIR\Tavrin.exe.new"
    Delete "$INSTDIR\uninstall.exe.new"
    ${If} $MadeFolder = 1
      RMDir "$INSTDIR"
    ${EndIf}
  ${EndIf}
  ${If} $ClosedCopy = 1
    Call StartTavrinAsUser
  ${EndIf}
FunctionEnd

Function un.onUninstFailed
  ${If} $Said = 0
    StrCpy $0 ${EXIT_FAILED}
    StrCpy $1 "Tavrin could not be removed completely: something in $INSTDIR could not be changed."
    Call un.Outcome
  ${EndIf}
  ${If} $ClosedCopy = 1
    Call un.StartTavrinAsUser
  ${EndIf}
FunctionEnd

Section "Tavrin"
  SetShellVarContext all
  Call CheckFolder
  ${If} $0 != ""
    StrCpy $1 $0
    StrCpy $0 ${EXIT_FOLDER_REFUSED}
    Call Stop
  ${EndIf}
  Call CloseRunningTavrin

  StrCpy $Writing 1
  StrCpy $MadeFolder 1
  ${IfThen} ${FileExists} "$INSTDIR\*.*" ${|} StrCpy $MadeFolder 0 ${|}
  ; Both files are written beside the installed ones first, and only then
  ; put in place: until then the previous installation stays as it was.
  ClearErrors
  SetOutPath "$INSTDIR"
  ${IfNot} ${Errors}
    File "/oname=$INSTDIR\Tavrin.exe.new" "${PROGRAM}"
  ${EndIf}
  ${IfNot} ${Errors}
    WriteUninstaller "$INSTDIR\uninstall.exe.new"
  ${EndIf}
  ${If} ${Errors}
    StrCpy $0 ${EXIT_FAILED}
    StrCpy $1 "Tavrin could not be installed: its files could not be written into $INSTDIR. Nothing was changed."
    Call Stop
  ${EndIf}
  StrCpy $0 "Tavrin.exe"
  Call PutInPlace
  ${If} $1 == ""
    StrCpy $0 "uninstall.exe"
    Call PutInPlace
    ${If} $1 != ""
      ; The program is new and the uninstaller old: the same files, so the
      ; old one removes this installation as well as its own.
      DetailPrint "$1 is in use and was kept."
      Delete "$INSTDIR\uninstall.exe.new"
      StrCpy $1 ""
    ${EndIf}
  ${ElseIf} $1 != ""
    StrCpy $0 ${EXIT_FILE_IN_USE}
    StrCpy $1 "Tavrin could not be installed: its program file $1 is in use by another program and can \
be neither replaced nor moved. Nothing was changed. Close that program, or restart the computer, and run the \
installer again."
    Call Stop
  ${EndIf}

  ; The entry names this version only now that its files are in place.
  ClearErrors
  WriteRegStr HKLM "${RUN_KEY}" "Tavrin" '"$INSTDIR\Tavrin.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Tavrin"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  ; What an inventory reads besides the name and version: the same
  ; publisher as the version resources, the installed files' size and the
  ; day of this installation, as Windows Installer records them.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "VersionMajor" ${VERSION_1}
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "VersionMinor" ${VERSION_2}
  Call InstalledKilobytes
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
  Call Today
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallDate" $0
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\Tavrin.exe",0'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  ; The uninstaller run in place (_?=, last and unquoted, as NSIS reads it):
  ; the command then ends when the removal has ended, with its exit code,
  ; which is what a deployment tool waits for and reads. Named without the
  ; folder, NSIS's uninstaller would hand its work to a copy of itself and
  ; end at once with 0.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" _?=$INSTDIR'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${If} ${Errors}
    StrCpy $0 ${EXIT_FAILED}
    StrCpy $1 "Tavrin's files are in $INSTDIR, but its start at logon or its entry in the list of installed \
programs could not be written. Run the installer again."
    StrCpy $ClosedCopy 0   ; the files are the new ones: nothing to go back to
    Call Stop
  ${EndIf}

  ${If} ${RebootFlag}
    StrCpy $0 ${EXIT_AT_RESTART}
    StrCpy $1 "Tavrin ${VERSION} is installed in $INSTDIR. The previous version is still running somewhere \
(for example in another user's session): it runs until that user logs off, and its file is removed at the next \
restart."
    StrCpy $FinishText "$1$\r$\n$\r$\nFrom now on Tavrin ${VERSION} starts whenever anyone logs on.$\r$\n$\r$\n\
Click Finish to close this wizard."
  ${Else}
    StrCpy $0 ${EXIT_DONE}
    StrCpy $1 "Tavrin ${VERSION} is installed in $INSTDIR."
  ${EndIf}
  Call Outcome

  ; Started now as well: the owner expects the icon right after installing,
  ; not only after the next logon. The finish page's box starts it when
  ; there is one.
  ${If} ${Silent}
    Call StartTavrinAsUser
  ${EndIf}
SectionEnd

; ---- the removal ---------------------------------------------------------------

; Moves the running uninstaller's own file ($EXEPATH) into the temporary
; folder, where the next restart deletes it; sets the error flag when it
; could not. Windows lets a running program's file be renamed within its
; volume, though not deleted, but NSIS keeps a handle of its own on that
; file, shared for reading only, which forbids the rename: that handle is
; found by the file's identity and closed first. Nothing is read from the
; file after the removal (the pages' pictures and the plug-ins were
; unpacked when the uninstaller started).
Function un.MoveOwnFileOut
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  Push $7
  StrCpy $7 ""   ; the temporary name
  System::Alloc 52   ; BY_HANDLE_FILE_INFORMATION
  Pop $2
  ; Opened without access rights, which no other handle's sharing can refuse.
  System::Call 'kernel32::CreateFileW(w "$EXEPATH", i 0, i 7, p 0, i 3, i 0, p 0) p .r1'
  ${If} $1 = -1
    Goto failed
  ${EndIf}
  System::Call 'kernel32::GetFileInformationByHandle(p r1, p r2) i .r3'
  System::Call 'kernel32::CloseHandle(p r1)'
  ${If} $3 = 0
    Goto failed
  ${EndIf}
  ; The volume's serial number and the file's index.
  System::Call '*$2(i, i, i, i, i, i, i, i .r4, i, i, i, i .r5, i .r6)'
  StrCpy $0 "$4:$5:$6"
  StrCpy $1 4
  ${Do}
    System::Call 'kernel32::GetFileType(p r1) i .r3'
    ${If} $3 = 1   ; FILE_TYPE_DISK
      System::Call 'kernel32::GetFileInformationByHandle(p r1, p r2) i .r3'
      ${If} $3 <> 0
        System::Call '*$2(i, i, i, i, i, i, i, i .r4, i, i, i, i .r5, i .r6)'
        ${If} "$4:$5:$6" == $0
          System::Call 'kernel32::CloseHandle(p r1)'
        ${EndIf}
      ${EndIf}
    ${EndIf}
    IntOp $1 $1 + 4
  ${LoopUntil} $1 > 0x1000
  System::Call 'kernel32::GetTempFileNameW(w "$TEMP", w "Tav", i 0, w .r7) i .r3'
  ${If} $3 = 0
    StrCpy $7 ""
    Goto failed
  ${EndIf}
  ; MOVEFILE_REPLACE_EXISTING, without MOVEFILE_COPY_ALLOWED: a copy
  ; would leave the running file where it is.
  System::Call 'kernel32::MoveFileExW(w "$EXEPATH", w r7, i 1) i .r3'
  ${If} $3 = 0
    Goto failed
  ${EndIf}
  ; MOVEFILE_DELAY_UNTIL_REBOOT
  System::Call 'kernel32::MoveFileExW(w r7, p 0, i 4) i .r3'
  DetailPrint "The uninstaller's own file was moved to $7, which is deleted at the next restart."
  ClearErrors
  Goto done
  failed:
  ${If} $7 != ""
    Delete "$7"
  ${EndIf}
  SetErrors
  done:
  System::Free $2
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

Section "Uninstall"
  SetShellVarContext all
  ${If} ${FileExists} "$INSTDIR\Tavrin.exe"
    Call un.CloseRunningTavrin
    ClearErrors
    Delete "$INSTDIR\Tavrin.exe"
    ${If} ${FileExists} "$INSTDIR\Tavrin.exe"
      ; Held: a copy in another session, or another program. Everything is
      ; kept, the entry too, so the removal can be tried again.
      StrCpy $0 ${EXIT_FILE_IN_USE}
      StrCpy $1 "Tavrin could not be removed: its program file $INSTDIR\Tavrin.exe is in use by another \
program. Nothing was removed. Close that program, or restart the computer, and run the uninstaller again."
      Call un.Stop
    ${EndIf}
  ${EndIf}
  ; Left by an update while the previous version still ran.
  Delete /REBOOTOK "$INSTDIR\Tavrin.exe.old*"
  Delete /REBOOTOK "$INSTDIR\uninstall.exe.old*"

  ; Tavrin's own value and key only: the keys above them are Windows's.
  ; And only while they name this folder: an uninstaller left in a folder
  ; an earlier installer abandoned leaves those of the installation
  ; elsewhere that took their place.
  ClearErrors
  ReadRegStr $0 HKLM "${RUN_KEY}" "Tavrin"
  ${IfNot} ${Errors}
    StrCpy $1 $0 1
    ${If} $1 == '"'
      StrCpy $0 $0 -1 1
    ${EndIf}
    StrCpy $1 "$INSTDIR\Tavrin.exe"
    Call un.SamePath
    ${If} $0 = 1
      DeleteRegValue HKLM "${RUN_KEY}" "Tavrin"
    ${Else}
      DetailPrint "The start at logon names another installation of Tavrin and was kept."
    ${EndIf}
  ${EndIf}
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  StrCpy $1 1
  ${If} $0 != ""
    StrCpy $1 $INSTDIR
    Call un.SamePath
    StrCpy $1 $0
  ${EndIf}
  ${If} $1 = 1
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ${Else}
    DetailPrint "The entry in the list of installed programs names another installation of Tavrin and was kept."
  ${EndIf}

  ; Run in place (uninstall.exe _?=folder, as the entry gives it), the
  ; uninstaller is the running program: its own file is moved out of the
  ; folder, so that no folder is left behind. Where it cannot be, it and the
  ; folder go at the next restart, and the exit code says so.
  StrCpy $0 $EXEPATH
  StrCpy $1 "$INSTDIR\uninstall.exe"
  Call un.SamePath
  ClearErrors
  ${If} $0 = 1
    Call un.MoveOwnFileOut
  ${EndIf}
  ${If} $0 = 0
  ${OrIf} ${Errors}
    Delete /REBOOTOK "$INSTDIR\uninstall.exe"
  ${EndIf}
  ; A process's current folder cannot be removed.
  SetOutPath "$TEMP"
  RMDir /REBOOTOK "$INSTDIR"

  ${If} ${RebootFlag}
    StrCpy $0 ${EXIT_AT_RESTART}
    StrCpy $1 "Tavrin has been removed. Files of it that are still in use in $INSTDIR are removed at the next restart."
    StrCpy $FinishText "$1$\r$\n$\r$\nClick Finish to close this wizard."
  ${Else}
    StrCpy $0 ${EXIT_DONE}
    StrCpy $1 "Tavrin has been removed."
  ${EndIf}
  Call un.Outcome
SectionEnd
