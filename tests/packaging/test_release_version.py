#!/usr/bin/env python3
"""The release that the AppStream metadata and the package's changelog name first is the
project's version, of the same day: a version raised in one place only is caught here.

Usage: test_release_version.py VERSION METAINFO_FILE CHANGELOG"""

import email.utils
import re
import sys
import xml.etree.ElementTree as ElementTree

version, metainfo, changelog = sys.argv[1:4]
failures = []

# AppStream lists releases newest first.
release = ElementTree.parse(metainfo).getroot().find("releases/release")
if release is None:
    sys.exit(f"FAILED: {metainfo} names no release")
if release.get("version") != version:
    failures.append(f"{metainfo}: newest release {release.get('version')}, project {version}")

with open(changelog, encoding="utf-8") as text:
    lines = text.read().splitlines()
heading = re.match(r"^corvalen \(([^)]+)\) ", lines[0])
trailer = next((line for line in lines if line.startswith(" -- ")), None)
if heading is None or trailer is None:
    sys.exit(f"FAILED: {changelog} does not begin with an entry in Debian's changelog format")
if heading.group(1) != version:
    failures.append(f"{changelog}: newest entry {heading.group(1)}, project {version}")
changelog_day = email.utils.parsedate_to_datetime(trailer.split(">  ", 1)[1]).date().isoformat()
if changelog_day != release.get("date"):
    failures.append(f"{changelog}: newest entry of {changelog_day}, "
                    f"{metainfo}: release of {release.get('date')}")

for failure in failures:
    print(f"FAILED: {failure}", file=sys.stderr)
if not failures:
    print(f"ok: {version} of {changelog_day} in both")
sys.exit(1 if failures else 0)
