; SPDX-License-Identifier: GPL-3.0-or-later
; Quarn Downloader's Windows installer: per user, no administrator rights,
; into %LOCALAPPDATA%\Programs\Quarn Downloader, with a Start menu shortcut
; and an entry in the list of installed apps. Made by make_installer.cmake,
; which defines on makensis' command line:
;   VERSION        the version shown, e.g. 1.0.0
;   VERSION_QUAD   the same in four numbers for the file's version resource
;   PUBLISHER      who publishes it
;   TREE_FILES     an include file that installs every file of the tree
;   MANIFEST       the list of those files, kept as installed-files.txt
;   ICON           the program's icon
;   OUTFILE        the installer to write
;   LICENSE_TXT    optional: defined when the tree holds LICENSE.txt, the
;                  program's licence, which the welcome page then points to
;   SIGN_UNINSTALLER, SIGN_INSTALLER
;                  optional: commands that sign "%1", the uninstaller and the
;                  installer (see Signing below)
;
; /S installs or uninstalls silently. The exit code is 0 when it worked, 1
; when cancelled and 3 when Quarn Downloader is running from the folder
; (silently, the message goes to standard error).

Unicode true
; The program is 64-bit only; so is its installer.
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma

!define PRODUCT "Quarn Downloader"
!define PROGRAM_EXE "quarn-downloader.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\QuarnDownloader"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
!define LISTED "installed-files.txt"
!define RUNNING_EXIT_CODE 3

Name "${PRODUCT}"
OutFile "${OUTFILE}"

; Signing, when make_installer.cmake is given a certificate: the uninstaller
; is signed before it is packed into the installer, then the installer.
; Either failing stops makensis.
!ifdef SIGN_UNINSTALLER
    !uninstfinalize '${SIGN_UNINSTALLER}' = 0
!endif
!ifdef SIGN_INSTALLER
    !finalize '${SIGN_INSTALLER}' = 0
!endif

; The user's own programs folder; an installed copy is updated where it is.
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION_QUAD}"
VIAddVersionKey ProductName "${PRODUCT}"
VIAddVersionKey ProductVersion "${VERSION}"
VIAddVersionKey FileVersion "${VERSION}"
VIAddVersionKey CompanyName "${PUBLISHER}"
VIAddVersionKey FileDescription "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey LegalCopyright "Copyright (C) 2026 The Quarn Downloader developers. Licensed under the GNU GPL, version 3 or later."

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT}"
!define MUI_FINISHPAGE_RUN_FUNCTION StartProgram
; The licence is named on the welcome page rather than on a page of its own:
; the GPL asks for no acceptance to install or run the program.
!ifdef LICENSE_TXT
    !define LICENSE_WHERE " Its text is in LICENSE.txt in the installed folder."
!else
    !define LICENSE_WHERE ""
!endif
!define MUI_WELCOMEPAGE_TEXT "Setup will install ${PRODUCT} ${VERSION} for you, in your own programs folder.$\r$\n$\r$\n\
${PRODUCT} is free software, released under the GNU General Public License, version 3 or later: \
you may share and change it under its terms. It comes with no warranty.${LICENSE_WHERE}$\r$\n$\r$\n$_CLICK"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Writes $0 and a line break to standard error, or to the console of the
; program that started this one; silently, that is the only message.
!macro DEFINE_SAY_ON_STDERR UN
Function ${UN}SayOnStderr
    System::Call 'kernel32::GetStdHandle(i -12) p.r1'
    ${If} $1 P= 0
    ${OrIf} $1 P= -1
        System::Call 'kernel32::AttachConsole(i -1) i.r2'
        System::Call 'kernel32::GetStdHandle(i -12) p.r1'
    ${EndIf}
    ${If} $1 P<> 0
    ${AndIf} $1 P<> -1
        StrCpy $0 "$0$\r$\n"
        System::Call 'kernel32::lstrlenA(m r0) i.r2'
        System::Call 'kernel32::WriteFile(p r1, m r0, i r2, *i .r3, p 0)'
    ${EndIf}
FunctionEnd
!macroend
!insertmacro DEFINE_SAY_ON_STDERR ""
!insertmacro DEFINE_SAY_ON_STDERR "un."

; A running program's file cannot be opened for writing: then the program is
; asked to be closed (Retry/Cancel); silently, or on Cancel, the installer or
; uninstaller ends with RUNNING_EXIT_CODE before it has changed anything.
!macro DEFINE_CHECK_NOT_RUNNING UN
Function ${UN}CheckNotRunning
    retry:
    IfFileExists "$INSTDIR\${PROGRAM_EXE}" 0 not_running
    ClearErrors
    FileOpen $0 "$INSTDIR\${PROGRAM_EXE}" a
    IfErrors running
    FileClose $0
    Goto not_running

    running:
    StrCpy $0 "${PRODUCT} is running ($INSTDIR\${PROGRAM_EXE}). Close it, then try again."
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
        "${PRODUCT} is running ($INSTDIR\${PROGRAM_EXE}).$\r$\n$\r$\nClose it, then choose Retry." \
        /SD IDCANCEL IDRETRY retry
    DetailPrint $0
    IfSilent 0 +2
    Call ${UN}SayOnStderr
    SetErrorLevel ${RUNNING_EXIT_CODE}
    Quit

    not_running:
FunctionEnd
!macroend
!insertmacro DEFINE_CHECK_NOT_RUNNING ""
!insertmacro DEFINE_CHECK_NOT_RUNNING "un."

; Whether a folder on the way from $INSTDIR to $1 (a path relative to it)
; is a junction, symbolic link or mount point (a reparse point), which
; leads out of $INSTDIR: $2 = 1 if so, else 0.
!macro DEFINE_UNDER_LINK UN
Function ${UN}UnderLink
    Push $R0
    Push $R1
    Push $R2
    StrCpy $2 0
    ; Up to the last character, a folder line's own "\".
    StrLen $R1 $1
    IntOp $R1 $R1 - 1
    StrCpy $R0 0
    ${DoWhile} $R0 < $R1
        StrCpy $R2 $1 1 $R0
        ${If} $R2 == "\"
        ${OrIf} $R2 == "/"
            StrCpy $R2 $1 $R0
            StrCpy $R2 "$INSTDIR\$R2"
            System::Call 'kernel32::GetFileAttributesW(w R2) i.R2'
            ${If} $R2 <> -1
                IntOp $R2 $R2 & 0x400 ; FILE_ATTRIBUTE_REPARSE_POINT
                ${If} $R2 <> 0
                    StrCpy $2 1
                    ${ExitDo}
                ${EndIf}
            ${EndIf}
        ${EndIf}
        IntOp $R0 $R0 + 1
    ${Loop}
    Pop $R2
    Pop $R1
    Pop $R0
FunctionEnd
!macroend
!insertmacro DEFINE_UNDER_LINK ""
!insertmacro DEFINE_UNDER_LINK "un."

; Removes what an installation put in $INSTDIR, as its installed-files.txt
; lists it: files, then its folders once empty (deepest first, each line
; ending in "\"). Nothing outside $INSTDIR: a line that leads out, by its
; name or through a folder that is a link (UnderLink), is skipped.
!macro DEFINE_REMOVE_LISTED UN
Function ${UN}RemoveListed
    ClearErrors
    FileOpen $0 "$INSTDIR\${LISTED}" r
    IfErrors done
    ${Do}
        ClearErrors
        FileRead $0 $1
        ${IfThen} ${Errors} ${|} ${ExitDo} ${|}
        ; Without the line break.
        ${Do}
            StrCpy $2 $1 1 -1
            ${If} $2 == "$\n"
            ${OrIf} $2 == "$\r"
                StrCpy $1 $1 -1
            ${Else}
                ${ExitDo}
            ${EndIf}
        ${Loop}
        ${IfThen} $1 == "" ${|} ${Continue} ${|}
        StrCpy $2 $1 1
        ${IfThen} $2 == "\" ${|} ${Continue} ${|}
        ${IfThen} $2 == "/" ${|} ${Continue} ${|}
        ${WordFind} "$1" ":" "E#" $2
        ${IfThen} ${Errors} ${|} StrCpy $2 0 ${|}
        ${IfThen} $2 <> 0 ${|} ${Continue} ${|}
        ${WordFind} "$1" ".." "E#" $2
        ${IfThen} ${Errors} ${|} StrCpy $2 0 ${|}
        ${IfThen} $2 <> 0 ${|} ${Continue} ${|}
        Call ${UN}UnderLink
        ${IfThen} $2 <> 0 ${|} ${Continue} ${|}
        StrCpy $2 $1 1 -1
        ${If} $2 == "\"
            RMDir "$INSTDIR\$1"
        ${Else}
            Delete "$INSTDIR\$1"
        ${EndIf}
    ${Loop}
    FileClose $0
    Delete "$INSTDIR\${LISTED}"
    done:
FunctionEnd
!macroend
!include WordFunc.nsh
!insertmacro DEFINE_REMOVE_LISTED ""
!insertmacro DEFINE_REMOVE_LISTED "un."

Function StartProgram
    ; The program looks for its tools in the folder it is started from.
    SetOutPath "$INSTDIR"
    Exec '"$INSTDIR\${PROGRAM_EXE}"'
FunctionEnd

Section "Install"
    SetOutPath "$INSTDIR"
    Call CheckNotRunning
    ; What an older version installed and this one may no longer have.
    Call RemoveListed

    !include "${TREE_FILES}"
    SetOutPath "$INSTDIR"
    File "/oname=${LISTED}" "${MANIFEST}"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    ; Started from the shortcut, the program's working folder is its own
    ; (the output folder at this point).
    CreateShortcut "${SHORTCUT}" "$INSTDIR\${PROGRAM_EXE}" "" "$INSTDIR\quarn.ico" 0

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quarn.ico"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Removes $0, a file or a folder with all it holds. A junction, symbolic
; link or mount point, at any depth, is never followed: only the link itself
; goes, as RMDir (without /r) removes it, and what it leads to is not ours.
; Calls itself for each entry of a folder; keeps $0 to $3.
Function un.RemoveOwn
    Push $1
    Push $2
    Push $3
    System::Call 'kernel32::GetFileAttributesW(w r0) i.r1'
    ${If} $1 = -1
        Goto done
    ${EndIf}
    IntOp $2 $1 & 0x10 ; FILE_ATTRIBUTE_DIRECTORY
    IntOp $3 $1 & 0x400 ; FILE_ATTRIBUTE_REPARSE_POINT
    ${If} $2 = 0
        ; A file, or a link to one: the link goes.
        Delete "$0"
        Goto done
    ${EndIf}
    ${If} $3 <> 0
        RMDir "$0"
        Goto done
    ${EndIf}
    ClearErrors
    FindFirst $2 $3 "$0\*"
    ${IfNot} ${Errors}
        ${DoWhile} $3 != ""
            ${If} $3 != "."
            ${AndIf} $3 != ".."
                Push $0
                StrCpy $0 "$0\$3"
                Call un.RemoveOwn
                Pop $0
            ${EndIf}
            FindNext $2 $3
        ${Loop}
        FindClose $2
    ${EndIf}
    RMDir "$0"
    done:
    Pop $3
    Pop $2
    Pop $1
FunctionEnd

; Whether $0 is an absolute path (C:\..., C:/... or \\server\...).
Function un.IsAbsolute
    StrCpy $1 $0 2 1
    ${If} $1 == ":\"
    ${OrIf} $1 == ":/"
        StrCpy $1 1
        Return
    ${EndIf}
    StrCpy $1 $0 2
    ${If} $1 == "\\"
    ${OrIf} $1 == "//"
        StrCpy $1 1
        Return
    ${EndIf}
    StrCpy $1 0
FunctionEnd

Section "Uninstall"
    Call un.CheckNotRunning
    Call un.RemoveListed
    ; The tools the program runs from its folder, also when put there by
    ; hand rather than installed.
    Delete "$INSTDIR\yt-dlp.exe"
    Delete "$INSTDIR\ffmpeg.exe"
    Delete "$INSTDIR\ffprobe.exe"
    Delete "$INSTDIR\deno.exe"
    Delete "$INSTDIR\gpgv.exe"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    Delete "${SHORTCUT}"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"

    ; The program's own folders, where it puts them (nothing else: the
    ; user's downloads stay where they are), none of them followed where it
    ; is a link (un.RemoveOwn):
    ; - the tools it keeps itself and what it learnt of its tools, in
    ;   QStandardPaths' GenericDataLocation, that is %LOCALAPPDATA%, +
    ;   quarn-downloader\tools and quarn-downloader\cache; then that folder,
    ;   when nothing else is left in it; where that folder is itself a link,
    ;   the link alone;
    System::Call 'kernel32::GetFileAttributesW(w "$LOCALAPPDATA\quarn-downloader") i.r1'
    IntOp $2 $1 & 0x400 ; FILE_ATTRIBUTE_REPARSE_POINT
    ${If} $1 <> -1
    ${AndIf} $2 <> 0
        RMDir "$LOCALAPPDATA\quarn-downloader"
    ${Else}
        StrCpy $0 "$LOCALAPPDATA\quarn-downloader\tools"
        Call un.RemoveOwn
        StrCpy $0 "$LOCALAPPDATA\quarn-downloader\cache"
        Call un.RemoveOwn
        RMDir "$LOCALAPPDATA\quarn-downloader"
    ${EndIf}
    ; - its files for while it runs: the temporary folder + quarn-downloader;
    StrCpy $0 "$TEMP\quarn-downloader"
    Call un.RemoveOwn
    ; - what an older version learnt of its tools: %XDG_CACHE_HOME%\quarn-downloader
    ;   when that is an absolute path, else %HOME%\.cache\quarn-downloader
    ;   when that is; Windows sets neither, so usually there is none.
    ReadEnvStr $0 XDG_CACHE_HOME
    Call un.IsAbsolute
    ${If} $1 = 0
        ReadEnvStr $0 HOME
        Call un.IsAbsolute
        StrCpy $0 "$0\.cache"
    ${EndIf}
    ${If} $1 = 1
        StrCpy $0 "$0\quarn-downloader"
        Call un.RemoveOwn
    ${EndIf}
SectionEnd
