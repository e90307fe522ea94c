#!/usr/bin/env bash
# The desktop program on a virtual screen (run inside run_on_screen.sh): it starts with empty folders of its own
# and shows the chrome; a launch by another user cannot end it; a second launch with --quit ends it with exit
# code 0.
# The program runs from a folder only we can enter, as a build in a private clone does; the other user's
# launch runs a copy of its own where it can reach it.
#
#   program_test.sh <ombrix> <output folder>    (the screenshot is left in the output folder)
set -uo pipefail

program=$1
out=$2
mkdir -p "$out"
work=$(mktemp -d /tmp/ombrix-program-test-XXXXXX)
first=
cleanup() {
  [ -n "$first" ] && kill "$first" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  echo "--- the first instance's output:"
  cat "$work/first.log" 2>/dev/null
  exit 1
}

mkdir -m 700 "$work/private"
cp "$program" "$work/private/ombrix" || fail "the program could not be copied"
own_copy=$program
program=$work/private/ombrix

export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
export XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"

# Waits up to $1 seconds for the command in the remaining arguments to succeed.
wait_for() {
  local limit=$(( $1 * 10 )); shift
  for ((i = 0; i < limit; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

"$program" >"$work/first.log" 2>&1 &
first=$!

wait_for 60 grep -qs "web content: " "$work/first.log" || fail "no start-up line"
[ -S "$XDG_RUNTIME_DIR/app.ombrix.desktop.SingleInstance.sock" ] || fail "no single-instance socket"
[ "$(stat -c %a "$XDG_RUNTIME_DIR/app.ombrix.desktop.SingleInstance.sock")" = 600 ] || fail "the socket is not 0600"

# The chrome has painted when the screen holds more than a window's flat background: its text and marks.
painted() {
  import -window root "$out/ombrix.png" 2>/dev/null || return 1
  [ "$(convert "$out/ombrix.png" -format %k info:)" -gt 32 ]
}
wait_for 60 painted || fail "the screen stayed blank (see $out/ombrix.png)"
# The picture that is kept shows the chrome once its first requests have been answered.
sleep 1
painted || fail "the screen went blank again (see $out/ombrix.png)"
kill -0 "$first" 2>/dev/null || fail "the program ended by itself"

# Another user's launch with --quit: it may see the display (a copy of the cookie) but not our folder, so it
# cannot reach this instance and stays on its own.
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
  chmod 711 "$work"
  mkdir -m 777 "$work/other"
  cp "$XAUTHORITY" "$work/other/xauthority" && chmod 644 "$work/other/xauthority"
  cp "$own_copy" "$work/other/ombrix" && chmod 755 "$work/other/ombrix" || fail "no copy for the other user"
  (cd "$work/other" && setpriv --reuid=65534 --regid=65534 --clear-groups \
    env HOME="$work/other" TMPDIR="$work/other" XAUTHORITY="$work/other/xauthority" \
    "$work/other/ombrix" --quit >"$work/other.log" 2>&1)
  other=$?
  # Its own folders are the fallback ones, so it is the first instance of its user and --quit ends it at once.
  [ "$other" = 0 ] || { cat "$work/other.log"; fail "another user's --quit ended with $other"; }
  sleep 1
  kill -0 "$first" 2>/dev/null || fail "another user's launch ended the running instance"
  grep -q "quit: from a second launch" "$work/first.log" && fail "another user's launch was taken"
else
  echo "not root or no setpriv: the other-user launch is left out"
fi

"$program" --quit >"$work/second.log" 2>&1
second=$?
[ "$second" = 0 ] || fail "the second launch ended with $second"
wait "$first"
code=$?
first=
[ "$code" = 0 ] || fail "the first instance ended with $code"
grep -q "quit: from a second launch (--quit)" "$work/first.log" || fail "no quit line"
echo "ok: painted, kept by another user's launch, ended by --quit with 0 (screenshot $out/ombrix.png)"
