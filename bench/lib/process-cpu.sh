# Sourced by the benchmarks that run the player on an X server of their own and read what
# it costs from /proc. Expects $build (the build folder) to be set.

# A process's CPU so far, in clock ticks; ticks as seconds.
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
seconds() { echo "scale=3; $1 / $(getconf CLK_TCK)" | bc; }

# run_vemro HOME [ARGS...]: the player in the background, with HOME its own, without sound
# and with the lyrics server unreachable. Its process id is in $!.
run_vemro() {
  HOME="$1" XDG_RUNTIME_DIR="$1/run" QT_QPA_PLATFORM=xcb VEMRO_AUDIO_DRIVER=dummy \
    VEMRO_LYRICS_URL=http://127.0.0.1:9 "$build/bin/vemro" "${@:2}" &
}

# first_run HOME: one short start without a song, after which HOME holds the saved settings
# (HOME/Documents/vemro/Vemro.xml) for a run to change.
first_run() {
  mkdir -p "$1/run" "$1/Documents/vemro" && chmod 700 "$1/run"
  run_vemro "$1"
  local pid=$!
  sleep 3
  kill "$pid"; wait "$pid" || true
}

# song_cost HOME SONG: the player started with SONG and HOME's settings; what it costs
# between 5 s and 35 s after the start (see cpu_over_30s).
song_cost() {
  run_vemro "$1" "$2"
  local pid=$!
  cpu_over_30s "$pid"
  kill "$pid"; wait "$pid" || true
}

# cpu_over_30s PID: the CPU seconds PID spends between 5 s and 35 s from now, and its RSS.
cpu_over_30s() {
  sleep 5
  local before; before=$(ticks "$1")
  sleep 30
  local after; after=$(ticks "$1")
  echo "$(seconds $((after - before))) CPU s per 30 s, RSS $(awk '/VmRSS/ {print $2}' "/proc/$1/status") kB"
}
