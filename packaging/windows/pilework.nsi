; The Windows installer of Pilework, made by makensis from the staged files of the zip.
;
; It installs for the current user (in the user's own programs folder) or, run with the rights to,
; for every user of the machine (in Program Files); /CurrentUser and /AllUsers choose on the
; command line and /S installs without a question. It puts the game, SDL2.dll, SDL2_image.dll, the
; four pictures, the licences and the read-me into one folder, which is also the game's working
; folder, since the game reads its pictures there; a Start-menu shortcut with the game's icon, and
; an entry in the system's list of installed programs with the version and the publisher. It
; offers the game in "Open with" for the picture types the game reads, in the classes of the
; user it installs for (of the machine, for every user): the game's application key with its
; supported types and its open command, and the game among each type's OpenWithProgids. No
; type's default program changes. The uninstaller removes exactly those files, the shortcut, the
; entry, the application key and the game's value under each type (each type's OpenWithProgids
; key, and the type's key, only when nothing else is left in it), and the folder when nothing else
; is left in it.
;
; makensis gets VERSION, PUBLISHER, STAGE (the folder of the files) and OUTFILE with -D.

; A 64-bit installer for the 64-bit game: it runs wherever the game does.
Target amd64-unicode
SetCompressor /SOLID lzma

!define NAME "Pilework"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Pilework"
!define APPLICATION_KEY "Software\Classes\Applications\pilework.exe"
!define APPLICATION_PROGID "Applications\pilework.exe"

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "${NAME}"
; An uninstaller finds the mode it was installed in by the entry's place: the user's first.
!define MULTIUSER_INSTALLMODE_DEFAULT_CURRENTUSER
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!include MultiUser.nsh
!include MUI2.nsh

; Offers the game in "Open with" for the extension TYPE.
!macro OPEN_WITH TYPE
  WriteRegStr SHCTX "${APPLICATION_KEY}\SupportedTypes" "${TYPE}" ""
  WriteRegNone SHCTX "Software\Classes\${TYPE}\OpenWithProgids" "${APPLICATION_PROGID}"
!macroend

; Takes the game out of the extension TYPE's "Open with", and the keys it made there if they hold
; nothing else now.
!macro UN_OPEN_WITH TYPE
  DeleteRegValue SHCTX "Software\Classes\${TYPE}\OpenWithProgids" "${APPLICATION_PROGID}"
  DeleteRegKey /ifempty SHCTX "Software\Classes\${TYPE}\OpenWithProgids"
  DeleteRegKey /ifempty SHCTX "Software\Classes\${TYPE}"
!macroend

Name "${NAME}"
OutFile "${OUTFILE}"
BrandingText "${NAME} ${VERSION}"
!define MUI_ICON "${STAGE}\pilework.ico"
!define MUI_UNICON "${STAGE}\pilework.ico"

!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\pilework.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey "ProductName" "${NAME}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${NAME} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "MIT License"

Function .onInit
  !insertmacro MULTIUSER_INIT
FunctionEnd

Function un.onInit
  !insertmacro MULTIUSER_UNINIT
FunctionEnd

Section "Pilework"
  SetOutPath "$INSTDIR"
  File "${STAGE}\pilework.exe"
  File "${STAGE}\SDL2.dll"
  File "${STAGE}\SDL2_image.dll"
  File "${STAGE}\bl.bmp"
  File "${STAGE}\br.bmp"
  File "${STAGE}\tl.bmp"
  File "${STAGE}\tr.bmp"
  File "${STAGE}\LICENSE.txt"
  File "${STAGE}\LIBRARIES.txt"
  File "${STAGE}\README.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The shortcut's working folder is the current output path: the install folder.
  CreateShortcut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\pilework.exe" "" "$INSTDIR\pilework.exe" 0

  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\pilework.exe,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}

  ; "Open with": the picture arrives as the command line, and the game plays it.
  WriteRegStr SHCTX "${APPLICATION_KEY}" "FriendlyAppName" "${NAME}"
  WriteRegStr SHCTX "${APPLICATION_KEY}\DefaultIcon" "" "$INSTDIR\pilework.exe,0"
  WriteRegStr SHCTX "${APPLICATION_KEY}\shell\open\command" "" '"$INSTDIR\pilework.exe" "%1"'
  ; The extensions of the types the game reads: PNG, JPEG, WebP, GIF, BMP, TIFF and TGA.
  !insertmacro OPEN_WITH .png
  !insertmacro OPEN_WITH .jpg
  !insertmacro OPEN_WITH .jpeg
  !insertmacro OPEN_WITH .webp
  !insertmacro OPEN_WITH .gif
  !insertmacro OPEN_WITH .bmp
  !insertmacro OPEN_WITH .tif
  !insertmacro OPEN_WITH .tiff
  !insertmacro OPEN_WITH .tga
  ; The shell's lists of programs take the change at once.
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\${NAME}.lnk"
  Delete "$INSTDIR\pilework.exe"
  Delete "$INSTDIR\SDL2.dll"
  Delete "$INSTDIR\SDL2_image.dll"
  Delete "$INSTDIR\bl.bmp"
  Delete "$INSTDIR\br.bmp"
  Delete "$INSTDIR\tl.bmp"
  Delete "$INSTDIR\tr.bmp"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\LIBRARIES.txt"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\uninstall.exe"
  ; Only an empty folder goes: what the player put there stays.
  RMDir "$INSTDIR"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  DeleteRegKey SHCTX "${APPLICATION_KEY}"
  !insertmacro UN_OPEN_WITH .png
  !insertmacro UN_OPEN_WITH .jpg
  !insertmacro UN_OPEN_WITH .jpeg
  !insertmacro UN_OPEN_WITH .webp
  !insertmacro UN_OPEN_WITH .gif
  !insertmacro UN_OPEN_WITH .bmp
  !insertmacro UN_OPEN_WITH .tif
  !insertmacro UN_OPEN_WITH .tiff
  !insertmacro UN_OPEN_WITH .tga
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd
