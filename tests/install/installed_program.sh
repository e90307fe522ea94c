#!/usr/bin/env bash
# The desktop program as `cmake --install` lays it out, in a temporary prefix (run inside xvfb-run): its
# desktop entry and AppStream data pass the desktop's own validators and name what was installed, the icons
# are the sizes their folders say, `--version` answers, and the installed program shows its chrome, under the
# window class its entry names, and has its page channel loaded into a service page's web process from the
# installed lib/ folder, not from the build tree.
#
#   installed_program.sh <build folder> <output folder>    (the screenshot is left in the output folder)
#
# CMAKE_COMMAND names the cmake that made the build (else the one on PATH).
set -uo pipefail

build=$1
out=$2
mkdir -p "$out"
work=$(mktemp -d /tmp/ombrix-installed-XXXXXX)
program_pid=
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  [ -s "$work/program.log" ] && { echo "--- the installed program's output:"; cat "$work/program.log"; }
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

prefix=$work/prefix
"${CMAKE_COMMAND:-cmake}" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "cmake --install"; }

entry=$prefix/share/applications/app.ombrix.desktop.desktop
metainfo=$prefix/share/metainfo/app.ombrix.desktop.metainfo.xml
program=$prefix/bin/ombrix
[ -f "$entry" ] || fail "no desktop entry at $entry"
[ -f "$metainfo" ] || fail "no AppStream data at $metainfo"
[ -x "$program" ] || fail "no program at $program"
module=$(find "$prefix/lib" -name libombrix-page-channel.so)
case $module in
  "$prefix"/lib/*/ombrix/libombrix-page-channel.so) ;;
  *) fail "the page channel is not in lib/<triplet>/ombrix/: '${module}'" ;;
esac
[ -e "$prefix/bin/ombrix-page-channel" ] && fail "the build tree's module folder was installed beside the program"

desktop-file-validate "$entry" || fail "desktop-file-validate refused the entry"
appstreamcli validate --no-net --explain "$metainfo" || fail "appstreamcli refused the metainfo"

key() { sed -n "s/^$1=//p" "$entry"; }
[ "$(key Exec)" = "ombrix %U" ] || fail "Exec is '$(key Exec)'"
[ "$(key Categories)" = "Network;Chat;" ] || fail "Categories is '$(key Categories)'"
icon=$(key Icon)
grep -q "<launchable type=\"desktop-id\">$(basename "$entry")</launchable>" "$metainfo" ||
  fail "the metainfo does not launch $(basename "$entry")"

# The entry's icon in the hicolor theme: the picture itself and bitmaps whose size is their folder's.
theme=$prefix/share/icons/hicolor
[ -f "$theme/scalable/apps/$icon.svg" ] || fail "no scalable icon named $icon"
sizes=0
for png in "$theme"/*/apps/"$icon".png; do
  [ -f "$png" ] || continue
  folder=$(basename "$(dirname "$(dirname "$png")")")
  got=$(identify -format '%wx%h' "$png") || fail "$png is not a picture"
  [ "$got" = "$folder" ] || fail "$png is $got, not $folder"
  sizes=$((sizes + 1))
done
for size in 16 32 48 128 256; do
  [ -f "$theme/${size}x${size}/apps/$icon.png" ] || fail "no ${size}x${size} icon"
done
echo "ok: entry, metainfo and $sizes icon sizes installed and valid"

version=$("$program" --version) || fail "--version ended with $?"
release=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo")
[ "$version" = "Ombrix $release" ] || fail "--version said '$version', the metainfo's release is '$release'"

# A start with folders of its own and one service, whose view's web process loads the page channel. Its
# address is a port nothing listens on: the module is loaded before anything is fetched.
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
export XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$XDG_CONFIG_HOME/app.ombrix.desktop"
cat >"$XDG_CONFIG_HOME/app.ombrix.desktop/state.json" <<'EOF'
{"schema":1,"services":[{"id":"mail","name":"Mail","recipeId":"custom","url":"http://127.0.0.1:9/","brand":null,"workspaceIds":[]}],"activeService":"mail"}
EOF
# Run from elsewhere, so that nothing is found through the working folder.
(cd "$work" && exec "$program") >"$work/program.log" 2>&1 &
program_pid=$!

wait_for 60 grep -qs "web content: " "$work/program.log" || fail "no start-up line"

painted() {
  import -window root "$out/installed.png" 2>/dev/null || return 1
  [ "$(convert "$out/installed.png" -format %k info:)" -gt 32 ]
}
wait_for 60 painted || fail "the screen stayed blank (see $out/installed.png)"

# The class the window manager and the desktop's launcher match the window to its entry by.
window_class() {
  xprop -name Ombrix WM_CLASS 2>/dev/null | sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p'
}
has_class() { [ -n "$(window_class)" ]; }
wait_for 30 has_class || fail "no window named Ombrix with a class"
[ "$(window_class)" = "$(key StartupWMClass)" ] ||
  fail "the window's class is '$(window_class)', the entry's StartupWMClass '$(key StartupWMClass)'"

# The module's path is this run's own, so a process that maps it is one of this program's web processes.
module_mapped() {
  grep -qsF "$module" /proc/[0-9]*/maps
}
wait_for 90 module_mapped || fail "no web process loaded $module"
# The picture that is kept shows the chrome with its service, as it stands once the service view is there.
sleep 1
painted || fail "the screen went blank (see $out/installed.png)"
kill -0 "$program_pid" 2>/dev/null || fail "the program ended by itself"

"$program" --quit >"$work/quit.log" 2>&1
quit=$?
[ "$quit" = 0 ] || { cat "$work/quit.log"; fail "--quit ended with $quit"; }
wait "$program_pid"
code=$?
program_pid=
[ "$code" = 0 ] || fail "the installed program ended with $code"
echo "ok: $version from $prefix painted its chrome (screenshot $out/installed.png), its window's class is its" \
     "entry's, and a web process loaded the page channel from $module"
