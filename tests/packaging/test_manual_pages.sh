#!/usr/bin/env bash
# The manual pages as man shows them: without a warning from man or groff, with a NAME
# line that whatis and apropos can read, and, in the program's page, every option that
# the program's --help lists.
#
# Usage: test_manual_pages.sh PROGRAM PROGRAM_PAGE [OTHER_PAGE...]
set -euo pipefail
source "$(dirname "$0")/script_test.sh"
require_tools man lexgrog

program=$1
program_page=$2
shift 2
export LC_ALL=C.UTF-8 MANWIDTH=80

for page in "$program_page" "$@"; do
  # man reports groff's warnings but still succeeds: what it says is the verdict.
  warnings=$(man --warnings=w -l "$page" 2>&1 >/dev/null) || fail "man could not show $page: $warnings"
  [ -z "$warnings" ] || fail "man warns about $page: $warnings"
  lexgrog "$page" >/dev/null || fail "whatis cannot read the NAME section of $page"
  echo "ok: $(basename "$page")"
done

rendered=$(man -l "$program_page" 2>/dev/null)
options=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --help |
  sed -n 's/^  \(-[^ ]*\(, -[^ ]*\)*\)  .*/\1/p' | tr -d ,)
[ -n "$options" ] || fail "$program --help lists no options"
for option in $options; do
  grep -qE -- "(^|[^[:alnum:]-])$option([^[:alnum:]-]|$)" <<<"$rendered" ||
    fail "$(basename "$program_page") does not describe $option, which --help lists"
done
echo "ok: $(basename "$program_page") describes $(echo $options)"
