#!/usr/bin/env bash
# Screenshots of the desktop lyrics on any desktop into docs/screenshots/: a line with its
# translation over a light and a dark wallpaper, with a compositing manager and without
# one (where the window is cut to its letters), and a line with word times half sung (the
# karaoke fill). Usage: scripts/screenshots-lyrics-desktops.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/docs/screenshots"
mkdir -p "$out"

# shoot WALLPAPER_FROM WALLPAPER_TO compositor|plain NAME [fill]
shoot() (
  source "$root/scripts/lib/x-session.sh"
  data="$work/home/Documents/vemro"
  mkdir -p "$data/lrc" "$work/run" "$work/songs"
  chmod 700 "$work/run"
  start_x 1280x400
  convert -size 1280x400 gradient:"$1-$2" "$work/wallpaper.png"
  display -borderwidth 0 -geometry +0+0 "$work/wallpaper.png" &
  pids+=($!)
  xdotool search --sync --class display > /dev/null
  if [ "$3" = compositor ]; then
    xcompmgr -n 2>/dev/null &
    pids+=($!)
  fi
  cat > "$data/Vemro.xml" <<'XML'
<?xml version="1.0" encoding="GB2312"?>
<MainConfig><Window><LYRICSSIZE Value="36"/><LYRICSSECONDLINE Value="smaller"/></Window></MainConfig>
XML
  if [ "${5:-}" = fill ]; then
    # Three of the six characters sung at 3 s; the translation, without word times, fills
    # by the line's six seconds.
    printf '[00:00.00]<00:00.00>故事<00:02.00>的<00:03.00>小黄花<00:06.00>\n%s\n%s\n' \
      '[00:00.00]The little yellow flower of the story' '[00:06.00]从出生那年就飘着' > "$data/lrc/晴天.lrc"
  else
    printf '[00:00.00]故事的小黄花\n[00:00.00]The little yellow flower of the story\n[00:30.00]从出生那年就飘着\n' \
      > "$data/lrc/晴天.lrc"
  fi
  sox -n -r 44100 -c 2 "$work/songs/晴天.wav" synth 60 sine 440 vol 0.05
  HOME="$work/home" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=xcb VEMRO_AUDIO_DRIVER=dummy \
    "$root/build/bin/vemro" "$work/songs/晴天.wav" > /dev/null 2>&1 &
  pids+=($!)
  lyrics=$(xdotool search --sync --classname '^vemro 桌面歌词$' | head -1)
  main=$(xdotool search --sync --classname '^vemro$' | head -1)
  until xwininfo -id "$lyrics" | grep -q IsViewable; do sleep 0.1; done
  # Only the lyrics in the picture.
  xdotool windowunmap "$main"
  # The line of the song's start, after the lookup; with the fill, about half of it sung.
  sleep "$([ "${5:-}" = fill ] && echo 3.1 || echo 2)"
  eval "$(xdotool getwindowgeometry --shell "$lyrics")"
  import -window root -crop "1280x$((HEIGHT + 40))+0+$((Y - 20))" +repage "$out/$4"
)

shoot '#f4f1e8' '#c9d6df' compositor desktop-lyrics-light-composited.png
shoot '#f4f1e8' '#c9d6df' plain desktop-lyrics-light-plain.png
shoot '#1d3b53' '#0b1620' compositor desktop-lyrics-dark-composited.png
shoot '#1d3b53' '#0b1620' plain desktop-lyrics-dark-plain.png
shoot '#1d3b53' '#0b1620' plain desktop-lyrics-fill.png fill
echo "Screenshots in $out"
