#!/bin/sh
# Stands in for the crash reporter: records its arguments, one a line.
out="$XDG_RUNTIME_DIR/reporter-arguments"
printf '%s\n' "$@" > "$out.part" && mv "$out.part" "$out"
