#!/usr/bin/env bash
# Builds the talker images from source into OUTDIR:
#
#     talker/build.sh OUTDIR [CA65 OPTIONS...]
#
# The voice's C files (talker/voice/*.c) are compiled with cc65, every
# assembly file (talker/src/*.s) is assembled with ca65, and ld65 links
# OUTDIR/loader.bin and OUTDIR/talker.bin, with cc65's runtime from
# none.lib. Options after OUTDIR go to ca65 (-D COUNT_WAITS makes the
# measuring build of tools/voice/instructions.sh; -g keeps every label,
# the C functions' too, in talker.labels). Files are taken in
# sorted order so that the images come out byte for byte the same on every
# run; OUTDIR/talker.labels lists the image's symbols.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$1
shift
mkdir -p "$out"
export LC_ALL=C

debug=()
for option in "$@"; do
  [ "$option" = -g ] && debug=(-g)
done
asm_objects=()
voice_objects=()
for source in $(ls "$here"/voice/*.c | sort); do
  name=$(basename "$source" .c)
  cc65 "${debug[@]}" -O -Or -Cl -t none --cpu 6502 -I "$here/voice" -o "$out/voice_$name.s" "$source"
  ca65 "${debug[@]}" -t none -o "$out/voice_$name.o" "$out/voice_$name.s"
  voice_objects+=("$out/voice_$name.o")
done
for source in $(ls "$here"/src/*.s | sort); do
  name=$(basename "$source" .s)
  ca65 -I "$here/src" "$@" -o "$out/$name.o" "$source"
  asm_objects+=("$out/$name.o")
done
ld65 -C "$here/loader.cfg" -o "$out/loader.bin" "$out/loader.o"
ld65 -C "$here/talker.cfg" -m "$out/talker.map" -Ln "$out/talker.labels" -o "$out/talker.bin" "${asm_objects[@]}" "${voice_objects[@]}" none.lib

# The boot sets a few cells inside the talker image before the install
# routine runs (BOOT_CELLn in layout.inc). Their image bytes are kept at
# BOOT_SAVED, in order, for the install routine to put back.
base=$((0x0800))
saved=$(sed -n 's/^BOOT_SAVED *= *\$\([0-9A-Fa-f]*\).*/\1/p' "$here/src/layout.inc")
i=0
for cell in $(sed -n 's/^BOOT_CELL[0-9] *= *\$\([0-9A-Fa-f]*\).*/\1/p' "$here/src/layout.inc"); do
  byte=$(od -An -tu1 -j $((0x$cell - base)) -N1 "$out/talker.bin" | tr -d ' ')
  printf "\\$(printf '%03o' "$byte")" |
    dd of="$out/talker.bin" bs=1 seek=$((0x$saved - base + i)) conv=notrunc status=none
  i=$((i + 1))
done
# The boot runs the talker image's copy of the loader: it must be the
# loader image's bytes.
loader_size=$(wc -c < "$out/loader.bin")
if ! cmp -s -n "$loader_size" "$out/loader.bin" \
     <(tail -c +$((0x9300 - base + 1)) "$out/talker.bin"); then
  echo "build.sh: the talker image's copy of the loader differs from loader.bin" >&2
  exit 1
fi
