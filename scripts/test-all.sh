#!/usr/bin/env bash
# Builds every preset and runs every test: the command CI runs.
# After the four test presets, every script in scripts/checks/ runs in name
# order (export tables, fuzzing, valgrind, benchmark smoke runs, ...).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh all

jobs=$(nproc)
failed=()
for preset in native linux-i386 win32 asan; do
  echo "=== build and test: $preset"
  if cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" --parallel "$jobs"; then
    ctest --preset "$preset" --parallel "$jobs" || failed+=("tests:$preset")
  else
    failed+=("build:$preset")
  fi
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
