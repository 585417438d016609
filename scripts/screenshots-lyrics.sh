#!/usr/bin/env bash
# Screenshots of the desktop lyrics into docs/screenshots/: the line over a desktop, the
# control bar, and the search dialog with results from a local LRCLIB-like server.
# Runs the built player on an X server of its own with a compositing manager, so that
# the transparent parts look as on a real desktop. Usage: scripts/screenshots-lyrics.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/docs/screenshots"
source "$root/scripts/lib/x-session.sh"
mkdir -p "$out" "$work/home" "$work/run" "$work/songs"
chmod 700 "$work/run"
start_x 1280x720

# A desktop to draw over, and a compositor for the per-pixel alpha.
convert -size 1280x720 gradient:'#1d3b53-#4c7a6b' -fill '#ffffff22' -draw 'circle 980,180 1180,180' \
  -draw 'circle 240,520 330,520' "$work/desktop.png"
# The desktop: a window at the bottom of the stack showing the picture.
display -borderwidth 0 -geometry +0+0 "$work/desktop.png" &
pids+=($!)
xdotool search --sync --class display > /dev/null
xcompmgr -n 2>/dev/null &
pids+=($!)

# A lyrics service that knows one song in three versions.
cat > "$work/lrclib.py" <<'EOF'
import http.server, json, sys
lyrics = "[00:00.00]故事的小黄花\n[00:04.00]从出生那年就飘着\n[00:08.00]童年的荡秋千\n"
songs = [dict(id=i, trackName=t, artistName="周杰伦", albumName=a, duration=269.0, instrumental=False,
              plainLyrics="", syncedLyrics=lyrics)
         for i, t, a in [(1, "晴天", "叶惠美"), (2, "晴天 (Live)", "地表最强演唱会"), (3, "晴天 - 钢琴版", "Piano")]]
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path.startswith("/api/search"):
            body = songs
        else:
            body = next((s for s in songs if self.path == "/api/get/%d" % s["id"]), None)
        data = json.dumps(body).encode()
        self.send_response(200 if body else 404)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
print(server.server_port, flush=True)
server.serve_forever()
EOF
python3 "$work/lrclib.py" > "$work/port" &
pids+=($!)
until [ -s "$work/port" ]; do sleep 0.1; done

sox -n -r 44100 -c 2 "$work/songs/晴天.wav" synth 60 sine 440 vol 0.05
HOME="$work/home" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=xcb VEMRO_AUDIO_DRIVER=dummy \
  VEMRO_LYRICS_URL="http://127.0.0.1:$(cat "$work/port")" "$root/build/bin/vemro" "$work/songs/晴天.wav" &
pids+=($!)
lyrics=$(xdotool search --sync --classname '^vemro 桌面歌词$' | head -1)
bar=$(xdotool search --sync --classname '^vemro 桌面歌词操作$' | head -1)
until xwininfo -id "$lyrics" | grep -q IsViewable; do sleep 0.1; done
sleep 1

# Along the middle of the letters until one of them brings up the bar.
eval "$(xdotool getwindowgeometry --shell "$lyrics")"
for ((x = X + WIDTH / 2 - 200; x < X + WIDTH / 2 + 200; x += 2)); do
  xdotool mousemove "$x" $((Y + 24)) mousemove $((x + 1)) $((Y + 24))
  sleep 0.05
  xwininfo -id "$bar" | grep -q IsViewable && break
done
eval "$(xdotool getwindowgeometry --shell "$bar")"
strip_left=$((X + (WIDTH - 305) / 2))
search_x=$((strip_left + 232 + 16)) search_y=$((Y + 10 + 6 + 11))
xdotool mousemove "$search_x" "$search_y"
# The hint comes up after the pointer rests; the bar stays at least a second after a move.
sleep 0.8
import -window root "$out/desktop-lyrics-bar.png"

# The search dialog, searched for the playing song.
xdotool mousemove $((search_x + 1)) "$search_y" click 1
dialog=$(xdotool search --sync --name '^歌词搜索$' | head -1)
eval "$(xdotool getwindowgeometry --shell "$dialog")"
xdotool mousemove $((X + 10 + 289 + 40)) $((Y + 10 + 25 + 11)) click 1
sleep 2
xdotool mousemove $((X + 10 + 100)) $((Y + 10 + 89 + 45))
sleep 0.5
import -window root "$out/lyrics-search.png"

# The first result downloaded: its line shows on the desktop from the next refresh.
xdotool mousemove $((X + 10 + 100)) $((Y + 10 + 89 + 12)) click --repeat 2 1
sleep 1
xdotool mousemove $((X + 10 + 349 + 10)) $((Y + 10 + 1 + 10)) click 1
xdotool mousemove 200 100
sleep 1.5
import -window root "$out/desktop-lyrics.png"
echo "Screenshots in $out"
