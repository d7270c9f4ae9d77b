#!/usr/bin/env bash
# The instrument's editor opened and closed many times in a lilv host while the instrument plays
# the demo library, under an Xvfb of its own and with folders of its own: every cycle must open,
# and a sanitizer build must stay quiet (its report ends the host with a failure).
# Usage: editor_cycles.sh <folder of bundles> <plug-in URI> <km_lv2ui_host> <cycles> <library folder>
set -euo pipefail
bundles=$1 uri=$2 host=$3 cycles=$4 library=$5
export LV2_PATH="$bundles"
fail() { echo "editor_cycles: $*" >&2; exit 1; }
source "$(dirname "$0")/../support/instrument_home.sh"
start_xvfb
own_home
use_demo_library "$library"

out=$("$host" "$uri" --cycles "$cycles" --playing 2>&1) || fail "open-close cycles failed: $out"
keep_demo_measures
grep -qx "cycles $cycles" <<<"$out" || fail "not every cycle opened: $out"
echo "editor_cycles: $uri's editor opened and closed $cycles times while it played"
