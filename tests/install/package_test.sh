#!/usr/bin/env bash
# The Debian package that scripts/package.sh makes: its control fields (dependencies from
# the shared libraries, the QML modules the windows import, the CJK font and Qt's Wayland
# platform) and its contents.
#   package_test.sh <build folder> <version> <source folder> <Qt's QML folder>
set -euo pipefail
build=$1 version=$2 source=$3 qml=$4
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; fail "cpack"; }
deb=$(ls "$out"/vemro_*.deb)
[ "$(basename "$deb")" = "vemro_${version}_$(dpkg --print-architecture).deb" ] || fail "named $(basename "$deb")"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = vemro ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = sound ] || fail "Section: $(field Section)"
depends=$(field Depends)
for needed in fonts-noto-cjk qt6-wayland libqt6core6 libqt6widgets6 libsdl2-2.0-0 libpulse0 libmpg123-0 libcurl4 libxml2 libtag1v5 libc6; do
  [[ ", $depends," == *", $needed"[\ ,]* ]] || fail "Depends lacks $needed: $depends"
done

# Each module a QML file imports is loaded from its qmldir, and so is every module that
# qmldir imports in turn (QtQuick imports QtQml, which imports QtQml.WorkerScript): the
# package that holds each qmldir is a dependency, and no package of another module is.
# A module Qt builds into one of its libraries (QtQml) has its qmldir there.
qmldir_text() {
  local module=$1 file="$qml/${1//.//}/qmldir" lib
  if [ -f "$file" ]; then cat "$file"; return; fi
  for lib in "$qml"/../../libQt6*.so.6; do
    strings "$lib" | awk -v first="module $module" '$0 == first { on = 1 } on { print } on && /^prefer/ { exit }'
  done | grep . || fail "QML module $module is imported but has no qmldir"
}
declare -A seen=()
queue=($(grep -rhoE '^import +[A-Za-z][A-Za-z0-9.]*' --include='*.qml' "$source/source" | awk '{ print $2 }' | sort -u))
imported=()
while [ ${#queue[@]} -gt 0 ]; do
  module=${queue[0]}
  queue=("${queue[@]:1}")
  [ -z "${seen[$module]:-}" ] || continue
  seen[$module]=1
  text=$(qmldir_text "$module")
  file="$qml/${module//.//}/qmldir"
  [ ! -f "$file" ] || imported+=("$(dpkg -S "$file" | cut -d: -f1)")
  queue+=($(awk '$1 == "import" || $1 == "depends" { print $2 }' <<<"$text"))
done
wanted=$(printf '%s\n' "${imported[@]}" | sort -u)
listed=$(tr ',' '\n' <<<"$depends" | awk '$1 ~ /^qml6?-module-/ { print $1 }' | sort -u)
[ "$wanted" = "$listed" ] || fail "QML modules loaded: $(echo $wanted); in Depends: $(echo $listed)"

contents=$(dpkg-deb --contents "$deb" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }')
for path in ./usr/lib/vemro/vemro ./usr/lib/vemro/liblrcdown.so ./usr/lib/vemro/b_ffmpeg.so \
            ./usr/lib/vemro/b_ffmpeg.formats ./usr/lib/vemro/effect.dat ./usr/lib/vemro/plugins/ ./usr/lib/vemro/translations/vemro_en.qm \
            ./usr/share/applications/vemro.desktop ./usr/share/icons/hicolor/scalable/apps/vemro.svg \
            ./usr/share/metainfo/org.vemro.vemro.metainfo.xml; do
  grep -qxF "$path" <<<"$contents" || fail "$path is not in the package"
done
grep -qxF './usr/bin/vemro -> ../lib/vemro/vemro' <<<"$contents" || fail "no launcher link in the package"
if grep -v '^\./usr/' <<<"$contents" | grep -qv '^\./$'; then fail "files outside /usr"; fi
# A list of formats older than its (stripped) add-in would be ignored: the add-in would load at start.
dpkg-deb -x "$deb" "$out/root"
[ ! "$out/root/usr/lib/vemro/b_ffmpeg.so" -nt "$out/root/usr/lib/vemro/b_ffmpeg.formats" ] || fail "the list of formats is older than its add-in"
echo "Debian package: ok"
