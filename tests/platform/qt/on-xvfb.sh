#!/bin/sh
# Runs a command on a private Xvfb (the display number chosen by Xvfb itself)
# with Qt's X11 platform; 77 (skipped) when Xvfb is not installed.
command -v Xvfb >/dev/null || exit 77
dir=$(mktemp -d) || exit 1
mkfifo "$dir/display" || exit 1
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -rf "$dir"' EXIT
read -r number <"$dir/display" || exit 1
DISPLAY=":$number" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$dir" "$@"
