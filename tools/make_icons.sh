#!/usr/bin/env bash
# Draws the program's desktop icon from the logo picture (app/pictures/logo.bmp) into
# packaging/icons/<N>x<N>.png for the usual hicolor sizes, and those sizes together into
# packaging/icons/tablets.ico for Windows. The files are committed; run this only when the logo changes.
# Needs ImageMagick's convert (Debian: imagemagick).
#
# From 48 pixels up the icon is the whole logo, letters and grid, on a white tile with rounded corners.
# Below that the letters would be a blur, so the small sizes show only the logo's 3 x 3 grid of tablets.
# Date chunks are left out, so running the script again on the same logo gives the same bytes.
set -euo pipefail

convert=/usr/bin/convert
[ -x "$convert" ] || { echo "make_icons.sh: $convert is missing (Debian package imagemagick)" >&2; exit 1; }

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
logo="$root/app/pictures/logo.bmp"
out="$root/packaging/icons"
mkdir -p "$out"

# write SIZE SOURCE_SIZE CONVERT_ARGS...: the picture the arguments make (SOURCE_SIZE square), on a white
# tile with rounded corners and a transparent outside, scaled down to SIZE x SIZE.
write() {
    local size=$1 source=$2
    shift 2
    local radius=$((source / 8))
    "$convert" "$@" -background white -alpha set \
        \( -size "${source}x${source}" xc:none -fill white \
        -draw "roundrectangle 0,0 $((source - 1)),$((source - 1)) $radius,$radius" \) \
        -compose DstIn -composite -compose Over \
        -filter Lanczos -resize "${size}x${size}" \
        -strip -define png:exclude-chunks=date,time -define png:color-type=6 -depth 8 \
        "PNG32:$out/${size}x${size}.png"
}

# The logo is 150 x 130: centred on a 150 x 150 square for the large sizes.
for size in 128 64 48; do
    write "$size" 150 "$logo" -gravity center -background white -extent 150x150
done
# The grid covers (48, 10) to (104, 66) of the logo: a 57 x 57 square, with a 3-pixel white margin.
for size in 32 24 16; do
    write "$size" 63 "$logo" -crop 63x63+45+7 +repage
done

# The Windows program's icon (its resource and the installer's shortcuts): the same pictures in one .ico.
"$convert" $(for size in 16 24 32 48 64 128; do echo "$out/${size}x${size}.png"; done) "$out/tablets.ico"
