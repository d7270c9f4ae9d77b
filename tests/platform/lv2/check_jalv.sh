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
# Waits up to 30 s for a text in the log of the process `$3`: a loaded machine may start slowly, a
# quiet one goes on at once, and a process that has ended will write nothing more.
appears() {
  for _ in $(seq 300); do
    grep -qF "$1" "$2" && return 0
    kill -0 "$3" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
out=""
fail() { echo "check_jalv: $*"; echo "$out"; cat "$log/jackd"; exit 1; }
appears "self-connect-mode" "$log/jackd" "$jack" || fail "the JACK server did not start"

# jalv runs until it is stopped; once it is connected, a second of processing is enough to see it
# run. Its output is line-buffered so that it can be watched as it comes.
stdbuf -oL -eL jalv -i "$uri" >"$log/jalv" 2>&1 &
player=$!
appears "Block length" "$log/jalv" "$player" && sleep 1
kill "$player" 2>/dev/null
wait "$player" 2>/dev/null
out=$(cat "$log/jalv")
grep -qF "Plugin:       $uri" <<<"$out" || fail "jalv did not load $uri"
grep -qF "Block length: 512 frames" <<<"$out" || fail "jalv did not connect to the JACK server"
if grep -qi "error" <<<"$out"; then fail "jalv or the plug-in reported an error"; fi
echo "check_jalv: jalv loaded and ran $uri"
