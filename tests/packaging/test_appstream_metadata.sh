#!/usr/bin/env bash
# The AppStream metadata as appstreamcli judges it, strictly (any remark above pedantic
# fails): the file itself, then as installed, where its launchable has to name the desktop
# entry installed beside it. Without the network: the screenshot's address is not looked up.
#
# Usage: test_appstream_metadata.sh METAINFO_FILE BUILD_DIR SCRATCH_PREFIX
set -euo pipefail
source "$(dirname "$0")/script_test.sh"
require_tools appstreamcli

metainfo=$1
build=$2
prefix=$3

appstreamcli validate --no-net --strict "$metainfo" || fail "appstreamcli rejects $metainfo"
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"
appstreamcli validate-tree --no-net --strict "$prefix" ||
  fail "appstreamcli rejects the installed tree in $prefix"
echo "ok: $(basename "$metainfo"), alone and installed"
