#!/usr/bin/env python3
"""The guest runner itself: a test's exit status, arguments and variables cross the guest
boundary unchanged, a stuck guest is killed, and a missing qemu or kernel skips the test
(or fails it when CORVALEN_REQUIRE_ALL=1). Every kernel test's verdict rests on this."""

import glob
import importlib.machinery
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
RUNNER = os.path.join(HERE, "run-in-guest.py")
SKIP_CODE = 77
CACHE = os.environ.get("CORVALEN_GUEST_CACHE") or os.path.join(
    tempfile.gettempdir(), "corvalen-guest-%d" % os.getuid())
# The guest's own shell as the test program: its architecture is the guest's, the host's on
# the host, arm64 in scripts/test-arm64.sh's chroot, where busybox is arm64's.
BUSYBOX = shutil.which("busybox") or "/bin/busybox"
SHELL = [BUSYBOX, "sh"]
TRUE = [BUSYBOX, "true"]


def load_runner():
    sys.dont_write_bytecode = True  # no __pycache__ in the source tree
    loader = importlib.machinery.SourceFileLoader("run_in_guest", RUNNER)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(module)
    return module


RUNNER_MODULE = load_runner()


def busybox_architecture():
    try:
        return RUNNER_MODULE.program_architecture(BUSYBOX) if os.path.exists(BUSYBOX) else None
    except RUNNER_MODULE.Unavailable:
        return None


# The runner's table of guests: the qemu this guest needs.
ARCHITECTURE = busybox_architecture()
QEMU = ARCHITECTURE.qemu if ARCHITECTURE else None
TC = "/usr/sbin/tc"


def run(arguments, environment=None, timeout=120):
    env = {key: value for key, value in os.environ.items() if not key.startswith("CORVALEN_")}
    env.update(environment or {})
    return subprocess.run([sys.executable, RUNNER, "--cache", CACHE] + arguments,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          universal_newlines=True, env=env, timeout=timeout)


def guest_unavailable():
    if not ARCHITECTURE:
        return "no busybox for a machine with a test guest"
    if not shutil.which(QEMU):
        return "%s is missing" % QEMU
    if not glob.glob("/boot/vmlinuz-*"):
        return "no guest kernel in /boot"
    return None


def fake_elf(directory, name, machine):
    """An ELF header alone, of a 64-bit little-endian executable for `machine`."""
    path = os.path.join(directory, name)
    header = (b"\x7fELF\x02\x01\x01" + bytes(9) + (2).to_bytes(2, "little") +
              machine.to_bytes(2, "little"))
    with open(path, "wb") as stream:
        stream.write(header + bytes(64 - len(header)))
    os.chmod(path, 0o755)
    return path


class GuestArchitecture(unittest.TestCase):
    """The guest is of the test program's architecture, whatever the host's: a cross-built
    test runs in a guest of the machine it was built for."""

    def test_the_programs_machine_chooses_the_guest(self):
        with tempfile.TemporaryDirectory() as directory:
            cases = [("x86-64", 62, "amd64"), ("AArch64", 183, "arm64"), ("RISC-V", 243, None)]
            for name, machine, flavour in cases:
                with self.subTest(name):
                    program = fake_elf(directory, name, machine)
                    if flavour:
                        architecture = RUNNER_MODULE.program_architecture(program)
                        self.assertEqual(architecture.kernel_flavour, flavour)
                    else:
                        with self.assertRaisesRegex(RUNNER_MODULE.Unavailable,
                                                    "machine type is 243"):
                            RUNNER_MODULE.program_architecture(program)


class MissingPieces(unittest.TestCase):
    def test_missing_qemu_or_kernel(self):
        if not ARCHITECTURE:
            self.skipTest("no busybox for a machine with a test guest")
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        other_machine = 183 if ARCHITECTURE.elf_machine == 62 else 62
        other_program = fake_elf(scratch.name, "tool", other_machine)
        cases = [
            ("no qemu", ["--"] + TRUE, {"PATH": "/nonexistent"}, SKIP_CODE,
             "skipped: %s is missing" % QEMU),
            ("no qemu, all required", ["--"] + TRUE,
             {"PATH": "/nonexistent", "CORVALEN_REQUIRE_ALL": "1"}, 1,
             "cannot run the guest: %s is missing" % QEMU),
            ("no kernel", ["--kernel", "/nonexistent/vmlinuz-0.0", "--"] + TRUE, {},
             SKIP_CODE, "skipped: no guest kernel"),
            ("no extra file", ["--file", "/nonexistent/tool", "--"] + TRUE, {},
             SKIP_CODE, "skipped: /nonexistent/tool is missing"),
            ("an extra program for another machine", ["--file", other_program, "--"] + TRUE,
             {}, SKIP_CODE, "skipped: %s is a program for another machine than the %s guest"
             % (other_program, ARCHITECTURE.kernel_flavour)),
        ]
        for name, arguments, environment, code, message in cases:
            with self.subTest(name):
                result = run(arguments, environment)
                self.assertEqual(result.returncode, code, result.stderr)
                self.assertIn(message, result.stderr)


class InTheGuest(unittest.TestCase):
    def setUp(self):
        reason = guest_unavailable()
        if reason:
            self.skip_or_fail(reason)

    def skip_or_fail(self, reason):
        if os.environ.get("CORVALEN_REQUIRE_ALL") == "1":
            self.fail(reason)
        self.skipTest(reason)

    def test_exit_status_arguments_and_variables_cross_unchanged(self):
        script = ('printf "[%s]" "$@"; echo; echo "probe=$CORVALEN_PROBE other=$OTHER_VARIABLE '
                  'extra=$EXTRA"; echo "uid=$(id -u) home=$HOME"; '
                  'test -c /dev/uinput && echo uinput; exit 3')
        result = run(["--env", "EXTRA=from option", "--"] + SHELL + ["-c", script, "sh",
                      "two words", "it's", "*", "--verbose"],
                     {"CORVALEN_PROBE": "a 'quoted' value", "OTHER_VARIABLE": "host only"})
        self.assertEqual(result.returncode, 3, result.stderr)
        self.assertEqual(result.stdout.splitlines(), [
            "[two words][it's][*][--verbose]",
            "probe=a 'quoted' value other= extra=from option",
            "uid=0 home=/tmp",
            "uinput",
        ])

    def test_skip_code_from_the_test_is_a_failure(self):
        result = run(["--"] + SHELL + ["-c", "exit %d" % SKIP_CODE])
        self.assertEqual(result.returncode, 1, result.stderr)

    def test_extra_module_is_loaded(self):
        # netem is a queueing discipline of its own module, which the guest does not load
        # by itself: tc can add it to the loopback only with --module.
        if not os.path.exists(TC):
            self.skip_or_fail("%s is missing (install iproute2)" % TC)
        script = ("%s qdisc add dev lo root netem delay 20ms loss 10%% && %s qdisc show dev lo"
                  % (TC, TC))
        result = run(["--module", "sch_netem", "--file", TC, "--"] + SHELL + ["-c", script])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertRegex(result.stdout, r"qdisc netem \S+: root .*delay 20ms loss 10%")

    def test_directory_brings_the_files_below_it(self):
        with tempfile.TemporaryDirectory() as tree:
            os.makedirs(os.path.join(tree, "rules.d", "deeper"))
            for name, text in (("rules.d/a.rules", "first"), ("rules.d/deeper/b", "second")):
                with open(os.path.join(tree, name), "w") as stream:
                    stream.write(text)
            os.symlink("a.rules", os.path.join(tree, "rules.d", "link.rules"))
            script = ("cd %s && for f in $(find . -type f | sort); do echo \"$f $(cat $f)\"; done"
                      % tree)
            result = run(["--file", os.path.join(tree, "rules.d"), "--"] + SHELL + ["-c", script])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.splitlines(), [
            "./rules.d/a.rules first",
            "./rules.d/deeper/b second",
            "./rules.d/link.rules first",
        ])

    def test_guest_that_never_reaches_its_test_is_booted_once_more(self):
        # A boot limit no guest can meet stands for a guest that hangs in its boot.
        driver = ("import importlib.machinery, importlib.util, sys\n"
                  "loader = importlib.machinery.SourceFileLoader('run_in_guest', %r)\n"
                  "runner = importlib.util.module_from_spec(\n"
                  "    importlib.util.spec_from_loader(loader.name, loader))\n"
                  "loader.exec_module(runner)\n"
                  "runner.BOOT_LIMIT_SECONDS = 0.2\n"
                  "sys.argv = ['run-in-guest.py'] + sys.argv[1:]\n"
                  "sys.exit(runner.main())\n" % RUNNER)
        env = {key: value for key, value in os.environ.items() if not key.startswith("CORVALEN_")}
        result = subprocess.run(
            [sys.executable, "-B", "-c", driver, "--cache", CACHE, "--"] + SHELL + ["-c", "exit 0"],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True, env=env,
            timeout=60)
        self.assertEqual(result.returncode, 1)
        hang = r"guest did not reach the test in 0 s; killed qemu \(pid \d+\)"
        self.assertRegex(result.stderr, hang + r"[\s\S]*booting it once more[\s\S]*" + hang)

    def test_stuck_guest_is_killed(self):
        result = run(["--timeout", "4", "--"] + SHELL + ["-c", "sleep 600"], timeout=60)
        self.assertEqual(result.returncode, 1)
        self.assertRegex(result.stderr, r"guest timed out after 4 s; killed qemu \(pid \d+\)")


if __name__ == "__main__":
    unittest.main(verbosity=2)
