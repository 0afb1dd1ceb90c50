# Tarvelo update helper (Windows PowerShell). Started detached by the
# application at the installation hand-over; reads nothing but its
# configuration file. It waits until the application's processes have
# stopped, runs the installer silently into the installation folder, starts
# the updated application again when the installer succeeded, checks 3 s
# later that it still runs, keeps the status record current at each step and
# writes its outcome to the result file (always before the last status).
param(
    [Parameter(Mandatory = $true)]
    [string]$ConfigPath
)

$ErrorActionPreference = "Stop"
Set-StrictMode -Version 2

if (-not (Test-Path -LiteralPath $ConfigPath -PathType Leaf)) {
    throw "Update helper config file is missing: $ConfigPath"
}

$Utf8NoBom = New-Object System.Text.UTF8Encoding($false)
$Config = [System.IO.File]::ReadAllText($ConfigPath, $Utf8NoBom) | ConvertFrom-Json
$LogPath = [string]$Config.log_path

function Write-HelperLog([string]$Message) {
    $folder = [System.IO.Path]::GetDirectoryName($LogPath)
    if ($folder -and -not (Test-Path -LiteralPath $folder)) {
        New-Item -ItemType Directory -Path $folder -Force | Out-Null
    }
    $line = (Get-Date).ToString("o") + " " + $Message + "`r`n"
    [System.IO.File]::AppendAllText($LogPath, $line, $Utf8NoBom)
}

function Write-AtomicJson([string]$Destination, $Value) {
    if ([string]::IsNullOrWhiteSpace($Destination)) { throw "Atomic JSON destination path is required." }
    $full = [System.IO.Path]::GetFullPath($Destination)
    $folder = [System.IO.Path]::GetDirectoryName($full)
    if ([string]::IsNullOrWhiteSpace($folder)) { throw "Atomic JSON destination directory is required." }
    if (-not (Test-Path -LiteralPath $folder)) { New-Item -ItemType Directory -Path $folder -Force | Out-Null }
    $name = [System.IO.Path]::GetFileName($full)
    $token = [System.Guid]::NewGuid().ToString("N")
    $temp = Join-Path $folder ("." + $name + "." + $PID + "." + $token + ".tmp")
    $backup = Join-Path $folder ("." + $name + "." + $PID + "." + $token + ".bak")
    try {
        [System.IO.File]::WriteAllText($temp, ($Value | ConvertTo-Json -Depth 12), $Utf8NoBom)
        if (Test-Path -LiteralPath $full) {
            [System.IO.File]::Replace($temp, $full, $backup)
        } else {
            [System.IO.File]::Move($temp, $full)
        }
    } finally {
        foreach ($leftover in @($temp, $backup)) {
            if (Test-Path -LiteralPath $leftover) { Remove-Item -LiteralPath $leftover -Force -ErrorAction SilentlyContinue }
        }
    }
}

$Result = [ordered]@{
    operation_id          = [string]$Config.operation_id
    from_version          = [string]$Config.from_version
    target_version        = [string]$Config.target_version
    installer_path        = [string]$Config.installer_path
    install_dir           = [string]$Config.install_dir
    installer_exit_code   = $null
    installer_finished_at = $null
    relaunch_attempted    = $false
    relaunch_executable   = [string]$Config.application_executable
    relaunch_pid          = $null
    relaunch_status       = "not_attempted"
    error                 = $null
    completed_at          = $null
}

function Write-HelperStatus([string]$Status, [string]$Message, $ErrorText) {
    Write-AtomicJson ([string]$Config.status_path) ([ordered]@{
        status             = $Status
        operation_id       = [string]$Config.operation_id
        from_version       = [string]$Config.from_version
        target_version     = [string]$Config.target_version
        package_path       = [string]$Config.installer_path
        install_dir        = [string]$Config.install_dir
        helper_result_path = [string]$Config.helper_result_path
        updated_at         = (Get-Date).ToUniversalTime().ToString("o")
        message            = $Message
        error              = $ErrorText
    })
}

function Complete-Helper([int]$Code, [string]$RelaunchStatus, $ErrorText) {
    if ([string]::IsNullOrWhiteSpace([string]$ErrorText)) { $ErrorText = $null }
    $Result.relaunch_status = $RelaunchStatus
    $Result.error = $ErrorText
    $Result.completed_at = (Get-Date).ToUniversalTime().ToString("o")
    if ($RelaunchStatus -eq "installer_failed" -and $null -eq $Result.installer_exit_code) {
        Write-HelperLog ("Installer start/status result: failed operation_id=" + $Result.operation_id + " detail=" + $ErrorText)
    }
    Write-AtomicJson ([string]$Config.helper_result_path) $Result
    if ($Code -eq 0) {
        Write-HelperStatus "relaunch_started" "The updated application was relaunched." $null
    } else {
        Write-HelperStatus "failed" "The update failed." $ErrorText
    }
    exit $Code
}

function Get-ProcessInfo([int]$ProcessId) {
    try {
        return Get-CimInstance -ClassName Win32_Process -Filter ("ProcessId = " + $ProcessId) -ErrorAction Stop
    } catch {
        return Get-WmiObject -Class Win32_Process -Filter ("ProcessId = " + $ProcessId)
    }
}

function Get-AllProcesses {
    try {
        return @(Get-CimInstance -ClassName Win32_Process -ErrorAction Stop)
    } catch {
        return @(Get-WmiObject -Class Win32_Process)
    }
}

$InstallPrefix = [System.IO.Path]::GetFullPath([string]$Config.install_dir).TrimEnd('\') + '\'

function Get-InstallDirProcesses {
    @(Get-AllProcesses | Where-Object {
        $_.ExecutablePath -and
        [System.IO.Path]::GetFullPath($_.ExecutablePath).StartsWith($InstallPrefix, [System.StringComparison]::OrdinalIgnoreCase)
    })
}

function Write-Snapshot([string]$Label, $Processes) {
    $list = @($Processes)
    if ($list.Count -eq 0) {
        Write-HelperLog ($Label + " process snapshot: none")
        return
    }
    foreach ($p in $list) {
        Write-HelperLog ($Label + " process snapshot: pid=" + $p.ProcessId + " name=" + $p.Name + " executable=" + $p.ExecutablePath)
    }
}

function Format-Argument([string]$Argument) {
    if ($Argument -match '^/[^=]+="[^"]*"$') { return $Argument }
    if ($Argument -notmatch '[\s"]') { return $Argument }
    $escaped = [regex]::Replace($Argument, '(\\*)"', { param($m) $m.Groups[1].Value * 2 + '\"' })
    $escaped = [regex]::Replace($escaped, '(\\+)$', { param($m) $m.Groups[1].Value * 2 })
    return '"' + $escaped + '"'
}

$InstallerRan = $false
try {
    $waitPids = @($Config.wait_pids | Where-Object { [int]$_ -gt 0 } | ForEach-Object { [int]$_ })
    Write-HelperLog ("Update helper started: operation_id=" + $Result.operation_id + " pid=" + $PID + " config=" + $ConfigPath + " installer=" + $Config.installer_path + " install_dir=" + $Config.install_dir + " wait_pids=" + ($waitPids -join ","))

    if (-not (Test-Path -LiteralPath ([string]$Config.installer_path) -PathType Leaf)) {
        Write-HelperLog "Process shutdown result: failed installer file missing"
        Complete-Helper 10 "installer_failed" "Installer file is missing."
    }
    if (-not (Test-Path -LiteralPath ([string]$Config.install_dir) -PathType Container)) {
        Write-HelperLog "Process shutdown result: failed install directory missing"
        Complete-Helper 11 "installer_failed" "Install directory is missing."
    }

    $timeout = [int]$Config.timeout_seconds
    Write-HelperLog ("Process wait started: timeout_seconds=" + $timeout + " install_dir=" + $Config.install_dir + " wait_pids=" + ($waitPids -join ","))
    $deadline = (Get-Date).AddSeconds($timeout)
    $found = @()
    foreach ($waitPid in ($waitPids | Select-Object -Unique)) {
        $process = Get-ProcessInfo $waitPid
        if ($process) {
            $found += $process
            Write-HelperLog ("Waiting for application process to stop: pid=" + $waitPid + " name=" + $process.Name + " executable=" + $process.ExecutablePath)
            while (Get-ProcessInfo $waitPid) {
                if ((Get-Date) -ge $deadline) {
                    Write-HelperLog ("Process shutdown result: timeout pid=" + $waitPid)
                    Complete-Helper 20 "installer_failed" "Timed out waiting for the application process to stop."
                }
                Start-Sleep -Milliseconds 500
            }
            Write-HelperLog ("Application process stopped: pid=" + $waitPid)
        } else {
            Write-HelperLog ("Application process already stopped before wait: pid=" + $waitPid)
        }
    }
    Write-Snapshot "wait-pids" $found

    while ($true) {
        $busy = Get-InstallDirProcesses
        if ($busy.Count -eq 0) {
            Write-Snapshot "before-installer" @()
            break
        }
        Write-Snapshot "waiting-install-dir-locks" $busy
        if ((Get-Date) -ge $deadline) {
            Write-HelperLog ("Process shutdown result: timeout install_dir=" + $Config.install_dir)
            Complete-Helper 20 "installer_failed" "Timed out waiting for install directory processes to stop."
        }
        Start-Sleep -Milliseconds 500
    }

    $logFolder = [System.IO.Path]::GetDirectoryName($LogPath)
    $installerLog = Join-Path $logFolder ("inno_setup_" + (Get-Date).ToString("yyyyMMdd_HHmmss") + ".log")
    $arguments = @($Config.extra_installer_args) + @('/DIR="' + $Config.install_dir + '"', '/LOG="' + $installerLog + '"')
    $commandLine = ($arguments | ForEach-Object { Format-Argument ([string]$_) }) -join " "

    Write-HelperLog "Process shutdown result: success"
    Write-HelperLog ("Process wait completed: install_dir=" + $Config.install_dir)
    Write-HelperLog ("Installer target directory argument: /DIR=" + $Config.install_dir)
    Write-HelperLog ("Installer log path: " + $installerLog)
    Write-HelperLog ("Inno log path: " + $installerLog)
    Write-HelperLog ("Installer start command: installer=" + $Config.installer_path + " args=" + $commandLine)
    Write-HelperLog ("Starting update installer after shutdown: installer=" + $Config.installer_path + " args=" + $commandLine)

    Write-HelperStatus "installer_running" "The update installer is running." $null
    $installer = Start-Process -FilePath ([string]$Config.installer_path) -ArgumentList $commandLine -WorkingDirectory ([System.IO.Path]::GetDirectoryName([string]$Config.installer_path)) -PassThru
    if (-not $installer) {
        Write-HelperLog "Installer start result: failed process was not returned"
        Complete-Helper 30 "installer_failed" "Installer process was not returned."
    }
    $InstallerRan = $true
    Write-HelperLog ("Installer start result: success pid=" + $installer.Id)
    if (-not $installer.WaitForExit(30 * 60 * 1000)) {
        try { $installer.Kill() } catch { }
        Write-HelperLog ("Installer result: timeout operation_id=" + $Result.operation_id + " pid=" + $installer.Id)
        Complete-Helper 20 "installer_failed" "Timed out waiting for the installer to finish."
    }
    $Result.installer_exit_code = $installer.ExitCode
    $Result.installer_finished_at = (Get-Date).ToUniversalTime().ToString("o")
    Write-HelperLog ("Installer exit code: " + $installer.ExitCode)
    if ($installer.ExitCode -ne 0) {
        Write-HelperLog ("Installer result: failed operation_id=" + $Result.operation_id + " exit_code=" + $installer.ExitCode)
        Complete-Helper 31 "installer_failed" ("Installer exited with code " + $installer.ExitCode + ".")
    }

    Write-HelperStatus "relaunch_pending" "Installation completed; relaunching the updated application." $null
    $Result.relaunch_attempted = $true
    $executable = [System.IO.Path]::GetFullPath([string]$Config.application_executable)
    $name = [System.IO.Path]::GetFileName($executable)
    if (-not ($name -ieq "Tarvelo.exe") -or -not $executable.StartsWith($InstallPrefix, [System.StringComparison]::OrdinalIgnoreCase)) {
        Write-HelperLog ("Application relaunch result: failed operation_id=" + $Result.operation_id + " error_type=UnsafeExecutablePath detail=Executable is outside install directory")
        Complete-Helper 40 "relaunch_failed" "Application executable path is unsafe."
    }
    if (-not (Test-Path -LiteralPath $executable -PathType Leaf)) {
        Write-HelperLog ("Application relaunch result: failed operation_id=" + $Result.operation_id + " error_type=FileNotFound detail=Tarvelo.exe is missing")
        Complete-Helper 41 "relaunch_failed" "Tarvelo.exe is missing after installation."
    }
    Write-HelperLog ("Application relaunch requested: operation_id=" + $Result.operation_id + " executable=" + $executable)
    try {
        $app = Start-Process -FilePath $executable -WorkingDirectory ([string]$Config.install_dir) -PassThru
    } catch {
        Write-HelperLog ("Application relaunch result: failed operation_id=" + $Result.operation_id + " error_type=" + $_.Exception.GetType().Name + " detail=" + $_.Exception.Message)
        Complete-Helper 42 "relaunch_failed" $_.Exception.Message
    }
    if (-not $app) {
        Write-HelperLog ("Application relaunch result: failed operation_id=" + $Result.operation_id + " error_type=ProcessMissing detail=Start-Process returned no process")
        Complete-Helper 43 "relaunch_failed" "Application process was not returned."
    }
    $Result.relaunch_pid = $app.Id
    Start-Sleep -Seconds 3
    if ($app.HasExited) {
        Write-HelperLog ("Application relaunch result: failed operation_id=" + $Result.operation_id + " error_type=EarlyExit detail=process exited immediately pid=" + $app.Id)
        Complete-Helper 44 "relaunch_failed" "Application exited immediately after relaunch."
    }
    Write-HelperLog ("Application relaunch result: success operation_id=" + $Result.operation_id + " pid=" + $app.Id)
    Complete-Helper 0 "relaunch_started" $null
} catch {
    $message = $_.Exception.Message
    if ($null -ne $Result.installer_exit_code -and $Result.installer_exit_code -eq 0) {
        Write-HelperLog ("Application relaunch result: failed operation_id=" + $Result.operation_id + " error_type=" + $_.Exception.GetType().Name + " detail=" + $message)
        Complete-Helper 30 "relaunch_failed" $message
    }
    Complete-Helper 30 "installer_failed" $message
}
