#!/usr/bin/env bash
# Main-window figures for docs/performance.md, beside Audacious (Qt and GTK interfaces)
# and qmmp, all in one run on one private X server: seconds from launch to the window
# mapped, CPU with the window shown and nothing playing, CPU while playing a 60 s MP3,
# RSS and PSS with the window shown. Every program runs in a fresh home of its own, on
# SDL's dummy driver (qmmp, which has no SDL output, on its null output).
# Run from the repository root after building vemro:  bench/ui/window_measure.sh [runs]
set -euo pipefail
runs=${1:-2}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cost=/work/shared/tools/proc-cost
[ -x "$cost" ] || cost=$(command -v proc-cost)
mapfile -t peers < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$here/window_peers.txt")
missing=()
for p in "${peers[@]}"; do dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null
fi

work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=:$(head -1 "$work/display") SDL_AUDIODRIVER=dummy VEMRO_AUDIO_DRIVER=dummy
song=$work/sixty.mp3
sox -n -r 44100 -c 2 -t wav - synth 60 pinknoise vol 0.3 tremolo 3 40 2>/dev/null | lame --quiet -b 192 - "$song"

# Audacious: its plug-in registry made once, then only the SDL output enabled.
audacious_home=$work/audacious-home
mkdir -p "$audacious_home"
HOME=$audacious_home timeout 5 audacious -H >/dev/null 2>&1 || true
awk '/^output /{out=1; sdl=/sdlout/} /^(input|general|effect|transport|playlist|visualization|interface|iface) /{out=0}
     out && /^enabled /{print "enabled " (sdl ? 1 : 0); next} {print}' \
  "$audacious_home/.config/audacious/plugin-registry" >"$work/registry"
mv "$work/registry" "$audacious_home/.config/audacious/plugin-registry"
# qmmp: the null output.
qmmp_home=$work/qmmp-home
mkdir -p "$qmmp_home/.config/qmmp" "$qmmp_home/.qmmp"
printf '[Output]\ncurrent_plugin=null\n' | tee "$qmmp_home/.config/qmmp/qmmprc" >"$qmmp_home/.qmmp/qmmprc"

count=0
measure() {  # label, template home (or ""), command name, command...
  local label=$1 template=$2 name=$3; shift 3
  # a fresh home each time, never one a previous program may still hold
  count=$((count + 1))
  local home=$work/home-$count
  if [ -n "$template" ]; then cp -a "$template" "$home"; else mkdir -p "$home"; fi
  mkdir -p "$home/run" && chmod 700 "$home/run"
  printf '%-24s ' "$label"
  HOME=$home XDG_RUNTIME_DIR=$home/run "$cost" --name "$name" --window --from 5 --for 20 --rss-at 10 -- "$@"
}
for run in $(seq "$runs"); do
  echo "== run $run: idle with the window shown (CPU over 5..25 s, memory at 10 s)"
  measure vemro "" vemro "$root/build/bin/vemro"
  measure "audacious (Qt)" "$audacious_home" audacious audacious -Q
  measure "audacious (GTK)" "$audacious_home" audacious audacious -G
  measure qmmp "$qmmp_home" qmmp qmmp
  echo "== run $run: playing a 60 s MP3 with the window shown"
  measure vemro "" vemro "$root/build/bin/vemro" "$song"
  measure "audacious (Qt)" "$audacious_home" audacious audacious -Q "$song"
  measure "audacious (GTK)" "$audacious_home" audacious audacious -G "$song"
  measure qmmp "$qmmp_home" qmmp qmmp "$song"
done
