# Sourced by test scripts that run the instrument in a home of their own (XDG_DATA_HOME set).
# use_demo_library <library folder>: the preferences name the library by its own path, and the
# instrument starts from the sound measures an earlier run kept beside it (they are keyed by that
# path), as on a user's second start. keep_demo_measures: keeps this run's measures there when
# none are kept yet, written aside and renamed so that no reader sees half a file.
use_demo_library() {
  demo_library=$1
  mkdir -p "$XDG_DATA_HOME/Kestomar"
  printf '{"library": "%s"}\n' "$demo_library" >"$XDG_DATA_HOME/Kestomar/prefs.json"
  if [[ -f $demo_library/../sound-measures.bin ]]; then cp "$demo_library/../sound-measures.bin" "$XDG_DATA_HOME/Kestomar/"; fi
}
keep_demo_measures() {
  local kept=$demo_library/../sound-measures.bin ours=$XDG_DATA_HOME/Kestomar/sound-measures.bin
  if [[ -f $kept || ! -f $ours ]]; then return 0; fi
  cp "$ours" "$kept.$$" && mv "$kept.$$" "$kept"
}
