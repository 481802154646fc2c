#!/bin/sh
# SPDX-License-Identifier: MIT
# Every program and library we build looks for libraries only where it is told to: no run-path
# entry may be empty or relative, since the loader takes those from the current directory, where
# anyone may have put a library of the same name.
#   check-runpath.sh BUILD_DIR
set -eu
checked=0
for file in "$1"/bin/* "$1"/lib/*.so*; do
  [ -f "$file" ] && [ ! -L "$file" ] || continue
  readelf -h "$file" > /dev/null 2>&1 || continue
  checked=$((checked + 1))
  paths=$(readelf -d "$file" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
  [ -n "$paths" ] || continue
  # A leading or trailing ":" or "::" is an empty entry.
  case ":$paths:" in
    *::*) echo "$file: empty run-path entry in [$paths]"; exit 1 ;;
  esac
  for entry in $(echo "$paths" | tr ':' ' '); do
    case "$entry" in
      /* | '$ORIGIN' | '$ORIGIN/'* | '${ORIGIN}' | '${ORIGIN}/'*) ;;
      *) echo "$file: run-path entry relative to the current directory: $entry"; exit 1 ;;
    esac
  done
done
[ "$checked" -gt 0 ] || { echo "no program or library found under $1"; exit 1; }
echo "$checked files: every run-path entry is absolute or \$ORIGIN"
