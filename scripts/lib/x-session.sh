# Sourced by the scripts that run the player on an X server of their own: a work folder,
# start_x to start the server, and the clean-up of everything started (last started,
# first ended, so the player goes before the server it shows on). Append the process id
# of each background process to pids.
work=$(mktemp -d)
# The player's own texts are Chinese; the pictures and the window titles waited for are too.
export VEMRO_LANG=${VEMRO_LANG:-zh_CN}
pids=()
cleanup() {
  for ((k = ${#pids[@]} - 1; k >= 0; k--)); do
    kill "${pids[k]}" 2>/dev/null || true
    wait "${pids[k]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# start_x WIDTHxHEIGHT: an Xvfb on a free display number, exported as DISPLAY. -noreset keeps
# what a client that has exited set (xsetroot's background) instead of resetting the server.
# Capture with `import -window root`: to `xwd -root` the player's 32-bit windows are of
# another depth than the root, whose contents the X server need not return (Xvfb gives
# black rectangles where the screen shows the desktop through their shapes).
start_x() {
  exec 5<> "$work/display"
  Xvfb -displayfd 5 -screen 0 "${1}x24" -nolisten tcp -noreset 2>/dev/null &
  pids+=($!)
  until [ -s "$work/display" ]; do sleep 0.1; done
  export DISPLAY=":$(head -1 "$work/display")"
}
