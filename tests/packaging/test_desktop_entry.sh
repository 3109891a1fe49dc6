#!/usr/bin/env bash
# The desktop entry as desktop-file-validate judges it: not even a hint, since a hint such
# as "more than one main category" already shows the program twice in some menus.
#
# Usage: test_desktop_entry.sh DESKTOP_FILE
set -euo pipefail
source "$(dirname "$0")/script_test.sh"
require_tools desktop-file-validate

report=$(desktop-file-validate "$1" 2>&1) || fail "desktop-file-validate rejects $1: $report"
[ -z "$report" ] || fail "desktop-file-validate remarks on $1: $report"
echo "ok: $(basename "$1")"
