# SPDX-License-Identifier: MIT
# Shared by the scripts: where the repository is, and installing what a step needs.

# A script elsewhere than scripts/ sets MIVO_REPO before it sources this file.
repo=${MIVO_REPO:-$(cd "$(dirname "$0")/.." && pwd)}
# Parallel build and test jobs: every core, unless MIVO_JOBS says otherwise.
jobs=${MIVO_JOBS:-$(nproc 2>/dev/null || echo 2)}

# Stops the script with a message that says what failed.
fail() {
  echo "$(basename "$0"): $*" >&2
  exit 1
}

# Installs the Debian packages that are missing, as root; otherwise says which to install.
# apt-get's own messages are shown when it fails.
need_packages() {
  missing=""
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      missing="$missing $package"
  done
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    fail "please install these Debian packages first:$missing"
  fi
  echo "Installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  log=$(mktemp)
  # The package lists of a fresh machine may be missing or stale: on failure, update and retry.
  if ! apt-get install -y -q -o DPkg::Lock::Timeout=600 --no-install-recommends $missing > "$log" 2>&1; then
    apt-get update -q > "$log" 2>&1 || { cat "$log" >&2; rm -f "$log"; fail "apt-get update failed (its messages are above)"; }
    apt-get install -y -q -o DPkg::Lock::Timeout=600 --no-install-recommends $missing > "$log" 2>&1 ||
      { cat "$log" >&2; rm -f "$log"; fail "could not install$missing (apt-get's messages are above)"; }
  fi
  rm -f "$log"
}

# What the build links: the compiler and build tools, GoogleTest, Google Benchmark, assimp, the
# zlib that assimp's CMake package and the 3MF reader link, the JSON library of the translator's
# report, and help2man for the manual page.
build_packages="build-essential cmake ninja-build pkg-config libgtest-dev libgmock-dev
  libbenchmark-dev libassimp-dev zlib1g-dev nlohmann-json3-dev help2man"
# What the tests run: numpy-stl, a locale with a decimal comma, useradd for the tests as a second
# user, setfacl for the access-list tests, xargs and GNU parallel for the folder and cluster
# recipes, setcap and chattr for files with capabilities or append-only, and assimp's test models
# for the tests of real files that must convert whole.
test_packages="python3 python3-stl python3-numpy locales passwd findutils parallel acl libcap2-bin
  e2fsprogs assimp-testmodels"
# The Open CASCADE readers (STEP, IGES, BREP): data exchange and the application framework, and
# what its CMake package links them with: TBB, and the visualisation toolkits (with fontconfig)
# that the assembly document's libraries depend on.
reader_packages="libocct-data-exchange-dev libocct-ocaf-dev libtbb-dev libocct-visualization-dev
  libfontconfig-dev"

# Node.js and npm, unless the machine has them already (some ship npm inside nodejs).
need_node() {
  command -v node > /dev/null && command -v npm > /dev/null || need_packages nodejs npm
}

# three.js, a reader we did not write, for the colour tests; npm's own messages are shown.
need_three() {
  [ -d "$repo/tests/js/node_modules/three" ] && return 0
  need_node
  echo "Installing three.js for the colour tests"
  npm install --prefix "$repo/tests/js" --no-package-lock --no-audit --no-fund --loglevel=error ||
    fail "npm could not install three.js into tests/js (npm's messages are above)"
}

# Builds the release tree, build/, whose tools land in build/bin.
build_release() {
  need_packages $build_packages $reader_packages
  cmake --preset release > /dev/null || fail "cmake could not configure the release build"
  cmake --build --preset release -j "$jobs" || fail "the release build failed"
}

# Runs a preset's tests, keeping what each printed in a JUnit file, so that report_skipped can
# name the tests that were skipped. Extra arguments go to ctest.
junit_files=""
run_ctest() {
  preset=$1
  shift
  junit="$repo/build/junit-$preset.xml"
  junit_files="$junit_files $preset=$junit"
  ctest --preset "$preset" -j "$jobs" --output-junit "$junit" --test-output-size-passed 1000000 \
    "$@"
}

# Names the tests that the runs of run_ctest skipped, with why, if any were.
report_skipped() {
  [ -z "$junit_files" ] || /usr/bin/python3 "$repo/scripts/lib/skipped-tests.py" $junit_files
}

# What scripts/package needs beside the build: the manual page's writer, and the checker of the
# Debian packages.
package_packages="help2man lintian dpkg-dev"
# What the packages' test needs beside those: a fresh Debian system to install them in, kept
# compressed.
package_test_packages="debootstrap zstd"
