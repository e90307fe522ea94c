#!/usr/bin/env bash
# The Debian package CPack makes of the built tree (nothing is built again): it holds the install layout under
# /usr, its dependencies are the packages of the libraries the program and its module link as dpkg-shlibdeps
# found them, and lintian reports no error on it.
#
#   package.sh <build folder>
#
# CPACK_COMMAND names the cpack of the cmake that made the build (else the one on PATH). The package holds
# the program as the tree was configured: its bundle kind is the tree's OMBRIX_BUNDLE, which cpack warns of.
set -uo pipefail

build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/ombrix-package-XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*"; exit 1; }

"${CPACK_COMMAND:-cpack}" --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack could not make the package"; }
debs=("$work"/*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || { cat "$work/cpack.log"; fail "cpack made no single .deb"; }
deb=${debs[0]}

dpkg-deb --info "$deb" || fail "dpkg-deb cannot read $deb"
depends=$(dpkg-deb --field "$deb" Depends)
[ -n "$depends" ] || fail "the package has no dependencies"
# The libraries the program is built on, each by its Debian package and with the version dpkg-shlibdeps
# derived from the symbols used: found, not written by hand.
for package in libc6 libstdc++6 libgtk-3-0 libwebkit2gtk-4.1-0; do
  [[ ", $depends" == *", $package (>= "* ]] || fail "Depends lacks a versioned $package: $depends"
done
# The updater loads libcurl with its first fetch, which dpkg-shlibdeps cannot see: it is named by hand.
[[ ", $depends" == *", libcurl4 (>= "* ]] || fail "Depends lacks a versioned libcurl4: $depends"

dpkg-deb --contents "$deb" | awk '{print $6}' >"$work/contents"
for path in ./usr/bin/ombrix ./usr/share/applications/app.ombrix.desktop.desktop \
            ./usr/share/metainfo/app.ombrix.desktop.metainfo.xml \
            ./usr/share/icons/hicolor/scalable/apps/app.ombrix.desktop.svg \
            ./usr/share/icons/hicolor/48x48/apps/app.ombrix.desktop.png \
            ./usr/share/doc/ombrix/copyright ./usr/share/doc/ombrix/changelog.gz; do
  grep -qxF "$path" "$work/contents" || fail "the package lacks $path"
done
grep -Eqx '\./usr/lib/[^/]+-linux-[^/]+/ombrix/libombrix-page-channel\.so' "$work/contents" ||
  fail "the package's page channel is not in /usr/lib/<triplet>/ombrix/"
grep -Ev '^\./usr(/|$)' "$work/contents" | grep . && fail "the package puts files outside /usr"

# The packaged program, stripped as it is shipped, runs from the package's own files.
dpkg-deb --extract "$deb" "$work/root" || fail "dpkg-deb cannot unpack $deb"
version=$("$work/root/usr/bin/ombrix" --version) || fail "the packaged program's --version ended with $?"
[ "$version" = "Ombrix $(dpkg-deb --field "$deb" Version)" ] || fail "the packaged program says '$version'"

# Warnings and notes are shown; an error in the package, or lintian unable to check it, fails.
lintian --fail-on error --tag-display-limit 0 "$deb" 2>&1 | grep -v "running with root privileges"
status=${PIPESTATUS[0]}
[ "$status" = 0 ] || fail "lintian reported errors (exit $status)"
echo "ok: $(basename "$deb") holds the install under /usr, depends on what it links, and lintian finds no error"
