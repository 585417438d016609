#!/usr/bin/env bash
# CPU of the whole vemro process over 30 s of a song whose lyrics change every 2 s, with
# the desktop lyrics shown and with them hidden, and of OSD Lyrics' processes showing the
# same LRC file for mpv (through MPRIS), on an X server of its own without sound.
# Installs the peer from scripts/packages/bench/osdlyrics.txt. Usage: bench/ui/display_cpu.sh [build folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
mapfile -t peer < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$root/scripts/packages/bench/osdlyrics.txt")
for pkg in "${peer[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${peer[@]}" > /dev/null
done
source "$root/scripts/lib/x-session.sh"
start_x 1920x1080

mkdir -p "$work/songs"
sox -n -r 44100 -c 2 "$work/songs/song.wav" synth 60 sine 440 vol 0.05
for ((s = 0; s < 60; s += 2)); do
  printf '[00:%02d.00]第 %d 句：我们在风里奔跑追逐着远方的光芒直到黄昏落在肩膀上\r\n' "$s" $((s / 2 + 1))
done > "$work/songs/song.lrc"

source "$root/bench/lib/process-cpu.sh"

# One run: the player's CPU seconds between 5 s and 35 s after the song started.
measure() {
  local show=$1 home="$work/home-$1"
  first_run "$home"
  sed -i "s/<DESKTOPLRC SHOW=\"[01]\"\/>/<DESKTOPLRC SHOW=\"$show\"\/>/" "$home/Documents/vemro/Vemro.xml"
  echo "lyrics shown=$show: $(song_cost "$home" "$work/songs/song.wav")"
}

# OSD Lyrics' own processes (the window and its D-Bus services) while mpv plays the song.
measure_peer() {
  mkdir -p "$work/peer-home"
  cat > "$work/peer.sh" <<EOF
export HOME="$work/peer-home" PATH=/usr/bin:/bin
mpv --no-video --ao=null "$work/songs/song.wav" > /dev/null 2>&1 &
sleep 1
osdlyrics > /dev/null 2>&1 &
sleep 5
pids=\$(pgrep -d ' ' -f osdlyrics)
sum() { for p in \$pids; do awk "\$1" /proc/\$p/\$2; done | paste -sd+ | bc; }
before=\$(sum '{print \$14 + \$15}' stat)
sleep 30
after=\$(sum '{print \$14 + \$15}' stat)
echo "OSD Lyrics (\$(echo \$pids | wc -w) processes, mpv not counted): \$(echo "scale=2; (\$after - \$before) / \$(getconf CLK_TCK)" | bc) CPU s per 30 s, RSS \$(sum '/VmRSS/ {print \$2}' status) kB"
kill \$pids %1 2> /dev/null
EOF
  dbus-run-session -- bash "$work/peer.sh" 2> /dev/null
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
measure 1
measure 0
measure_peer
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
