#!/usr/bin/env bash
# Makes the main window's screenshots in docs/screenshots/ (the empty list, a list that
# plays, the settings panel, the pop-up), with the real player on a private X server.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
root=$(pwd)
out=$root/docs/screenshots
mkdir -p "$out"
work=$(mktemp -d)
export VEMRO_LANG=${VEMRO_LANG:-zh_CN} HOME=$work/home XDG_RUNTIME_DIR=$work/run VEMRO_AUDIO_DRIVER=dummy QT_QPA_PLATFORM=xcb
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
player=
cleanup() {
  [ -n "$player" ] && kill "$player" 2>/dev/null && wait "$player" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=:$(head -1 "$work/display")

# Three tagged songs of a few seconds.
mkdir -p "$work/songs"
song() {
  sox -n -r 44100 -c 2 -t wav - synth 8 sine "$3" vol 0.2 2>/dev/null |
    lame --quiet --id3v2-only --id3v2-utf16 --tt "$1" --ta "$2" - "$work/songs/$4.mp3"
}
song "晴天" "周杰伦" 440 a
song "后来" "刘若英" 523 b
song "Morning Light" "" 659 c

build/bin/vemro & player=$!
window=
for _ in $(seq 200); do window=$(xdotool search --onlyvisible --name '^Vemro4$' 2>/dev/null | head -1) && [ -n "$window" ] && break; sleep 0.05; done
eval "$(xdotool getwindowgeometry --shell "$window")"   # X, Y of the window
# A desktop behind the window (set while a client holds the server, which would reset
# the background when its last client leaves).
xsetroot -solid '#3b6e8f'
shoot() {  # the panels and a margin of the desktop around them
  sleep "${2:-1.2}"
  import -window root -crop "520x640+$((X + 254))+$((Y + 60))" +repage "$out/$1.png"
}
click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; }

xdotool mousemove 5 5
shoot empty-list 1.5
for f in a b c; do build/bin/vemro /l "$work/songs/$f.mp3"; done
click 345 565                               # play
xdotool mousemove $((X + 500)) $((Y + 92 + 50 + 40))   # the mouse on the second row
shoot window-with-list 2
click 673 585                               # settings
xdotool mousemove 5 5
shoot settings
click 543 609                               # the second page
xdotool mousemove 5 5
shoot settings-lyrics
click 543 609                               # the first page again
click 649 609                               # back
xdotool mousemove $((X + 500)) $((Y + 92 + 50 + 40))
sleep 0.8
click 680 $((92 + 50 + 35 + 14))            # the row's delete button
xdotool mousemove 5 5
shoot popup
echo "screenshots in $out"

# The desktop lyrics, their bar and the search dialog.
scripts/screenshots-lyrics.sh
# The lyrics with a translation over light and dark wallpapers, with and without a compositor.
scripts/screenshots-lyrics-desktops.sh
