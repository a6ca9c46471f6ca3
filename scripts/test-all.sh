#!/usr/bin/env bash
# Builds every preset and runs every test: the command CI runs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh all

jobs=$(nproc)
status=0
for preset in native linux-i386 win32 asan; do
  echo "=== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --parallel "$jobs"
  ctest --preset "$preset" --parallel "$jobs" || status=1
done

echo "=== exports"
bash scripts/check-exports.sh || status=1

exit $status
