# Writes the update manifest of a release: the installer's name, address,
# checksum and size, with the version read from the version assets.
param(
  [Parameter(Mandatory = $true)][string]$Installer,
  [Parameter(Mandatory = $true)][string]$PackageUrl,
  [string]$Channel = 'commercial',
  [string[]]$Notes = @(),
  [string]$OutFile = 'update_manifest.json'
)
$ErrorActionPreference = 'Stop'
$assetsFile = Join-Path ([System.IO.Path]::GetTempPath()) 'tarvelo-version-assets.json'
& (Join-Path $PSScriptRoot 'write_version_assets.ps1') -OutFile $assetsFile
$VersionInfo = Get-Content -Raw -Encoding UTF8 $assetsFile | ConvertFrom-Json
$item = Get-Item $Installer
$manifest = [ordered]@{
  product = 'Tarvelo'
  version = $VersionInfo.app_version
  channel = $Channel
  package_type = 'installer'
  package_name = $item.Name
  package_url = $PackageUrl
  sha256 = (Get-FileHash -Algorithm SHA256 $item.FullName).Hash.ToLowerInvariant()
  size_bytes = $item.Length
  notes = $Notes
  release_date = (Get-Date -Format 'yyyy-MM-dd')
  requires_restart = $true
  min_supported_version = $VersionInfo.min_supported_version
}
$manifest | ConvertTo-Json | Set-Content -Encoding UTF8 -Path $OutFile
