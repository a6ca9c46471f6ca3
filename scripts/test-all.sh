#!/usr/bin/env bash
# Builds every preset and runs every test: the command CI runs.
# Each preset runs as its CMake workflow (configure, build, test; see
# CMakePresets.json), and every one runs even when an earlier one failed.
# After them, every script in scripts/checks/ runs in name order (export
# tables, fuzzing, valgrind, benchmark smoke runs, ...).
#
# QOR_JOBS sets how many compilers and tests run at once (default: one per
# core). QOR_WERROR=ON turns warnings into errors, as CI does (.ci/run).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh all

# The five builds and the checks' outputs take about 4 GiB. A full disk shows
# up as a compiler's "error writing" deep in the log, so say so at the start.
free_kib=$(df -Pk . | awk 'NR == 2 { print $4 }')
if [ "${free_kib:-0}" -lt $((5 * 1024 * 1024)) ]; then
  echo "warning: only $((free_kib / 1024)) MiB free here; a full run needs about 4 GiB" >&2
fi

export CMAKE_BUILD_PARALLEL_LEVEL=${QOR_JOBS:-$(nproc)}
export CTEST_PARALLEL_LEVEL=$CMAKE_BUILD_PARALLEL_LEVEL
failed=()
for preset in native linux-i386 win32 asan scalar; do
  echo "=== workflow: $preset"
  cmake --workflow --preset "$preset" || failed+=("workflow:$preset")
done

for check in scripts/checks/*.sh; do
  echo "=== check: $(basename "$check" .sh)"
  bash "$check" || failed+=("check:$(basename "$check" .sh)")
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all builds and checks passed"
