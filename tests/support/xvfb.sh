# Sourced by test scripts: start_xvfb starts an X server of the script's own on a free display
# (Xvfb picks it), points DISPLAY at it and stops it when the script exits. Needs a `fail` function.
start_xvfb() {  # [screen size, default 1600x1000x24]
  exec 3< <(Xvfb -displayfd 4 -screen 0 "${1:-1600x1000x24}" -nolisten tcp -noreset 4>&1 >/dev/null 2>&1 & echo "pid $!")
  read -r _ xvfb_pid <&3
  read -r xvfb_display <&3 || fail "Xvfb did not start"
  trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
  export DISPLAY=":$xvfb_display"
}
