#!/usr/bin/env bash
# Runs a command on a virtual screen of its own, as `xvfb-run -a` does, except that the X server picks a free
# display number itself (-displayfd) and says which. xvfb-run chooses a number before its server has taken
# it, so that two started side by side reach for the same one; with the server choosing, any number of
# desktop tests run at once.
#
#   run_on_screen.sh command [args...]
#
# The screen is 1280 by 1024 at 24 bits (OMBRIX_SCREEN overrides it); DISPLAY and XAUTHORITY are set for the
# command, and the command's exit status is this script's.
set -u

work=$(mktemp -d -t ombrix-screen.XXXXXX) || exit 1
server=
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# The server takes every cookie of its file, whatever display an entry names: the client's file names the
# display once the server has said which it took.
cookie=$(mcookie)
: >"$work/server-auth"
: >"$work/Xauthority"
xauth -q -f "$work/server-auth" add :0 . "$cookie"

exec {from_server}< <(exec Xvfb -displayfd 1 -screen 0 "${OMBRIX_SCREEN:-1280x1024x24}" -nolisten tcp \
                        -auth "$work/server-auth" 2>"$work/xvfb.log")
server=$!
# The limit only catches a server that hangs before it listens; a server that fails closes the pipe at once.
if ! read -r -t 120 number <&"$from_server" || [ -z "$number" ]; then
  echo "run_on_screen: the virtual screen did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
exec {from_server}<&-
export XAUTHORITY=$work/Xauthority
xauth -q add ":$number" . "$cookie"
DISPLAY=:$number "$@"
