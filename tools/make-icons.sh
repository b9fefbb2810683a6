#!/usr/bin/env bash
# Renders the program's icon set from the one vector source icons/icon.svg with Debian tools
# (librsvg2-bin, icnsutils, imagemagick). The results are committed; run this after changing the
# source.
set -euo pipefail
cd "$(dirname "$0")/../icons"
rsvg-convert -w 32 -h 32 icon.svg -o 32x32.png
rsvg-convert -w 128 -h 128 icon.svg -o 128x128.png
rsvg-convert -w 256 -h 256 icon.svg -o 128x128@2x.png
png2icns icon.icns 128x128.png 32x32.png >/dev/null
# The .ico holds the 256 by 256 picture as PNG, as the Windows icon resource wants it.
convert 128x128@2x.png -define icon:auto-resize=256 icon.ico
