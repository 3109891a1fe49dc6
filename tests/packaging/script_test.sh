# Sourced by the packaging tests. A missing tool skips the test (status 77), or fails it
# under CORVALEN_REQUIRE_ALL=1, as everywhere in the suite.
test_name=$(basename "$0" .sh)

fail() {
  echo "$test_name: FAILED: $*" >&2
  exit 1
}

require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null && continue
    if [ "${CORVALEN_REQUIRE_ALL:-}" = 1 ]; then
      fail "$tool is missing (scripts/install-deps.sh test)"
    fi
    echo "$test_name: skipped: $tool is missing (scripts/install-deps.sh test)" >&2
    exit 77
  done
}
