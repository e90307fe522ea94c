#!/usr/bin/env bash
# The desktop program under Xvfb (run inside xvfb-run) with one service on a local page that stores a cookie
# and local storage: after it has run and quit, nothing it or its web engine's processes made under the
# program's folders can be read, written or entered by the group or by others.
#
#   file_modes_test.sh <ombrix>
set -uo pipefail

program=$1
work=$(mktemp -d /tmp/ombrix-file-modes-test-XXXXXX)
first=
server=
cleanup() {
  [ -n "$first" ] && kill "$first" 2>/dev/null
  [ -n "$server" ] && kill "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  echo "--- the program's output:"
  cat "$work/program.log" 2>/dev/null
  exit 1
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

# The test's own files are made as wide as a usual login's mask makes them: only the program's own must be
# narrow.
umask 022
mkdir -p "$work/site"
cat >"$work/site/index.html" <<'EOF'
<!doctype html><title>Modes</title>
<script>
document.cookie = "sid=1; max-age=3600; path=/";
localStorage.setItem("kept", "yes");
indexedDB.open("kept", 1);
</script>
EOF
port_file=$work/port
python3 - "$work/site" "$port_file" >"$work/server.log" 2>&1 <<'EOF' &
import functools, http.server, os, sys
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])
httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
with open(sys.argv[2] + ".tmp", "w") as f:
    f.write(str(httpd.server_address[1]))
os.rename(sys.argv[2] + ".tmp", sys.argv[2])
httpd.serve_forever()
EOF
server=$!
wait_for 30 test -s "$port_file" || fail "the local page server did not start"
port=$(cat "$port_file")

export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
export XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$XDG_CONFIG_HOME/app.ombrix.desktop"
cat >"$XDG_CONFIG_HOME/app.ombrix.desktop/state.json" <<EOF
{"services":[{"id":"a","recipeId":"custom","name":"Modes","url":"http://127.0.0.1:$port/","keepAwake":true}],
 "activeService":"a"}
EOF

"$program" >"$work/program.log" 2>&1 &
first=$!
wait_for 90 grep -qs "a: ready in" "$work/program.log" || fail "the service's page never became ready"
# Its page has stored what it stores once the engine has written the cookie database.
wait_for 60 bash -c "find '$XDG_DATA_HOME/app.ombrix.desktop' -name 'Cookies*' | grep -q ." ||
  fail "the engine never wrote the service's cookies"

"$program" --quit >"$work/quit.log" 2>&1 || fail "the --quit launch failed: $(cat "$work/quit.log")"
wait "$first"
code=$?
first=
[ "$code" = 0 ] || fail "the program ended with $code"

folders=()
for f in "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"; do
  [ -d "$f/app.ombrix.desktop" ] && folders+=("$f/app.ombrix.desktop")
done
made=$(find "${folders[@]}" | wc -l)
[ "$made" -gt 20 ] || fail "only $made entries under the program's folders: the run made too little to judge"
open=$(find "${folders[@]}" -perm /077 -printf '%m %p\n')
[ -z "$open" ] || fail "readable by others:
$open"
echo "ok: $made entries under the program's folders, none open to the group or others"
