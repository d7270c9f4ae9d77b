#!/usr/bin/env bash
# The layer check on a small tree: a clean tree passes; a wrong-way include, an include of a
# folder the table does not allow and a folder missing from the table each fail with the file,
# the line and the rule.
set -u
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

tree() {  # a fresh tree with two layers, model below rules
  rm -rf "$work/t"; mkdir -p "$work/t/src/model" "$work/t/src/rules"
  printf 'model: -\nrules: model\n' >"$work/t/src/layers.txt"
  printf '#include "model/loop.h"\n' >"$work/t/src/model/loop.cpp"
  printf '#include <vector>\n#include "model/loop.h"\n#include "rules/style.h"\n' >"$work/t/src/rules/style.cpp"
}

expect() {  # <name> <want exit code> <want text or empty>
  local out rc
  out=$(bash "$check" "$work/t" 2>&1); rc=$?
  if [[ $rc -ne $2 ]]; then echo "FAIL $1: exit $rc, wanted $2"; echo "$out"; fail=1; return; fi
  if [[ -n $3 && $out != *"$3"* ]]; then echo "FAIL $1: no \"$3\" in:"; echo "$out"; fail=1; return; fi
  echo "ok   $1"
}

tree
expect "clean tree" 0 ""

tree
printf '#include <string>\n\n#include "rules/style.h"\n' >>"$work/t/src/model/loop.cpp"
expect "wrong-way include" 1 'src/model/loop.cpp:4: includes "rules/style.h": model may include only itself'

tree
mkdir -p "$work/t/src/edit"; printf '#include "model/loop.h"\n' >"$work/t/src/edit/ops.cpp"
expect "folder not in the table" 1 "src/edit/ops.cpp: folder edit is not in src/layers.txt"

tree
printf 'model: -\nrules: -\n' >"$work/t/src/layers.txt"
expect "include the table does not allow" 1 'src/rules/style.cpp:2: includes "model/loop.h": rules may include only itself'

tree
printf '#include "engine/voice.h"\n' >>"$work/t/src/model/loop.cpp"
expect "a folder that is not ours is not checked" 0 ""

exit $fail
