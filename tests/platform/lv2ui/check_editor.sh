#!/usr/bin/env bash
# Checks a bundle's LV2 editor as Linux hosts meet it, under an Xvfb of its own: lv2info lists
# the X11 UI; a lilv host opens it on a parent window (screenshot in the build folder), a click
# on it reaches the host as a control port write; without instance-access it is refused; it
# opens and closes many times while the plug-in runs.
# Usage: check_editor.sh <folder of bundles> <plug-in URI> <km_lv2ui_host> <screenshot.png> <cycles>
set -euo pipefail
bundles=$1 uri=$2 host=$3 shot=$4 cycles=$5
export LV2_PATH="$bundles:/usr/lib/lv2"
fail() { echo "check_editor: $*" >&2; exit 1; }

info=$(lv2info "$uri" 2>/dev/null) || fail "lv2info cannot describe $uri"
uis=$(sed -n '/^\tUIs:/,/^\tData URIs:/p' <<<"$info")
grep -qF "$uri#ui" <<<"$uis" || fail "lv2info lists no UI"
grep -qF "Class:  http://lv2plug.in/ns/extensions/ui#X11UI" <<<"$uis" || fail "the UI is not an X11 UI"

source "$(dirname "$0")/../../support/xvfb.sh"
start_xvfb

mkdir -p "$(dirname "$shot")"
out=$("$host" "$uri" --screenshot "$shot" --click 320 330) || fail "the UI did not open: $out"
grep -q "^write level 0.2" <<<"$out" || fail "the click on Level reached no control port: $out"
out=$("$host" "$uri" --no-instance-access) || fail "without instance-access: $out"
grep -qx "refused" <<<"$out" || fail "opened without instance-access"
out=$("$host" "$uri" --cycles "$cycles") || fail "open-close cycles failed: $out"
echo "check_editor: $uri's editor listed, opened ($shot), refused without instance-access, $cycles cycles"
