#!/usr/bin/env bash
# xvfb_run.sh program [args...]: runs a window test under an Xvfb server of its own. The server
# takes a free display number itself (-displayfd), so any number of window tests start side by side
# with no race for a number; it is stopped when the program ends, whose exit status this returns.
# -noreset: a server that resets when a window closes can refuse the next one.
set -uo pipefail
# Listing the test cases (after each build, for CTest) opens no window: no server for that.
for arg in "$@"; do [ "$arg" = --gtest_list_tests ] && exec "$@"; done
dir=$(mktemp -d)
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM INT
# The server loads every cookie of the file whatever its display; the client's entry for the
# display it got is added once the number is known.
export XAUTHORITY=$dir/Xauthority
cookie=$(mcookie)
xauth -q add :0 . "$cookie" 2>/dev/null
Xvfb -displayfd 3 -screen 0 1280x800x24 -noreset -nolisten tcp -auth "$XAUTHORITY" 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
for _ in $(seq 1 300); do
  [ -s "$dir/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$dir/display" ]; then
  echo "xvfb_run: the X server did not start:" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi
display=:$(head -1 "$dir/display")
xauth -q add "$display" . "$cookie"
DISPLAY=$display "$@"
