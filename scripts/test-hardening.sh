#!/usr/bin/env bash
# The hardening runs that scripts/test.sh does after the ordinary tests: the fuzz targets
# for a short while each, then the whole test suite (the kernel tests included) built with
# AddressSanitizer and UndefinedBehaviorSanitizer, and again with ThreadSanitizer.
# Each build has a folder of its own beside the ordinary one; benchmarks are left out.
# Usage: scripts/test-hardening.sh [fuzz] [address] [thread]   (default: all three)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build/test}
jobs=$(nproc)
# As in test.sh: the tests mostly wait, four more at a time than there are processors.
test_jobs=$((jobs + 4))
steps=("$@")
[ ${#steps[@]} -gt 0 ] || steps=(fuzz address thread)

export CORVALEN_REQUIRE_ALL=1
# A finding fails the test that makes it; the reports name the place and the stack.
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
# The lossy-link test's rounds are for the ordinary run's figures; under the sanitizers,
# which look for memory and thread faults, a few rounds of each gesture do.
export CORVALEN_LOSSY_ROUNDS=${CORVALEN_LOSSY_ROUNDS:-5}
# Likewise the driver matrix: four drivers take every path of the window's through it (a
# plain one, one without tracking or pier side, one whose notes show, one that refuses stops).
export CORVALEN_DRIVERS=${CORVALEN_DRIVERS:-EQMod Mount,Standard LX200,Celestron GPS,iOptronV3}
# As in test.sh: no package test, and no kernel tests where there is no test guest for
# this architecture.
left_out=package
tests/kernel/run-in-guest.py --check-architecture || left_out="$left_out|kernel"
# Left out of both: the tests of scripts (the guest runner, the install layout; allow-mouse.sh's
# is not even built here), whose checks no sanitizer looks into; the ordinary run has them.
left_out_tests="test_run_in_guest|test_install_layout"
# On fewer than 8 processors, the five longest scenarios of the whole window in the guest are
# the ordinary run's alone: under a sanitizer, beside the rest, two processors leave their
# guests too little time for a gesture's timing, and their code (the window, the link, the
# session, the capture) runs here under the sanitizers in the shorter kernel tests all the same.
if [ "$jobs" -lt 8 ]; then
  left_out_tests="$left_out_tests|test_driver_matrix_kernel|test_eyepiece_kernel|test_lossy_link_kernel|test_poor_link_kernel|test_direction_check_kernel"
  echo "Fewer than 8 processors: the window's longest kernel scenarios run in the ordinary run only."
fi

# -O1 with line tables only: what the sanitizers need for their reports, and a third
# quicker to build than the ordinary run's -O2 -g. Each folder is built once from scratch,
# so its libraries are compiled a few sources at a time (a unity build: Qt's headers parsed
# once per batch instead of once per source); that is also where two sources' file-local
# names that clash show up.
configure() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
    -DCMAKE_UNITY_BUILD=ON -DCORVALEN_BUILD_BENCH=OFF -DCORVALEN_WERROR=ON "$@" >/dev/null
}

sanitizers_of() { if [ "$1" = address ]; then echo address,undefined; else echo "$1"; fi; }
build_sanitized() {
  configure "$build-$1" -DCORVALEN_SANITIZE="$(sanitizers_of "$1")"
  cmake --build "$build-$1" -j "$jobs"
}

# The next sanitizer's tree is built while this one's suite runs, which mostly waits: on two
# processors that takes the build's minutes off the run. Its output is shown if it fails.
ahead_step=
ahead_pid=
ahead_log=
trap 'if [ -n "$ahead_pid" ]; then kill -TERM "$ahead_pid" 2>/dev/null || true; fi' EXIT
build_ahead() {
  local next
  for next in "$@"; do
    if [ "$next" = address ] || [ "$next" = thread ]; then
      ahead_step=$next
      ahead_log=$(mktemp)
      build_sanitized "$next" >"$ahead_log" 2>&1 &
      ahead_pid=$!
      return
    fi
  done
}
built_ahead() {
  [ "$ahead_step" = "$1" ] || return 1
  local status=0
  wait "$ahead_pid" || status=$?
  ahead_pid=
  ahead_step=
  cat "$ahead_log"
  rm -f "$ahead_log"
  return "$status"
}

for index in "${!steps[@]}"; do
  step=${steps[$index]}
  started=$SECONDS
  case "$step" in
    fuzz)
      echo "== fuzz targets, ${CORVALEN_FUZZ_SECONDS:-20} s each"
      configure "$build-fuzz" -DCMAKE_CXX_COMPILER=clang++ -DCORVALEN_BUILD_FUZZ=ON \
        -DCORVALEN_FUZZ_SECONDS="${CORVALEN_FUZZ_SECONDS:-20}"
      cmake --build "$build-fuzz" -j "$jobs" --target corvalen_fuzzers
      ctest --test-dir "$build-fuzz" --output-on-failure -L fuzz -j "$jobs"
      ;;
    address | thread)
      echo "== whole test suite under -fsanitize=$(sanitizers_of "$step")"
      if [ "$ahead_step" = "$step" ]; then
        built_ahead "$step" || { echo "the build under -fsanitize=$(sanitizers_of "$step") failed" >&2; exit 1; }
      else
        build_sanitized "$step"
      fi
      build_ahead "${steps[@]:index+1}"
      ctest --test-dir "$build-$step" --output-on-failure -j "$test_jobs" -LE "$left_out" \
        -E "^($left_out_tests)$"
      ;;
    *)
      echo "usage: $0 [fuzz] [address] [thread]" >&2
      exit 2
      ;;
  esac
  echo "== $step: $((SECONDS - started)) s"
done
