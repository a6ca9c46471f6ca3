#!/usr/bin/env bash
# qor-filter preview in a real browser: the system's chromium, headless,
# driven by puppeteer-core (tests/browser/), against the native build's
# qor-filter. Prints the measured time from an edit to its preview.
set -euo pipefail
cd "$(dirname "$0")/../.."
tool=$PWD/build/native/qor-filter
if [ ! -x "$tool" ]; then
  cmake --preset native >/dev/null
  cmake --build --preset native --parallel "$(nproc)" --target qor-filter
fi
cd tests/browser
# The driver only: the browser is the system's.
PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
QOR_FILTER=$tool QOR_PREVIEW_SCREENSHOT=$PWD/../../build/native/preview-screenshot.png node --test preview.test.mjs
