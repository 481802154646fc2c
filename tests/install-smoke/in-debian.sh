#!/bin/sh
# SPDX-License-Identifier: MIT
# Run by scripts/test-packages as root inside a fresh minimal Debian 12 chroot, in /srv/mivo with
# the three packages, the sample models and the host project of this folder beside it.
set -eu
cd /srv/mivo
packages="libmivo-stl1 libmivo-stl-dev mivo-translate"
build_tools="g++ cmake make pkg-config"
fail() {
  echo "in Debian 12: $*" >&2
  exit 1
}
quietly() {
  "$@" > apt.log 2>&1 || { cat apt.log >&2; fail "$* failed (its messages are above)"; }
}
state() {
  dpkg-query -W -f '${Package} ${db:Status-Abbrev}\n' | sort
}

echo "-- installing the packages with apt"
quietly apt-get update -q
# What a user would read and complete with: the manual page reader, bash-completion and zsh.
quietly apt-get install -y -q --no-install-recommends man-db bash-completion zsh
state > before.txt
quietly apt-get install -y -q --no-install-recommends ./libmivo-stl1_*.deb ./libmivo-stl-dev_*.deb \
  ./mivo-translate_*.deb
for tool in cc c++ gcc g++ cmake make ld; do
  ! command -v "$tool" > /dev/null || fail "a build tool is installed: $(command -v "$tool")"
done
echo "installed: $(dpkg-query -W -f '${Package} ${Version}, ' $packages)no build tools"
# Every file of the packages, to look for after they are purged.
for deb in ./*.deb; do dpkg-deb -c "$deb"; done | awk '{print $6}' | sed 's|^\./|/|' > files.txt

echo "-- converting with the installed mivo-translate"
mivo-translate --version
mivo-translate --units mm --up z --check assembly.gltf out/arm.stl > arm.log 2>&1 ||
  { cat arm.log >&2; fail "mivo-translate could not convert the glTF sample"; }
grep -q '^wrote out/arm.stl (356 facets' arm.log || { cat arm.log >&2; fail "the glTF sample came out wrong"; }
mivo-translate --units mm --per-part --check lamp.step out/lamp.stl > lamp.log 2>&1 ||
  { cat lamp.log >&2; fail "mivo-translate could not convert the STEP model (CAD reader modules)"; }
grep -q '^total: 8 files' lamp.log || { cat lamp.log >&2; fail "the STEP model came out wrong"; }
tail -n 1 arm.log
tail -n 1 lamp.log

echo "-- the manual page"
page=$(MANWIDTH=80 man -P cat mivo-translate 2> man.log) || { cat man.log >&2; fail "man mivo-translate failed"; }
for text in 'mivo-translate - translate 3D model files into STL' '--tolerance-relative' \
  'EXIT STATUS' '/usr/lib/x86_64-linux-gnu/mivo'; do
  printf '%s\n' "$page" | grep -qF -- "$text" || fail "the manual page does not say \"$text\""
done
echo "man mivo-translate: $(printf '%s\n' "$page" | wc -l) lines"

echo "-- bash completion"
mkdir -p complete/models
touch complete/m.step complete/M.GLTF complete/notes.txt complete/x.stl
# Completes WORDS as bash does at the end of the line, the completion loaded on demand by
# bash-completion from where the package put it.
completions() {
  (cd complete && bash -c '
    . /usr/share/bash-completion/bash_completion
    __load_completion mivo-translate || exit 3
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    _mivo_translate mivo-translate "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    [ ${#COMPREPLY[@]} -eq 0 ] || printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' bash "$@")
}
expect() {
  want=$1
  shift
  got=$(completions "$@")
  [ "$got" = "$want" ] || fail "completing \"$*\" gave \"$got\", not \"$want\""
}
expect '--units --up ' mivo-translate --u
expect '--max-edge --max-facets --max-memory ' mivo-translate --no-color --max
expect 'cm ft in m mm ' mivo-translate --units ''
expect '-x -y -z ' mivo-translate --model-up -
expect 'M.GLTF m.step models x.stl ' mivo-translate --ascii ''
expect 'models x.stl ' mivo-translate --tolerance 0.1 m.step ''
expect '' mivo-translate --timeout ''
echo "bash completes options, their values and model files"

echo "-- zsh completion"
# What the completion function hands to _arguments, from the installed
# program's --help, and zsh looking in the folder where the package put it.
arguments=$(zsh -f -c '
  _call_program() { shift; "$@"; }
  _arguments() { print -rl -- "$@"; }
  words=(mivo-translate)
  . /usr/share/zsh/vendor-completions/_mivo-translate')
for argument in '--units\[.*\]:unit:(mm cm m in ft)' '--timeout\[.*\]:seconds: ' '--check\[.*\]' \
  '1:model file:_files -g "\*\.(step|stp|.*|gltf|.*)(-\.)"'; do
  printf '%s\n' "$arguments" | grep -qx -- "$argument" || fail "zsh is not told $argument; it is told: $arguments"
done
zsh -c 'print -l $fpath' | grep -qx /usr/share/zsh/vendor-completions ||
  fail "zsh does not look in /usr/share/zsh/vendor-completions"
echo "zsh completes $(printf '%s\n' "$arguments" | grep -c '^-') options and model files"

echo "-- a host program built against libmivo-stl-dev"
state > installed.txt
quietly apt-get install -y -q --no-install-recommends $build_tools
quietly cmake -S smoke -B smoke-build
quietly cmake --build smoke-build
smoke-build/smoke out/smoke.stl || fail "the program built with find_package(MivoSTL) failed"
# shellcheck disable=SC2046 # the flags are words
c++ -std=c++17 -o smoke-pc smoke/smoke.cpp $(pkg-config --cflags --libs mivo-stl) ||
  fail "the program could not be built with pkg-config's flags"
./smoke-pc out/smoke-pc.stl || fail "the program built with pkg-config failed"
echo "built and run with find_package(MivoSTL) and with pkg-config --cflags --libs mivo-stl"

echo "-- purging the packages"
# Everything they pulled in goes with them, also a package that zsh, installed before, only
# recommends (ncurses, which cmake brought).
quietly apt-get purge -y -q --autoremove -o APT::AutoRemove::RecommendsImportant=false \
  $packages $build_tools
state > after.txt
diff before.txt after.txt > state.diff || { cat state.diff >&2; fail "purging left the system changed"; }
for package in $packages; do
  ! dpkg -L "$package" > /dev/null 2>&1 || fail "dpkg still lists files of $package"
done
left=0
while read -r file; do
  case $file in
    */) case $file in *mivo*) [ ! -d "$file" ] || { echo "left: $file" >&2; left=1; } ;; esac ;;
    *) [ ! -e "$file" ] && [ ! -L "$file" ] || { echo "left: $file" >&2; left=1; } ;;
  esac
done < files.txt
[ "$left" -eq 0 ] || fail "files of the packages are left after the purge"
echo "purged: the system is as before, none of the packages' $(grep -vc '/$' files.txt) files left"
