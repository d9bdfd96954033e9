#!/usr/bin/env bash
# Checks a built Debian package: its files are where a Debian desktop looks
# for them, its programs run from the unpacked tree, its desktop entry and
# AppStream metadata validate, and lintian finds no error.
#   tests/package/check.sh build-package/quillane_VERSION_ARCH.deb
set -uo pipefail
deb=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
passed=0 failed=0
check() {
  local what=$1
  shift
  if "$@" >"$root.log" 2>&1; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $what" >&2
    cat "$root.log" >&2
  fi
  rm -f "$root.log"
}
has_files() {
  for f in usr/bin/quillane usr/bin/quillane-batch usr/share/applications/quillane.desktop \
           usr/share/icons/hicolor/scalable/apps/quillane.svg \
           usr/share/metainfo/net.quillane.Quillane.metainfo.xml \
           usr/share/man/man1/quillane.1.gz usr/share/man/man1/quillane-batch.1.gz \
           usr/share/bash-completion/completions/quillane-batch \
           usr/share/doc/quillane/copyright usr/share/doc/quillane/changelog.gz; do
    [ -f "$root/$f" ] || { echo "missing: $f"; return 1; }
  done
}
version=$(dpkg-deb -f "$deb" Version)
dpkg-deb -x "$deb" "$root"
check "files in place" has_files
check "quillane-batch runs" sh -c '"$1" --version | grep -qx "quillane-batch $2"' sh "$root/usr/bin/quillane-batch" "$version"
check "quillane runs" sh -c '"$1" --version | grep -qx "quillane $2"' sh "$root/usr/bin/quillane" "$version"
check "dependencies computed" sh -c 'dpkg-deb -f "$1" Depends | grep -q libqt6widgets6' sh "$deb"
check "manual pages render" sh -c 'for m in "$1"/usr/share/man/man1/*.gz; do
  out=$(LC_ALL=C.UTF-8 MANROFFSEQ= man --warnings -l "$m" 2>&1 >/dev/null); [ -z "$out" ] || { echo "$m: $out"; exit 1; }; done' sh "$root"
check "desktop entry" desktop-file-validate "$root/usr/share/applications/quillane.desktop"
check "AppStream metadata" appstreamcli validate --no-net "$root/usr/share/metainfo/net.quillane.Quillane.metainfo.xml"
check "lintian" lintian --fail-on error "$deb"
echo "package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
