#!/usr/bin/env bash
# The README's commands as a new user types them, from a folder laid out like a clone (its build/
# is this build's), relative paths included, for a fresh user whose folders are in a temporary
# place. Every command the README shows is in the table below: run here, or named with where it
# is run instead. A command the table does not know fails the test, so a new one gets a row.
# Usage: readme_commands_test.sh <source folder>   (the build folder is <source folder>/build/release)
set -u
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

clone=$work/clone
mkdir -p "$clone"
ln -s "$src/build" "$clone/build"
export HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config
export XDG_DOCUMENTS_DIR=$work/home/docs KM_SYSTEM_DATA_DIR=$work/system
mkdir -p "$HOME"

mapfile -t commands < <(grep -o '`[^`]*`' "$src/README.md" | tr -d '`' |
  grep -E '^(scripts/|build/release/|LV2_PATH=|KM_[A-Z_]+=[^ ]* scripts/|cmake --build )' | sort -u)

check() {  # <command> <test...>: runs the command in the clone, then the test there
  local command=$1; shift
  local out rc
  out=$(cd "$clone" && bash -c "$command" 2>&1); rc=$?
  if [[ $rc -ne 0 ]]; then echo "FAIL $command: exit $rc"; echo "$out" | tail -5; fail=1; return; fi
  if (($#)) && ! (cd "$clone" && "$@"); then echo "FAIL $command: $*"; echo "$out" | tail -5; fail=1; return; fi
  echo "ok   $command"
}
elsewhere() { echo "--   $1 ($2)"; }

# The library first: the commands after it play and print its loops.
install=build/release/tools/demo_library/km_demo_library\ --install
check "$install" test -d "$XDG_DOCUMENTS_DIR/KESTO MAR/Library"

for c in "${commands[@]}"; do
  # A path the README names (a folder, a bundle) is no command.
  [[ "$c" != *" "* && ! ( -f "$src/$c" && -x "$src/$c" ) && "$c" != scripts/* ]] && continue
  case "$c" in
    "$install") ;;
    scripts/run) elsewhere "$c" "the whole set-up; run by hand from a fresh clone on a fresh Debian 12" ;;
    build/release/Kestomar) elsewhere "$c" "the program's window; tests/app starts it under Xvfb" ;;
    scripts/test | "KM_TEST_SANITIZE="*) elsewhere "$c" "CI runs scripts/test, and so this test" ;;
    scripts/bench*) elsewhere "$c" "builds every benchmark; run by hand" ;;
    scripts/fuzz | scripts/check-layers | scripts/deps) elsewhere "$c" "scripts/test runs it" ;;
    *km_loop_accuracy | *LoopKitQuality*) elsewhere "$c" "a hand-run harness of some minutes" ;;
    *"km_genre_trainer --out resources") elsewhere "$c" "minutes, and writes the committed weights (a test checks their digest)" ;;
    *"km_fuzz_seeds_write tools/fuzz/corpus") elsewhere "$c" "writes the committed seeds (a test compares them)" ;;
    *_install) elsewhere "$c" "copies into the user's ~/.lv2" ;;
    # Written into the test's own folder: runs side by side must not share one file in /tmp.
    *"km_demo_library --audition /tmp/demo.wav") check "${c//\/tmp\/demo.wav/$work/demo.wav}" test -s "$work/demo.wav" ;;
    *km_loop_print*) check "$c" ;;
    LV2_PATH=*kmhost*) check "$c" test -s out.wav -a -s out.mid ;;
    *) echo "FAIL the README's \"$c\" is in no row of tests/readme/readme_commands_test.sh"; fail=1 ;;
  esac
done
exit $fail
