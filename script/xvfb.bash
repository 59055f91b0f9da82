# Sourced by the scripts that need a display: start_private_xvfb starts Xvfb
# on a display number it picks itself, exports DISPLAY and stops the server
# when the script exits.

start_private_xvfb() {
  _xvfb_dir=$(mktemp -d)
  Xvfb -displayfd 3 -screen 0 1024x1024x24 -nolisten tcp \
    3>"$_xvfb_dir/display" 2>"$_xvfb_dir/log" &
  _xvfb_pid=$!
  trap stop_private_xvfb EXIT
  for _ in $(seq 100); do
    [ -s "$_xvfb_dir/display" ] && break
    sleep 0.1
  done
  if [ ! -s "$_xvfb_dir/display" ]; then
    echo "Xvfb did not start: $(cat "$_xvfb_dir/log")" >&2
    return 1
  fi
  DISPLAY=:$(head -n 1 "$_xvfb_dir/display")
  export DISPLAY
}

stop_private_xvfb() {
  [ -n "${stop_hook:-}" ] && "$stop_hook"
  kill "$_xvfb_pid" 2>/dev/null
  wait "$_xvfb_pid" 2>/dev/null
  rm -rf "$_xvfb_dir"
}
