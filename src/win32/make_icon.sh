#!/usr/bin/env bash
# Makes the program's icon (an .ico file) from the desktop's SVG icon: the picture drawn by
# rsvg-convert at each size Windows asks for, each kept as a PNG image inside the .ico, which
# Windows Vista and later (and Wine) read.
#   make_icon.sh ICON.svg OUT.ico
set -euo pipefail
svg=$1
out=$2
sizes=(16 20 24 32 40 48 64 256)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Little-endian numbers, as bytes.
le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $((($1 >> 16) & 65535)); }

for size in "${sizes[@]}"; do
  rsvg-convert -w "$size" -h "$size" -f png -o "$work/$size.png" "$svg"
done
{
  le16 0                  # reserved
  le16 1                  # an icon
  le16 ${#sizes[@]}       # images
  offset=$((6 + 16 * ${#sizes[@]}))
  for size in "${sizes[@]}"; do
    bytes=$(stat -c %s "$work/$size.png")
    side=$((size == 256 ? 0 : size))  # 0 stands for 256
    printf "\\x$(printf %02x $side)\\x$(printf %02x $side)\\x00\\x00"
    le16 1                # planes
    le16 32               # bits per pixel
    le32 "$bytes"
    le32 "$offset"
    offset=$((offset + bytes))
  done
  for size in "${sizes[@]}"; do cat "$work/$size.png"; done
} >"$work/icon.ico"
mv "$work/icon.ico" "$out"
