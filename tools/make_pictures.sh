#!/usr/bin/env bash
# Draws the ten pictures of the built-in content into app/pictures/: nine colour illustrations on white
# for the tablets (tablet1.bmp ... tablet9.bmp, 193 x 100) and the logo for the sphere (logo.bmp,
# 150 x 130, 2835 pixels per metre). The files are committed; run this only to change a picture.
# Needs ImageMagick's convert and the DejaVu fonts (Debian: imagemagick, fonts-dejavu-core).
#
# Every file is written as the plain BMP layout the picture reader expects: a 14-byte file header, a
# 40-byte information header, 24 bits per pixel, no compression, rows bottom-up padded to 4 bytes.
# "BMP3:" selects the 40-byte header (the newer ones are longer), "-type TrueColor" keeps 24 bits even
# for pictures with few colours (which would otherwise get a palette), "-alpha off" drops the alpha.
set -euo pipefail

convert=/usr/bin/convert
fonts=/usr/share/fonts/truetype/dejavu
bold="$fonts/DejaVuSans-Bold.ttf"
[ -x "$convert" ] || { echo "make_pictures.sh: $convert is missing (Debian package imagemagick)" >&2; exit 1; }
[ -r "$bold" ] || { echo "make_pictures.sh: $bold is missing (Debian package fonts-dejavu-core)" >&2; exit 1; }

out="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/app/pictures"
mkdir -p "$out"

# tablet NUMBER DRAW...: a 193 x 100 picture on white drawn with the given -draw primitives. The tablets
# carry no resolution (0 pixels per metre): nothing in the program reads it.
tablet() {
    local n=$1
    shift
    "$convert" -size 193x100 xc:white "$@" -alpha off -type TrueColor -depth 8 \
        -units PixelsPerCentimeter -density 0 "BMP3:$out/tablet$n.bmp"
}

# 1: a sun with rays over two green hills.
tablet 1 \
    -stroke '#ff9a00' -strokewidth 4 \
    -draw 'line 96,6 96,16' -draw 'line 96,56 96,66' -draw 'line 66,36 76,36' -draw 'line 116,36 126,36' \
    -draw 'line 75,15 82,22' -draw 'line 110,50 117,57' -draw 'line 117,15 110,22' -draw 'line 82,50 75,57' \
    -stroke none -fill '#ffd700' -draw 'circle 96,36 96,52' \
    -fill '#3cb043' -draw 'ellipse 45,110 80,40 180,360' \
    -fill '#228b22' -draw 'ellipse 150,112 75,35 180,360'

# 2: a house with a red roof, a blue door and windows, on a strip of lawn.
tablet 2 \
    -fill '#7ec850' -draw 'rectangle 0,88 192,99' \
    -fill '#f4c27a' -stroke '#8b5a2b' -strokewidth 2 -draw 'rectangle 61,46 131,88' \
    -fill '#d62828' -draw 'polygon 52,48 96,10 140,48' \
    -fill '#1e5aa8' -draw 'rectangle 88,62 104,88' \
    -fill '#9ad0f5' -draw 'rectangle 68,54 82,68' -draw 'rectangle 110,54 124,68' \
    -fill '#6b3e26' -stroke none -draw 'rectangle 115,16 125,34'

# 3: an apple tree: a brown trunk, a green crown, red apples.
tablet 3 \
    -fill '#8b4513' -draw 'rectangle 88,55 104,96' \
    -fill '#2e8b57' -draw 'circle 96,38 96,72' -draw 'circle 70,48 70,68' -draw 'circle 122,48 122,68' \
    -fill '#e32636' -draw 'circle 80,30 80,36' -draw 'circle 106,24 106,30' -draw 'circle 118,50 118,56' \
    -draw 'circle 90,52 90,58' -draw 'circle 66,52 66,58' \
    -fill '#556b2f' -draw 'rectangle 20,95 172,99'

# 4: a sailing boat on blue waves.
tablet 4 \
    -fill '#ff7f27' -draw 'polygon 98,8 98,66 142,66' \
    -fill '#ffe066' -draw 'polygon 94,16 94,66 60,66' \
    -fill '#5c3317' -draw 'rectangle 94,6 98,70' \
    -draw 'polygon 50,70 150,70 136,84 64,84' \
    -fill '#1f6fd1' -draw 'rectangle 0,84 192,99' \
    -fill '#7fb8ff' -draw 'ellipse 30,84 20,4 180,360' -draw 'ellipse 100,84 20,4 180,360' \
    -draw 'ellipse 170,84 20,4 180,360'

# 5: a flower: pink petals, a yellow heart, a green stem with two leaves.
tablet 5 \
    -stroke '#228b22' -strokewidth 4 -draw 'line 96,50 96,98' -stroke none \
    -fill '#32cd32' -draw 'ellipse 82,80 14,6 0,360' -draw 'ellipse 110,72 14,6 0,360' \
    -fill '#ff4fa3' -draw 'circle 96,20 96,32' -draw 'circle 96,52 96,64' -draw 'circle 80,36 80,48' \
    -draw 'circle 112,36 112,48' -draw 'circle 85,25 85,35' -draw 'circle 107,25 107,35' \
    -draw 'circle 85,47 85,57' -draw 'circle 107,47 107,57' \
    -fill '#ffd300' -draw 'circle 96,36 96,46'

# 6: an orange fish with blue bubbles.
tablet 6 \
    -fill '#ff8c00' -draw 'ellipse 90,50 40,24 0,360' -draw 'polygon 124,50 160,26 160,74' \
    -fill '#ffb347' -draw 'polygon 80,28 100,14 106,30' -draw 'polygon 84,72 100,84 104,70' \
    -fill white -draw 'circle 68,44 68,51' -fill black -draw 'circle 66,44 66,47' \
    -fill none -stroke '#3a86ff' -strokewidth 2 \
    -draw 'circle 36,34 36,40' -draw 'circle 26,18 26,22' -draw 'circle 40,8 40,11'

# 7: a rocket with a red nose and flame, between violet stars.
tablet 7 \
    -fill '#c0c0c8' -stroke '#555560' -strokewidth 2 -draw 'rectangle 84,26 108,74' \
    -fill '#e01e37' -draw 'polygon 84,26 96,4 108,26' \
    -draw 'polygon 84,56 70,80 84,74' -draw 'polygon 108,56 122,80 108,74' \
    -fill '#4cc9f0' -draw 'circle 96,42 96,49' \
    -stroke none -fill '#ff9f1c' -draw 'polygon 86,74 96,98 106,74' \
    -fill '#7b2cbf' -draw 'polygon 30,20 33,28 41,28 35,33 37,41 30,36 23,41 25,33 19,28 27,28' \
    -draw 'polygon 160,58 163,66 171,66 165,71 167,79 160,74 153,79 155,71 149,66 157,66' \
    -draw 'circle 150,18 150,21' -draw 'circle 40,72 40,75'

# 8: a purple car with black wheels on a grey road.
tablet 8 \
    -fill '#808080' -draw 'rectangle 0,86 192,99' \
    -fill '#6a0dad' -draw 'roundrectangle 30,50 162,78 8,8' -draw 'polygon 60,50 76,28 124,28 142,50' \
    -fill '#bde0fe' -draw 'polygon 68,48 80,32 98,32 98,48' -draw 'polygon 104,48 104,32 120,32 134,48' \
    -fill '#ffd60a' -draw 'rectangle 154,56 162,62' \
    -fill '#111111' -draw 'circle 62,78 62,92' -draw 'circle 132,78 132,92' \
    -fill '#c0c0c0' -draw 'circle 62,78 62,84' -draw 'circle 132,78 132,84'

# 9: two mountains with snow caps, a teal cloud and a green valley floor.
tablet 9 \
    -fill '#2ec4b6' -draw 'ellipse 150,18 20,7 0,360' -draw 'ellipse 136,22 12,6 0,360' \
    -fill '#4c3fa0' -draw 'polygon 14,92 64,24 114,92' \
    -fill '#a37ad9' -draw 'polygon 84,92 130,40 176,92' \
    -fill white -stroke '#4c3fa0' -strokewidth 1 -draw 'polygon 53,39 64,24 75,39 69,36 64,41 59,36' \
    -stroke '#a37ad9' -draw 'polygon 120,51 130,40 140,51 135,48 130,53 125,48' \
    -stroke none -fill '#2d6a4f' -draw 'rectangle 4,92 188,99'

# The logo: our name in coloured letters, one colour per letter, over a small 3 x 3 grid of tablets.
letters=()
colours=('#d62828' '#f77f00' '#f2b705' '#2a9d8f' '#1e5aa8' '#7b2cbf' '#e0218a')
name=Tablets
for ((i = 0; i < ${#name}; i++)); do
    letters+=(\( +size -background white -fill "${colours[$i]}" -font "$bold" -pointsize 30 "label:${name:$i:1}" \))
done
grid=()
for ((row = 0; row < 3; row++)); do
    for ((col = 0; col < 3; col++)); do
        x=$((48 + col * 19))
        y=$((10 + row * 19))
        grid+=(-fill "${colours[$(((row * 3 + col) % 7))]}" -draw "rectangle $x,$y $((x + 15)),$((y + 15))")
    done
done
"$convert" -size 150x130 xc:white "${grid[@]}" \
    \( "${letters[@]}" +append +repage \) -gravity north -geometry +0+74 -composite \
    -alpha off -type TrueColor -depth 8 -units PixelsPerCentimeter -density 28.35 "BMP3:$out/logo.bmp"
