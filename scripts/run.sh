#!/usr/bin/env bash
# Installs what Corvalen needs, builds it and opens its window. When no INDI server listens
# on 127.0.0.1:7624, a local one with the telescope simulator (mount name "Telescope
# Simulator") runs for the session and is stopped when the window closes. Corvalen keeps its
# config.ini in the user's configuration folder ($XDG_CONFIG_HOME/corvalen, else
# ~/.config/corvalen), not in this checkout; without HOME (some service managers, a minimal
# sudo) the home is the one the password database gives.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh run

build=${BUILD_DIR:-build/release}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCORVALEN_BUILD_TESTS=OFF -DCORVALEN_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target corvalen

indi_port=7624
simulator="Telescope Simulator"
server_pid=
server_dir=

listening() { (exec 3<>"/dev/tcp/127.0.0.1/$indi_port") 2>/dev/null; }

stop_server() {
  if [ -n "$server_pid" ]; then
    # The server leads its own process group, which holds its drivers too.
    kill -TERM -- "-$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$server_dir"
}

if listening; then
  echo "Using the INDI server that listens on 127.0.0.1:$indi_port."
else
  server_dir=$(mktemp -d)
  trap stop_server EXIT
  # A session of its own: Ctrl+C in this terminal must reach Corvalen, which stops the
  # mount on its way out, and not the server that has to receive that stop.
  setsid indiserver -u "$server_dir/indiserver" -p "$indi_port" indi_simulator_telescope \
    >"$server_dir/indiserver.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 50); do listening && break; sleep 0.1; done
  if ! listening; then
    echo "The local INDI server did not start:" >&2
    cat "$server_dir/indiserver.log" >&2
    exit 1
  fi
  connected=
  # The address, not "localhost": a minimal system may have no /etc/hosts to resolve it.
  for _ in $(seq 10); do
    if indi_setprop -h 127.0.0.1 -p "$indi_port" "$simulator.CONNECTION.CONNECT=On" 2>/dev/null; then
      connected=yes
      break
    fi
    sleep 0.5
  done
  [ -n "$connected" ] || echo "Warning: could not connect the $simulator in the local INDI server." >&2
  echo "Started a local INDI server with the telescope simulator on 127.0.0.1:$indi_port."
  echo "Type \"$simulator\" as the INDI mount name in the window."
fi

program=$(cd "$build" && pwd)/app/corvalen
home=${HOME:-}
[ -n "$home" ] || home=$(getent passwd "$(id -u)" | cut -d: -f6)
config_home=${XDG_CONFIG_HOME:-}
# As the program reads it: a relative XDG_CONFIG_HOME counts as unset.
case $config_home in
  /*) ;;
  *)
    if [ -z "$home" ]; then
      echo "Neither HOME, XDG_CONFIG_HOME nor the password database names a home for user $(id -u)." >&2
      exit 1
    fi
    config_home=$home/.config
    ;;
esac
config_dir=$config_home/corvalen
# Private, as the XDG rules ask for a folder they make.
[ -d "$config_dir" ] || mkdir -p -m 0700 "$config_dir"
# Settings that an earlier version of this script left in the checkout move along.
if [ -f config.ini ] && [ ! -e "$config_dir/config.ini" ]; then
  mv config.ini "$config_dir/config.ini"
  echo "Moved config.ini from this checkout to $config_dir."
fi
echo "Corvalen keeps its settings in $config_dir/config.ini."
"$program" --config-dir "$config_dir" "$@"
