#!/usr/bin/env bash
# Renders velnarod.svg into the PNG sizes the desktop and the Windows .ico use.
# The outputs are committed; run this again only after changing the SVG.
# Needs Debian's librsvg2-bin (rsvg-convert) and icoutils (icotool).
set -euo pipefail
cd "$(dirname "$0")"
sizes=(16 24 32 48 64 128 256)
for s in "${sizes[@]}"; do
    rsvg-convert -w "$s" -h "$s" velnarod.svg -o "velnarod-$s.png"
done
# 256 px goes in as PNG, the smaller ones as bitmaps, as Windows expects.
icotool -c -o velnarod.ico velnarod-16.png velnarod-24.png velnarod-32.png \
    velnarod-48.png velnarod-64.png velnarod-128.png -r velnarod-256.png
