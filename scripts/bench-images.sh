#!/usr/bin/env bash
# Times qor-filter (native build) against `vips conv` and ImageMagick's
# `convert -morphology Convolve` on the same 3x3 work (Sharpen: -1 all round,
# 9 in the middle), reading and writing PNG, and prints a Markdown table of
# the median wall times and the ratios:
#
#   - one 3840x2160 PNG in and out;
#   - QOR_BENCH_FRAMES (default 100) 1920x1080 PNG frames, one at a time
#     (qor-filter -j 1; vips and ImageMagick one process per frame, in turn);
#   - the same frames on every core (qor-filter -j N; the others N
#     processes at once, N = nproc);
#
# and the size of each tool's PNG for the 4K frame. The frames are made once
# by ImageMagick: smooth shading and shapes with a little noise, as a
# renderer's frames have. The three tools run in turn, QOR_BENCH_RUNS times
# (default 3), so a drift of the machine's speed touches them alike.
#
# Needs Debian's libvips-tools and imagemagick (benchmark only).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${QOR_BENCH_RUNS:-3}
frames=${QOR_BENCH_FRAMES:-100}
cores=$(nproc)
for tool in vips convert; do
  command -v "$tool" >/dev/null || { echo "bench-images: $tool is missing (libvips-tools, imagemagick)" >&2; exit 1; }
done
cmake --preset native >/dev/null
cmake --build --preset native --target qor-filter --parallel "$cores" >/dev/null
qor=$PWD/build/native/qor-filter

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
printf '3 3 1 0\n-1 -1 -1\n-1 9 -1\n-1 -1 -1\n' >sharpen.mat
kernel='3x3: -1,-1,-1 -1,9,-1 -1,-1,-1'

render() {  # render WIDTH HEIGHT SEED FILE
  convert -size "$(($1 / 4))x$(($2 / 4))" -seed "$3" plasma:fractal -blur 0x3 -resize "$1x$2!" \
    \( -size "$1x$2" xc:none -fill 'rgba(220,40,30,0.9)' -draw "circle $(($1 * 3 / 10)),$(($2 / 2)) $(($1 * 3 / 10)),$(($2 / 4))" \
       -fill 'rgba(30,90,220,0.9)' -draw "circle $(($1 * 2 / 3)),$(($2 * 3 / 5)) $(($1 * 2 / 3)),$(($2 * 3 / 8))" \
       -fill 'rgb(240,240,240)' -draw "rectangle 0,$(($2 * 5 / 6)) $1,$2" \) -composite \
    -attenuate 0.03 +noise Gaussian -depth 8 -define png:color-type=2 "$4"
}
render 3840 2160 11 frame4k.png
render 1920 1080 12 base.png
mkdir frames
for n in $(seq 1 "$frames"); do
  convert base.png -roll "+$((n * 17))+$((n * 7))" -define png:color-type=2 "frames/f$(printf %04d "$n").png"
done

now() { date +%s.%N; }
declare -A times
time_it() {  # time_it KEY COMMAND...
  local start end
  start=$(now)
  "${@:2}" >/dev/null 2>&1
  end=$(now)
  times[$1]+="$(echo "$end - $start" | bc) "
}
one_qor() { "$qor" -q frame4k.png -o q4k.png --effect sharpen; }
one_vips() { vips conv frame4k.png v4k.png sharpen.mat --precision integer; }
one_im() { convert frame4k.png -morphology Convolve "$kernel" i4k.png; }
seq_qor() { rm -rf out && "$qor" -q frames --out-dir out -j 1 --effect sharpen; }
seq_vips() { rm -rf out && mkdir out && for f in frames/*.png; do vips conv "$f" "out/${f#frames/}" sharpen.mat --precision integer; done; }
seq_im() { rm -rf out && mkdir out && for f in frames/*.png; do convert "$f" -morphology Convolve "$kernel" "out/${f#frames/}"; done; }
par_qor() { rm -rf out && "$qor" -q frames --out-dir out -j "$cores" --effect sharpen; }
par_vips() {
  rm -rf out && mkdir out && ls frames/*.png | xargs -P "$cores" -I{} sh -c 'vips conv "$1" "out/${1#frames/}" sharpen.mat --precision integer' sh {}
}
par_im() {
  rm -rf out && mkdir out && ls frames/*.png | xargs -P "$cores" -I{} sh -c 'convert "$1" -morphology Convolve "$2" "out/${1#frames/}"' sh {} "$kernel"
}
one_qor; one_vips; one_im  # warm the caches
for run in $(seq "$runs"); do
  for work in one seq par; do
    for tool in qor vips im; do time_it "$work.$tool" "${work}_$tool"; done
  done
done

median() { tr ' ' '\n' | grep . | sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
echo "| work | qor-filter | vips | ImageMagick | vips / qor-filter | ImageMagick / qor-filter |"
echo "|---|---:|---:|---:|---:|---:|"
for work in one seq par; do
  case $work in
    one) label="one 3840x2160 PNG in and out" ;;
    seq) label="$frames PNG frames of 1920x1080, one at a time" ;;
    par) label="the same on $cores cores" ;;
  esac
  q=$(echo "${times[$work.qor]}" | median); v=$(echo "${times[$work.vips]}" | median); m=$(echo "${times[$work.im]}" | median)
  printf '| %s | %.2f s | %.2f s | %.2f s | %.2f | %.2f |\n' "$label" "$q" "$v" "$m" \
    "$(echo "$v / $q" | bc -l)" "$(echo "$m / $q" | bc -l)"
done
size() { stat -c %s "$1" | awk '{printf "%.1f MB", $1 / 1e6}'; }
echo
echo "PNG written for the 4K frame: qor-filter $(size q4k.png), vips $(size v4k.png), ImageMagick $(size i4k.png)."
echo "Median of $runs runs each, the three tools in turn; $(nproc) cores of \"$(lscpu | sed -n 's/^Model name: *//p')\"."
