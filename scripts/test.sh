#!/usr/bin/env bash
# Installs what the tests need, builds everything and runs every test: pure logic, the
# INDI link against servers the tests start themselves, the window offscreen, and the
# input workers against real kernel devices inside a qemu guest.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test

# arm64, as most observing computers (a Raspberry Pi) run it: cross-built and tested under
# emulation, from an amd64 machine (scripts/test-arm64.sh, as root for its chroots). It runs
# beside the rest, whose tests spend much of their time waiting; its lines come at the end.
arm64_pid=
arm64_log=
if [ "$(dpkg --print-architecture)" = amd64 ]; then
  arm64_log=$(mktemp)
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  "${as_root[@]}" bash scripts/test-arm64.sh >"$arm64_log" 2>&1 &
  arm64_pid=$!
  trap 'if [ -n "$arm64_pid" ]; then kill -TERM "$arm64_pid" 2>/dev/null || true; fi' EXIT
else
  echo "The arm64 checks run from amd64 machines: left out here." >&2
fi

build=${BUILD_DIR:-build/test}
jobs=$(nproc)
# The tests spend most of their time waiting (on timers, servers and the guests, whose
# runs ctest counts as two processors each): the whole suite takes about 250 s of processor
# time, yet a run one test per processor takes over 600 s on two. Four more at a time than
# there are processors keep them busy (about 300 s on two), and leave the guests, whose
# timing is the tests', the processor time they need beside the arm64 checks.
test_jobs=$((jobs + 4))
# Warnings stay errors here, whatever an earlier configure of this folder chose.
# Line tables are all the debug information a failing test's backtrace needs.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCORVALEN_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs"

# Tests that need something this machine lacks fail instead of skipping here, but for the
# kernel tests on a machine for whose architecture there is no test guest: those are left
# out, and said so. The package test (label package, a few minutes and the network to the
# Debian mirror) runs on its own: ctest --test-dir build/test -L package.
export CORVALEN_REQUIRE_ALL=1
left_out=package
if ! tests/kernel/run-in-guest.py --check-architecture; then
  echo "The kernel tests are left out." >&2
  left_out="$left_out|kernel"
fi
ctest --test-dir "$build" --output-on-failure -j "$test_jobs" -LE "$left_out"

# Every benchmark once, at its smallest round count: a broken one fails here. This checks
# that each runs and reports its figures, not the figures (scripts/bench.sh gives those).
BUILD_DIR=$build bash scripts/bench.sh --smoke

# Hardening: short fuzz runs, then the whole suite again under the sanitizers.
bash scripts/test-hardening.sh

if [ -n "$arm64_pid" ]; then
  arm64_status=0
  wait "$arm64_pid" || arm64_status=$?
  arm64_pid=
  cat "$arm64_log"
  rm -f "$arm64_log"
  if [ "$arm64_status" -ne 0 ]; then
    echo "The arm64 checks failed (exit status $arm64_status)." >&2
    exit "$arm64_status"
  fi
fi
