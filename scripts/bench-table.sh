#!/usr/bin/env bash
# Runs the benchmarks of the native (x86-64) and linux-i386 builds and prints
# Markdown tables (scripts/bench_table.py): every figure as a ratio to the
# floor (the interface's own calls through the same host, made from a loaded
# module file as the module makes them) of the same build and frame kind,
# measured in the same runs, then the module's worst ratio per kind of kernel
# and frame. Each build runs in several processes, and every figure is the
# minimum over all their repetitions (noise only ever adds time, and on a
# shared machine one benchmark's repetitions can swing between two levels,
# see scripts/bench_table.py). Within a
# process the repetitions of all benchmarks run in a random order,
# interleaved, so a slow spell of a shared machine falls on floors and
# filters alike instead of on the few benchmarks that happened to run
# during it.
#
#   QOR_BENCH_RUNS         separate processes per build (default 3)
#   QOR_BENCH_REPETITIONS  repetitions per process, of which the fastest counts (default 10)
#   QOR_BENCH_MIN_TIME     seconds per repetition (default 0.1)
#   QOR_BENCH_FILTER       which benchmarks (a regex, default: all; the floors, from the
#                          floor module and "host-floor" from the program itself, always run).
#                          "^module/" is the module on one frame repeated, "^fresh/module/"
#                          on a fresh copy of the frame each call, "^(fresh/)?module/" both
#   QOR_BENCH_CPU          pin to this CPU with taskset (default: not pinned)
#   QOR_BENCH_PRESETS      which builds (default "native linux-i386")
#   QOR_BENCH_FRAMES       1080p frames for qor-filter's batch figure (default 48; 0 skips it)
#   QOR_BENCH_BASELINE     a build folder (or a copy of one) whose <preset>/qor_imageproc.p
#                          runs beside this build's module as "baseline/..." in the same runs
#                          (a QOR_BENCH_FILTER must let those through too: '^(module|baseline)/')
#
# Then qor-filter's batch throughput (native build) in frames per second at
# -j 1 and at -j of all cores, Sharpen on pseudo-random 1080p frames written
# once as PPM files into a temporary folder.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${QOR_BENCH_RUNS:-3}
repetitions=${QOR_BENCH_REPETITIONS:-10}
min_time=${QOR_BENCH_MIN_TIME:-0.1}
filter=${QOR_BENCH_FILTER:-.}
presets=${QOR_BENCH_PRESETS:-native linux-i386}
jobs=$(( $(nproc) < 6 ? $(nproc) : 6 ))
pin=()
if [ -n "${QOR_BENCH_CPU:-}" ]; then pin=(taskset -c "$QOR_BENCH_CPU"); fi
out=build/bench-table
mkdir -p "$out"
rm -f "$out"/*.json
for preset in $presets; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target qor_bench --parallel "$jobs" >/dev/null
  baseline=()
  if [ -n "${QOR_BENCH_BASELINE:-}" ]; then baseline=(--baseline="$QOR_BENCH_BASELINE/$preset/qor_imageproc.p"); fi
  for run in $(seq "$runs"); do
    "${pin[@]}" "build/$preset/qor_bench" "${baseline[@]}" --benchmark_filter="^(fresh/)?(host-)?floor/|$filter" \
      --benchmark_repetitions="$repetitions" \
      --benchmark_enable_random_interleaving=true \
      --benchmark_min_time="$min_time" --benchmark_out="$out/$preset.$run.json" --benchmark_out_format=json >/dev/null
  done
done

cpu=$(lscpu | sed -n 's/^Model name:[[:space:]]*//p' | head -1)
echo "Measured $(date -u +%Y-%m-%d) on $cpu, $(nproc) cores; one thread; the minimum over $runs processes of $repetitions repetitions each."
echo
python3 scripts/bench_table.py table "$out"

frames=${QOR_BENCH_FRAMES:-48}
[ "$frames" -gt 0 ] || exit 0
cmake --build --preset native --target qor-filter --parallel "$jobs" >/dev/null
batch=$(mktemp -d)
trap 'rm -rf "$batch"' EXIT
python3 scripts/bench_table.py frames "$batch/in" "$frames"
batch_fps() {  # jobs -> frames per second
  rm -rf "$batch/out"
  local start end
  start=$(date +%s.%N)
  build/native/qor-filter "$batch/in" --out-dir "$batch/out" --effect sharpen -q -j "$1" >/dev/null
  end=$(date +%s.%N)
  python3 -c "print(f'{$frames / ($end - $start):.1f}')"
}
fps_one=$(batch_fps 1)
fps_all=$(batch_fps "$(nproc)")
echo
echo "qor-filter batch, Sharpen, $frames PPM frames of 1920x1080: $fps_one frames/s at -j 1, $fps_all frames/s at -j $(nproc)."
