#!/usr/bin/env bash
# Launch at login from the desktop program as it runs installed (run inside xvfb-run): the test program, which
# is the whole desktop program with the test's steps, is copied into a temporary install's bin/ and started
# there from another folder; the autostart entry it writes must start that copy, not the build tree's file.
#
#   launch_at_login.sh <launch_at_login_desktop_tests>
set -uo pipefail

work=$(mktemp -d /tmp/ombrix-login-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/prefix/bin"
installed=$work/prefix/bin/ombrix
cp "$1" "$installed" || { echo "FAIL: the test program could not be copied"; exit 1; }
cd "$work" && "$installed" "$installed"
