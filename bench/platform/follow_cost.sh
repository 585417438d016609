#!/usr/bin/env bash
# CPU of the whole vemro process over 30 s while mpv (with its MPRIS plug-in) plays a song
# with an LRC file beside it on a private session bus: vemro's lyrics set to follow it
# ("auto") against left to Vemro's own music ("vemro"), and mpv's own CPU in the same run.
# Qt's offscreen platform: the cost of following, without the drawing (bench/ui/display_cpu.sh
# measures that). Usage: bench/platform/follow_cost.sh [build folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
work=$(mktemp -d)
bus_pid=
cleanup() {
  [[ -n $bus_pid ]] && kill "$bus_pid" 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

read -r DBUS_SESSION_BUS_ADDRESS bus_pid < <(dbus-daemon --session --fork --print-address=1 --print-pid=1 | paste -sd' ')
export DBUS_SESSION_BUS_ADDRESS
mkdir -p "$work/songs"
sox -n -r 44100 -c 2 "$work/songs/song.wav" synth 60 sine 440 vol 0.05
for ((s = 0; s < 60; s += 2)); do printf '[00:%02d.00]line %d\r\n' "$s" $((s / 2 + 1)); done > "$work/songs/song.lrc"

source "$root/bench/lib/process-cpu.sh"

measure() {
  local lyrics_for=$1 home="$work/home-$1"
  mkdir -p "$home/run" "$home/Documents/vemro" && chmod 700 "$home/run"
  printf '<?xml version="1.0" encoding="GB2312"?><MainConfig><Window><LYRICSFOR Value="%s"/></Window></MainConfig>' \
    "$lyrics_for" > "$home/Documents/vemro/Vemro.xml"
  mpv --no-config --no-video --ao=null --no-terminal --script=/usr/lib/mpv-mpris/mpris.so \
    "$work/songs/song.wav" &
  local mpv=$!
  HOME="$home" XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=offscreen VEMRO_AUDIO_DRIVER=dummy \
    VEMRO_LYRICS_URL=http://127.0.0.1:9 "$build/bin/vemro" &
  local pid=$!
  sleep 5
  local before mpv_before; before=$(ticks "$pid"); mpv_before=$(ticks "$mpv")
  sleep 30
  local after mpv_after; after=$(ticks "$pid"); mpv_after=$(ticks "$mpv")
  kill "$pid" "$mpv"; wait "$pid" "$mpv" || true
  echo "lyrics for $lyrics_for: vemro $(seconds $((after - before))) CPU s per 30 s; mpv $(seconds $((mpv_after - mpv_before)))"
}

measure vemro
measure auto
