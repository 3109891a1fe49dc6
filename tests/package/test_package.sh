#!/usr/bin/env bash
# The Debian package as a new user meets it: built with cpack, installed with apt-get into a
# brand-new minimal Debian 12 chroot (which has to fetch everything the package needs),
# asked for its version without a display, its polkit action read by polkit itself
# (pkaction, against a system bus and polkitd of the chroot's own), started under Xvfb with
# the desktop entry's command until its window shows (its settings folder made in the home), then
# purged, leaving none of its files behind; last, Debian 12's lintian, installed into that
# chroot, finds neither an error nor a warning in it, nor any hardening tag (the program is
# built with dpkg-buildflags' flags, which readelf checks first too).
# A package for another architecture (arm64, cross-built by scripts/test-arm64.sh) is tested
# the same way in a Debian 12 chroot of its own architecture, whose programs run through
# qemu-user in scripts/arm64-sandbox.sh.
#
# Usage (as root): tests/package/test_package.sh [--built] [BUILD_DIR]   (default: build/package)
# --built: the package in BUILD_DIR is tested as it is, not built first.
# The minimal chroot is made once with debootstrap and kept as a tarball in $FRESH_CACHE
# (default /var/tmp/fresh), where ../shared/tools/fresh-check.sh keeps it too; every run
# unpacks a new copy. Packages come from this machine's Debian mirror.
set -euo pipefail

SKIP_CODE=77
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
built=
if [ "${1:-}" = --built ]; then
  built=yes
  shift
fi
build=$(realpath -m "${1:-$source_dir/build/package}")
started=$SECONDS
source "$source_dir/scripts/debian-chroot.sh"

skip() {
  if [ "${CORVALEN_REQUIRE_ALL:-}" = 1 ]; then
    echo "test_package: cannot run: $*" >&2
    exit 1
  fi
  echo "test_package: skipped: $*" >&2
  exit "$SKIP_CODE"
}
fail() {
  echo "test_package: FAILED: $*" >&2
  exit 1
}
step() { echo "== $* (at $((SECONDS - started)) s)"; }

[ "$(id -u)" -eq 0 ] || skip "needs root for the chroot and its mounts"
for tool in cmake cpack dpkg-shlibdeps debootstrap Xvfb xdotool xwininfo; do
  command -v "$tool" >/dev/null || skip "$tool is missing (scripts/install-deps.sh test)"
done

if [ -z "$built" ]; then
  step "build the package in $build"
  cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCORVALEN_BUILD_TESTS=OFF \
    -DCORVALEN_BUILD_BENCH=OFF -DCORVALEN_WERROR=OFF >/dev/null
  cmake --build "$build" -j "$(nproc)" --target corvalen >/dev/null
  rm -f "$build"/corvalen_*.deb
  (cd "$build" && cpack -G DEB >/dev/null)
fi
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
debs=("$build/corvalen_${version}_"*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] ||
  fail "not one corvalen_${version}_*.deb in $build: $(ls "$build"/*.deb 2>/dev/null)"
deb=${debs[0]}
architecture=$(dpkg-deb --field "$deb" Architecture)
if [ "$architecture" != "$(dpkg --print-architecture)" ] &&
  [ "${CORVALEN_ARM64_SANDBOX:-}" != "$(readlink /proc/self/ns/pid)" ]; then
  [ "$architecture" = arm64 ] || fail "no way to run $architecture programs here"
  # The minimal systems are made here, where debootstrap may make device nodes (a user
  # namespace may not): this architecture's, and the machine's own for lintian.
  minbase_tarball "$architecture" >/dev/null && minbase_tarball "$(dpkg --print-architecture)" >/dev/null ||
    fail "no minimal Debian 12 systems for $architecture and $(dpkg --print-architecture)"
  # Built already: the sandbox runs this script once more on the same package.
  exec "$source_dir/scripts/arm64-sandbox.sh" bash "$0" --built "$build"
fi
dpkg-deb --field "$deb" Package Version Architecture Depends Recommends

step "the package's program as Debian hardens its own"
unpacked=$build/package-contents
rm -rf "$unpacked"
dpkg-deb -x "$deb" "$unpacked"
binary=$unpacked/usr/bin/corvalen
# The package is labelled for the machine its program runs on.
machine=$(readelf -hW "$binary" | sed -n 's/^ *Machine: *//p')
case "$machine" in
  *X86-64) program_architecture=amd64 ;;
  AArch64) program_architecture=arm64 ;;
  *) program_architecture="unknown ($machine)" ;;
esac
[ "$architecture" = "$program_architecture" ] ||
  fail "the package says $architecture, its program is for $program_architecture"
echo "a package for $architecture, with a program for $machine"
headers=$(readelf -lW "$binary")
dynamic=$(readelf -dW "$binary")
symbols=$(readelf -sW --dyn-syms "$binary")
grep -q GNU_RELRO <<<"$headers" || fail "no RELRO segment: not linked with -z relro"
grep -qE "FLAGS.*BIND_NOW|FLAGS_1.*NOW" <<<"$dynamic" || fail "not linked with -z now (bindnow)"
grep -qE "Type: +DYN" <(readelf -hW "$binary") || fail "not a position-independent executable"
grep -q __stack_chk_fail <<<"$symbols" || fail "no stack protector"
echo "relro, bindnow, PIE and the stack protector are on"
# Fortification leaves a trace only where a call is checked at run time, which this program
# may not have: every compile of its sources is checked for Debian's flags instead.
python3 - "$build/compile_commands.json" "$source_dir" <<'PY' || fail "not every source compiled with Debian's flags"
import json, sys
commands, source_dir = json.load(open(sys.argv[1])), sys.argv[2]
wanted = ["-D_FORTIFY_SOURCE=2", "-fstack-protector-strong", "-Werror=format-security"]
ours = [c for c in commands if c["file"].startswith(source_dir + "/")]
lacking = [(c["file"], [f for f in wanted if f not in c["command"].split()]) for c in ours]
lacking = [(name, flags) for name, flags in lacking if flags]
for name, flags in lacking:
    print(f"{name} lacks {' '.join(flags)}")
print(f"{len(ours) - len(lacking)} of {len(ours)} sources compiled with {' '.join(wanted)}")
sys.exit(1 if lacking or not ours else 0)
PY

roots=()
xvfb_pid=
program_pid=
bus_pid=
polkitd_pid=
# Ends a process this script started, by its own pid (never 0 or less), and waits for it.
end_process() {
  [ -n "$1" ] && [ "$1" -gt 0 ] || return 0
  kill -TERM "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
cleanup() {
  [ -z "$program_pid" ] || kill -KILL "$program_pid" 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill -TERM "$xvfb_pid" 2>/dev/null || true
  end_process "$polkitd_pid"
  end_process "$bus_pid"
  local made
  for made in "${roots[@]}"; do
    unmount_below "$made"
    # Never through a mount still there (rm stays on the chroot's own file system), and a
    # folder left behind is the machine's concern, not the package's.
    rm -rf --one-file-system "$made" || echo "left $made behind: something is still mounted in it" >&2
  done
}
# unmount_below DIRECTORY: every mount inside DIRECTORY, the deepest first. Where a mount
# cannot go alone (a user namespace locks the submounts an rbind brought along), the lazy
# unmount of the one above takes it with it.
unmount_below() {
  local mount
  awk -v below="$1/" 'index($5, below) == 1 { print $5 }' /proc/self/mountinfo | sort -r |
    while read -r mount; do
      mountpoint -q "$mount" || continue
      umount "$mount" 2>/dev/null || umount -l "$mount" 2>/dev/null || true
    done
}
trap cleanup EXIT

cache=${FRESH_CACHE:-/var/tmp/fresh}
mkdir -p "$cache"
# new_chroot ARCHITECTURE: sets `made` to a brand-new minimal Debian 12 system for it, with
# its /proc and the machine's /dev, and the package in its /tmp.
new_chroot() {
  made=$(mktemp -d "$cache/package.XXXXXX")
  roots+=("$made")
  unpack_minbase "$1" "$made" || fail "no minimal Debian 12 system for $1"
  mount -t proc proc "$made/proc"
  mount --rbind /dev "$made/dev"
  mount --make-rslave "$made/dev"
  cp "$deb" "$made/tmp/"
}
run_in() {
  local target=$1
  shift
  chroot "$target" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}
in_chroot() { run_in "$root" "$@"; }
foreign=
[ "$architecture" = "$(dpkg --print-architecture)" ] || foreign=yes

step "a brand-new minimal Debian 12 chroot for $architecture"
new_chroot "$architecture"
root=$made
# The X server runs outside; the program reaches it through its socket.
if [ ! -d /tmp/.X11-unix ]; then
  mkdir /tmp/.X11-unix
  chmod 1777 /tmp/.X11-unix
fi
mkdir -p "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
in_chroot dpkg-query -W corvalen >/dev/null 2>&1 && fail "the fresh chroot already has corvalen"

# Under emulation the recommended packages (indi-bin, and Qt's own: Mesa, Wayland and the
# rest) would take minutes to configure: a package for another architecture gets its
# dependencies alone, which the program has to start with, and indi-bin is only resolved.
recommends=()
[ -z "$foreign" ] || recommends=(--no-install-recommends)
step "apt-get install ${recommends[*]} ./$(basename "$deb")"
in_chroot apt-get update -qq
in_chroot apt-get install -y -q "${recommends[@]}" "/tmp/$(basename "$deb")" \
  >"$root/tmp/install.log" 2>&1 || fail "apt-get install failed: $(tail -n 20 "$root/tmp/install.log")"
grep -E "^(Setting up|Unpacking) corvalen " "$root/tmp/install.log"
echo "apt-get installed $(grep -c '^Setting up ' "$root/tmp/install.log") packages"
recommended_packages=(indi-bin qtwayland5 pkexec)
if [ -z "$foreign" ]; then
  for recommended in "${recommended_packages[@]}"; do
    in_chroot dpkg-query -W -f="\${Status}\n" "$recommended" | grep -q "install ok installed" ||
      fail "the recommended $recommended was not installed"
  done
else
  for recommended in "${recommended_packages[@]}"; do
    dpkg-deb --field "$deb" Recommends | grep -qw "$recommended" ||
      fail "the package recommends no $recommended"
  done
  in_chroot apt-get install --simulate -q "${recommended_packages[@]}" >"$root/tmp/recommends.log" 2>&1 ||
    fail "the recommended packages cannot be installed: $(tail -n 20 "$root/tmp/recommends.log")"
  echo "the recommended ${recommended_packages[*]} can be installed"
fi
mapfile -t installed_files < <(in_chroot dpkg -L corvalen)
printf '  %s\n' "${installed_files[@]}"

# The action is the same file for every architecture: read by polkit where pkexec was
# installed with the package, in the native run.
if [ -z "$foreign" ]; then
  step "pkaction: polkit reads the action for corvalen-allow-mouse"
  # The chroot's own system bus and polkitd, started here (nothing starts services in it).
  mkdir -p "$root/run/dbus"
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    dbus-daemon --system --nofork --nopidfile >"$root/tmp/dbus.log" 2>&1 &
  bus_pid=$!
  for _ in $(seq 100); do
    [ -S "$root/run/dbus/system_bus_socket" ] && break
    sleep 0.1
  done
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    /usr/lib/polkit-1/polkitd --no-debug >"$root/tmp/polkitd.log" 2>&1 &
  polkitd_pid=$!
  action=
  for _ in $(seq 100); do
    action=$(in_chroot pkaction --action-id io.github.corvalen.allow-mouse --verbose 2>&1) && break
    action=
    sleep 0.1
  done
  [ -n "$action" ] || fail "pkaction does not know the action: $(cat "$root/tmp/polkitd.log")"
  echo "$action"
  for line in "implicit any: *auth_admin" "implicit inactive: *auth_admin" \
    "implicit active: *auth_admin" \
    "annotation: *org\\.freedesktop\\.policykit\\.exec\\.path -> /usr/sbin/corvalen-allow-mouse"; do
    grep -qE "^ *$line\$" <<<"$action" || fail "pkaction does not say \"$line\""
  done
  [ -x "$root/usr/sbin/corvalen-allow-mouse" ] || fail "the action's program is not installed"
  end_process "$polkitd_pid"
  polkitd_pid=
  end_process "$bus_pid"
  bus_pid=
else
  [ -f "$root/usr/share/polkit-1/actions/io.github.corvalen.allow-mouse.policy" ] ||
    fail "the polkit action is not installed"
fi

step "corvalen --version, without a display"
answer=$(in_chroot corvalen --version 2>&1) || fail "corvalen --version failed: $answer"
[ "$answer" = "corvalen $version" ] ||
  fail "corvalen --version says \"$answer\", not \"corvalen $version\""
echo "$answer"

# Started as the desktop's menu starts it: the installed entry's command.
entry=$root/usr/share/applications/io.github.corvalen.Corvalen.desktop
read -r -a desktop_command <<<"$(sed -n 's/^Exec=//p' "$entry")"
step "${desktop_command[*]} (the desktop entry's command) under Xvfb"
display=
for number in $(seq 90 130); do
  if [ ! -e "/tmp/.X11-unix/X$number" ] && [ ! -e "/tmp/.X$number-lock" ]; then
    display=:$number
    break
  fi
done
[ -n "$display" ] || fail "no free X display number"
# Only the local socket, without access control: the program connects from the chroot,
# which has no cookie.
Xvfb "$display" -nolisten tcp -ac -screen 0 1280x800x24 >"$root/tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -S "/tmp/.X11-unix/X${display#:}" ] && break
  sleep 0.1
done
export DISPLAY=$display
mkdir "$root/tmp/runtime"
chmod 0700 "$root/tmp/runtime"
chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/bin:/bin LANG=C.UTF-8 DISPLAY="$display" \
  XDG_RUNTIME_DIR=/tmp/runtime "${desktop_command[@]}" >"$root/tmp/corvalen.log" 2>&1 &
program_pid=$!

# The first window with one of these names, waited for up to 30 s: sets found_name and
# found_window.
wait_for_window() {
  local name
  for _ in $(seq 300); do
    kill -0 "$program_pid" 2>/dev/null || fail "corvalen ended: $(cat "$root/tmp/corvalen.log")"
    for name in "$@"; do
      found_window=$(xdotool search --onlyvisible --name "^$name\$" 2>/dev/null | head -1) || true
      if [ -n "$found_window" ]; then
        found_name=$name
        return 0
      fi
    done
    sleep 0.1
  done
  fail "no window named $* appeared: $(cat "$root/tmp/corvalen.log")"
}
# Without input devices (or root) a warning box comes first; Return closes it.
wait_for_window Corvalen "evdev missing" "Permission Warning"
if [ "$found_name" != Corvalen ]; then
  echo "start-up box \"$found_name\" shown; closing it"
  xdotool windowfocus --sync "$found_window" key Return
  wait_for_window Corvalen
fi
window=$found_window
xwininfo -id "$window" | grep -E "xwininfo:|Map State|Width|Height"
xwininfo -id "$window" | grep -q "Map State: IsViewable" || fail "the window is not viewable"
sleep 2
kill -0 "$program_pid" 2>/dev/null || fail "corvalen ended after its window showed"
# Its settings live in the user's configuration folder, made private to them.
settings_folder=$root/root/.config/corvalen
[ -d "$settings_folder" ] || fail "no settings folder ~/.config/corvalen: $(cat "$root/tmp/corvalen.log")"
[ "$(stat -c %a "$settings_folder")" = 700 ] ||
  fail "~/.config/corvalen has mode $(stat -c %a "$settings_folder")"
echo "settings folder: ~/.config/corvalen, mode 700"
if command -v import >/dev/null; then
  import -display "$display" -window root "$build/package-window.png" 2>/dev/null &&
    echo "screenshot: $build/package-window.png"
fi

step "stop corvalen"
kill -TERM "$program_pid"
for _ in $(seq 50); do
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$program_pid" 2>/dev/null && fail "corvalen did not end on SIGTERM"
wait "$program_pid" || true
program_pid=

step "apt-get remove --purge corvalen"
in_chroot apt-get remove --purge -y -q corvalen >"$root/tmp/remove.log" 2>&1 ||
  fail "apt-get remove failed: $(tail -n 20 "$root/tmp/remove.log")"
grep -E "^(Removing|Purging) " "$root/tmp/remove.log" | grep corvalen
status=$(in_chroot dpkg-query -W -f="\${Status}" corvalen 2>/dev/null || true)
case "$status" in
  "" | *not-installed) ;;
  *) fail "corvalen is still known to dpkg: $status" ;;
esac
left=()
for path in "${installed_files[@]}"; do
  [ -e "$root$path" ] || [ -L "$root$path" ] || continue
  # A folder stays when another package has files in it.
  if [ -d "$root$path" ] && [ ! -L "$root$path" ] && in_chroot dpkg-query -S "$path" >/dev/null 2>&1; then
    continue
  fi
  left+=("$path")
done
[ ${#left[@]} -eq 0 ] || fail "left behind: ${left[*]}"
echo "none of the package's ${#installed_files[@]} paths is left"

step "lintian $(basename "$deb")"
lint_root=$root
if [ -n "$foreign" ]; then
  # lintian reads the package as data, the same on any machine: in a chroot of this
  # machine's own architecture it is spared minutes of emulation.
  new_chroot "$(dpkg --print-architecture)"
  lint_root=$made
  run_in "$lint_root" apt-get update -qq
fi
run_in "$lint_root" apt-get install -y -q --no-install-recommends lintian \
  >"$lint_root/tmp/lintian-install.log" 2>&1 ||
  fail "apt-get install lintian failed: $(tail -n 20 "$lint_root/tmp/lintian-install.log")"
run_in "$lint_root" lintian --version
# Info tags are shown for the record; errors and warnings fail the test. Run as nobody, as
# lintian asks not to be run as root.
chroot --userspec=nobody:nogroup "$lint_root" /usr/bin/env -i HOME=/tmp PATH=/usr/bin:/bin \
  LANG=C.UTF-8 lintian --display-info --fail-on error,warning "/tmp/$(basename "$deb")" \
  >"$lint_root/tmp/lintian.log" 2>&1 || {
  cat "$lint_root/tmp/lintian.log"
  fail "lintian finds errors or warnings in the package"
}
cat "$lint_root/tmp/lintian.log"
# Hardening tags are only info (fortify, bindnow), or warnings: none of them is wanted.
! grep -E "hardening-" "$lint_root/tmp/lintian.log" || fail "lintian finds the program not hardened"
echo "lintian: no errors, no warnings, no hardening tags"

step "passed"
