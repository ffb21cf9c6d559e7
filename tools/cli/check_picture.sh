#!/bin/sh
# Checks a picture file the CLI wrote: check_picture.sh FILE png WIDTH HEIGHT, or FILE jpeg.
# A PNG must open with its signature and an IHDR of the given size; a JPEG with its SOI marker.
set -e
file=$1
kind=$2
bytes() { od -An -tu1 -j "$1" -N "$2" "$file" | tr -s ' \n' ' ' | sed 's/^ //;s/ $//'; }
big_endian() { od -An -tu1 -j "$1" -N 4 "$file" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }'; }
case $kind in
  png)
    [ "$(bytes 0 8)" = "137 80 78 71 13 10 26 10" ] || { echo "no PNG signature"; exit 1; }
    [ "$(bytes 12 4)" = "73 72 68 82" ] || { echo "no IHDR chunk first"; exit 1; }
    size="$(big_endian 16)x$(big_endian 20)"
    [ "$size" = "$3x$4" ] || { echo "PNG is $size, expected $3x$4"; exit 1; }
    echo "png $size"
    ;;
  jpeg)
    [ "$(bytes 0 3)" = "255 216 255" ] || { echo "no JPEG SOI marker"; exit 1; }
    echo "jpeg"
    ;;
  *)
    echo "unknown kind $kind"
    exit 1
    ;;
esac
