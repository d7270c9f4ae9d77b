#!/usr/bin/env bash
# Checks a bundle in the build tree as a Linux host sees it, with Debian's LV2 tools: lv2ls
# finds it, lv2info describes it as an instrument with its ports, and its Turtle validates
# against the LV2 specifications.
# Usage: check_bundle.sh <folder of bundles> <plug-in URI>
set -euo pipefail
bundles=$1
uri=$2
export LV2_PATH="$bundles:/usr/lib/lv2"

fail() { echo "check_bundle: $*" >&2; exit 1; }

lv2ls | grep -qxF "$uri" || fail "lv2ls does not list $uri"

info=$(lv2info "$uri") || fail "lv2info cannot describe $uri"
for want in "Class:             Instrument Plugin" "Required Features: http://lv2plug.in/ns/ext/urid#map" \
            "http://lv2plug.in/ns/ext/state#interface" "Symbol:      control" "Symbol:      midi_out" \
            "Designation: http://lv2plug.in/ns/lv2core#control" "Symbol:      out_1" "Symbol:      out_2"; do
  grep -qF "$want" <<<"$info" || fail "lv2info lacks: $want"
done

bundle=$(grep -m1 "Bundle:" <<<"$info" | sed 's|.*file://||; s|/$||')
[[ -d "$bundle" ]] || fail "no bundle folder $bundle"
# lv2_validate is sord_validate with the Turtle schemas of every installed LV2 extension.
out=$(lv2_validate "$bundle"/*.ttl 2>&1) || fail "Turtle does not validate: $out"
grep -q "Found 0 errors" <<<"$out" || fail "Turtle does not validate: $out"
echo "check_bundle: $uri found, described and valid"
