#!/usr/bin/env bash
# Makes the picture fixtures of the viewer tests and their reference decodes,
# with programs of the distribution (ImageMagick, netpbm, libjpeg-turbo-progs,
# giflib) and tools.py beside this script. Run from anywhere; writes into the
# folder of this script. The references are what the decoders must match:
#   *.pam  pngtopam -alphapam     *.ppm (GIF) giftopnm     *.pnm (JPEG) djpeg -pnm
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tools="python3 $PWD/tools.py"

# Source pictures: a resized built-in picture (odd sizes exercise partial
# bytes and every interlace pass) and a left-to-right ramp for alpha.
convert rose: -resize 37x23! -depth 16 "$work/c16.ppm"
convert "$work/c16.ppm" -depth 8 "$work/c8.ppm"
convert "$work/c16.ppm" -colorspace Gray -depth 16 "$work/g16.pgm"
convert "$work/g16.pgm" -depth 8 "$work/g8.pgm"
pamdepth 15 "$work/g8.pgm" > "$work/g4.pgm"
pamdepth 3 "$work/g8.pgm" > "$work/g2.pgm"
pamdepth 1 "$work/g8.pgm" > "$work/g1.pgm"
pgmramp -lr 37 23 > "$work/a8.pgm"
pamdepth 65535 "$work/a8.pgm" > "$work/a16.pgm"
for n in 2 4 16 200; do pnmquant "$n" "$work/c8.ppm" 2>/dev/null > "$work/p$n.ppm"; done

# Prints "colour type, bit depth, interlace" of a PNG.
ihdr() { python3 -c "import sys; d=open(sys.argv[1],'rb').read(); print(d[25], d[24], d[28])" "$1"; }

# make_png NAME "COLOUR DEPTH" SOURCE [pnmtopng options]
make_png() {
  local name=$1 expected=$2 source=$3
  shift 3
  for interlace in 0 1; do
    local file=png_${name}.png options=("$@")
    if [ "$interlace" = 1 ]; then file=png_${name}_i.png; options+=(-interlace); fi
    pnmtopng "${options[@]}" "$source" > "$file" 2>/dev/null
    local got
    got=$(ihdr "$file")
    if [ "$got" != "$expected $interlace" ]; then
      echo "$file: IHDR gives '$got', wanted '$expected $interlace'" >&2
      exit 1
    fi
    pngtopam -alphapam "$file" > "${file%.png}.pam"
  done
}

make_png grey1 "0 1" "$work/g1.pgm" -force
make_png grey2 "0 2" "$work/g2.pgm" -force
make_png grey4 "0 4" "$work/g4.pgm" -force
make_png grey8 "0 8" "$work/g8.pgm" -force
make_png grey16 "0 16" "$work/g16.pgm" -force
make_png rgb8 "2 8" "$work/c8.ppm" -force
make_png rgb16 "2 16" "$work/c16.ppm" -force
make_png index1 "3 1" "$work/p2.ppm"
make_png index2 "3 2" "$work/p4.ppm"
make_png index4 "3 4" "$work/p16.ppm"
make_png index8 "3 8" "$work/p200.ppm"
make_png greyalpha8 "4 8" "$work/g8.pgm" -force -alpha="$work/a8.pgm"
make_png greyalpha16 "4 16" "$work/g16.pgm" -force -alpha="$work/a16.pgm"
make_png rgba8 "6 8" "$work/c8.ppm" -force -alpha="$work/a8.pgm"
make_png rgba16 "6 16" "$work/c16.ppm" -force -alpha="$work/a16.pgm"

# An interlaced 3x3 picture: two of the seven passes have no pixels.
pgmramp -diag 3 3 > "$work/tiny.pgm"
pnmtopng -force -interlace "$work/tiny.pgm" > png_tiny3x3_i.png
pngtopam -alphapam png_tiny3x3_i.png > png_tiny3x3_i.pam

# The same stream cut into IDAT chunks of 37 bytes (splitting deflate
# blocks anywhere), behind a MacBinary header, and with ancillary chunks.
$tools split-idat png_rgb8_i.png png_split_idat.png 37
$tools macbinary png_rgb8.png png_macbinary.png
$tools extra-chunks png_index4.png png_extra_chunks.png

# GIFs: plain, interlaced, 2 and 256 colours, one of height 3, and one whose
# image brings its own colour table after comment, graphic control and
# application extensions.
convert "$work/c8.ppm" -colors 64 gif_plain.gif
convert "$work/c8.ppm" -colors 64 -interlace GIF gif_interlaced.gif
convert "$work/c8.ppm" -colors 2 gif_two_colours.gif
convert rose: -resize 160x120! -colors 256 gif_256.gif
convert "$work/c8.ppm" -crop 9x3+4+4 +repage -colors 8 -interlace GIF gif_height3_i.gif
$tools gif-local gif_plain.gif gif_local_table.gif
for f in gif_*.gif; do giftopnm "$f" > "${f%.gif}.ppm"; done
# Long runs of one colour make LZW strings thousands of characters long;
# the reference is kept as a PNG, it would be large as a PPM.
convert -size 1500x500 xc:'#336699' -fill '#ffcc00' -draw 'rectangle 100,100 1400,150' \
  -fill '#cc0033' -draw 'circle 750,300 750,420' -colors 8 gif_long_runs.gif
giftopnm gif_long_runs.gif | pnmtopng -force > gif_long_runs_reference.png

# JPEGs: baseline, progressive, 4:4:4, with restart markers, grey-scale,
# and the baseline one uuencoded with mail lines around it.
convert rose: -resize 61x47! -depth 8 "$work/photo.ppm"
cjpeg -quality 85 "$work/photo.ppm" > jpeg_baseline.jpg
cjpeg -quality 85 -progressive "$work/photo.ppm" > jpeg_progressive.jpg
cjpeg -quality 90 -sample 1x1 "$work/photo.ppm" > jpeg_444.jpg
cjpeg -quality 85 -restart 1 "$work/photo.ppm" > jpeg_restart.jpg
cjpeg -quality 85 -grayscale "$work/photo.ppm" > jpeg_grey.jpg
for f in jpeg_*.jpg; do djpeg -pnm "$f" > "${f%.jpg}.pnm"; done
$tools uuencode jpeg_baseline.jpg jpeg_baseline.uue baseline.jpg

# Pictures for the viewers' screens: a 640x400 GIF (white first and last
# rows, so the empty lines around it show), a small one to be centred, and
# one whose image is wider than its logical screen and its mode.
convert -size 640x400 gradient:'#102060-#f0c040' -fill '#c03020' -draw 'circle 320,200 320,300' \
  -fill white -draw 'rectangle 0,0 639,0' -draw 'rectangle 0,399 639,399' +dither -colors 32 gif_640x400.gif
giftopnm gif_640x400.gif | pnmtopng -force > gif_640x400_reference.png
convert rose: -resize 100x50! -colors 64 gif_100x50.gif
giftopnm gif_100x50.gif > gif_100x50.ppm
convert rose: -resize 400x30! -colors 64 "$work/wide.gif"
$tools gif-screen "$work/wide.gif" gif_wide.gif 320 200
# giftopnm refuses an image outside its screen; the image is the same before.
giftopnm "$work/wide.gif" > gif_wide.ppm

echo "fixtures written to $PWD"
