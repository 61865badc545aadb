; The Windows installer of Orcavix, made by scripts/windows/build.sh:
;   makensis -INPUTCHARSET UTF8 -DGENERATED=<build>/generated -DOUTFILE=<setup.exe> installer.nsi
; GENERATED holds installer.nsh (version, publisher, icon: from CMake) and
; installer-files.nsh (the files to install and remove: from build.sh).
;
; Installs for all users into Program Files (64-bit), with shortcuts in the
; Start menu and on the desktop, Orcavix in the "Open with" list of .xml
; files (the default program for .xml stays as it was), and an uninstaller
; listed in the installed programs. /S installs silently, /D=<folder> into
; another folder.

; A 64-bit installer, as the program is: it sees the 64-bit Program Files
; and registry without redirection (and runs under a 64-bit-only Wine).
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma

!include "${GENERATED}/installer.nsh"
!include "${GENERATED}/installer-files.nsh"
!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "Integration.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Orcavix"
!define APP_KEY "Software\Classes\Applications\orcavix.exe"
!define PROG_ID "${ORCAVIX_APP_ID}.xml"
!define PROG_ID_KEY "Software\Classes\${PROG_ID}"
!define APP_PATH_KEY "Software\Microsoft\Windows\CurrentVersion\App Paths\orcavix.exe"
; The installed tree is the one `cmake --install` makes: programs in bin\.
!define PROGRAM "$INSTDIR\bin\orcavix.exe"

Name "Orcavix"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Orcavix"
RequestExecutionLevel admin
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
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "PortugueseBR"

Function .onInit
    SetShellVarContext all
    ; An update goes where the installed copy is, unless /D chose a folder.
    ${If} $INSTDIR == "$PROGRAMFILES64\Orcavix"
        ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
        ${If} $0 != ""
            StrCpy $INSTDIR $0
        ${EndIf}
    ${EndIf}
FunctionEnd

Section "Orcavix"
    !insertmacro OrcavixInstallFiles
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateShortCut "$SMPROGRAMS\Orcavix.lnk" "${PROGRAM}" "" "${PROGRAM}" 0
    CreateShortCut "$DESKTOP\Orcavix.lnk" "${PROGRAM}" "" "${PROGRAM}" 0

    ; "Open with": the program and a file type of its own, offered for .xml.
    WriteRegStr HKLM "${APP_KEY}" "FriendlyAppName" "Orcavix"
    WriteRegStr HKLM "${APP_KEY}\DefaultIcon" "" "${PROGRAM},0"
    WriteRegStr HKLM "${APP_KEY}\shell\open\command" "" '"${PROGRAM}" "%1"'
    WriteRegStr HKLM "${APP_KEY}\SupportedTypes" ".xml" ""
    WriteRegStr HKLM "${PROG_ID_KEY}" "" "Proposta de licitação"
    WriteRegStr HKLM "${PROG_ID_KEY}\DefaultIcon" "" "${PROGRAM},0"
    WriteRegStr HKLM "${PROG_ID_KEY}\shell\open\command" "" '"${PROGRAM}" "%1"'
    WriteRegNone HKLM "Software\Classes\.xml\OpenWithProgids" "${PROG_ID}"
    WriteRegStr HKLM "${APP_PATH_KEY}" "" "${PROGRAM}"
    ${NotifyShell_AssocChanged}

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Orcavix"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${ORCAVIX_VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${ORCAVIX_PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "${PROGRAM},0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    !if "${ORCAVIX_HOMEPAGE_URL}" != ""
        WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "${ORCAVIX_HOMEPAGE_URL}"
    !endif
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ; In kB, as the installed programs' list shows it.
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Function un.onInit
    SetShellVarContext all
FunctionEnd

Section "Uninstall"
    Delete "$SMPROGRAMS\Orcavix.lnk"
    Delete "$DESKTOP\Orcavix.lnk"

    DeleteRegValue HKLM "Software\Classes\.xml\OpenWithProgids" "${PROG_ID}"
    DeleteRegKey HKLM "${PROG_ID_KEY}"
    DeleteRegKey HKLM "${APP_KEY}"
    DeleteRegKey HKLM "${APP_PATH_KEY}"
    ${NotifyShell_AssocChanged}

    ; Only what was installed: the folder may hold files of the user's.
    !insertmacro OrcavixRemoveFiles
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
