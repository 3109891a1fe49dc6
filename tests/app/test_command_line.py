#!/usr/bin/env python3
"""corvalen's command line as a user on a terminal without a display meets it: --help,
--help-all and --version are answered, Qt's own options are left to Qt, and any other
option is refused before the window opens.

Usage: test_command_line.py PROGRAM VERSION"""

import os
import re
import subprocess
import sys

program, version = sys.argv[1:3]
# No display of any kind and no platform chosen: the answers must not need one.
environment = {name: value for name, value in os.environ.items()
               if name not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}

NOTHING = [r"\A\Z"]
VERSION = [rf"\Acorvalen {re.escape(version)}\n\Z"]
HELP = [r"^Usage: \S*corvalen \[options\]$",
        r"^Steer a telescope mount with a dedicated mouse through INDI\.$",
        r"^  -h, --help  ", r"^  --help-all  ", r"^  -v, --version  "]

# name, arguments, exit status, patterns that stdout matches, patterns that stderr matches
# (each pattern anywhere in the output, with ^ and $ at line ends)
CASES = [
    ("version", ["--version"], 0, VERSION, NOTHING),
    ("version, short", ["-v"], 0, VERSION, NOTHING),
    ("version after Qt's options", ["-platform", "offscreen", "-style", "fusion", "--version"],
     0, VERSION, NOTHING),
    ("help", ["--help"], 0, HELP, NOTHING),
    ("help, short", ["-h"], 0, HELP, NOTHING),
    # Qt's own options, which only an application object of the window's kind can list.
    ("help with Qt's options", ["--help-all"], 0,
     HELP + [r"^  --platform <platformName", r"^  --reverse  "], []),
    # Read by the parser, -platform would be -p -l -a ...: the one unknown option reported
    # shows that Qt has taken its own.
    ("unknown option", ["-platform", "offscreen", "-style", "fusion", "--bogus"], 1, NOTHING,
     [r"^corvalen: Unknown option 'bogus'\.$"]),
    ("unknown short option", ["-platform", "offscreen", "-x"], 1, NOTHING,
     [r"^corvalen: Unknown option 'x'\.$"]),
]

failures = []
for name, arguments, status, stdout_patterns, stderr_patterns in CASES:
    try:
        # A program that ignored the options would open its window and wait: the time-out
        # only bounds that fault.
        result = subprocess.run([program] + arguments, env=environment, capture_output=True,
                                text=True, timeout=30)
    except subprocess.TimeoutExpired:
        failures.append(f"{name}: still running after 30 s")
        continue
    problems = []
    if result.returncode != status:
        problems.append(f"exit status {result.returncode}, expected {status}")
    for stream, text, patterns in (("stdout", result.stdout, stdout_patterns),
                                   ("stderr", result.stderr, stderr_patterns)):
        problems += [f"{stream} does not match {pattern!r}" for pattern in patterns
                     if not re.search(pattern, text, re.MULTILINE)]
    if problems:
        failures.append(f"{name} ({' '.join(arguments)}): {'; '.join(problems)}\n"
                        f"--- stdout:\n{result.stdout}--- stderr:\n{result.stderr}")
    else:
        print(f"ok: {name}")

for failure in failures:
    print(f"FAILED: {failure}", file=sys.stderr)
sys.exit(1 if failures else 0)
