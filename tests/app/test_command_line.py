#!/usr/bin/env python3
"""corvalen's command line as a user on a terminal without a display meets it: --help,
--help-all and --version are answered, Qt's own options are left to Qt, any other
option or argument is refused with the usage and status 2 before the window opens, and a
start without a display it can use ends with Qt's reason, a line of ours that says which
display failed, and status 1.

Usage: test_command_line.py PROGRAM VERSION"""

import os
import re
import stat
import subprocess
import sys
import tempfile
import time

program, version = sys.argv[1:3]
# No display of any kind and no platform chosen: the answers must not need one. Nor is
# this run through sudo, whatever ran the tests.
environment = {name: value for name, value in os.environ.items()
               if name not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE",
                               "SUDO_UID", "SUDO_GID", "SUDO_USER")}

NOTHING = [r"\A\Z"]
VERSION = [rf"\Acorvalen {re.escape(version)}\n\Z"]
HELP = [r"^Usage: \S*corvalen \[options\]$",
        r"^Steer a telescope mount with a dedicated mouse through INDI\.$",
        r"^  -h, --help  ", r"^  --help-all  ", r"^  -v, --version  ",
        r"^  --config-dir <folder>  ", r"^  --user-config  "]
USAGE = [r"^Usage: \S*corvalen \[options\]$", r"^  --config-dir <folder>  "]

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
    # A plain start without a display: Qt's reason and a line of ours, and status 1, not Qt's
    # abort with a core dump.
    ("no display, no arguments", [], 1, NOTHING,
     [r"no Qt platform plugin could be initialized",
      r"^corvalen: The window could not be opened \(Qt's message above\)\. No display is "
      r"named: DISPLAY and WAYLAND_DISPLAY are unset\. Start Corvalen in a desktop session, or "
      r"name a display with DISPLAY, WAYLAND_DISPLAY or -platform\.\n\Z"]),
    # Refused with the usage and status 2, before the window and whether or not there is a
    # display (-platform offscreen gives one): never Qt's abort for want of a display.
    ("unknown option, no display", ["--bogus"], 2, NOTHING,
     [r"\Acorvalen: Unknown option 'bogus'\.$"] + USAGE),
    ("argument, no display", ["notes.txt"], 2, NOTHING,
     [r"\Acorvalen: Unknown argument 'notes\.txt'\.$"] + USAGE),
    ("unknown single-dash option, no display", ["-bogus"], 2, NOTHING,
     [r"\Acorvalen: Unknown option 'bogus'\.$"] + USAGE),
    # Read by the parser, -platform would be -p -l -a ...: the one fault reported shows that
    # Qt's options and their values were taken out first.
    ("unknown option after Qt's", ["-platform", "offscreen", "-style", "fusion", "--bogus"], 2,
     NOTHING, [r"^corvalen: Unknown option 'bogus'\.$"] + USAGE),
    ("unknown short option after Qt's", ["-platform", "offscreen", "-x"], 2, NOTHING,
     [r"^corvalen: Unknown option 'x'\.$"] + USAGE),
    ("argument after Qt's", ["-platform", "offscreen", "--reverse", "notes.txt"], 2, NOTHING,
     [r"^corvalen: Unknown argument 'notes\.txt'\.$"] + USAGE),
    ("after --, even an option", ["--", "--version"], 2, NOTHING,
     [r"^corvalen: Unknown argument '--version'\.$"] + USAGE),
    ("Qt's option without its value", ["-style"], 2, NOTHING,
     [r"^corvalen: Missing value after '-style'\.$"] + USAGE),
    # An X11 option that the platform in use does not take is left over, and refused.
    ("X11 option on another platform", ["-platform", "offscreen", "-display", ":5"], 2, NOTHING,
     [r"^corvalen: Unknown option 'display'\.$"] + USAGE),
    ("settings folder without a folder", ["--config-dir"], 2, NOTHING,
     [r"^corvalen: Missing value after '--config-dir'\.$"] + USAGE),
    ("two settings folders", ["--config-dir", "/tmp", "--user-config"], 2, NOTHING,
     [r"^corvalen: --config-dir and --user-config name two places"] + USAGE),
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
    if result.returncode < 0:
        problems.append(f"killed by signal {-result.returncode}")
    elif result.returncode != status:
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

# A display named that the program cannot use: the line says which, and what to do.
OURS = r"^corvalen: The window could not be opened \(Qt's message above\)\. "
DISPLAY_CASES = [
    ("an X display that does not answer", {"DISPLAY": ":4711"},
     [OURS + r"The X display \":4711\" \(DISPLAY\) could not be reached, or refused this user"]),
    ("a Wayland display that does not answer",
     {"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": "/nonexistent/wayland-9"},
     [OURS + r"The Wayland display \"/nonexistent/wayland-9\" \(WAYLAND_DISPLAY\) could not be "
      r"reached"]),
    # Qt 5 takes X11 unless told: a Wayland session's WAYLAND_DISPLAY alone is not enough.
    ("a Wayland display named, Qt looking for X", {"WAYLAND_DISPLAY": "wayland-0"},
     [OURS + r"Qt looked for an X display, and DISPLAY is unset; WAYLAND_DISPLAY names the "
      r"Wayland display \"wayland-0\": start Corvalen with -platform wayland\.\n\Z"]),
]
if os.geteuid() == 0:
    # sudo keeps DISPLAY; this user (with no session under /run/user) has no Wayland desktop.
    DISPLAY_CASES.append(
        ("through sudo, an X display that does not answer",
         {"DISPLAY": ":4711", "SUDO_UID": "4000001", "SUDO_USER": "someone"},
         [OURS + r"Run through sudo, it could not use the X display \":4711\" \(DISPLAY\), "
          r"which may refuse root: start Corvalen without sudo"]))
for name, changes, patterns in DISPLAY_CASES:
    try:
        result = subprocess.run([program], env=dict(environment, **changes), capture_output=True,
                                text=True, timeout=30)
    except subprocess.TimeoutExpired:
        failures.append(f"{name}: still running after 30 s")
        continue
    problems = [f"stderr does not match {pattern!r}" for pattern in patterns
                if not re.search(pattern, result.stderr, re.MULTILINE)]
    if result.returncode != 1:
        problems.append(f"exit status {result.returncode}, expected 1")
    if problems:
        failures.append(f"{name}: {'; '.join(problems)}\n--- stderr:\n{result.stderr}")
    else:
        print(f"ok: {name}")


def start_until(command, cwd, env, path):
    """Starts the program and ends it once `path` exists (30 s at most); whether it did."""
    process = subprocess.Popen(command, cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 30
        while not os.path.exists(path) and time.monotonic() < deadline:
            time.sleep(0.02)
    finally:
        process.kill()
        process.wait()
    return os.path.exists(path)


# A real start with --user-config (the desktop entry's), on the offscreen platform: the
# program makes the settings folder in the home, private, and reads the file there (kept
# beside itself as unreadable: the one thing it writes before a user does anything), not
# the one in the working directory.
with tempfile.TemporaryDirectory() as scratch:
    home = os.path.join(scratch, "home")
    work = os.path.join(scratch, "work")
    os.makedirs(work)
    os.makedirs(os.path.join(home, ".config"))
    folder = os.path.join(home, ".config", "corvalen")
    unreadable = b"device_name = before any section\n"
    with open(os.path.join(work, "config.ini"), "wb") as decoy:
        decoy.write(unreadable)
    launch = dict(environment, HOME=home, QT_QPA_PLATFORM="offscreen")
    launch.pop("XDG_CONFIG_HOME", None)
    command = [program, "--user-config"]
    problems = []
    if not start_until(command, work, launch, folder):
        problems.append(f"{folder} was not made")
    else:
        if stat.S_IMODE(os.stat(folder).st_mode) != 0o700:
            problems.append(f"{folder} has mode {oct(os.stat(folder).st_mode)}")
        with open(os.path.join(folder, "config.ini"), "wb") as settings:
            settings.write(unreadable)
        copy = os.path.join(folder, "config.ini.unreadable")
        if not start_until(command, work, launch, copy):
            problems.append(f"no {copy}: the file in {folder} was not read")
    if os.listdir(work) != ["config.ini"]:
        problems.append(f"the working directory was used: {os.listdir(work)}")
    if problems:
        failures.append("--user-config start: " + "; ".join(problems))
    else:
        print("ok: --user-config start reads its own folder")

for failure in failures:
    print(f"FAILED: {failure}", file=sys.stderr)
sys.exit(1 if failures else 0)
