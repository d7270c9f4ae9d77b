#!/usr/bin/env bash
# Debian's jalv loads a bundle against a JACK server of its own, started with the dummy
# driver (no sound card), and reports no error from the plug-in.
# Usage: check_jalv.sh <folder of bundles> <plug-in URI>
set -uo pipefail
bundles=$1
uri=$2
export LV2_PATH="$bundles:/usr/lib/lv2"
export JACK_NO_AUDIO_RESERVATION=1
export JACK_DEFAULT_SERVER="kmtest_$$"
log=$(mktemp -d)
trap 'kill "$jack" 2>/dev/null; wait "$jack" 2>/dev/null; rm -rf "$log"' EXIT

jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >"$log/jackd" 2>&1 &
jack=$!
for _ in $(seq 50); do
  grep -q "self-connect-mode" "$log/jackd" && break
  sleep 0.1
done

# jalv runs until it is stopped; two seconds of processing are enough to see it load and run.
timeout 2 jalv -i "$uri" >"$log/jalv" 2>&1
out=$(cat "$log/jalv")
fail() { echo "check_jalv: $*"; echo "$out"; cat "$log/jackd"; exit 1; }
grep -qF "Plugin:       $uri" <<<"$out" || fail "jalv did not load $uri"
grep -qF "Block length: 512 frames" <<<"$out" || fail "jalv did not connect to the JACK server"
if grep -qi "error" <<<"$out"; then fail "jalv or the plug-in reported an error"; fi
echo "check_jalv: jalv loaded and ran $uri"
