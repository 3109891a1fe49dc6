#!/usr/bin/env bash
# Retakes docs/window.png and docs/window-night.png, the pictures of the window in the README
# and the user guide, on a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build/test}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target window_screenshot
mkdir -p docs
xvfb-run -a -s "-screen 0 1024x768x24" env QT_QPA_PLATFORM=xcb "$build/tests/ui/window_screenshot" \
  "$PWD/docs/window.png" "$PWD/docs/window-night.png"
echo "docs/window.png docs/window-night.png"
