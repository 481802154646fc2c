# Shared by the scripts: where the repository is, and installing what a step needs.

repo=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

# Installs the Debian packages that are missing, as root; otherwise says which to install.
need_packages() {
  missing=""
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      missing="$missing $package"
  done
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Please install these Debian packages first:$missing" >&2
    exit 1
  fi
  echo "Installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  # The package lists of a fresh machine may be missing or stale.
  apt-get install -y -q --no-install-recommends $missing > /dev/null 2>&1 ||
    { apt-get update -q > /dev/null && apt-get install -y -q --no-install-recommends $missing > /dev/null; }
}

build_packages="build-essential cmake ninja-build pkg-config libgtest-dev libgmock-dev
  libbenchmark-dev libassimp-dev"
test_packages="python3 python3-stl python3-numpy locales acl"

# Node.js and npm, unless the machine has them already (some ship npm inside nodejs).
need_node() {
  command -v node > /dev/null && command -v npm > /dev/null || need_packages nodejs npm
}

# Builds the release tree, build/, whose tools land in build/bin.
build_release() {
  need_packages $build_packages
  cmake --preset release > /dev/null
  cmake --build --preset release -j "$jobs"
}
