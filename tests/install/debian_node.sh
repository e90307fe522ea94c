#!/usr/bin/env bash
# The chrome installed, built and tested with the Node.js and npm that Debian 12 ships, whatever Node.js this
# machine has: Debian's nodejs, libnode and npm packages (and the node-* modules npm is made of) are fetched
# from the Debian archive and unpacked into a temporary folder, then laid over /usr in a private mount
# namespace, so that `npm ci`, the build, the type check, the unit tests and the browser tests run on exactly
# what `apt-get install nodejs npm` gives a new machine. Nothing outside the temporary folder changes.
#
# Debian's node cannot simply run from the unpacked folder with LD_LIBRARY_PATH: it loads some of its own
# built-in modules (cjs-module-lexer, undici, acorn) from fixed paths under /usr/share/nodejs, and its npm
# finds its modules there too. Hence the namespace.
#
# usage: debian_node.sh <source folder>
# Exits 77 (skipped, with the reason) when Debian's packages cannot be had here: no Debian 12 nodejs in the
# apt sources, no network to the archive or the npm registry, or no way to make a mount namespace.
set -euo pipefail

SKIP=77
skip() { echo "debian_node: SKIPPED: $*"; exit "$SKIP"; }
fail() { echo "debian_node: FAILED: $*" >&2; exit 1; }

if [ "${1:-}" = --inside ]; then
  # Inside the namespace: make the unpacked /usr the one every program sees, then run the chrome's steps.
  work=$2
  mount -t overlay overlay -o "lowerdir=$work/root/usr:/usr" /usr ||
    skip "this machine's kernel lets no overlay be mounted here, so Debian's node cannot be put in place"
  node_version=$(node --version)
  echo "debian_node: node $node_version ($(command -v node)), npm $(npm --version) ($(command -v npm))"
  case $node_version in v18.*) ;; *) fail "the node on PATH is $node_version, not Debian 12's Node.js 18" ;; esac
  export npm_config_cache=$work/npm-cache npm_config_update_notifier=false
  cd "$work/tree/ui"
  npm ping >"$work/ping.log" 2>&1 || { cat "$work/ping.log"; skip "the npm registry does not answer (no network?)"; }
  npm ci --no-audit --no-fund || fail "npm ci with Debian's npm"
  npm run build -- --outDir "$work/dist" --emptyOutDir --logLevel warn || fail "the chrome's build"
  npm run check || fail "the chrome's type check"
  npm test || fail "the chrome's unit tests"
  OMBRIX_UI_DIST=$work/dist npm run test:browser || fail "the chrome's browser tests"
  echo "debian_node: the chrome builds and passes its tests with Debian's node $node_version"
  exit 0
fi

source_dir=$(cd "${1:?usage: debian_node.sh <source folder>}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/ombrix-debian-node.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Debian's own Node.js 18 (a "+dfsg" version), whichever other nodejs the apt sources also offer.
version=$(apt-cache madison nodejs 2>/dev/null | awk -F'|' '{gsub(/ /, "", $2); print $2}' |
          grep -E '^18\..*dfsg' | sort -uV | tail -n 1 || true)
[ -n "$version" ] || skip "the apt sources offer no Debian 12 nodejs 18 (on Debian 12, run apt-get update first)"

# What `apt-get install nodejs npm` installs on an empty system; of it, Node.js and npm themselves and
# whatever this machine lacks (npm's node-* modules above all) are fetched.
apt-get -s -o Dir::State::status=/dev/null -o APT::Install-Recommends=false \
  install "nodejs=$version" npm >"$work/resolve.log" 2>&1 || {
  cat "$work/resolve.log"; skip "apt cannot resolve nodejs=$version and npm from this machine's sources"; }
wanted=()
while read -r name pkg_version; do
  case $name in
    nodejs | npm | libnode*) wanted+=("$name=$pkg_version") ;;
    *) dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'install ok installed' ||
         wanted+=("$name=$pkg_version") ;;
  esac
done < <(sed -n 's/^Inst \([^ ]*\) (\([^ ]*\) .*/\1 \2/p' "$work/resolve.log")
[ ${#wanted[@]} -gt 0 ] || fail "apt resolved nothing to install for nodejs=$version and npm"

mkdir "$work/debs" "$work/root"
echo "debian_node: fetching ${#wanted[@]} Debian packages for nodejs $version"
(cd "$work/debs" && apt-get download -q "${wanted[@]}") >"$work/download.log" 2>&1 || {
  tail -n 5 "$work/download.log"; skip "cannot fetch Debian's packages (no network to the Debian archive?)"; }
for deb in "$work"/debs/*.deb; do dpkg -x "$deb" "$work/root"; done
[ -x "$work/root/usr/bin/node" ] && [ -e "$work/root/usr/bin/npm" ] || fail "Debian's packages hold no node or npm"

# A copy of the chrome's sources, beside the program's sources and data its build and tests read.
mkdir -p "$work/tree/ui"
tar -C "$source_dir/ui" --exclude=./node_modules --exclude=./dist -cf - . | tar -C "$work/tree/ui" -xf -
ln -s "$source_dir/src" "$work/tree/src"
ln -s "$source_dir/resources" "$work/tree/resources"

# Root makes the namespace directly; anyone else through a user namespace in which they are root.
if [ "$(id -u)" -eq 0 ]; then
  unshare_args=(--mount --propagation private)
else
  # There npm, believing itself root, tries to hand the unpacked files to their tarballs' owners and warns
  # (TAR_ENTRY_ERROR fchown) for each; the files stay the caller's, which is what is wanted.
  unshare_args=(--map-root-user --mount --propagation private)
fi
unshare "${unshare_args[@]}" true 2>/dev/null ||
  skip "this machine allows no mount namespace (unshare ${unshare_args[*]}), so Debian's node cannot be put in place"
status=0
unshare "${unshare_args[@]}" bash "$0" --inside "$work" || status=$?
exit "$status"
