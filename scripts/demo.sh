#!/usr/bin/env bash
# The main job: builds the module and the command-line tool, then renders a
# gallery of every effect on the built-in test frame into out/gallery/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh native
cmake --preset native >/dev/null
cmake --build --preset native --parallel "$(nproc)" --target qor-filter
build/native/qor-filter --test-frame --gallery out/gallery
echo "gallery written to out/gallery/ (open out/gallery/index.html)"
