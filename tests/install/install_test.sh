#!/usr/bin/env bash
# cmake --install into a fresh prefix puts the program folder, the launcher, the desktop
# entry, the icon and the AppStream data where desktops look for them, each of them valid,
# and the desktop entry's Exec starts the installed player.
set -euo pipefail
build=$1 version=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

for file in lib/vemro/vemro lib/vemro/liblrcdown.so lib/vemro/b_ffmpeg.so lib/vemro/effect.dat \
            lib/vemro/translations/vemro_en.qm share/applications/vemro.desktop \
            share/icons/hicolor/scalable/apps/vemro.svg share/metainfo/org.vemro.vemro.metainfo.xml; do
  [ -f "$prefix/$file" ] || fail "$file is not installed"
done
[ -x "$prefix/lib/vemro/vemro" ] || fail "the program is not executable"
[ -d "$prefix/lib/vemro/plugins" ] || fail "no plug-in folder"
[ "$(readlink "$prefix/bin/vemro")" = ../lib/vemro/vemro ] || fail "bin/vemro does not lead to the program folder"

desktop=$prefix/share/applications/vemro.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$prefix/share/metainfo/org.vemro.vemro.metainfo.xml" || fail "appstreamcli validate"
grep -q '^MimeType=.*audio/mpeg;.*audio/flac;' "$desktop" || fail "the entry names no audio types"
grep -q '^Icon=vemro$' "$desktop" || fail "the entry's icon is not the installed one"
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/vemro.svg" || fail "the icon is no SVG"

# Started the way a desktop starts it: Exec without its field code, found on PATH.
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[[ $exec_line == *' %U' ]] || fail "Exec takes no URLs: $exec_line"
read -ra command <<<"${exec_line% %U}"
started=$(cd / && PATH="$prefix/bin:$PATH" "${command[@]}" --version)
[ "$started" = "Vemro $version" ] || fail "the entry started '$started'"
# With "start at log-in" saved on, the installed player writes a valid autostart entry
# that starts it through its launcher.
home=$prefix/home
mkdir -p "$home/Documents/vemro" "$home/run"
chmod 700 "$home/run"
printf '<?xml version="1.0" encoding="GB2312"?><MainConfig><Window><AUTORUN Value="1"/></Window></MainConfig>' \
  >"$home/Documents/vemro/Vemro.xml"
HOME=$home XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$home/run QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy \
  "$prefix/bin/vemro" 2>"$home/err" &
player=$!
entry=$home/.config/autostart/runvemro.desktop
for _ in $(seq 300); do [ -S "$home/run/vemro/command.sock" ] && break; sleep 0.1; done
kill -TERM "$player"
wait "$player" || fail "the installed player ended badly: $(cat "$home/err")"
[ -f "$entry" ] || fail "no autostart entry: $(cat "$home/err")"
desktop-file-validate "$entry" || fail "the autostart entry is not valid"
grep -qxF "Exec=\"$prefix/bin/vemro\"" "$entry" || fail "the autostart entry starts $(grep ^Exec= "$entry")"
grep -qxF 'X-GNOME-Autostart-enabled=true' "$entry" || fail "the autostart entry is not enabled"
grep -qxF "TryExec=$prefix/bin/vemro" "$entry" || fail "the autostart entry does not check for the program"
echo "installed layout, desktop entry, AppStream data and autostart entry: ok"
