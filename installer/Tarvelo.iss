; The Windows installer script. Its versions come from version.iss only.
#include "version.iss"

#define MyAppName "Tarvelo"
#define MyAppExeName "Tarvelo.exe"

[Setup]
AppId={{6C1A3E52-7F4B-4C7E-9C0D-2B5F0E9A7D31}
AppName={#MyAppName}
AppVersion={#MyAppVersion}
VersionInfoVersion={#MyAppFileVersion}
VersionInfoProductVersion={#MyAppProductVersion}
DefaultDirName={localappdata}\Programs\{#MyAppName}
DisableProgramGroupPage=yes
PrivilegesRequired=lowest
OutputBaseFilename=Tarvelo-Setup-{#MyAppVersion}
Compression=lzma2
SolidCompression=yes

[Files]
Source: "..\dist\Tarvelo\*"; DestDir: "{app}"; Flags: ignoreversion recursesubdirs createallsubdirs

[Icons]
Name: "{autoprograms}\{#MyAppName}"; Filename: "{app}\{#MyAppExeName}"

[Run]
Filename: "{app}\{#MyAppExeName}"; Flags: nowait postinstall skipifsilent
