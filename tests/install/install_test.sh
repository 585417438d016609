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
echo "installed layout, desktop entry and AppStream data: ok"
