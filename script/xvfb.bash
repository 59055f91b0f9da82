# Sourced by the scripts that need a display: start_private_xvfb starts Xvfb
# on a display number it picks itself, exports DISPLAY and stops the server
# when the script exits.

# The screen is 1024 x 1024 unless xvfb_screen gives another WIDTHxHEIGHT.
start_private_xvfb() {
  _xvfb_dir=$(mktemp -d)
  Xvfb -displayfd 3 -screen 0 "${xvfb_screen:-1024x1024}x24" -nolisten tcp \
    3>"$_xvfb_dir/display" 2>"$_xvfb_dir/log" &
  _xvfb_pid=$!
  trap stop_private_xvfb EXIT
  # It writes its display number once it accepts connections: a fraction of
  # a second, or 30 s at most.
  local deadline=$((SECONDS + 30))
  until [ -s "$_xvfb_dir/display" ] || [ "$SECONDS" -ge "$deadline" ] || ! kill -0 "$_xvfb_pid" 2>/dev/null; do
    sleep 0.1
  done
  if [ ! -s "$_xvfb_dir/display" ]; then
    echo "Xvfb did not start: $(cat "$_xvfb_dir/log")" >&2
    return 1
  fi
  DISPLAY=:$(head -n 1 "$_xvfb_dir/display")
  export DISPLAY
}

# On the way out: a server that has already ended, or that does not end
# within 5 s of the request, must not change the script's own status.
stop_private_xvfb() {
  [ -n "${stop_hook:-}" ] && "$stop_hook"
  kill "$_xvfb_pid" 2>/dev/null || true
  local deadline=$((SECONDS + 5))
  while kill -0 "$_xvfb_pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.1
  done
  kill -9 "$_xvfb_pid" 2>/dev/null || true
  wait "$_xvfb_pid" 2>/dev/null || true
  rm -rf "$_xvfb_dir"
}
