#!/usr/bin/env bash
# Renders the logo's vector source to the 600 by 200 pixel RGBA picture that the style sheet
# uses. Run it after changing src/assets/logo.svg and commit both files; the page build only
# reads the PNG, so building needs no SVG renderer.
set -euo pipefail
cd "$(dirname "$0")/../src/assets"
rsvg-convert --width 600 --height 200 --format png --output logo.png logo.svg
