#!/usr/bin/env bash
# Runs the benchmarks of the native (x86-64) and linux-i386 builds and prints
# one Markdown table: the median ns per pixel of each benchmark and its ratio
# to the floor (the interface's own calls through the same host) measured in
# the same runs of the same build. Each build runs in several processes and
# every figure is the median of their medians: on a shared machine one
# process's placement of its stack and buffers can make it faster or slower
# throughout, so a single process can mislead.
#
#   QOR_BENCH_RUNS         separate processes per build (default 3)
#   QOR_BENCH_REPETITIONS  repetitions per process, of which the median counts (default 5)
#   QOR_BENCH_MIN_TIME     seconds per repetition (default 0.3)
#   QOR_BENCH_FILTER       which benchmarks (a regex, default: all)
#   QOR_BENCH_CPU          pin to this CPU with taskset (default: not pinned)
#   QOR_BENCH_FRAMES       1080p frames for qor-filter's batch figure (default 48)
#
# Then qor-filter's batch throughput (native build) in frames per second at
# -j 1 and at -j of all cores, Sharpen on the same pseudo-random 1080p frames
# written once as PPM files into a temporary folder.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${QOR_BENCH_RUNS:-3}
repetitions=${QOR_BENCH_REPETITIONS:-5}
min_time=${QOR_BENCH_MIN_TIME:-0.3}
filter=${QOR_BENCH_FILTER:-.}
pin=()
if [ -n "${QOR_BENCH_CPU:-}" ]; then pin=(taskset -c "$QOR_BENCH_CPU"); fi
out=build/bench-table
mkdir -p "$out"
for preset in native linux-i386; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target qor_bench --parallel "$(nproc)" >/dev/null
  rm -f "$out/$preset".*.json
  for run in $(seq "$runs"); do
    "${pin[@]}" "build/$preset/qor_bench" --benchmark_filter="$filter" \
      --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
      --benchmark_min_time="$min_time" --benchmark_out="$out/$preset.$run.json" --benchmark_out_format=json >/dev/null
  done
done

frames=${QOR_BENCH_FRAMES:-48}
cmake --build --preset native --target qor-filter --parallel "$(nproc)" >/dev/null
batch=$(mktemp -d)
trap 'rm -rf "$batch"' EXIT
python3 - "$batch/in" "$frames" <<'PY'
import os, random, sys
folder, count = sys.argv[1], int(sys.argv[2])
os.makedirs(folder)
random.seed(3)
for n in range(count):
    with open(f"{folder}/frame_{n:04d}.ppm", "wb") as f:
        f.write(b"P6\n1920 1080\n255\n" + random.randbytes(1920 * 1080 * 3))
PY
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

cpu=$(lscpu | sed -n 's/^Model name:[[:space:]]*//p' | head -1)
echo "Measured $(date -u +%Y-%m-%d) on $cpu, $(nproc) cores; one thread; median over $runs processes of the median of $repetitions repetitions."
echo
python3 - "$out" <<'PY'
import glob, json, statistics, sys

def medians(path):
    """run name -> ns per pixel, from the median aggregates of one process."""
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    return {r["run_name"]: 1e9 / r["items_per_second"]
            for r in runs if r.get("aggregate_name") == "median" and "items_per_second" in r}

def build_medians(preset):
    """run name -> the median over the build's processes of their medians."""
    processes = [medians(p) for p in sorted(glob.glob(f"{sys.argv[1]}/{preset}.*.json"))]
    names = [name for name in processes[0] if all(name in p for p in processes)]
    return {name: statistics.median(p[name] for p in processes) for name in names}

builds = [build_medians(preset) for preset in ("native", "linux-i386")]
names = list(builds[0])
print("| benchmark | x86-64 ns/pixel | x86-64 × floor | i386 ns/pixel | i386 × floor |")
print("|---|---:|---:|---:|---:|")
for name in names:
    size = name.rsplit("/", 1)[-1]
    cells = []
    for build in builds:
        floor = build.get("floor/" + size)
        value = build.get(name)
        if value is None or floor is None:
            cells += ["—", "—"]
        else:
            cells += [f"{value:.2f}", f"{value / floor:.2f}"]
    print(f"| {name} | " + " | ".join(cells) + " |")
PY
echo
echo "qor-filter batch, Sharpen, $frames PPM frames of 1920x1080: $fps_one frames/s at -j 1, $fps_all frames/s at -j $(nproc)."
