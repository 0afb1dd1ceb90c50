#!/bin/sh
# Tarvelo update helper (POSIX sh). Started detached by the application at the
# installation hand-over with -ConfigPath <configuration file>; reads nothing
# but that file. It waits until the application's processes have stopped,
# runs the installer silently into the installation folder, starts the
# updated application again when the installer succeeded, checks a moment
# later that it still runs, keeps the status record current at each step and
# writes its outcome to the result file (always before the last status).
#
# Exit codes: 0 relaunched; 10 installer missing; 11 installation folder
# missing; 20 time-out; 30 no installer process or another failure; 31
# installer failed; 40 unsafe executable path; 41 executable missing; 42
# start error; 43 no application process; 44 the application ended at once.

CONFIG_PATH=""
while [ "$#" -gt 0 ]; do
  case "$1" in
    -ConfigPath) CONFIG_PATH=${2-}; shift; [ "$#" -gt 0 ] && shift ;;
    *) shift ;;
  esac
done
if [ -z "$CONFIG_PATH" ] || [ ! -f "$CONFIG_PATH" ]; then
  echo "Update helper config file is missing: $CONFIG_PATH" >&2
  exit 1
fi

TAB=$(printf '\t')
NL='
'

# Prints cfg_<key>='<value>' lines for the configuration's keys: texts
# unescaped, numbers and flags as written, null as empty, arrays as their
# items one per line. Byte semantics (LC_ALL=C) keep UTF-8 texts intact.
read_config() {
  LC_ALL=C awk '
    function ch() { return substr(text, pos, 1) }
    function skip() { while (pos <= n && index(" \t\r\n", ch()) > 0) pos++ }
    function hexval(h,   i, v, d) {
      v = 0
      for (i = 1; i <= length(h); i++) {
        d = index("0123456789abcdef", tolower(substr(h, i, 1))) - 1
        v = v * 16 + d
      }
      return v
    }
    function utf8(code) {
      if (code < 128) return sprintf("%c", code)
      if (code < 2048) return sprintf("%c%c", 192 + int(code / 64), 128 + code % 64)
      return sprintf("%c%c%c", 224 + int(code / 4096), 128 + int(code / 64) % 64, 128 + code % 64)
    }
    function parse_string(   out, c) {
      pos++
      out = ""
      while (pos <= n) {
        c = ch()
        if (c == "\"") { pos++; return out }
        if (c == "\\") {
          pos++
          c = ch()
          if (c == "n") out = out "\n"
          else if (c == "t") out = out "\t"
          else if (c == "r") out = out "\r"
          else if (c == "b") out = out "\b"
          else if (c == "f") out = out "\f"
          else if (c == "u") { out = out utf8(hexval(substr(text, pos + 1, 4))); pos += 4 }
          else out = out c
          pos++
          continue
        }
        out = out c
        pos++
      }
      bad = 1
      return out
    }
    function parse_scalar(   start, token) {
      start = pos
      while (pos <= n && index(",]} \t\r\n", ch()) == 0) pos++
      token = substr(text, start, pos - start)
      return token == "null" ? "" : token
    }
    function parse_array(   out, count, item) {
      pos++
      out = ""
      count = 0
      while (pos <= n) {
        skip()
        if (ch() == "]") { pos++; return out }
        if (ch() == ",") { pos++; continue }
        item = ch() == "\"" ? parse_string() : parse_scalar()
        out = count++ ? out "\n" item : item
      }
      bad = 1
      return out
    }
    function quote(s,   out, i, c) {
      out = "'"'"'"
      for (i = 1; i <= length(s); i++) {
        c = substr(s, i, 1)
        out = c == "'"'"'" ? out "'"'"'\\'"'"''"'"'" : out c
      }
      return out "'"'"'"
    }
    { text = text $0 "\n" }
    END {
      n = length(text)
      pos = 1
      skip()
      if (ch() != "{") exit 1
      pos++
      while (pos <= n && !bad) {
        skip()
        c = ch()
        if (c == "}") break
        if (c == ",") { pos++; continue }
        if (c != "\"") exit 1
        key = parse_string()
        skip()
        if (ch() != ":") exit 1
        pos++
        skip()
        value = ch() == "[" ? parse_array() : ch() == "\"" ? parse_string() : parse_scalar()
        if (key ~ /^[A-Za-z0-9_]+$/) print "cfg_" key "=" quote(value)
      }
      if (bad) exit 1
    }' "$1"
}

# A JSON object from KEY TYPE VALUE triples, in one awk run. Types: s text,
# S text or null when empty, n number or null when empty, r raw (true/false).
# The values reach awk as operands of a program that ends in BEGIN, so they
# are taken as they stand (no escape processing, no assignments).
json_object() {
  LC_ALL=C awk 'BEGIN {
    for (i = 1; i < 32; i++) code[sprintf("%c", i)] = i
    out = "{"
    for (i = 1; i + 2 < ARGC; i += 3) {
      key = ARGV[i]; type = ARGV[i + 1]; value = ARGV[i + 2]
      if ((type == "S" || type == "n") && value == "") text = "null"
      else if (type == "n" || type == "r") text = value
      else {
        text = "\""
        for (j = 1; j <= length(value); j++) {
          c = substr(value, j, 1)
          if (c == "\"") text = text "\\\""
          else if (c == "\\") text = text "\\\\"
          else if (c == "\n") text = text "\\n"
          else if (c == "\r") text = text "\\r"
          else if (c == "\t") text = text "\\t"
          else if (c in code) text = text sprintf("\\u%04x", code[c])
          else text = text c
        }
        text = text "\""
      }
      out = out (i > 1 ? "," : "") "\n  \"" key "\": " text
    }
    printf "%s\n}", out
    exit
  }' "$@"
}

random_hex() {
  # shellcheck disable=SC2046 # the words are the bytes
  set -- $(od -An -N16 -tx1 /dev/urandom 2>/dev/null)
  printf '%s' "$@"
}

local_now() { date +%Y-%m-%dT%H:%M:%S.%7N%:z; }
utc_now() { date -u +%Y-%m-%dT%H:%M:%S.%7NZ; }
now_ms() { date +%s%3N; }

log_line() {
  printf '%s %s\r\n' "$(local_now)" "$1" >>"$LOG_PATH" 2>/dev/null
}

# Writes $2 to $1 through a temporary file in the same folder and a rename,
# so readers see the old or the new file, never a partial one.
atomic_write() {
  dest=$1
  if [ -z "$dest" ]; then
    HELPER_ERROR="Atomic JSON destination path is required."
    return 1
  fi
  case "$dest" in /*) ;; *) dest="$(pwd)/$dest" ;; esac
  folder=${dest%/*}
  if [ -z "$folder" ]; then
    HELPER_ERROR="Atomic JSON destination directory is required."
    return 1
  fi
  mkdir -p "$folder" || { HELPER_ERROR="Cannot create $folder"; return 1; }
  tmp="$folder/.${dest##*/}.$$.$(random_hex).tmp"
  if printf '%s' "$2" >"$tmp" && mv -f "$tmp" "$dest"; then
    return 0
  fi
  rm -f "$tmp"
  HELPER_ERROR="Cannot write $dest"
  return 1
}

write_status() {
  atomic_write "$STATUS_PATH" "$(json_object \
    status s "$1" \
    operation_id s "$OPERATION_ID" \
    from_version s "$FROM_VERSION" \
    target_version s "$TARGET_VERSION" \
    package_path s "$INSTALLER_PATH" \
    install_dir s "$INSTALL_DIR" \
    helper_result_path s "$RESULT_PATH" \
    updated_at s "$(utc_now)" \
    message s "$2" \
    error S "${3-}")"
}

write_result() {
  atomic_write "$RESULT_PATH" "$(json_object \
    operation_id s "$OPERATION_ID" \
    from_version s "$FROM_VERSION" \
    target_version s "$TARGET_VERSION" \
    installer_path s "$INSTALLER_PATH" \
    install_dir s "$INSTALL_DIR" \
    installer_exit_code n "$INSTALLER_EXIT_CODE" \
    installer_finished_at S "$INSTALLER_FINISHED_AT" \
    relaunch_attempted r "$RELAUNCH_ATTEMPTED" \
    relaunch_executable s "$APPLICATION_EXECUTABLE" \
    relaunch_pid n "$RELAUNCH_PID" \
    relaunch_status s "$RELAUNCH_STATUS" \
    error S "$RESULT_ERROR" \
    completed_at S "$COMPLETED_AT")"
}

# Ends the helper: the result first, then the last status, then the exit code.
finish() {
  RELAUNCH_STATUS=$2
  RESULT_ERROR=$3
  COMPLETED_AT=$(utc_now)
  if [ "$2" = installer_failed ] && [ -z "$INSTALLER_EXIT_CODE" ]; then
    log_line "Installer start/status result: failed operation_id=$OPERATION_ID detail=$3"
  fi
  write_result
  if [ "$1" -eq 0 ]; then
    write_status relaunch_started "The updated application was relaunched."
  else
    write_status failed "The update failed." "$3"
  fi
  exit "$1"
}

# Any other failure of the main sequence ends the helper with 30.
fail_unexpected() {
  if [ "$INSTALLER_EXIT_CODE" = 0 ]; then
    log_line "Application relaunch result: failed operation_id=$OPERATION_ID error_type=HelperError detail=$1"
    finish 30 relaunch_failed "$1"
  fi
  finish 30 installer_failed "$1"
}

# A process counts as running while its /proc entry exists and it is not a
# zombie (an ended child nobody has reaped yet). Redirections apply left to
# right: stderr is silenced before the /proc file of a process that already
# left fails to open.
process_running() {
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
  state=${stat##*) }
  state=${state%% *}
  [ "$state" != Z ] && [ "$state" != X ]
}

process_name() {
  read -r comm 2>/dev/null <"/proc/$1/comm" && printf '%s' "$comm"
}
process_executable() { readlink "/proc/$1/exe" 2>/dev/null; }

# "<pid> TAB <name> TAB <executable>" for every process whose executable lies
# inside the installation folder (the folder followed by a separator).
install_dir_processes() {
  find /proc -mindepth 2 -maxdepth 2 -name exe -printf '%h\t%l\n' 2>/dev/null |
    while IFS="$TAB" read -r proc_dir target; do
      pid=${proc_dir#/proc/}
      [ "$pid" = "$$" ] && continue
      case "$target" in
        "$INSTALL_PREFIX"/*)
          process_running "$pid" && printf '%s\t%s\t%s\n' "$pid" "$(process_name "$pid")" "$target"
          ;;
      esac
    done
}

log_snapshot() {
  if [ -z "$2" ]; then
    log_line "$1 process snapshot: none"
    return
  fi
  printf '%s\n' "$2" | while IFS="$TAB" read -r pid name target; do
    [ -n "$pid" ] && log_line "$1 process snapshot: pid=$pid name=$name executable=$target"
  done
}

# The installer's command line as it is logged: switches of the form
# /NAME="value" and words without blanks or quotes as they stand, others
# quoted with their quotes and trailing backslashes escaped.
quote_argument() {
  case "$1" in
    /*=\"*\") printf '%s' "$1"; return ;;
  esac
  case "$1" in
    *[[:space:]\"]*) ;;
    *) printf '%s' "$1"; return ;;
  esac
  ARG_TEXT=$1 LC_ALL=C awk 'BEGIN {
    s = ENVIRON["ARG_TEXT"]; out = "\""; slashes = 0
    for (i = 1; i <= length(s); i++) {
      c = substr(s, i, 1)
      if (c == "\\") { slashes++; continue }
      if (c == "\"") { for (k = 0; k < slashes * 2; k++) out = out "\\"; out = out "\\\"" }
      else { for (k = 0; k < slashes; k++) out = out "\\"; out = out c }
      slashes = 0
    }
    for (k = 0; k < slashes * 2; k++) out = out "\\"
    printf "%s\"", out
  }'
}

# --- configuration ---------------------------------------------------------
config_lines=$(read_config "$CONFIG_PATH") || {
  echo "Update helper config file is not valid JSON: $CONFIG_PATH" >&2
  exit 1
}
cfg_operation_id=""; cfg_from_version=""; cfg_target_version=""; cfg_installer_path=""
cfg_install_dir=""; cfg_application_executable=""; cfg_helper_result_path=""
cfg_status_path=""; cfg_log_path=""; cfg_wait_pids=""; cfg_timeout_seconds=""
cfg_extra_installer_args=""; cfg_poll_interval_milliseconds=""; cfg_relaunch_check_seconds=""
cfg_installer_timeout_seconds=""
eval "$config_lines"

OPERATION_ID=$cfg_operation_id
FROM_VERSION=$cfg_from_version
TARGET_VERSION=$cfg_target_version
INSTALLER_PATH=$cfg_installer_path
INSTALL_DIR=$cfg_install_dir
APPLICATION_EXECUTABLE=$cfg_application_executable
RESULT_PATH=$cfg_helper_result_path
STATUS_PATH=$cfg_status_path
LOG_PATH=$cfg_log_path
WAIT_PIDS=$cfg_wait_pids
TIMEOUT_SECONDS=${cfg_timeout_seconds:-90}
POLL_MS=${cfg_poll_interval_milliseconds:-500}
RELAUNCH_CHECK_SECONDS=${cfg_relaunch_check_seconds:-3}
INSTALLER_TIMEOUT_SECONDS=${cfg_installer_timeout_seconds:-1800}
POLL_SECONDS=$(awk -v ms="$POLL_MS" 'BEGIN { printf "%.3f", ms / 1000 }')
[ -n "$POLL_SECONDS" ] || POLL_SECONDS=0.5

INSTALLER_EXIT_CODE=""
INSTALLER_FINISHED_AT=""
RELAUNCH_ATTEMPTED=false
RELAUNCH_PID=""
RELAUNCH_STATUS=not_attempted
RESULT_ERROR=""
COMPLETED_AT=""

INSTALL_PREFIX=$INSTALL_DIR
case "$INSTALL_PREFIX" in /*) ;; *) INSTALL_PREFIX="$(pwd)/$INSTALL_PREFIX" ;; esac
while [ "${INSTALL_PREFIX%/}" != "$INSTALL_PREFIX" ]; do INSTALL_PREFIX=${INSTALL_PREFIX%/}; done

pid_list=""
for pid in $WAIT_PIDS; do pid_list="${pid_list:+$pid_list,}$pid"; done
mkdir -p "${LOG_PATH%/*}" 2>/dev/null
log_line "Update helper started: operation_id=$OPERATION_ID pid=$$ config=$CONFIG_PATH installer=$INSTALLER_PATH install_dir=$INSTALL_DIR wait_pids=$pid_list"

# --- waiting for the application -------------------------------------------
if [ ! -f "$INSTALLER_PATH" ]; then
  log_line "Process shutdown result: failed installer file missing"
  finish 10 installer_failed "Installer file is missing."
fi
if [ ! -d "$INSTALL_DIR" ]; then
  log_line "Process shutdown result: failed install directory missing"
  finish 11 installer_failed "Install directory is missing."
fi

log_line "Process wait started: timeout_seconds=$TIMEOUT_SECONDS install_dir=$INSTALL_DIR wait_pids=$pid_list"
deadline=$(( $(now_ms) + TIMEOUT_SECONDS * 1000 ))
waited=""
seen=" "
for pid in $WAIT_PIDS; do
  case "$pid" in '' | *[!0-9]*) continue ;; esac
  [ "$pid" -gt 0 ] || continue
  case "$seen" in *" $pid "*) continue ;; esac
  seen="$seen$pid "
  if process_running "$pid"; then
    name=$(process_name "$pid")
    target=$(process_executable "$pid")
    waited="$waited$pid$TAB$name$TAB$target$NL"
    log_line "Waiting for application process to stop: pid=$pid name=$name executable=$target"
    while process_running "$pid"; do
      if [ "$(now_ms)" -ge "$deadline" ]; then
        log_line "Process shutdown result: timeout pid=$pid"
        finish 20 installer_failed "Timed out waiting for the application process to stop."
      fi
      sleep "$POLL_SECONDS"
    done
    log_line "Application process stopped: pid=$pid"
  else
    log_line "Application process already stopped before wait: pid=$pid"
  fi
done
log_snapshot wait-pids "${waited%"$NL"}"

while :; do
  busy=$(install_dir_processes)
  if [ -z "$busy" ]; then
    log_snapshot before-installer ""
    break
  fi
  log_snapshot waiting-install-dir-locks "$busy"
  if [ "$(now_ms)" -ge "$deadline" ]; then
    log_line "Process shutdown result: timeout install_dir=$INSTALL_DIR"
    finish 20 installer_failed "Timed out waiting for install directory processes to stop."
  fi
  sleep "$POLL_SECONDS"
done

# --- the installer ----------------------------------------------------------
INSTALLER_LOG="${LOG_PATH%/*}/inno_setup_$(date +%Y%m%d_%H%M%S).log"
command_line=""
old_ifs=$IFS
IFS=$NL
set --
for arg in $cfg_extra_installer_args; do
  set -- "$@" "$arg"
  command_line="$command_line$(quote_argument "$arg") "
done
IFS=$old_ifs
set -- "$@" "/DIR=$INSTALL_DIR" "/LOG=$INSTALLER_LOG"
command_line="$command_line/DIR=\"$INSTALL_DIR\" /LOG=\"$INSTALLER_LOG\""

log_line "Process shutdown result: success"
log_line "Process wait completed: install_dir=$INSTALL_DIR"
log_line "Installer target directory argument: /DIR=$INSTALL_DIR"
log_line "Installer log path: $INSTALLER_LOG"
log_line "Inno log path: $INSTALLER_LOG"
log_line "Installer start command: installer=$INSTALLER_PATH args=$command_line"
log_line "Starting update installer after shutdown: installer=$INSTALLER_PATH args=$command_line"

write_status installer_running "The update installer is running." || fail_unexpected "$HELPER_ERROR"

installer_folder=${INSTALLER_PATH%/*}
(cd "$installer_folder" && exec "$INSTALLER_PATH" "$@") </dev/null >/dev/null 2>&1 &
INSTALLER_PID=$!
if [ -z "$INSTALLER_PID" ]; then
  log_line "Installer start result: failed process was not returned"
  finish 30 installer_failed "Installer process was not returned."
fi
log_line "Installer start result: success pid=$INSTALLER_PID"

installer_deadline=$(( $(now_ms) + INSTALLER_TIMEOUT_SECONDS * 1000 ))
while process_running "$INSTALLER_PID"; do
  if [ "$(now_ms)" -ge "$installer_deadline" ]; then
    kill "$INSTALLER_PID" 2>/dev/null
    log_line "Installer result: timeout operation_id=$OPERATION_ID pid=$INSTALLER_PID"
    finish 20 installer_failed "Timed out waiting for the installer to finish."
  fi
  sleep "$POLL_SECONDS"
done
wait "$INSTALLER_PID"
INSTALLER_EXIT_CODE=$?
INSTALLER_FINISHED_AT=$(utc_now)
log_line "Installer exit code: $INSTALLER_EXIT_CODE"
if [ "$INSTALLER_EXIT_CODE" -ne 0 ]; then
  log_line "Installer result: failed operation_id=$OPERATION_ID exit_code=$INSTALLER_EXIT_CODE"
  finish 31 installer_failed "Installer exited with code $INSTALLER_EXIT_CODE."
fi

# --- the relaunch -----------------------------------------------------------
write_status relaunch_pending "Installation completed; relaunching the updated application." ||
  fail_unexpected "$HELPER_ERROR"
RELAUNCH_ATTEMPTED=true

executable=$APPLICATION_EXECUTABLE
case "$executable" in /*) ;; *) executable="$(pwd)/$executable" ;; esac
executable_name=$(printf '%s' "${executable##*/}" | tr '[:upper:]' '[:lower:]')
case "$executable" in
  "$INSTALL_PREFIX"/*) inside=yes ;;
  *) inside=no ;;
esac
if [ "$executable_name" != tarvelo.exe ] || [ "$inside" != yes ]; then
  log_line "Application relaunch result: failed operation_id=$OPERATION_ID error_type=UnsafeExecutablePath detail=Executable is outside install directory"
  finish 40 relaunch_failed "Application executable path is unsafe."
fi
if [ ! -f "$executable" ]; then
  log_line "Application relaunch result: failed operation_id=$OPERATION_ID error_type=FileNotFound detail=Tarvelo.exe is missing"
  finish 41 relaunch_failed "Tarvelo.exe is missing after installation."
fi

log_line "Application relaunch requested: operation_id=$OPERATION_ID executable=$executable"
if [ ! -x "$executable" ]; then
  log_line "Application relaunch result: failed operation_id=$OPERATION_ID error_type=PermissionError detail=Permission denied: $executable"
  finish 42 relaunch_failed "Permission denied: $executable"
fi
(cd "$INSTALL_DIR" && exec "$executable") </dev/null >/dev/null 2>&1 &
RELAUNCH_PID=$!
if [ -z "$RELAUNCH_PID" ]; then
  log_line "Application relaunch result: failed operation_id=$OPERATION_ID error_type=ProcessMissing detail=Start-Process returned no process"
  finish 43 relaunch_failed "Application process was not returned."
fi

sleep "$RELAUNCH_CHECK_SECONDS"
if ! process_running "$RELAUNCH_PID"; then
  log_line "Application relaunch result: failed operation_id=$OPERATION_ID error_type=EarlyExit detail=process exited immediately pid=$RELAUNCH_PID"
  finish 44 relaunch_failed "Application exited immediately after relaunch."
fi

log_line "Application relaunch result: success operation_id=$OPERATION_ID pid=$RELAUNCH_PID"
finish 0 relaunch_started ""
