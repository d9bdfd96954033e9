#!/usr/bin/env bash
# The README's Quick start line that builds and installs the package, run as
# it is written, on a machine that lacks a package scripts/package needs
# (lintian): stand-ins on PATH make dpkg-query report lintian missing and
# apt-get talk on standard output as it does while it installs, before they
# hand over to the real ones. The package must then be installed; it is
# removed again at the end. Needs root (apt-get).
#   tests/package/quick_start.sh
set -uo pipefail
cd "$(dirname "$0")/../.."
passed=0 failed=0
check() {
  local what=$1
  shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $what" >&2; fi
}
line=$(grep -o 'sudo apt-get install "./$(scripts/package)"' README.md | head -n 1)
bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
cat >"$bin/dpkg-query" <<'STAND_IN'
#!/bin/sh
for last; do :; done
if [ "$last" = lintian ]; then
  echo "dpkg-query: no packages found matching lintian" >&2
  exit 1
fi
exec /usr/bin/dpkg-query "$@"
STAND_IN
cat >"$bin/apt-get" <<'STAND_IN'
#!/bin/sh
echo "Reading package lists..."
echo "Selecting previously unselected package lintian."
exec /usr/bin/apt-get "$@"
STAND_IN
# As root, sudo may be missing: it then only runs the command.
command -v sudo >/dev/null || printf '#!/bin/sh\nexec "$@"\n' >"$bin/sudo"
chmod +x "$bin"/*
# apt-get asks nothing (the package brings nothing else in), and waits for
# another apt to finish rather than failing.
printf 'APT::Get::Assume-Yes "true";\nDPkg::Lock::Timeout "600";\n' >"$bin/apt.conf"

/usr/bin/dpkg-query -W -f='${Status}' quillane 2>/dev/null | grep -q 'install ok installed' &&
  DEBIAN_FRONTEND=noninteractive /usr/bin/apt-get remove -y -qq -o DPkg::Lock::Timeout=600 quillane >/dev/null
check "README has the install line" test -n "$line"
check "the install line, as written" env PATH="$bin:$PATH" APT_CONFIG="$bin/apt.conf" \
  DEBIAN_FRONTEND=noninteractive bash -c "$line"
check "quillane is installed" sh -c "/usr/bin/dpkg-query -W -f='\${Status}' quillane | grep -qx 'install ok installed'"
check "it runs" sh -c '/usr/bin/quillane-batch --version | grep -q "^quillane-batch "'
check "it recommends bash-completion" sh -c "/usr/bin/dpkg-query -W -f='\${Recommends}' quillane | grep -q bash-completion"
check "scripts/package prints only the path" sh -c 'out=$(scripts/package 2>/dev/null); [ "$out" = "$(ls build-package/quillane_*.deb)" ]'
DEBIAN_FRONTEND=noninteractive /usr/bin/apt-get remove -y -qq -o DPkg::Lock::Timeout=600 quillane >/dev/null
check "removed again" sh -c '! test -e /usr/bin/quillane-batch'
echo "quick start: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
