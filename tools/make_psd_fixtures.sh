#!/usr/bin/env bash
# Writes the ImageMagick PSD test files into tests/fixtures/psd (run once; the files are committed).
set -euo pipefail
cd "$(dirname "$0")/../tests/fixtures/psd"
convert -size 12x8 gradient:red-blue -depth 8 PNG32:l_a.png
convert -size 10x10 xc:none -fill '#20c040' -draw 'circle 5,5 5,1' -depth 8 PNG32:l_b.png
convert -size 7x5 gradient:yellow-'#0000ff80' -depth 8 PNG32:l_c.png
for c in RLE None; do
  convert \( -size 32x24 xc:'#f0e0d0' \) \( l_a.png -set page +2+3 -set label Arm \) \
    \( l_b.png -set page +15+9 -set label eye \) \( l_c.png -set page +20+1 -set label Hair \) \
    -depth 8 -compress $c "flat_$(echo $c | tr A-Z a-z).psd"
done
# No -compress: ImageMagick keeps the compression of its PNG input, so its default PSD has ZIP channels.
# (ImageMagick writes no groups.)
convert \( -size 32x24 xc:'#f0e0d0' \) \( l_a.png -set page +2+3 -set label Arm \) \
  \( l_b.png -set page +15+9 -set label eye \) \( l_c.png -set page +20+1 -set label Hair \) \
  \( l_b.png -set page +25+14 -set label eye2 \) \( l_a.png -set page +1+12 -set label Leg \) \
  -depth 8 magick_zip.psd
convert \( -size 32x24 xc:gray50 \) \( l_a.png -set page +2+3 -set label Arm \) \
  \( l_c.png -set page +20+1 -set label Hair \) -colorspace Gray -depth 8 -compress RLE gray.psd
convert l_a.png -colorspace Gray -depth 8 PNG32:g_a.png
convert l_c.png -colorspace Gray -depth 8 PNG32:g_c.png
