#!/usr/bin/env bash
# The package script's path on a machine that lacks a package: found as missing
# without failing on dpkg's unknown names, listed by --dry-run, handed to apt,
# and an apt refusal ends the script with one line naming the package.
# apt-get, sudo and npm are stubs on PATH, so nothing is installed.
set -u
script="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/scripts"
cp "$script" "$work/scripts/install-deps"   # no package-lock.json beside it: no npm step
unknown=zz-tarvelo-no-such-package
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Stubs: apt-get records its calls and refuses the unknown package.
cat > "$work/bin/apt-get" <<STUB
#!/bin/sh
echo "apt-get \$*" >> "$work/calls"
case "\$*" in *$unknown*) echo "E: Unable to locate package $unknown"; exit 100 ;; esac
exit 0
STUB
printf '#!/bin/sh\n"$@"\n' > "$work/bin/sudo"
printf '#!/bin/sh\necho "npm $*" >> "%s/calls"\n' "$work" > "$work/bin/npm"
chmod +x "$work/bin/"*
run() { PATH="$work/bin:$PATH" bash "$work/scripts/install-deps" "$@" > "$work/out" 2>&1; }

# 1. --dry-run lists the unknown package as missing and exits 0, installing nothing.
rm -f "$work/calls"
run --dry-run "$unknown"; status=$?
[ "$status" -eq 0 ] || fail "--dry-run exited $status: $(cat "$work/out")"
grep -q "would install.*$unknown" "$work/out" || fail "--dry-run did not list $unknown: $(cat "$work/out")"
[ ! -e "$work/calls" ] || fail "--dry-run called an installer: $(cat "$work/calls")"

# 2. A real run says what it installs, asks apt for the package, and stops with
#    one line naming it when apt cannot install it.
rm -f "$work/calls"
run "$unknown"; status=$?
[ "$status" -ne 0 ] || fail "an uninstallable package did not fail the script"
grep -q "installing.*$unknown" "$work/out" || fail "no line says what is installed: $(cat "$work/out")"
grep -q "install.*$unknown" "$work/calls" 2>/dev/null || fail "apt-get was not asked for $unknown"
[ "$(grep -c "cannot install package $unknown" "$work/out")" -eq 1 ] ||
  fail "the refusal does not name the package in one line: $(cat "$work/out")"

# 3. With nothing missing (the extra name being an installed package), no installer runs.
rm -f "$work/calls"
run --dry-run bash; status=$?
[ "$status" -eq 0 ] || fail "--dry-run with an installed extra exited $status"
! grep -q "would install.* bash\( \|$\)" "$work/out" || fail "an installed package was listed as missing"

[ "$failures" -eq 0 ] && echo "install-deps: all checks passed"
exit "$failures"
