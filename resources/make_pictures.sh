#!/usr/bin/env bash
# Draws the program icon (icon.png, 64 x 64) and the splash picture (splash.png,
# 720 x 405) with ImageMagick. The PNG files are committed; run this only to change
# them (needs imagemagick and fonts-dejavu-core).
set -euo pipefail
cd "$(dirname "$0")"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
font_regular=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

# A handheld drawn at 64 x 64: amber body, green screen, cross pad, two buttons.
handheld=(
  -fill '#8a5a2b' -stroke '#3b2410' -strokewidth 2 -draw 'roundrectangle 12,2 52,61 6,6'
  -fill '#c48a4a' -stroke none -draw 'roundrectangle 15,5 49,58 4,4'
  -fill '#2b2b33' -draw 'rectangle 18,8 46,30'
  -fill '#9bbc0f' -draw 'rectangle 21,11 43,27'
  -fill '#306230' -draw 'rectangle 24,14 30,20' -draw 'rectangle 33,19 40,24'
  -fill '#2b2b33' -draw 'rectangle 19,40 31,44' -draw 'rectangle 23,36 27,48'
  -fill '#a01838' -draw 'circle 41,44 44,44' -draw 'circle 46,38 49,38'
  -fill '#5a3a1a' -draw 'roundrectangle 24,53 29,55 1,1' -draw 'roundrectangle 33,53 38,55 1,1'
)
convert -size 64x64 xc:none "${handheld[@]}" -strip PNG32:icon.png

convert -size 720x405 gradient:'#1d1230'-'#0f3b3e' \
  \( -size 720x405 xc:none -fill '#ffffff10' -draw 'circle 580,340 580,130' \
     -draw 'circle 110,50 110,-50' \) -composite \
  \( icon.png -filter point -resize 400% \) -geometry +28+74 -composite \
  -font "$font" -pointsize 54 -fill '#f3d7a6' -annotate +306+170 'Brindlecast' \
  -fill '#c48a4a' -draw 'rectangle 310,190 670,193' \
  -font "$font_regular" -pointsize 19 -fill '#d8e6e3' \
  -annotate +310+232 'An emulator of the Game Boy family' \
  -annotate +310+258 'and the Game Boy Advance' \
  -annotate +310+284 'for the Linux desktop' \
  -pointsize 16 -fill '#9fb8b4' -annotate +310+350 'Version 0.1.0' \
  -strip PNG24:splash.png

# The desktop icon at the hicolor theme's usual sizes (installed by linux/install.cmake):
# smoothed below the drawing's size, whole pixels above it.
for s in 16 24 32 48 64 128 256; do
  if [ "$s" -le 64 ]; then filter=Lanczos; else filter=point; fi
  convert icon.png -filter "$filter" -resize "${s}x${s}" -strip "PNG32:linux/icons/${s}.png"
done
