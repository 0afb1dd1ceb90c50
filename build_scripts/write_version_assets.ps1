# Writes the version assets of a release as JSON, from src/core/version.h.
param([Parameter(Mandatory = $true)][string]$OutFile)
$ErrorActionPreference = 'Stop'
$root = Split-Path -Parent $PSScriptRoot
$header = Get-Content -Raw -Encoding UTF8 (Join-Path $root 'src/core/version.h')
function Get-Constant([string]$Name) {
  if ($header -match ('{0} = "([^"]*)"' -f $Name)) { return $Matches[1] }
  throw "Version constant $Name not found"
}
$appVersion = Get-Constant 'APP_VERSION'
$assets = [ordered]@{
  app_version = $appVersion
  file_version = Get-Constant 'FILE_VERSION'
  product_version = $appVersion
  min_supported_version = $appVersion
}
$assets | ConvertTo-Json | Set-Content -Encoding UTF8 -Path $OutFile
