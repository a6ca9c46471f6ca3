#!/usr/bin/env bash
# Builds the benchmarks of the native and linux-i386 builds and runs every
# one of them once, briefly, on a small frame, so they keep building and
# running: the floor module file among them, after qor_bench has checked
# that it makes exactly the module's calls. Measures nothing:
# scripts/bench-table.sh does that.
set -euo pipefail
cd "$(dirname "$0")/../.."
status=0
for preset in native linux-i386; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target qor_bench --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >/dev/null
  log=build/$preset/bench-smoke.log
  if build/$preset/qor_bench --smoke --benchmark_min_time=0.01 >"$log" 2>&1 &&
    grep -q '^floor/noise/96x24 ' "$log"; then
    echo "ok   $preset: $(grep -c '/96x24' "$log") benchmarks ran"
  else
    tail -20 "$log"
    echo "FAIL $preset: qor_bench --smoke (or no floor/ benchmark from the floor module file ran)"
    status=1
  fi
done
exit $status
