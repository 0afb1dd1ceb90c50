#!/bin/sh
# A stand-in for the application's installer in tests. It records its
# arguments (FAKE_INSTALLER_RECORD), honours /DIR= and /LOG=, and writes the
# application into the folder: a Tarvelo.exe that keeps running for a while
# (FAKE_APP_MODE=stay, the default; its pid goes to FAKE_APP_PID_FILE) or ends
# at once (FAKE_APP_MODE=exit). FAKE_INSTALLER_EXIT makes it fail with that code.
dir=""
log=""
for arg in "$@"; do
  case "$arg" in
    /DIR=*) dir=${arg#/DIR=} ;;
    /LOG=*) log=${arg#/LOG=} ;;
  esac
done
if [ -n "${FAKE_INSTALLER_RECORD:-}" ]; then
  printf '%s\n' "$@" >"$FAKE_INSTALLER_RECORD"
fi
if [ -n "$log" ]; then
  echo "fake installer: $*" >"$log"
fi
code=${FAKE_INSTALLER_EXIT:-0}
if [ "$code" != 0 ]; then
  exit "$code"
fi
[ -n "$dir" ] || exit 3
mkdir -p "$dir" || exit 4
if [ "${FAKE_APP_MODE:-stay}" = exit ]; then
  printf '#!/bin/sh\nexit 0\n' >"$dir/Tarvelo.exe"
else
  printf '#!/bin/sh\n[ -n "${FAKE_APP_PID_FILE:-}" ] && echo $$ >"$FAKE_APP_PID_FILE"\nexec sleep %s\n' \
    "${FAKE_APP_SECONDS:-5}" >"$dir/Tarvelo.exe"
fi
chmod +x "$dir/Tarvelo.exe"
exit 0
