#!/usr/bin/env bash
# Launches of the desktop program without a display (run inside run_on_screen.sh, whose display only the
# running instance uses). With no instance running, a launch says in one sentence that it needs a desktop and ends
# with 1, and --quit ends with 0; with an instance running, a launch hands over all the same: its --quit
# ends that instance with 0.
#
#   no_display_test.sh <ombrix>
set -uo pipefail

program=$1
work=$(mktemp -d /tmp/ombrix-no-display-test-XXXXXX)
first=
cleanup() {
  [ -n "$first" ] && kill "$first" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  for log in "$work"/*.log; do
    echo "--- $(basename "$log"):"
    cat "$log"
  done
  exit 1
}

export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
export XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"

without_display() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u XAUTHORITY "$program" "$@"
}

# Waits up to $1 seconds for the command in the remaining arguments to succeed.
wait_for() {
  local limit=$(( $1 * 10 )); shift
  for ((i = 0; i < limit; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

without_display >"$work/alone.log" 2>&1
code=$?
[ "$code" = 1 ] || fail "a first launch without a display ended with $code"
[ "$(cat "$work/alone.log")" = "Ombrix needs a graphical desktop, and neither DISPLAY nor WAYLAND_DISPLAY is set." ] ||
  fail "a first launch without a display did not say why in one sentence"

without_display --quit >"$work/alone-quit.log" 2>&1
code=$?
[ "$code" = 0 ] || fail "--quit without a display and without an instance ended with $code"

"$program" >"$work/first.log" 2>&1 &
first=$!
wait_for 60 grep -qs "web content: " "$work/first.log" || fail "the first instance did not start"

without_display --quit >"$work/second.log" 2>&1
code=$?
[ "$code" = 0 ] || fail "the hand-over without a display ended with $code"
wait "$first"
code=$?
first=
[ "$code" = 0 ] || fail "the first instance ended with $code"
grep -q "quit: from a second launch (--quit)" "$work/first.log" || fail "the first instance was not handed the --quit"
echo "ok: without a display a first launch ends with 1 in one sentence, --quit with 0, and a second launch hands over"
