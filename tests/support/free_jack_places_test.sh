#!/usr/bin/env bash
# free_jack_places.py frees the places of JACK's list of servers whose servers are gone, and only
# those: on a list of its own making, and on JACK's own after a server is killed.
set -u
here=$(dirname "$0")
free="$here/free_jack_places.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
check() { if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; fail=1; fi; }

# A process that is gone: its id, once it has ended.
true & dead=$!
wait $dead

# A list: header, then eight places of <pid> <name>.
write_list() {  # <file> <magic> <pid>...
  python3 - "$@" <<'PY'
import struct, sys
path, magic, pids = sys.argv[1], int(sys.argv[2], 16), [int(p) for p in sys.argv[3:]]
data = bytearray(70744)
struct.pack_into("<IIiiii", data, 0, magic, 0, 1, len(data), 24 + 8 * 264, 268)
for place, pid in enumerate(pids):
    if pid == 0:
        continue
    struct.pack_into("<i", data, 24 + place * 264, pid)
    data[28 + place * 264:28 + place * 264 + 12] = b"jack-0:kmtst"
open(path, "wb").write(data)
PY
}
pids_of() { python3 -c "import struct,sys; d=open(sys.argv[1],'rb').read(); print(*[struct.unpack_from('<i',d,24+i*264)[0] for i in range(8)])" "$1"; }

write_list "$work/list" 4A41434B $$ $dead 0 $dead $$ 0 0 $dead
check "three gone freed" '[[ $(python3 "$free" "$work/list") == 3 ]]'
check "the living kept, the rest empty" '[[ $(pids_of "$work/list") == "$$ 0 0 0 $$ 0 0 0" ]]'
check "a freed place holds no name" '[[ $(grep -ao kmtst "$work/list" | wc -l) == 2 ]]'

write_list "$work/other" 12345678 $dead $dead
cp "$work/other" "$work/other.before"
check "not JACK's list: nothing freed" '[[ $(python3 "$free" "$work/other") == 0 ]]'
check "not JACK's list: left as it was" 'cmp -s "$work/other" "$work/other.before"'
check "no list: nothing freed" '[[ $(python3 "$free" "$work/none") == 0 ]]'
: >"$work/short"
check "a short file: nothing freed" '[[ $(python3 "$free" "$work/short") == 0 ]]'

# JACK's metadata database: removed only while no server of this user runs.
db="$work/jack_db"
mkdir -p "$db" && : >"$db/__db.001"
python3 "$free" "$work/list" "$db" bash >/dev/null  # this script is a "bash": a server runs
check "a database a server may use kept" '[[ -f "$db/__db.001" ]]'
python3 "$free" "$work/list" "$db" kmtest-no-such-server >/dev/null
check "a database no server uses removed" '[[ ! -e "$db" ]]'
: >"$work/plain"
python3 "$free" "$work/list" "$work/plain" kmtest-no-such-server >/dev/null
check "a file that is no database folder left" '[[ -f "$work/plain" ]]'

# JACK's own list: a server killed keeps its place until freed.
if command -v jackd >/dev/null; then
  name="kmtest_free_$$"
  JACK_NO_AUDIO_RESERVATION=1 jackd --no-realtime -n "$name" -d dummy -r 48000 -p 1024 >"$work/jackd" 2>&1 &
  server=$!
  # Killed only once it answers: killed while it writes its metadata as it starts, it would leave
  # that database locked for the other tests' servers while they run.
  for _ in $(seq 100); do
    JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER="$name" timeout 5 jack_lsp 2>/dev/null | grep -q system:playback_1 && break
    sleep 0.1
  done
  kill -9 $server; wait $server 2>/dev/null
  held() { python3 -c "import struct,sys; d=open('/dev/shm/jack-shm-registry','rb').read(); print(int($server in [struct.unpack_from('<i',d,24+i*264)[0] for i in range(8)]))"; }
  # (Another test starting its server at once may free it first.)
  echo "     the killed server held its place: $(held)"
  python3 "$free" >/dev/null
  check "a killed server's place freed" '[[ $(held) == 0 ]]'
fi
exit $fail
