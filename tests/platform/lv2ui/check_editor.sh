#!/usr/bin/env bash
# Checks a bundle's LV2 editor as Linux hosts meet it, under an Xvfb of its own: lv2info lists
# the X11 UI; a lilv host opens it on a parent window (screenshot in the build folder), a click
# on it reaches the host as a control port write inside a ui:touch gesture, and a drag as one
# gesture; without instance-access it is refused; it opens and closes many times while the
# plug-in runs.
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
# One gesture: touched, written, released, in that order.
gesture() { grep -E "^(touch|write) level" <<<"$1" | sed -E 's/^write level .*/write/'; }
[[ "$(gesture "$out" | tr '\n' ' ')" == "touch level on write touch level off " ]] ||
  fail "the click is no touch gesture: $out"
out=$("$host" "$uri" --screenshot "$shot.drag.png" --drag 320 330 960 330) || fail "the drag failed: $out"
rm -f "$shot.drag.png"
steps=$(gesture "$out")
[[ "$(head -1 <<<"$steps")" == "touch level on" && "$(tail -1 <<<"$steps")" == "touch level off" ]] ||
  fail "the drag does not start and end with a touch: $out"
[[ $(grep -c "^touch" <<<"$steps") == 2 && $(grep -c "^write" <<<"$steps") -ge 3 ]] ||
  fail "the drag is not one gesture of several writes: $out"
grep -q "^write level 0.7" <<<"$out" || fail "the drag did not reach its end: $out"
out=$("$host" "$uri" --no-instance-access) || fail "without instance-access: $out"
grep -qx "refused" <<<"$out" || fail "opened without instance-access"
grep -q "^log LV2 editor: the host offers no instance-access" <<<"$out" || fail "the refusal is not in the host's log: $out"
out=$("$host" "$uri" --cycles "$cycles") || fail "open-close cycles failed: $out"
echo "check_editor: $uri's editor listed, opened ($shot), touched by a click and a drag, refused without instance-access, $cycles cycles"
