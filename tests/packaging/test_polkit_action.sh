#!/usr/bin/env bash
# The polkit action as the package installs it (under /usr): valid by polkit's own DTD, one
# action, named for the one program the package installs (the window runs that very path
# through pkexec), and asking for an administrator's password each time, from any session.
# ctest -L package checks in addition that polkit itself reads it (pkaction).
#
# Usage: test_polkit_action.sh BUILD_DIR SCRATCH_DIR
set -euo pipefail
source "$(dirname "$0")/script_test.sh"
# pkaction comes with polkit's DTD (package polkitd).
require_tools xmllint pkaction
dtd=/usr/share/polkit-1/policyconfig-1.dtd
[ -f "$dtd" ] || fail "polkit's DTD is missing: $dtd"

build=$1
root=$2
rm -rf "$root"
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
action_id=io.github.corvalen.allow-mouse
policy=$root/usr/share/polkit-1/actions/$action_id.policy
[ -f "$policy" ] || fail "no $policy"

report=$(xmllint --noout --dtdvalid "$dtd" "$policy" 2>&1) || fail "not valid by $dtd: $report"
value() { xmllint --xpath "$1" "$policy"; }
[ "$(value 'count(//action)')" = 1 ] || fail "more than one action in $policy"
[ "$(value 'string(//action/@id)')" = "$action_id" ] ||
  fail "the action is $(value 'string(//action/@id)'), not $action_id"
for when in allow_any allow_inactive allow_active; do
  [ "$(value "string(//action/defaults/$when)")" = auth_admin ] ||
    fail "$when is \"$(value "string(//action/defaults/$when)")\", not auth_admin"
done
# Only the program's path: no allow_gui, which would hand it the caller's display.
[ "$(value 'count(//action/annotate)')" = 1 ] || fail "annotations other than exec.path"
program=$(value 'string(//action/annotate[@key="org.freedesktop.policykit.exec.path"])')
[ "$program" = /usr/sbin/corvalen-allow-mouse ] || fail "the action names $program"
cmp -s "$root$program" "$(dirname "$0")/../../scripts/allow-mouse.sh" ||
  fail "$program as installed is not scripts/allow-mouse.sh"
echo "ok: $action_id for $program, auth_admin"
