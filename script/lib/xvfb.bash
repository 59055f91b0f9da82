# Sourced by the scripts that need a display: start_private_xvfb starts Xvfb
# on a display number it picks itself and exports DISPLAY; every server it
# started stops when the script exits.

_xvfb_pids=()
_xvfb_dirs=()

# The screen is 1024 x 1024 unless xvfb_screen gives another WIDTHxHEIGHT.
start_private_xvfb() {
  local dir pid
  dir=$(mktemp -d)
  Xvfb -displayfd 3 -screen 0 "${xvfb_screen:-1024x1024}x24" -nolisten tcp \
    3>"$dir/display" 2>"$dir/log" &
  pid=$!
  _xvfb_pids+=("$pid")
  _xvfb_dirs+=("$dir")
  trap stop_private_xvfb EXIT
  # It writes its display number once it accepts connections: a fraction of
  # a second, or 30 s at most.
  local deadline=$((SECONDS + 30))
  until [ -s "$dir/display" ] || [ "$SECONDS" -ge "$deadline" ] || ! kill -0 "$pid" 2>/dev/null; do
    sleep 0.1
  done
  if [ ! -s "$dir/display" ]; then
    echo "Xvfb did not start: $(cat "$dir/log")" >&2
    return 1
  fi
  DISPLAY=:$(head -n 1 "$dir/display")
  export DISPLAY
}

# On the way out: a server that has already ended, or that does not end
# within 5 s of the request, must not change the script's own status.
stop_private_xvfb() {
  [ -n "${stop_hook:-}" ] && "$stop_hook"
  local pid deadline
  for pid in "${_xvfb_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${_xvfb_pids[@]}"; do
    deadline=$((SECONDS + 5))
    while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do
      sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "${_xvfb_dirs[@]}"
}
