#!/usr/bin/env python3
"""scripts/bench.sh against stand-in benchmarks in a build folder of the test's own: a
benchmark that fails, reports no figure, reports a line the table cannot read or states
no goal fails the run (and CI's smoke run with it); a skipped one fails it only where
everything is required; and the figures of those that report reach the Markdown table.

Usage: test_bench_script.py SOURCE_DIR"""

import os
import subprocess
import sys
import tempfile

source_dir = sys.argv[1]
script = os.path.join(source_dir, "scripts", "bench.sh")

GOOD = 'printf "GOAL\\tunder the bare one\\nRESULT\\tthe figure\\t1.5\\t3\\tms\\tbare C\\t<= anchor\\tyes\\n"'
# Benchmarks that run on this machine, each standing in for one way of breaking.
STAND_INS = {
    "startup_bench": GOOD,
    "corvalen_bench_mount": 'echo "it crashed" >&2; exit 3',
    "corvalen_bench_window_stall": 'printf "GOAL\\tg\\nonly words\\n"',
    "corvalen_bench_coordinate_memory": 'printf "GOAL\\tg\\nRESULT\\ttoo few\\t1\\n"',
    "corvalen_bench_sound": 'printf "RESULT\\tno goal\\t1\\t2\\tms\\tbare\\t<= anchor\\tyes\\n"',
}
BROKEN = ["corvalen_bench_mount", "corvalen_bench_window_stall",
          "corvalen_bench_coordinate_memory", "corvalen_bench_sound"]
SKIPPING = 'echo "skipped: no sound card"; exit 77'


def run(stand_ins, require_all):
    """Runs the script's smoke run over `stand_ins`; its exit status, stderr and table."""
    with tempfile.TemporaryDirectory(prefix="corvalen-bench-test-") as build:
        os.makedirs(os.path.join(build, "bench"))
        for program, body in stand_ins.items():
            path = os.path.join(build, "bench", program)
            with open(path, "w") as stream:
                stream.write("#!/bin/sh\n" + body + "\n")
            os.chmod(path, 0o755)
        environment = dict(os.environ, BUILD_DIR=build, CORVALEN_REQUIRE_ALL=require_all)
        result = subprocess.run(["bash", script, "--smoke", "--only", ",".join(stand_ins)],
                                env=environment, capture_output=True, text=True, timeout=120)
        with open(os.path.join(build, "bench-smoke.md")) as stream:
            return result.returncode, result.stderr, stream.read()


failures = []


def check(name, condition, details):
    if condition:
        print(f"ok: {name}")
    else:
        failures.append(f"{name}\n{details}")


status, errors, table = run(STAND_INS, "0")
said = [line for line in errors.splitlines() if line.startswith("bench: did not run and report:")]
check("each broken benchmark fails the run, and only those", status == 1 and len(said) == 1
      and sorted(said[0].split(":")[-1].split()) == sorted(BROKEN), errors)
check("the figure that came reaches the table with its ratio",
      "| the figure | 1.5 ms | 3 ms (bare C) | 0.50x | <= anchor | yes |" in table, table)
check("a broken benchmark has a row that says why",
      "| corvalen_bench_mount: failed (exit 3): it crashed |" in table, table)

skipping = {"startup_bench": GOOD, "corvalen_bench_sound": SKIPPING}
for require_all, expected in (("0", 0), ("1", 1)):
    status, errors, table = run(skipping, require_all)
    check(f"a skipped benchmark with CORVALEN_REQUIRE_ALL={require_all}: exit {expected}",
          status == expected and "| corvalen_bench_sound: skipped: no sound card |" in table,
          f"exit {status}\n{errors}\n{table}")

for failure in failures:
    print(f"FAILED: {failure}", file=sys.stderr)
sys.exit(1 if failures else 0)
