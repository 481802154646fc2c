#!/bin/sh
# SPDX-License-Identifier: MIT
# Fails when the plug-in library defines a dynamic symbol outside its two exported classes.
set -eu
library=$1
symbols=$(nm -DC --defined-only "$library" | cut -d' ' -f3-)
echo "$symbols" | grep -q 'Mivo::STLConsumer::STLConsumer' || { echo "no STLConsumer in $library"; exit 1; }
echo "$symbols" | grep -q 'Mivo::STLConsumerOptions::STLConsumerOptions' || { echo "no options"; exit 1; }
stray=$(echo "$symbols" | grep -v -E '^(typeinfo for |typeinfo name for |vtable for )?Mivo::STLConsumer(Options)?(::|$)' || true)
if [ -n "$stray" ]; then
  echo "symbols exported beyond the two classes:"
  echo "$stray"
  exit 1
fi
echo "exports: $(echo "$symbols" | wc -l) symbols, all of Mivo::STLConsumer and Mivo::STLConsumerOptions"
