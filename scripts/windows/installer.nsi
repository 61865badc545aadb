; The Windows installer of Orcavix, made by scripts/windows/build.sh:
;   makensis -INPUTCHARSET UTF8 -DGENERATED=<build>/generated -DOUTFILE=<setup.exe>
;            [-DSIGN=<scripts/windows/sign.sh>] installer.nsi
; GENERATED holds installer.nsh (version, publisher, icon: from CMake) and
; installer-files.nsh (the files to install and remove: from build.sh); SIGN,
; when given, signs the uninstaller and the setup as they are made.
;
; Installs either for all users (Program Files, registrations in HKLM; needs
; an administrator) or only for the user who runs it ("Somente para mim":
; %LOCALAPPDATA%\Programs\Orcavix, registrations in HKCU, no elevation), with
; shortcuts in the Start menu and on the desktop, Orcavix in the "Open with"
; list of .xml files (the default program for .xml stays as it was), and an
; uninstaller listed in the installed programs. An administrator is offered
; both; a user without administrator rights installs for himself. An update
; goes where the installed copy is.
;
; Command line: /S installs silently, /AllUsers or /CurrentUser choose the
; mode (default: all users for an administrator, as the installed copy was
; otherwise), /D=<folder> another folder. Exit codes: 0 installed, 1
; cancelled, 2 refused (Orcavix is running, or /AllUsers without
; administrator rights): nothing was changed.

; A 64-bit installer, as the program is: it sees the 64-bit Program Files
; and registry without redirection (and runs under a 64-bit-only Wine).
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma

!include "${GENERATED}/installer.nsh"
!include "${GENERATED}/installer-files.nsh"

; All users or only the user running it. "Highest": an administrator is
; asked for elevation and chooses; anyone else installs for himself without
; being asked. The uninstaller decides by where it is (un.onInit).
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "Orcavix"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Orcavix"
; An update goes where the installed copy is, in the mode it was installed.
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_NOUNINSTALL
!define MULTIUSER_INIT_FUNCTIONQUIT RefuseAndQuit
!define MULTIUSER_INSTALLMODEPAGE_TEXT_TOP "Escolha se o Orcavix será instalado para todos os usuários deste computador ou somente para você. $(^ClickNext)"
!define MULTIUSER_INSTALLMODEPAGE_TEXT_ALLUSERS "Para todos os usuários (em Arquivos de Programas)"
!define MULTIUSER_INSTALLMODEPAGE_TEXT_CURRENTUSER "Somente para mim"
!define MULTIUSER_INSTALLMODEPAGE_SHOWUSERNAME
!define MULTIUSER_INIT_TEXT_ALLUSERSNOTPOSSIBLE "Para instalar o Orcavix para todos os usuários é preciso ser administrador."
!include "MultiUser.nsh"
!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "Integration.nsh"
!include "LogicLib.nsh"

!define APP_KEY "Software\Classes\Applications\orcavix.exe"
!define PROG_ID "${ORCAVIX_APP_ID}.xml"
!define PROG_ID_KEY "Software\Classes\${PROG_ID}"
!define XML_KEY "Software\Classes\.xml"
!define OPEN_WITH_KEY "${XML_KEY}\OpenWithProgids"
!define APP_PATH_KEY "Software\Microsoft\Windows\CurrentVersion\App Paths\orcavix.exe"
; The installed tree is the one `cmake --install` makes: programs in bin\.
!define PROGRAM "$INSTDIR\bin\orcavix.exe"
; The mutex the program holds while it runs (app/main.cpp). Global: a copy
; installed for all users may run in another user's session; that user's
; mutex may refuse access to this one, which still tells that it exists.
!define RUNNING_MUTEX "Global\OrcavixRunning"
!define SYNCHRONIZE 0x00100000
!define ERROR_ACCESS_DENIED 5
!define EXIT_REFUSED 2

; Signing, when build.sh was given a certificate: each file as it is made.
!ifdef SIGN
    !uninstfinalize '"${SIGN}" "%1"' = 0
    !finalize '"${SIGN}" "%1"' = 0
!endif

Name "Orcavix"
OutFile "${OUTFILE}"
BrandingText "Orcavix ${ORCAVIX_VERSION}"

VIProductVersion "${ORCAVIX_VERSION_QUAD}"
VIFileVersion "${ORCAVIX_VERSION_QUAD}"
VIAddVersionKey /LANG=1046 "ProductName" "Orcavix"
VIAddVersionKey /LANG=1046 "ProductVersion" "${ORCAVIX_VERSION}"
VIAddVersionKey /LANG=1046 "FileVersion" "${ORCAVIX_VERSION}"
VIAddVersionKey /LANG=1046 "FileDescription" "Instalação do Orcavix ${ORCAVIX_VERSION}"
VIAddVersionKey /LANG=1046 "CompanyName" "${ORCAVIX_PUBLISHER}"
VIAddVersionKey /LANG=1046 "LegalCopyright" "${ORCAVIX_COPYRIGHT}"

!define MUI_ICON "${ORCAVIX_ICON}"
!define MUI_UNICON "${ORCAVIX_ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Executar o Orcavix"
!define MUI_FINISHPAGE_RUN_FUNCTION StartProgram
!insertmacro MUI_PAGE_WELCOME
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "PortugueseBR"

; Quits with EXIT_REFUSED before anything was changed.
!macro RefuseAndQuit_ un
Function ${un}RefuseAndQuit
    SetErrorLevel ${EXIT_REFUSED}
    Quit
FunctionEnd
!macroend
!insertmacro RefuseAndQuit_ ""
!insertmacro RefuseAndQuit_ "un."

; Waits until no Orcavix runs: its files cannot be replaced nor removed
; while it does. Silently (/S), refuses at once.
!macro WaitUntilClosed_ un
Function ${un}WaitUntilClosed
    check:
    System::Call 'kernel32::OpenMutexW(i ${SYNCHRONIZE}, i 0, w "${RUNNING_MUTEX}") p .r0 ?e'
    Pop $1
    ${If} $0 P= 0
    ${AndIf} $1 <> ${ERROR_ACCESS_DENIED}
        Return
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r0)'
    ${If} ${Silent}
        Call ${un}RefuseAndQuit
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Feche o Orcavix para continuar." /SD IDCANCEL IDRETRY check
    SetErrorLevel 1
    Quit
FunctionEnd
!macroend
!insertmacro WaitUntilClosed_ ""
!insertmacro WaitUntilClosed_ "un."

Function .onInit
    ; /D=<folder> wins over the default and the installed copy's folder.
    StrCpy $R9 $INSTDIR
    ; Said here, without a message box: silently MultiUser.nsh would wait
    ; on one.
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/AllUsers" $R1
    ${IfNot} ${Errors}
    ${AndIf} ${Silent}
        UserInfo::GetAccountType
        Pop $R1
        ${If} $R1 != "Admin"
        ${AndIf} $R1 != "Power"
            Call RefuseAndQuit
        ${EndIf}
    ${EndIf}
    !insertmacro MULTIUSER_INIT
    ${If} $R9 != ""
        StrCpy $INSTDIR $R9
    ${EndIf}
    Call WaitUntilClosed
FunctionEnd

; From the finish page. An installer for all users runs elevated, and so
; would the program it starts: Explorer starts it as the user instead.
Function StartProgram
    SetOutPath "$INSTDIR\bin"
    ${If} $MultiUser.InstallMode == "AllUsers"
        Exec '"$WINDIR\explorer.exe" "${PROGRAM}"'
    ${Else}
        Exec '"${PROGRAM}"'
    ${EndIf}
FunctionEnd

Section "Orcavix"
    !insertmacro OrcavixInstallFiles
    SetOutPath "$INSTDIR\bin"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    ; Started in the program's folder; the program itself then moves to the
    ; user's Documents (app/program_setup.cpp), whichever user starts it.
    CreateShortCut "$SMPROGRAMS\Orcavix.lnk" "${PROGRAM}" "" "${PROGRAM}" 0
    CreateShortCut "$DESKTOP\Orcavix.lnk" "${PROGRAM}" "" "${PROGRAM}" 0

    ; "Open with": the program and a file type of its own, offered for .xml.
    ; The .xml keys the installer creates (a per-user install often finds
    ; none) are noted, for the uninstaller to remove them once empty.
    ReadRegDWORD $0 SHCTX "${UNINSTALL_KEY}" "CreatedXmlKey"
    ClearErrors
    EnumRegKey $1 SHCTX "${XML_KEY}" 0
    ${If} ${Errors}
    ${OrIf} $0 = 1
        StrCpy $0 1
    ${Else}
        StrCpy $0 0
    ${EndIf}
    ReadRegDWORD $2 SHCTX "${UNINSTALL_KEY}" "CreatedOpenWithKey"
    ClearErrors
    EnumRegKey $1 SHCTX "${OPEN_WITH_KEY}" 0
    ${If} ${Errors}
    ${OrIf} $2 = 1
        StrCpy $2 1
    ${Else}
        StrCpy $2 0
    ${EndIf}
    WriteRegStr SHCTX "${APP_KEY}" "FriendlyAppName" "Orcavix"
    WriteRegStr SHCTX "${APP_KEY}\DefaultIcon" "" "${PROGRAM},0"
    WriteRegStr SHCTX "${APP_KEY}\shell\open\command" "" '"${PROGRAM}" "%1"'
    WriteRegStr SHCTX "${APP_KEY}\SupportedTypes" ".xml" ""
    WriteRegStr SHCTX "${PROG_ID_KEY}" "" "Proposta de licitação"
    WriteRegStr SHCTX "${PROG_ID_KEY}\DefaultIcon" "" "${PROGRAM},0"
    WriteRegStr SHCTX "${PROG_ID_KEY}\shell\open\command" "" '"${PROGRAM}" "%1"'
    WriteRegNone SHCTX "${OPEN_WITH_KEY}" "${PROG_ID}"
    WriteRegStr SHCTX "${APP_PATH_KEY}" "" "${PROGRAM}"
    ${NotifyShell_AssocChanged}

    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "Orcavix"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${ORCAVIX_VERSION}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${ORCAVIX_PUBLISHER}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "${PROGRAM},0"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    !if "${ORCAVIX_SUPPORT_URL}" != ""
        WriteRegStr SHCTX "${UNINSTALL_KEY}" "URLInfoAbout" "${ORCAVIX_SUPPORT_URL}"
        WriteRegStr SHCTX "${UNINSTALL_KEY}" "HelpLink" "${ORCAVIX_SUPPORT_URL}"
    !endif
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "CreatedXmlKey" $0
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "CreatedOpenWithKey" $2
    ; In kB, as the installed programs' list shows it.
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

; The copy in this folder was installed for all users when HKLM names it as
; installed there; otherwise it was installed for the user alone. Compared in
; their short forms, as "_?=" may name the folder either way.
Function un.onInit
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
        GetFullPathName /SHORT $0 $0
    ${EndIf}
    GetFullPathName /SHORT $1 $INSTDIR
    ${If} $0 != ""
    ${AndIf} $0 == $1
        UserInfo::GetAccountType
        Pop $1
        ${If} $1 != "Admin"
            MessageBox MB_OK|MB_ICONSTOP "Para remover o Orcavix instalado para todos os usuários é preciso ser administrador." /SD IDOK
            Call un.RefuseAndQuit
        ${EndIf}
        SetShellVarContext all
    ${Else}
        SetShellVarContext current
    ${EndIf}
    Call un.WaitUntilClosed
FunctionEnd

Section "Uninstall"
    Delete "$SMPROGRAMS\Orcavix.lnk"
    Delete "$DESKTOP\Orcavix.lnk"

    DeleteRegValue SHCTX "${OPEN_WITH_KEY}" "${PROG_ID}"
    ReadRegDWORD $0 SHCTX "${UNINSTALL_KEY}" "CreatedOpenWithKey"
    ${If} $0 = 1
        DeleteRegKey /ifempty SHCTX "${OPEN_WITH_KEY}"
    ${EndIf}
    ReadRegDWORD $0 SHCTX "${UNINSTALL_KEY}" "CreatedXmlKey"
    ${If} $0 = 1
        DeleteRegKey /ifempty SHCTX "${XML_KEY}"
    ${EndIf}
    DeleteRegKey SHCTX "${PROG_ID_KEY}"
    DeleteRegKey SHCTX "${APP_KEY}"
    DeleteRegKey SHCTX "${APP_PATH_KEY}"
    ${NotifyShell_AssocChanged}

    ; Only what was installed: the folder may hold files of the user's.
    !insertmacro OrcavixRemoveFiles
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
