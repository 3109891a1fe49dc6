#!/usr/bin/env bash
# One licence, GPL-3.0-or-later, named alike wherever a distribution or a software centre
# reads it: LICENSE holds the GPL version 3 as Debian ships it, the package's copyright file
# (machine-readable, with the SPDX name) refers to Debian's copy, and the AppStream data
# names the same licence.
#
# Usage: test_licence.sh SOURCE_DIR
set -euo pipefail
source "$(dirname "$0")/script_test.sh"

source_dir=$1
spdx=GPL-3.0-or-later
licence=$source_dir/LICENSE
copyright=$source_dir/packaging/copyright
metainfo=$source_dir/packaging/io.github.corvalen.Corvalen.metainfo.xml

grep -q "GNU GENERAL PUBLIC LICENSE" "$licence" && grep -q "Version 3, 29 June 2007" "$licence" ||
  fail "LICENSE is not the GPL version 3"
if [ -f /usr/share/common-licenses/GPL-3 ]; then
  cmp -s "$licence" /usr/share/common-licenses/GPL-3 ||
    fail "LICENSE differs from /usr/share/common-licenses/GPL-3"
fi
head -1 "$copyright" | grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
  fail "the copyright file is not in the machine-readable format"
[ "$(grep -c "^License: $spdx\$" "$copyright")" = 2 ] ||
  fail "the copyright file does not give $spdx to its files and spell it out"
grep -q '"/usr/share/common-licenses/GPL-3"' "$copyright" ||
  fail "the copyright file does not refer to Debian's copy of the GPL"
if grep -qi "all rights reserved\|all-rights-reserved" "$copyright"; then
  fail "the copyright file still reserves all rights"
fi
grep -qx "  <project_license>$spdx</project_license>" "$metainfo" ||
  fail "the AppStream data does not name $spdx"
echo "ok: $spdx in LICENSE, the copyright file and the AppStream data"
