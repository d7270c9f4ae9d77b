#!/usr/bin/env bash
# ctest's fixture "demo_libraries": the demo sound library of editions 2 and 3, written once for the
# whole test run by the user's own tool into <folder>/<edition>/Library, where
# support/demo_library_fixture.h finds them. Written under another name and renamed, so that no
# test sees half a library.
# Usage: write_demo_libraries.sh <km_demo_library program> <folder>
set -euo pipefail
tool=$1
folder=$2
rm -rf "$folder.part" "$folder"
for edition in 2 3; do
  mkdir -p "$folder.part/$edition"
  "$tool" "$folder.part/$edition/Library" --library "$edition" >/dev/null
done
mv "$folder.part" "$folder"
