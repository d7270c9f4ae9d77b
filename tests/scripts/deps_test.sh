#!/usr/bin/env bash
# scripts/deps against a fake package tool: fake dpkg-query, apt-get and sudo first on PATH,
# over a list of installed packages. apt-get plans a removal where the test says two packages
# conflict and, like the real one, removes on install unless told --no-remove. Checks: no
# removal is ever asked, an installed JACK 1 is kept, a conflict stops with its name and
# installs nothing, the program's set leaves the tests' packages out, and missing package lists
# are fetched once.
set -u
deps=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
fake=$work/bin
mkdir -p "$fake"

cat >"$fake/dpkg-query" <<'EOF'
#!/usr/bin/env bash
# dpkg-query -W -f='${Package} ${Status}\n' NAME...: the installed ones, and an error for the rest.
shift 2
declare -A have=()
while read -r p; do have[$p]=1; done <"$KM_FAKE/installed"
rc=0
for name in "$@"; do
  if [[ -n "${have[$name]:-}" ]]; then echo "$name install ok installed"; else rc=1; fi
done
exit $rc
EOF

cat >"$fake/apt-get" <<'EOF'
#!/usr/bin/env bash
# Logs every call; "conflicts" holds lines "<package> <package it removes>".
echo "$*" >>"$KM_FAKE/calls"
echo "${DEBIAN_FRONTEND:-unset}" >>"$KM_FAKE/frontends"
verb="" simulate=0 noremove=0 packages=()
for a in "$@"; do
  case "$a" in
    -s) simulate=1 ;;
    --no-remove) noremove=1 ;;
    -*) ;;
    *) if [[ -z $verb ]]; then verb=$a; else packages+=("$a"); fi ;;
  esac
done
if [[ $verb == update ]]; then : >"$KM_FAKE/lists"; exit 0; fi
[[ $verb == install ]] || { echo "E: the fake knows install and update only" >&2; exit 100; }
[[ -e "$KM_FAKE/lists" ]] || { echo "E: Unable to locate package ${packages[0]}" >&2; exit 100; }
declare -A have=()
while read -r p; do [[ -n $p ]] && have[$p]=1; done <"$KM_FAKE/installed"
removes=()
for p in "${packages[@]}"; do
  while read -r pkg gone; do
    [[ $pkg == "$p" && -n "${have[$gone]:-}" ]] && removes+=("$gone")
  done <"$KM_FAKE/conflicts"
done
if ((simulate)); then
  for g in "${removes[@]}"; do echo "Remv $g [1.0]"; done
  for p in "${packages[@]}"; do echo "Inst $p (1.0 Debian:12)"; done
  exit 0
fi
if ((${#removes[@]} && noremove)); then echo "E: Packages need to be removed but remove is disabled." >&2; exit 100; fi
for g in "${removes[@]}"; do unset "have[$g]"; done
for p in "${packages[@]}"; do have[$p]=1; done
printf '%s\n' "${!have[@]}" >"$KM_FAKE/installed"
EOF

# Like Debian's sudo (env_reset), it does not pass DEBIAN_FRONTEND on.
# KM_FAKE_SUDO_PASSWORD=1: a sudo that needs a password, asked on a terminal the test has not.
cat >"$fake/sudo" <<'EOF'
#!/usr/bin/env bash
if [[ -n "${KM_FAKE_SUDO_PASSWORD:-}" ]]; then
  echo "sudo: a terminal is required to read the password" >&2
  exit 1
fi
[[ $1 == -n ]] && shift
exec env -u DEBIAN_FRONTEND "$@"
EOF
printf '#!/usr/bin/env bash\n' >"$fake/npm"  # any npm serves
chmod +x "$fake"/*

# Every package either set names, from the script itself (its two arrays).
all_packages() { sed -n "/^$1=(/,/^)/p" "$deps" | sed '1d;$d; s/#.*//' | tr ' |"' '\n\n\n' | grep -v '^$'; }
program=$(all_packages program_packages)
# What a clean machine gets: of each choice ("a|b") the first.
first_choices() { sed -n "/^$1=(/,/^)/p" "$deps" | sed '1d;$d; s/#.*//' | tr ' "' '\n\n' | sed 's/|.*//' | grep -v '^$'; }
tests=$(all_packages test_packages)

machine() {  # <installed packages...>: a fresh fake machine with lists fetched
  export KM_FAKE=$work/m
  rm -rf "$KM_FAKE"; mkdir -p "$KM_FAKE"
  printf '%s\n' "$@" >"$KM_FAKE/installed"
  : >"$KM_FAKE/calls"; : >"$KM_FAKE/conflicts"; touch "$KM_FAKE/lists"
}
conflict() { echo "$1 $2" >>"$KM_FAKE/conflicts"; }
run_deps() { PATH="$fake:$PATH" bash "$deps" "$@" >"$KM_FAKE/out" 2>&1; }
check() {  # <name> <condition...>
  local name=$1; shift
  if "$@"; then echo "ok   $name"; else echo "FAIL $name"; cat "$KM_FAKE/out" "$KM_FAKE/calls"; fail=1; fi
}
has() { grep -qxF "$1" "$KM_FAKE/installed"; }
# No call asks apt to remove, and every install that is not a plan says --no-remove.
never_removes() {
  ! grep -qE '(^| )(remove|purge|autoremove)( |$)' "$KM_FAKE/calls" &&
    ! grep -E '(^| )install( |$)' "$KM_FAKE/calls" | grep -v -- ' -s ' | grep -qv -- '--no-remove'
}
installs() { grep -E '(^| )install( |$)' "$KM_FAKE/calls" | grep -v -- ' -s ' | tr ' ' '\n' | grep -v '^-' | grep -vx install | sort; }

# A clean machine: scripts/run's set only, one plan and one install.
machine
run_deps; rc=$?
check "program set: exit 0" test $rc -eq 0
check "program set: exactly its packages" test "$(installs)" == "$(first_choices program_packages | sort)"
check "program set: never removes" never_removes

# As a user, through sudo: apt still never asks a question.
machine
mkdir -p "$work/user"
printf '#!/usr/bin/env bash\n[[ ${1:-} == -u ]] && { echo 1000; exit 0; }\nexec /usr/bin/id "$@"\n' >"$work/user/id"
chmod +x "$work/user/id"
PATH="$work/user:$fake:$PATH" bash "$deps" >"$KM_FAKE/out" 2>&1; rc=$?
check "as a user: exit 0" test $rc -eq 0
check "as a user: apt runs without questions" bash -c "test -s '$KM_FAKE/frontends' && ! grep -vqx noninteractive '$KM_FAKE/frontends'"

# As a user whose sudo wants a password, with no terminal: one line that says so, nothing run.
machine
PATH="$work/user:$fake:$PATH" KM_FAKE_SUDO_PASSWORD=1 bash "$deps" </dev/null >"$KM_FAKE/out" 2>&1; rc=$?
check "sudo cannot ask: exit 1" test $rc -eq 1
check "sudo cannot ask: one line naming the way" bash -c "test \$(wc -l <'$KM_FAKE/out') -eq 1 && grep -q 'needs root: run it from a terminal' '$KM_FAKE/out'"
check "sudo cannot ask: nothing installed" test -z "$(installs)"

# Everything there: apt is not called.
machine $program $tests jackd2
run_deps --tests; rc=$?
check "nothing missing: exit 0, no apt call" test $rc -eq 0 -a ! -s "$KM_FAKE/calls"

# JACK 1 with the RtAudio and RtMidi headers installed by another program: kept, and jackd2
# (which would remove them) is never asked for.
machine $program jackd1 libjack0 libjack-dev librtaudio-dev librtmidi-dev
for gone in jackd1 libjack0 libjack-dev librtaudio-dev librtmidi-dev; do conflict jackd2 "$gone"; done
run_deps --tests; rc=$?
check "JACK 1: exit 0" test $rc -eq 0
check "JACK 1: jackd2 not asked for" bash -c "! grep -qw jackd2 '$KM_FAKE/calls'"
check "JACK 1: kept with the headers" bash -c "for p in jackd1 libjack0 libjack-dev librtaudio-dev librtmidi-dev; do grep -qxF \$p '$KM_FAKE/installed' || exit 1; done"
check "JACK 1: the tests' other packages installed" has jalv
check "JACK 1: never removes" never_removes

# A wanted package that would remove an installed one: the conflict named, nothing installed.
machine $program jackd1
conflict jalv jackd1
run_deps --tests; rc=$?
check "conflict: exit non-zero" test $rc -ne 0
check "conflict: named" grep -q "would remove jackd1" "$KM_FAKE/out"
check "conflict: nothing installed" test -z "$(installs)"
check "conflict: jackd1 kept" has jackd1
check "conflict: never removes" never_removes

# A JACK development package of either family (as the standalone program's audio will want),
# with only JACK 1's library installed: the family already there is taken.
sed 's/^  nlohmann-json3-dev$/  nlohmann-json3-dev\n  "libjack-jackd2-dev|libjack-dev"/' "$deps" >"$work/deps-jack"
grep -q '"libjack-jackd2-dev|libjack-dev"' "$work/deps-jack" || { echo "FAIL the test's copy of scripts/deps"; fail=1; }
machine jackd1 libjack0
for gone in jackd1 libjack0; do conflict libjack-jackd2-dev "$gone"; done
PATH="$fake:$PATH" bash "$work/deps-jack" >"$KM_FAKE/out" 2>&1; rc=$?
check "JACK 1 library: exit 0" test $rc -eq 0
check "JACK 1 library: its headers taken" has libjack-dev
check "JACK 1 library: kept" has libjack0
check "JACK 1 library: JACK 2's headers not installed" bash -c "! grep -qx libjack-jackd2-dev '$KM_FAKE/installed'"
check "JACK 1 library: never removes" never_removes

# On a machine without JACK the first of the choice, JACK 2.
machine
run_deps --tests; rc=$?
check "no JACK: JACK 2" test $rc -eq 0 -a -n "$(grep -x jackd2 "$KM_FAKE/installed")"

# No package lists yet (a fresh container): fetched once, then installed.
machine
rm "$KM_FAKE/lists"
run_deps; rc=$?
check "no lists: exit 0" test $rc -eq 0
check "no lists: one update" test "$(grep -cx update "$KM_FAKE/calls")" -eq 1
check "no lists: installed" has liblilv-dev

# Who installs which set.
scripts=$(dirname "$deps")
check "scripts/run installs the program's set" grep -qx 'bash scripts/deps' "$scripts/run"
check "scripts/test installs the tests' set" grep -qE '^(run_stage [a-z]+ )?bash scripts/deps --tests' "$scripts/test"
check "scripts/bench installs the tests' set" grep -q '^bash scripts/deps --tests' "$scripts/bench"

exit $fail
