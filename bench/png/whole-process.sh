#!/usr/bin/env bash
# The image tool against libpng (and libspng) as whole processes, on the
# 2048 x 2048 photo-like PNG of the engine's encoder and on the two photos
# ImageMagick writes (make-photos.sh: RGB, and RGBA with a varying alpha):
# wall time and peak memory, medians of several interleaved rounds, the
# references built and measured in the same run.
#
#   bench/png/whole-process.sh [ROUNDS]      (default 7; BUILD=dir, default build)
#   BASELINE=/path/to/older/velmora-imgtool  adds that tool's rows, for before/after
#
# "qt libraries" is the tool started with no arguments: process start plus
# loading Qt's shared libraries, the fixed cost every route of the tool pays.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/confine.sh
confine_run "$PWD/bench/png/whole-process.sh" "$@"
rounds="${1:-7}"
build="${BUILD:-build}"
cmake --build "$build" --target velmora-imgtool png_reference spng_reference png_bench_image run_measured >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
tool="$build/tools/velmora-imgtool/velmora-imgtool"
run="$build/bench/png/run_measured"
"$build/bench/png/png_bench_image" "$work/photo.png"
bench/png/make-photos.sh "$work"

measure() {
in="$1"
names=() commands=()
add() { names+=("$1"); commands+=("$2"); }
add "libpng reference: decode to RGBA, write PAM" "$build/bench/png/png_reference $in $work/ref.pam"
add "libspng: decode to RGBA, write PAM" "$build/bench/png/spng_reference $in $work/spng.pam"
add "qt libraries (tool with no arguments)" "$tool"
add "info --no-gdiplus" "$tool info $in --no-gdiplus"
add "convert .pam --no-gdiplus" "$tool convert $in $work/own.pam --no-gdiplus"
add "convert .bmp --no-gdiplus" "$tool convert $in $work/own.bmp --no-gdiplus"
add "convert .pam (default route)" "$tool convert $in $work/default.pam"
add "convert .bmp (default route)" "$tool convert $in $work/default.bmp"
if [ -n "${BASELINE:-}" ]; then
  add "baseline: convert .pam --no-gdiplus" "$BASELINE convert $in $work/base-own.pam --no-gdiplus"
  add "baseline: convert .pam (default route)" "$BASELINE convert $in $work/base-default.pam"
fi

count=${#names[@]}
rm -f "$work"/m*
for ((r = 0; r < rounds; ++r)); do
  # Each round starts at another command, so no command always follows the same one.
  for ((k = 0; k < count; ++k)); do
    i=$(((k + r) % count))
    # shellcheck disable=SC2086
    "$run" "$work/m$i" ${commands[$i]} >/dev/null 2>&1 </dev/null || true
  done
done

median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
ref_wall=$(cut -d' ' -f1 <"$work/m0" | median)
ref_mem=$(cut -d' ' -f2 <"$work/m0" | median)
printf '%s, %d rounds, %s\n' "$(basename "$in") $(stat -c %s "$in") bytes" "$rounds" "$(date -u +%FT%TZ)"
printf '| %-44s | %9s | %6s | %9s | %6s |\n' "run" "wall (s)" "×ref" "peak (MB)" "×ref"
printf '|%s|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..46})" "-----------" "--------" "-----------" "--------"
for ((i = 0; i < count; ++i)); do
  wall=$(cut -d' ' -f1 <"$work/m$i" | median)
  mem=$(cut -d' ' -f2 <"$work/m$i" | median)
  awk -v n="${names[$i]}" -v w="$wall" -v m="$mem" -v rw="$ref_wall" -v rm="$ref_mem" \
    'BEGIN {printf "| %-44s | %9.3f | %6.2f | %9.1f | %6.2f |\n", n, w, w / rw, m / 1024, m / rm}'
done
for f in spng.pam own.pam default.pam; do
  if cmp -s "$work/ref.pam" "$work/$f"; then echo "$f: same bytes as libpng's"; else echo "$f: DIFFERS from libpng's"; fi
done
echo
}

for picture in photo.png photo-rgb.png photo-rgba.png; do measure "$work/$picture"; done
