#!/usr/bin/env bash
# The install rules: `cmake --install` with a prefix, and again with DESTDIR, puts exactly the program,
# its manual page, menu entry, icons, copyright file and changelog in place, the entry is valid and names
# what was installed, and the installed program keeps no search path into the build tree; the way to
# uninstall that the README gives removes every installed file.
# Usage: install.sh BUILD_DIR CMAKE. Exits 77 (skipped) when desktop-file-validate is missing.
set -euo pipefail
build=$1
cmake=$2

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
command -v desktop-file-validate >/dev/null || { echo "desktop-file-validate is missing (Debian package desktop-file-utils)"; exit 77; }
command -v readelf >/dev/null || { echo "readelf is missing (Debian package binutils)"; exit 77; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

expected="bin/tablets
share/applications/tablets.desktop
share/doc/tablets/changelog.gz
share/doc/tablets/copyright
share/icons/hicolor/128x128/apps/tablets.png
share/icons/hicolor/16x16/apps/tablets.png
share/icons/hicolor/24x24/apps/tablets.png
share/icons/hicolor/32x32/apps/tablets.png
share/icons/hicolor/48x48/apps/tablets.png
share/icons/hicolor/64x64/apps/tablets.png
share/man/man6/tablets.6.gz"

# png_size FILE: "WIDTHxHEIGHT" from the PNG header, empty when FILE is no PNG.
png_size() {
    [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || return 0
    local w h
    w=$(od -An -tu1 -j16 -N4 "$1" | awk '{print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4}')
    h=$(od -An -tu1 -j20 -N4 "$1" | awk '{print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4}')
    echo "${w}x$h"
}

# check_tree ROOT WHAT: the installed files under ROOT are exactly the expected ones, and sound.
check_tree() {
    local root=$1 what=$2
    [ -d "$root" ] || fail "$what: nothing installed under $root"
    local found
    found=$(cd "$root" && find . -mindepth 1 \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort)
    [ "$found" = "$(LC_ALL=C sort <<<"$expected")" ] ||
        fail "$what: installed files differ from the expected ones:$(diff <(LC_ALL=C sort <<<"$expected") <(echo "$found") || true)"

    [ -x "$root/bin/tablets" ] || fail "$what: bin/tablets is not executable"
    ! readelf -d "$root/bin/tablets" | grep -E 'R(UN)?PATH' | grep -qF "$build" ||
        fail "$what: the installed program searches the build tree for libraries: $(readelf -d "$root/bin/tablets" | grep PATH)"

    local icon size
    for icon in "$root"/share/icons/hicolor/*/apps/tablets.png; do
        size=$(basename "$(dirname "$(dirname "$icon")")")
        [ "$(png_size "$icon")" = "$size" ] || fail "$what: $icon is not a $size PNG (it is '$(png_size "$icon")')"
    done

    local desktop=$root/share/applications/tablets.desktop
    desktop-file-validate "$desktop" || fail "$what: desktop-file-validate rejects the menu entry"
    grep -qx 'Exec=tablets' "$desktop" || fail "$what: the menu entry does not run the installed program"
    grep -qx 'Icon=tablets' "$desktop" || fail "$what: the menu entry does not name the installed icon"
    grep -qx 'Name=Tablets' "$desktop" || fail "$what: the menu entry is not named Tablets"
}

echo "-- cmake --install --prefix"
"$cmake" --install "$build" --prefix "$tmp/prefix" >"$tmp/log" || fail "cmake --install failed: $(cat "$tmp/log")"
check_tree "$tmp/prefix" "--prefix"
gzip -t "$tmp/prefix/share/man/man6/tablets.6.gz" || fail "the manual page is no gzip file"

echo "-- uninstalling as the README says"
(cd "$build" && xargs rm -f -- <install_manifest.txt) || fail "removing the installed files failed"
left=$(find "$tmp/prefix" \( -type f -o -type l \))
[ -z "$left" ] || fail "files left after uninstalling: $left"

echo "-- DESTDIR"
DESTDIR="$tmp/stage" "$cmake" --install "$build" --prefix /usr >"$tmp/log" || fail "cmake --install failed: $(cat "$tmp/log")"
[ -z "$(cd "$tmp/stage" && find . -mindepth 1 -maxdepth 1 ! -name usr)" ] || fail "DESTDIR: files outside usr/: $(ls "$tmp/stage")"
check_tree "$tmp/stage/usr" "DESTDIR"

echo "install: all checks passed"
