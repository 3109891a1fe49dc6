#!/usr/bin/env bash
# scripts/run.sh as a user with HOME unset meets it (some service managers, a minimal sudo):
# it finds the home in the password database, makes the settings folder there, says where
# the settings are and starts the program with that folder. The script runs from a copy of
# the checkout whose dependency script, cmake, getent and program are stand-ins, with an
# INDI server in place on 127.0.0.1:7624 (a stand-in where none listens), so nothing is
# installed or built.
#
# Usage: test_run_script.sh RUN_SCRIPT SCRATCH_DIR
set -euo pipefail
source "$(dirname "$0")/script_test.sh"
require_tools python3 getent

run_script=$1
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch/checkout/scripts" "$scratch/bin" "$scratch/build/app" "$scratch/home"
cp "$run_script" "$scratch/checkout/scripts/run.sh"
printf '#!/bin/sh\nexit 0\n' >"$scratch/checkout/scripts/install-deps.sh"
printf '#!/bin/sh\nexit 0\n' >"$scratch/bin/cmake"
# The password database as it answers for this user, with the scratch home in it.
cat >"$scratch/bin/getent" <<STUB
#!/bin/sh
[ "\$1" = passwd ] && [ "\$2" = "$(id -u)" ] || exit 2
echo "tester:x:$(id -u):$(id -g):Tester:$scratch/home:/bin/sh"
STUB
cat >"$scratch/build/app/corvalen" <<STUB
#!/bin/sh
printf '%s\n' "\$@" >"$scratch/arguments"
STUB
chmod +x "$scratch/bin/"* "$scratch/build/app/corvalen"

# An INDI server for the script to find: the one that listens already, or a stand-in.
python3 - "$scratch/listening" <<'PY' &
import socket, sys, time
server = socket.socket()
try:
    server.bind(("127.0.0.1", 7624))
    server.listen()
except OSError:
    pass  # someone listens there already
open(sys.argv[1], "w").close()
time.sleep(60)
PY
listener=$!
trap 'kill "$listener" 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -e "$scratch/listening" ] && break; sleep 0.1; done

export_path=$scratch/bin:/usr/bin:/bin
for case in "HOME unset" "HOME empty"; do
  rm -rf "$scratch/home/.config" "$scratch/arguments"
  if [ "$case" = "HOME unset" ]; then
    home_setting=(-u HOME)
  else
    home_setting=(HOME=)
  fi
  output=$(env -u XDG_CONFIG_HOME "${home_setting[@]}" PATH="$export_path" \
    BUILD_DIR="$scratch/build" bash "$scratch/checkout/scripts/run.sh" 2>&1) ||
    fail "$case: run.sh failed: $output"
  config_dir=$scratch/home/.config/corvalen
  [ -d "$config_dir" ] || fail "$case: no $config_dir: $output"
  mode=$(stat -c %a "$config_dir")
  [ "$mode" = 700 ] || fail "$case: $config_dir has mode $mode, not 700"
  grep -qxF "Corvalen keeps its settings in $config_dir/config.ini." <<<"$output" ||
    fail "$case: run.sh does not say where the settings are: $output"
  arguments=$(cat "$scratch/arguments" 2>/dev/null) || fail "$case: the program did not start: $output"
  [ "$arguments" = "$(printf -- '--config-dir\n%s' "$config_dir")" ] ||
    fail "$case: the program got: $arguments"
  echo "ok: $case"
done
