#!/usr/bin/env bash
# Installs what the tests need, builds everything and runs every test: pure logic, the
# INDI link against servers the tests start themselves, the window offscreen, and the
# input workers against real kernel devices inside a qemu guest.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test

build=${BUILD_DIR:-build/test}
jobs=$(nproc)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs"

# Tests that need something this machine lacks fail instead of skipping here.
export CORVALEN_REQUIRE_ALL=1
ctest --test-dir "$build" --output-on-failure -j "$jobs"

# Hardening: short fuzz runs, then the whole suite again under the sanitizers.
bash scripts/test-hardening.sh
