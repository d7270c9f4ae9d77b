#!/usr/bin/env bash
# The display face's fetch (cmake/FetchDisplayFace.cmake), served from the tarball this build
# fetched (a file:// address, so no network): three whole configures of one clone at once into an
# empty cache all pass and leave one unpacked copy; a failed download and a wrong file say why,
# name the address and the ways round it, and leave nothing behind; a copy unpacked by hand is
# used as it is.
set -u
source_dir=$1
tarball=$2
face_folder=$3
[[ -f $tarball ]] || { echo "SKIP: no fetched tarball at $tarball (the face was provided unpacked)"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
check() {  # <what> <condition...>
  local what=$1
  shift
  "$@" || { echo "FAIL: $what"; fail=1; }
}
fetch() {  # <dir> <url>: the script alone, its output in $work/out
  cmake -DKM_FONTSOURCE_DIR="$1" -DKM_FONTSOURCE_URL="$2" -P "$source_dir/cmake/FetchDisplayFace.cmake" >"$work/out" 2>&1
}
no_leftovers() { ! find "$1" -maxdepth 1 \( -name '*.part' -o -name 'unpack-*' \) | grep -q .; }
no_fetch() { ! grep -q Fetching "$work/out"; }
face=package/files/big-shoulders-display-latin-700-normal.woff

# Three configures of the whole project at once, on an empty cache.
pids=()
for n in 1 2 3; do
  XDG_CACHE_HOME=$work/cache KM_FONTSOURCE_DIR='' cmake -S "$source_dir" -B "$work/build$n" -G Ninja \
    -DKM_CCACHE=OFF -DKM_BUILD_TESTS=OFF -DKM_BUILD_BENCH=OFF -DKM_BUILD_TOOLS=OFF -DKM_FONTSOURCE_URL="file://$tarball" >"$work/configure$n.log" 2>&1 &
  pids+=($!)
done
for n in 1 2 3; do
  wait "${pids[$((n - 1))]}" || { echo "FAIL: configure $n at once with two others"; cat "$work/configure$n.log"; fail=1; }
done
cache=$work/cache/kestomar/$face_folder
check "the face is unpacked once into the cache" test -f "$cache/$face"
check "one fetch among three configures" test "$(grep -l 'Fetching' "$work"/configure?.log | wc -l)" -eq 1
check "no download or unpack folder is left" no_leftovers "$cache"

# A download that fails.
fetch "$work/missing" "file://$work/no-such.tgz"
check "a failed download fails" test $? -ne 0
check "the reason is in words" grep -q "The download failed: .*(error [0-9]*)" "$work/out"
check "the address is named" grep -q "file://$work/no-such.tgz" "$work/out"
check "the ways round it are named" grep -q "KM_FONTSOURCE_DIR" "$work/out"
check "the trust store is named" grep -q "trust" "$work/out"
check "nothing is left of it" no_leftovers "$work/missing"
check "nothing is unpacked" test ! -e "$work/missing/package"

# A whole file that is not the published one.
printf 'not the package' >"$work/other.tgz"
fetch "$work/other" "file://$work/other.tgz"
check "a wrong file fails" test $? -ne 0
check "a wrong file is named as such" grep -q "SHA-512 is not the registry's published one" "$work/out"
check "nothing is left of the wrong file" no_leftovers "$work/other"

# A copy unpacked by hand, named by its "package" folder or the folder holding it: no fetch.
for dir in "$cache" "$cache/package"; do
  fetch "$dir" "file://$work/no-such.tgz"
  check "an unpacked copy at $dir is used" test $? -eq 0
  check "an unpacked copy is not fetched again" no_fetch
done
exit $fail
