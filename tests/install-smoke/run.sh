#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the build into a scratch prefix, other than the one it was configured for, then builds
# and runs a host project against it, with the CMake package and with pkg-config, and runs the
# installed translator, which must find its libraries and its CAD reader modules from where it
# was installed.
#   run.sh BUILD_DIR THIS_FOLDER CMAKE
set -eu
build=$1 source=$2 cmake=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix"
"$cmake" --install "$build" --prefix "$prefix" > /dev/null
libdir=$(dirname "$(find "$prefix" -name 'libmivo_api.so.1' | head -n 1)")
export LD_LIBRARY_PATH="$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"

"$cmake" -S "$source" -B "$scratch/build" -DCMAKE_PREFIX_PATH="$prefix" > /dev/null
"$cmake" --build "$scratch/build" > /dev/null
"$scratch/build/smoke" "$scratch/out.stl"
echo "installed CMake package found, linked and run"

# The .pc file names the configured prefix; --define-prefix takes it from where the file is.
flags=$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --define-prefix --cflags --libs mivo-stl)
# shellcheck disable=SC2086 # the flags are words
c++ -std=c++17 -o "$scratch/smoke-pc" "$source/smoke.cpp" $flags
"$scratch/smoke-pc" "$scratch/out.stl"
echo "installed pkg-config file: $flags"

[ -x "$prefix/bin/mivo-translate" ] || { echo "the tools are not built: nothing more to check"; exit 0; }
for file in share/man/man1/mivo-translate.1.gz share/bash-completion/completions/mivo-translate \
  share/zsh/site-functions/_mivo-translate share/doc/mivo_stl/LICENSE \
  share/doc/mivo_stl/README.md; do
  [ -f "$prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
for module in libmivo_brep_reader.so libmivo_step_iges_reader.so; do
  [ -f "$libdir/mivo/$module" ] || { echo "$module is not in $libdir/mivo/"; exit 1; }
  [ ! -e "$libdir/$module" ] || { echo "$module is beside the public libraries"; exit 1; }
done
"$build/bin/mivo-make-cad-sample" "$scratch/lamp.step" > /dev/null
env -u LD_LIBRARY_PATH "$prefix/bin/mivo-translate" -q "$scratch/lamp.step" "$scratch/lamp.stl"
[ -s "$scratch/lamp.stl" ] || { echo "the installed translator wrote no STEP model's STL"; exit 1; }
echo "installed translator converts STEP with the modules of $libdir/mivo/"
