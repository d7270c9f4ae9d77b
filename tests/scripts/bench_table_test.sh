#!/usr/bin/env bash
# scripts/bench-table on small result files written here, as Google Benchmark writes them: each
# target beside its figure with "met" or "OVER" (times across units, counters named by their
# unit, a factor of another row, aggregates), a missing benchmark or program as "not run", an
# errored row, a program that died mid-run, a malformed target line; and the shipped target
# table reads and names only programs that bench/ has.
set -u
root=$1
table=$root/scripts/bench-table
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

check() {  # <name> <condition...>
  local name=$1; shift
  if "$@"; then echo "ok   $name"; else echo "FAIL $name"; head -n 40 "$work/out"; fail=1; fi
}
# The line of the table whose first cell is the benchmark and whose target cell starts with the
# figure, e.g. row frame/1 cpu.
row() { awk -v n="$1" -v f="$2" '$1 == n && index($0, "  " f " ") { print; found = 1 } END { exit !found }' "$work/out"; }
verdict() {  # <benchmark> <figure> <met|OVER|not run>
  row "$1" "$2" | grep -qE "  $3( |\$)"
}
row_has() { row "$1" "$2" | grep -qF "$3"; }  # <benchmark> <figure> <text>
lacks() { ! grep -qE "$1" "$work/out"; }

# One benchmark row as Google Benchmark's JSON reporter writes it (one key a line).
bench_row() {  # <name> <real> <cpu> <unit> [extra "key": value lines...]
  local name=$1 real=$2 cpu=$3 unit=$4; shift 4
  printf '    {\n      "name": "%s",\n      "run_type": "iteration",\n      "iterations": 10,\n' "$name"
  printf '      "real_time": %s,\n      "cpu_time": %s,\n      "time_unit": "%s"' "$real" "$cpu" "$unit"
  for extra in "$@"; do printf ',\n      %s' "$extra"; done
  printf '\n    }'
}
results() {  # <file> <rows...>: a whole results file
  local file=$1; shift
  {
    printf '{\n  "context": {\n    "num_cpus": 8,\n    "load_avg": [%s,1.0,1.0]\n  },\n  "benchmarks": [\n' "${LOAD:-2.5}"
    local first=1
    for r in "$@"; do ((first)) || printf ',\n'; printf '%s' "$r"; first=0; done
    printf '\n  ]\n}\n'
  } >"$file"
}

tab=$'\t'
cat >"$work/targets.tsv" <<EOF
# program${tab}benchmark${tab}figure${tab}limit${tab}what
draw_bench${tab}frame/1${tab}cpu${tab}< 4 ms${tab}a frame at 1x
draw_bench${tab}frame/2${tab}cpu${tab}< 8 ms${tab}a frame at 2x
draw_bench${tab}measure${tab}cpu${tab}< 0.5 us${tab}a cached measure
draw_bench${tab}idle${tab}time${tab}< 1 us${tab}the idle step
draw_bench${tab}previews/[0-9]+/iterations:5${tab}median_ms${tab}< 300 us${tab}previews, median
draw_bench${tab}previews/[0-9]+/iterations:5${tab}p99_ms${tab}< 2 ms${tab}previews, slowest
draw_bench${tab}start/repeats:3_median${tab}first_frame_s${tab}< 0.5 s${tab}start to the first frame
draw_bench${tab}renamedAway${tab}cpu${tab}< 1 ms${tab}a benchmark that is gone
render_bench${tab}render/dry${tab}audio_s${tab}>= 1000 s/s${tab}dry render
render_bench${tab}load/8${tab}items_per_second${tab}>= 4000 sounds/s${tab}load on 8 cores
render_bench${tab}load/2${tab}items_per_second${tab}>= 1.8 * load/1${tab}two cores against one
render_bench${tab}bundle${tab}audio_s${tab}>= 0.8 * inprocess${tab}the bundle beside the block
render_bench${tab}broken${tab}time${tab}< 1 s${tab}a benchmark that stopped with an error
died_bench${tab}first${tab}cpu${tab}< 1 ms${tab}before the program died
died_bench${tab}second${tab}cpu${tab}< 1 ms${tab}after it died
absent_bench${tab}anything${tab}cpu${tab}< 1 ms${tab}a program that did not run
EOF

results "$work/draw_bench.json" \
  "$(bench_row frame/1 4.2 3.9 ms)" \
  "$(bench_row frame/2 7.0 8.5 ms)" \
  "$(bench_row measure 400.0 500.0 ns)" \
  "$(bench_row idle 1000.5 10.0 ns)" \
  "$(bench_row previews/0/iterations:5 40 40 ms '"median_ms": 0.299' '"p99_ms": 0.75')" \
  "$(bench_row previews/20000/iterations:5 90 90 ms '"median_ms": 0.31' '"p99_ms": 4.0' '"label": "slowest genre \"samba\", by far"')" \
  "$(bench_row start/repeats:3_mean 1300 0.1 ms '"first_frame_s": 0.9')" \
  "$(bench_row start/repeats:3_median 1200 0.1 ms '"first_frame_s": 0.45')" \
  "$(bench_row untargeted 1 1 us)"
LOAD=7.25 results "$work/render_bench.json" \
  "$(bench_row render/dry 7.0 7.0 ms '"audio_s": 1100.0')" \
  "$(bench_row load/1 1000 1000 ms '"items_per_second": 2000.0')" \
  "$(bench_row load/2 540 540 ms '"items_per_second": 3700.0')" \
  "$(bench_row load/8 600 600 ms '"items_per_second": 3999.5')" \
  "$(bench_row inprocess 10 10 ms '"audio_s": 100.0')" \
  "$(bench_row bundle 13 13 ms '"audio_s": 79.0')" \
  "$(bench_row broken 0 0 ms '"error_occurred": true' '"error_message": "no display"')"
# A program that died after its first row: the file stops inside the second.
results "$work/whole.json" "$(bench_row first 0.5 0.5 ms)" "$(bench_row second 0.5 0.5 ms)"
head -n "$(($(grep -n '"name": "second"' "$work/whole.json" | cut -d: -f1) + 2))" "$work/whole.json" >"$work/died_bench.json"

python3 "$table" "$work/targets.tsv" "$work/draw_bench.json" "$work/render_bench.json" "$work/died_bench.json" \
  >"$work/out" 2>&1
rc=$?
check "exit 0 with targets over" test $rc -eq 0
check "under the limit: met" verdict frame/1 cpu met
check "over the limit: OVER" verdict frame/2 cpu OVER
check "wall time, not CPU time, where the target says time" verdict idle time OVER
check "at the limit of a strict target: OVER" verdict measure cpu OVER
check "ns row against a us limit: the figure in us" row_has measure cpu 'cpu 0.5 us < 0.5 us'
check "ms counter against a us limit: met" verdict previews/0/iterations:5 median_ms met
check "ms counter against a us limit: OVER" verdict previews/20000/iterations:5 median_ms OVER
check "second target of a row: its own line" verdict previews/20000/iterations:5 p99_ms OVER
check "a regex target holds every row it matches" verdict previews/0/iterations:5 p99_ms met
check "a label with quotes and commas is kept" grep -qF 'slowest genre "samba", by far' "$work/out"
check "the median aggregate, not the mean" verdict start/repeats:3_median first_frame_s met
check "no target on the mean aggregate" lacks '^start/repeats:3_mean .*(met|OVER)'
check "at-least counter: met" verdict render/dry audio_s met
check "at-least counter short: OVER" verdict load/8 items_per_second OVER
check "a factor of another row: met" verdict load/2 items_per_second met
check "a factor of another row: OVER" verdict bundle audio_s OVER
check "an errored row: not run" verdict broken time "not run"
check "an errored row: its message" grep -q 'error: no display' "$work/out"
check "a row of a program that died: kept" verdict first cpu met
check "a benchmark gone from the run: not run" grep -qE 'not run +draw_bench: renamedAway' "$work/out"
check "the row cut off when the program died: not run" grep -qE 'not run +died_bench: second' "$work/out"
check "a program that did not run: not run" grep -qE 'not run +absent_bench: anything' "$work/out"
check "a benchmark without a target is listed" grep -qE '^untargeted +1 +1 +us' "$work/out"
check "the summary line" grep -qx 'targets: 7 met, 7 over, 4 not run' "$work/out"
check "the machine's load" grep -qx 'machine load as the programs started: 2.5 to 7.2 on 8 CPUs' "$work/out"

# A limited run counts the targets it did not reach instead of listing them.
python3 "$table" --filtered "$work/targets.tsv" "$work/draw_bench.json" >"$work/out" 2>&1
check "filtered: not listed" lacks renamedAway
check "filtered: counted" grep -q '^9 targets not run' "$work/out"

# Malformed lines stop the table, each named by its place.
bad=("draw_bench${tab}frame/1${tab}cpu${tab}under 4 ms${tab}no operator"
     "draw_bench${tab}frame/1${tab}cpu${tab}< 4${tab}a time without its unit"
     "draw_bench${tab}frame/1${tab}median${tab}< 4 ms${tab}a counter that does not name its unit"
     "draw_bench${tab}frame/(1${tab}cpu${tab}< 4 ms${tab}a pattern that does not read"
     "draw_bench${tab}frame/1${tab}cpu${tab}< 4 ms")
{ echo "# a comment"; echo "draw_bench${tab}frame/1${tab}cpu${tab}< 4 ms${tab}a good line"; printf '%s\n' "${bad[@]}"; } >"$work/bad.tsv"
python3 "$table" "$work/bad.tsv" "$work/draw_bench.json" >"$work/out" 2>&1
rc=$?
check "malformed targets: exit 2" test $rc -eq 2
check "malformed targets: no table" lacks '^benchmark '
for i in "${!bad[@]}"; do
  check "malformed target named: ${bad[$i]##*$tab}" grep -q "bad.tsv:$((i + 3)):" "$work/out"
done
check "malformed targets: the good line is not named" lacks 'bad.tsv:2:'

# The shipped table reads, and each of its programs is a benchmark source in bench/.
python3 "$table" "$root/bench/targets.tsv" >"$work/out" 2>&1
rc=$?
check "bench/targets.tsv reads" test $rc -eq 0
missing=$(grep -v '^#' "$root/bench/targets.tsv" | cut -f1 | sort -u | while read -r p; do
  [[ -n $p && ! -f $root/bench/$p.cpp ]] && echo "$p"; done)
check "bench/targets.tsv names programs bench/ has${missing:+ (not: $missing)}" test -z "$missing"

exit $fail
