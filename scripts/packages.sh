# Sourced by the scripts: ensure_packages installs the Debian packages given
# that are missing (as root), or prints the apt-get line to run and fails.

# What building Quillane and running its tests need.
base_packages=(
  cmake g++ ninja-build pkg-config
  qt6-base-dev qt6-svg-dev qt6-tools-dev qt6-l10n-tools libgl-dev fonts-liberation fonts-dejavu-core
  libxxhash-dev libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth openbox x11-utils
  bash-completion tmux groff-base
  libfuse3-dev fuse3
)

# What the benchmarks measure against (bench/run): general text tools, and
# CMake's manual as a real site.
bench_packages=(sd rpl cmake-doc)

# What building and checking the Debian package needs besides.
package_packages=(dpkg-dev lintian appstream desktop-file-utils)

ensure_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    # apt's and dpkg's words go to standard error: a script's standard
    # output is its answer (scripts/package prints the package's path).
    apt-get update -qq >&2
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >&2
  else
    echo "Quillane needs these Debian packages. Install them with:" >&2
    echo "  sudo apt-get install ${missing[*]}" >&2
    return 1
  fi
}
