#!/usr/bin/env bash
# Runs the benchmarks of the native (x86-64) and linux-i386 builds and prints
# one Markdown table: the median ns per pixel of each benchmark and its ratio
# to the floor (the interface's own calls through the same host) measured in
# the same run of the same build.
#
#   QOR_BENCH_REPETITIONS  repetitions, of which the median counts (default 5)
#   QOR_BENCH_MIN_TIME     seconds per repetition (default 0.3)
#   QOR_BENCH_FILTER       which benchmarks (a regex, default: all)
#   QOR_BENCH_CPU          pin to this CPU with taskset (default: not pinned)
set -euo pipefail
cd "$(dirname "$0")/.."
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
  "${pin[@]}" "build/$preset/qor_bench" --benchmark_filter="$filter" \
    --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
    --benchmark_min_time="$min_time" --benchmark_out="$out/$preset.json" --benchmark_out_format=json >/dev/null
done

cpu=$(lscpu | sed -n 's/^Model name:[[:space:]]*//p' | head -1)
echo "Measured $(date -u +%Y-%m-%d) on $cpu, $(nproc) cores; one thread; median of $repetitions repetitions."
echo
python3 - "$out/native.json" "$out/linux-i386.json" <<'PY'
import json, re, sys

def medians(path):
    """run name -> ns per pixel, from the median aggregates."""
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    return {r["run_name"]: 1e9 / r["items_per_second"]
            for r in runs if r.get("aggregate_name") == "median" and "items_per_second" in r}

builds = [medians(p) for p in sys.argv[1:]]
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
