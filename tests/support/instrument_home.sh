# Sourced by test scripts that run the instrument (plug-in or program) as a user of their own,
# under an Xvfb of their own. Needs a `fail` function.
#   own_home: a temporary home holding every folder the instrument uses (settings, data,
#     documents, system data, runtime), exported; removed at exit with the Xvfb and with the
#     program named in `running`, when one is left.
#   use_demo_library <folder>: the preferences name the library by its own path, and the
#     instrument starts from the sound measures an earlier run kept beside it (keyed by that path),
#     as on a user's second start.
#   keep_demo_measures: keeps this run's measures there when none are kept yet, written aside and
#     renamed so that no reader sees half a file.
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"

own_home() {
  home=$(mktemp -d "${TMPDIR:-/tmp}/km_home.XXXXXX")
  running=
  trap 'kill ${xvfb_pid:-} 2>/dev/null || true; [[ -z $running ]] || kill -9 $running 2>/dev/null || true; rm -rf "$home"' EXIT
  export XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_DOCUMENTS_DIR=$home/docs \
    KM_SYSTEM_DATA_DIR=$home/system XDG_RUNTIME_DIR=$home/runtime
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
}

use_demo_library() {
  demo_library=$1
  [[ -d $demo_library ]] || fail "no library at $demo_library"
  mkdir -p "$XDG_DATA_HOME/Kestomar"
  printf '{"library": "%s"}\n' "$demo_library" >"$XDG_DATA_HOME/Kestomar/prefs.json"
  if [[ -f $demo_library/../sound-measures.bin ]]; then cp "$demo_library/../sound-measures.bin" "$XDG_DATA_HOME/Kestomar/"; fi
}

keep_demo_measures() {
  local kept=$demo_library/../sound-measures.bin ours=$XDG_DATA_HOME/Kestomar/sound-measures.bin
  if [[ -f $kept || ! -f $ours ]]; then return 0; fi
  cp "$ours" "$kept.$$" && mv "$kept.$$" "$kept"
}
