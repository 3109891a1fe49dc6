#!/usr/bin/env bash
# Runs every benchmark, on this machine or inside the test guest as each needs, and prints
# one table of their figures: Corvalen's, the anchor measured in the same run, the ratio,
# the goal and whether it is met. The table is also written as Markdown into the build
# folder. Run it after the build of scripts/test.sh (or that of docs/development.md).
#
# Usage: scripts/bench.sh [--quick | --full | --smoke] [--only PROGRAM[,PROGRAM...]]
#   --quick  (the default) a few rounds of each: about five minutes;
#   --full   the rounds the figures are quoted at: about a quarter of an hour;
#   --smoke  one round of each, which checks only that each runs and reports (CI);
#   --only   just these benchmarks of the table below.
# CORVALEN_BENCH_ROUNDS=quick|full|smoke does the same; BUILD_DIR names the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."

# Every benchmark, one a line: its program in bench/, where it runs (host, or guest: inside
# the test guest, with the INDI server, the telescope simulator and netem), and its
# arguments for each round count, commas between them ("--rounds,5" gives two).
#   program                           where  smoke  quick   full
BENCHMARKS="
  startup_bench                     host   1      10      40
  corvalen_bench_mount              host   1      200     2000
  corvalen_bench_window_stall       host   1      1       3
  corvalen_bench_idle_window        host   2      20      60
  corvalen_bench_coordinate_memory  host   1      3       10
  corvalen_bench_sound              host   2      50      200
  corvalen_bench_round_trip_traffic host   6      60      300
  corvalen_bench_driver_direction   host   3,2    8       20
  corvalen_bench_worker             guest  1,1    50,20   200,100
  corvalen_bench_stop               guest  1      20      100
  corvalen_bench_press              guest  1      20      100
  corvalen_bench_focus              guest  1      20      100
  corvalen_bench_guide_pulse        guest  1      5       20
  corvalen_bench_wrong_direction    guest  3      50      200
  corvalen_bench_direction_check    guest  1      5       20
"
# What the guest benchmarks take into the guest besides themselves.
GUEST_FILES="/usr/sbin/tc /usr/bin/indiserver /usr/bin/indi_simulator_telescope
  /usr/bin/indi_simulator_focus /usr/bin/indi_getprop /usr/bin/indi_setprop"
GUEST_MODULES="sch_netem"

usage="usage: $0 [--quick | --full | --smoke] [--only PROGRAM[,PROGRAM...]]"
rounds=${CORVALEN_BENCH_ROUNDS:-quick}
only=
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) rounds=quick ;;
    --full) rounds=full ;;
    --smoke) rounds=smoke ;;
    --only) [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }; only=",$2,"; shift ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
  shift
done
case "$rounds" in
  smoke) column=3; guest_timeout=300 ;;
  quick) column=4; guest_timeout=1800 ;;
  full) column=5; guest_timeout=3600 ;;
  *) echo "CORVALEN_BENCH_ROUNDS is quick, full or smoke, not '$rounds'" >&2; exit 2 ;;
esac

build=${BUILD_DIR:-build/test}
logs=$build/bench-logs
mkdir -p "$logs"
# The smoke run's table says only that each ran: it never takes the place of real figures.
if [ "$rounds" = smoke ]; then
  markdown=$build/bench-smoke.md
else
  markdown=$build/bench-results.md
fi

guest_runner=(tests/kernel/run-in-guest.py --cache "$build/kernel-guest" --timeout "$guest_timeout")
for file in $GUEST_FILES; do
  [ -e "$file" ] && guest_runner+=(--file "$file")
done
for module in $GUEST_MODULES; do
  guest_runner+=(--module "$module")
done
guest_available=yes
tests/kernel/run-in-guest.py --check-architecture 2>/dev/null || guest_available=no

# One row per figure, tab-separated, as the table takes them: benchmark, then the RESULT
# line's fields. A benchmark that did not report gives one row that says why.
rows=$logs/rows.tsv
goals=$logs/goals.tsv
: >"$rows"
: >"$goals"
failed=()

while read -r program where smoke quick full; do
  [ -n "$program" ] || continue
  [ -z "$only" ] || [[ "$only" == *",$program,"* ]] || continue
  arguments=$(echo "$program $where $smoke $quick $full" | cut -d' ' -f"$column")
  IFS=, read -r -a arguments <<<"$arguments"
  executable=$build/bench/$program
  log=$logs/$program.log
  errors=$logs/$program.err
  : >"$errors"
  if [ ! -x "$executable" ]; then
    echo "bench: $executable is missing: build first (scripts/test.sh, or docs/development.md, \"Tests\")" >&2
    exit 1
  fi
  if [ "$where" = guest ] && [ "$guest_available" = no ]; then
    # Left out, as scripts/test.sh leaves out the kernel tests here.
    printf '%s\t%s\t-\t-\t-\t-\t-\t-\n' "$program" \
      "$program: left out, no test guest for this machine's architecture" >>"$rows"
    continue
  fi
  echo "bench: $program ${arguments[*]} ($where)" >&2
  command=("$executable" "${arguments[@]}")
  [ "$where" = guest ] && command=("${guest_runner[@]}" -- "${command[@]}")
  started=$SECONDS
  status=0
  "${command[@]}" >"$log" 2>"$errors" || status=$?
  echo "bench:   $((SECONDS - started)) s, exit $status, output in $log and $errors" >&2

  # The convention's lines: RESULT with its seven fields, GOAL with one.
  results=$(grep -P '^RESULT\t' "$log" || true)
  malformed=$(echo "$results" | awk -F'\t' 'NF && NF != 8' | head -n 1)
  grep -P '^GOAL\t' "$log" | cut -f2 | sed "s|^|$program\t|" >>"$goals" || true
  why=
  if [ "$status" = 77 ]; then
    why=$(cat "$log" "$errors" | grep -m1 -i skipped || echo "skipped (exit 77)")
  elif [ "$status" != 0 ]; then
    why="failed (exit $status): $(cat "$log" "$errors" | grep -v -P '^(RESULT|GOAL)\t' | tail -n 1)"
  elif [ -z "$results" ]; then
    why="failed: no RESULT line"
  elif [ -n "$malformed" ]; then
    why="failed: a RESULT line without its seven fields: $malformed"
  elif ! grep -q -P "^$program\t" "$goals"; then
    why="failed: no GOAL line"
  fi
  why=${why//$'\t'/ }
  if [ -n "$why" ]; then
    printf '%s\t%s\t-\t-\t-\t-\t-\t-\n' "$program" "$program: $why" >>"$rows"
    # A skip is a failure only where everything is required (CI).
    if [ "$status" != 77 ] || [ "${CORVALEN_REQUIRE_ALL:-0}" = 1 ]; then
      failed+=("$program")
    fi
  else
    echo "$results" | cut -f2- | sed "s|^|$program\t|" >>"$rows"
  fi
done <<<"$BENCHMARKS"

# The table's cells: figure, Corvalen (value and unit), anchor (value, unit and name),
# ratio of the two, goal, met.
cells=$logs/cells.tsv
awk -F'\t' -v OFS='\t' '
  function shown(value, unit) { return value == "-" ? "-" : value " " unit }
  {
    program = $1; figure = $2; value = $3; anchor = $4; unit = $5; name = $6
    goal = $7; met = $8
    ratio = "-"
    if (value != "-" && anchor != "-" && anchor + 0 != 0)
      ratio = sprintf(value / anchor < 0.1 ? "%.3fx" : "%.2fx", value / anchor)
    anchor_cell = anchor == "-" ? (name == "-" ? "-" : name) : shown(anchor, unit) " (" name ")"
    print figure, shown(value, unit), anchor_cell, ratio, goal, met
  }' "$rows" >"$cells"

# On the terminal: columns padded to their widest cell.
echo
awk -F'\t' '
  { for (i = 1; i <= NF; ++i) { cell[NR, i] = $i; if (length($i) > width[i]) width[i] = length($i) } }
  END {
    split("Figure\tCorvalen\tAnchor (same run)\tRatio\tGoal\tMet", head, "\t")
    for (i = 1; i <= 6; ++i) if (length(head[i]) > width[i]) width[i] = length(head[i])
    for (i = 1; i <= 6; ++i) padded(head[i], i)
    for (i = 1; i <= 6; ++i) { line = ""; for (j = 0; j < width[i]; ++j) line = line "-"
                               padded(line, i) }
    for (r = 1; r <= NR; ++r)
      for (i = 1; i <= 6; ++i) padded(cell[r, i], i)
  }
  function padded(text, i) { printf("%-" width[i] "s%s", text, i < 6 ? "  " : "\n") }' "$cells"

# As Markdown, for a closing note: the table, then each benchmark's goals.
{
  echo "Benchmarks ($rounds rounds), $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) processors"
  echo
  echo "| Figure | Corvalen | Anchor (same run) | Ratio | Goal | Met |"
  echo "|---|---|---|---:|---|---|"
  sed 's/|/\\|/g; s/\t/ | /g; s/^/| /; s/$/ |/' "$cells"
  echo
  echo "Goals:"
  echo
  awk -F'\t' '{ print "- `" $1 "`: " $2 }' "$goals"
} >"$markdown"
echo
echo "bench: the table as Markdown: $markdown; each benchmark's own output: $logs/" >&2

if [ ${#failed[@]} -gt 0 ]; then
  echo "bench: did not run and report: ${failed[*]}" >&2
  exit 1
fi
