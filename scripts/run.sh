#!/usr/bin/env bash
# Installs what Corvalen needs, builds it and starts it. When no INDI server listens on
# 127.0.0.1:7624, a local one with the telescope simulator is started for the session.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh run

build=${BUILD_DIR:-build/release}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCORVALEN_BUILD_TESTS=OFF -DCORVALEN_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

exec "$build/app/corvalen" "$@"
