#!/usr/bin/env bash
# Writes the two photo-like pictures of another encoder the PNG benchmarks
# use beside their own: 2048 x 2048 plasma fractals (smooth shapes with pixel
# grain, as photos have) saved by ImageMagick with its own filter choice, one
# opaque 8-bit RGB, one 8-bit RGBA whose alpha is a second, smoother fractal.
# Fixed seeds: the same files every run.
#
#   bench/png/make-photos.sh OUTDIR      (writes OUTDIR/photo-rgb.png and OUTDIR/photo-rgba.png)
set -euo pipefail
out="$1"
size=2048x2048
convert -seed 11 -size "$size" plasma:fractal -blur 0x0.8 \
  -depth 8 -strip "PNG24:$out/photo-rgb.png"
convert -seed 11 -size "$size" plasma:fractal -blur 0x0.8 \
  \( -seed 23 -size "$size" plasma:fractal -colorspace Gray -blur 0x2 \) \
  -alpha off -compose CopyOpacity -composite -depth 8 -strip "PNG32:$out/photo-rgba.png"
