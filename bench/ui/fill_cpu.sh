#!/usr/bin/env bash
# CPU of the whole vemro process over 30 s of a song whose enhanced LRC file times every
# word (a bilingual pair every 4 s, a word every half second), with the desktop lyrics shown
# and the karaoke fill on (by word), against the same with the fill off, alternating, on an
# X server of its own (1920 x 1080, no compositor) without sound.
# Usage: bench/ui/fill_cpu.sh [build folder] [runs per setting, default 2]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
runs=${2:-2}
source "$root/scripts/lib/x-session.sh"
start_x 1920x1080

mkdir -p "$work/songs"
sox -n -r 44100 -c 2 "$work/songs/song.wav" synth 60 sine 440 vol 0.05
words=(我们 在风 里奔 跑追 逐着 远方 的光 芒直)
for ((s = 0; s < 60; s += 4)); do
  line="[00:$(printf %02d $s).00]"
  for ((w = 0; w < ${#words[@]}; w++)); do
    ms=$((s * 1000 + w * 500))
    line+="<00:$(printf %02d $((ms / 1000))).$(printf %02d $((ms % 1000 / 10)))>${words[w]}"
  done
  printf '%s\r\n[00:%02d.00]Line %d: we ran in the wind after the far light\r\n' "$line" "$s" $((s / 4 + 1))
done > "$work/songs/song.lrc"

source "$root/bench/lib/process-cpu.sh"

# One run: the player's CPU seconds between 5 s and 35 s after the song started.
measure() {
  local fill=$1 home="$work/home-$1-$2"
  first_run "$home"
  local config="$home/Documents/vemro/Vemro.xml"
  sed -i '/<LYRICSFILL /d' "$config"
  sed -i "s|</Window>|<LYRICSFILL Value=\"$fill\"/></Window>|" "$config"
  echo "fill $fill: $(song_cost "$home" "$work/songs/song.wav")"
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((k = 1; k <= runs; k++)); do
  measure word "$k"
  measure off "$k"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
