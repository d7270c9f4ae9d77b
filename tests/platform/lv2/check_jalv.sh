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
# jalv makes a folder /tmp/jalv-XXXXXX at every start and leaves it behind. Those that appear
# while this runs go at the end if still empty (rmdir keeps a folder with anything in it).
jalv_folders() { find /tmp -maxdepth 1 -type d -name 'jalv-??????' -user "$(id -u)" 2>/dev/null | sort; }
jalv_before=$(jalv_folders)
remove_jalv_folders() { comm -13 <(echo "$jalv_before") <(jalv_folders) | xargs -r rmdir 2>/dev/null; }
trap 'kill "$jack" 2>/dev/null; wait "$jack" 2>/dev/null; rm -rf "$log"; remove_jalv_folders' EXIT

jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >"$log/jackd" 2>&1 &
jack=$!
# Clients never start a server of their own here.
export JACK_NO_START_SERVER=1
out=""
fail() { echo "check_jalv: $*"; echo "$out"; cat "$log/jackd"; exit 1; }

# jalv runs until it is stopped; once it is connected, a second of processing is enough to see it
# run. Its output is line-buffered so that it can be watched as it comes. A jalv started before
# the server is up (either JACK's: their start-up lines differ) ends at once and is started
# again, for up to 30 s: a loaded machine may start slowly, a quiet one goes on at once.
connected=0
for _ in $(seq 150); do
  kill -0 "$jack" 2>/dev/null || fail "the JACK server did not start"
  stdbuf -oL -eL jalv -i "$uri" >"$log/jalv" 2>&1 &
  player=$!
  while kill -0 "$player" 2>/dev/null && ! grep -qF "Block length" "$log/jalv"; do sleep 0.1; done
  if grep -qF "Block length" "$log/jalv"; then connected=1; sleep 1; fi
  kill "$player" 2>/dev/null
  wait "$player" 2>/dev/null
  ((connected)) && break
  sleep 0.2
done
out=$(cat "$log/jalv")
grep -qF "Plugin:       $uri" <<<"$out" || fail "jalv did not load $uri"
grep -qF "Block length: 512 frames" <<<"$out" || fail "jalv did not connect to the JACK server"
if grep -qi "error" <<<"$out"; then fail "jalv or the plug-in reported an error"; fi
echo "check_jalv: jalv loaded and ran $uri"
