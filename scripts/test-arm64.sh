#!/usr/bin/env bash
# arm64, as most INDI rigs run Corvalen (Raspberry Pi OS 64-bit is Debian 12 underneath),
# checked from an amd64 Debian 12 machine:
#   build    the whole tree cross-built in a Debian 12 chroot of its own, to which arm64 is
#            added (never to the machine's own dpkg, whose packages stay as they are);
#   tests    the unit, indi and gui tests built for arm64, run there under qemu-user;
#   kernel   the kernel tests in an arm64 qemu guest (qemu-system-aarch64 runs natively), and
#            the tests that need what qemu-user lacks (label guest): all of them on a machine
#            of 8 processors or more, else a smoke set (CORVALEN_ARM64_KERNEL=all or smoke);
#   package  the Debian package for arm64, built there, then installed and started in an
#            arm64 Debian 12 chroot (tests/package/test_package.sh).
# Whatever runs emulated runs inside scripts/arm64-sandbox.sh: a PID namespace of its own,
# with qemu-user registered for arm64 programs there alone.
#
# Usage (as root): scripts/test-arm64.sh [build] [tests] [kernel] [package]   (default: all)
# Folders: build/arm64 (ARM64_DIR), with the chroot in build/arm64/chroot, kept while the
# packages it needs stay the same.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)
arm64=$(realpath -m "${ARM64_DIR:-$source_dir/build/arm64}")
root=$arm64/chroot
build=$arm64/test
jobs=$(nproc)
# Each guest is emulated: the whole kernel set takes about 7 minutes of a 2-core machine,
# against 1.5 for the smoke set: the guest runner itself, the grab, capture and detection, and
# the whole program, with a stand-in server and against INDI's simulator.
kernel_smoke=(test_run_in_guest test_uinput_smoke test_capture_worker_kernel
  test_detect_worker_kernel test_whole_program_kernel test_mount_session_kernel)
if [ "$jobs" -ge 8 ]; then
  kernel_set=${CORVALEN_ARM64_KERNEL:-all}
else
  kernel_set=${CORVALEN_ARM64_KERNEL:-smoke}
fi
case "$kernel_set" in
  all | smoke) ;;
  *) echo "$0: CORVALEN_ARM64_KERNEL is all or smoke, not $kernel_set" >&2; exit 2 ;;
esac

# What the cross build and its tests need in the chroot: the compiler for arm64, the arm64
# libraries beside the chroot's own, and for the tests Debian's INDI server and drivers for
# arm64 (the indi tests start them), Qt's Wayland platform for arm64 with a compositor of
# the chroot's own (the Wayland tests), python for the tests of the program's command line,
# a font. For the guest: qemu-system-aarch64 (native), and the arm64 programs the guest runs.
packages=(
  crossbuild-essential-arm64 cmake pkg-config file
  qtbase5-dev:arm64 libevdev-dev:arm64 libasound2-dev:arm64
  indi-bin:arm64 indi-eqmod:arm64 qtwayland5:arm64 weston python3 fonts-dejavu-core man-db
  qemu-system-arm kmod busybox-static:arm64 iproute2:arm64
)

in_chroot() {
  chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}
step() { echo "== arm64: $* (at $((SECONDS - started)) s)"; }

# --- inside the sandbox ---------------------------------------------------------------

prepare_chroot() {
  local wanted kernel_package kernel_version
  wanted=$(printf '%s\n' "${packages[@]}" linux-image-arm64)
  if [ -f "$root/.corvalen-packages" ] && [ "$(cat "$root/.corvalen-packages")" = "$wanted" ]; then
    return 0
  fi
  step "a Debian 12 chroot for the cross build in $root"
  source scripts/debian-chroot.sh
  unpack_minbase amd64 "$root"
  mount_chroot
  in_chroot dpkg --add-architecture arm64
  # A chroot made again whenever it breaks: dpkg need not sync each file it writes, and
  # man-db need not index the manual pages of every package installed.
  echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/corvalen-unsafe-io"
  echo "man-db man-db/auto-update boolean false" | in_chroot debconf-set-selections
  in_chroot apt-get update -qq
  in_chroot apt-get install -y -qq --no-install-recommends "${packages[@]}" >"$arm64/install.log" 2>&1 ||
    { tail -n 30 "$arm64/install.log"; echo "arm64: apt-get install failed" >&2; return 1; }
  # Debian's arm64 kernel for the guest, unpacked where the guest runner looks for one: its
  # package would not install on an amd64 system.
  kernel_package=$(in_chroot apt-cache depends linux-image-arm64:arm64 |
    sed -n 's/^ *Depends: \(linux-image-[0-9].*-arm64\)\(:arm64\)\?$/\1/p' | head -1)
  [ -n "$kernel_package" ] || { echo "arm64: no arm64 kernel package found" >&2; return 1; }
  # Unpacked aside first: the package's /lib would replace the chroot's link to /usr/lib.
  in_chroot sh -ec "cd /tmp; rm -rf kernel; apt-get download -q $kernel_package:arm64
    dpkg-deb -x ${kernel_package}_*.deb kernel; cp -a kernel/boot/. /boot/
    mkdir -p /lib/modules; cp -a kernel/lib/modules/. /lib/modules/; rm -rf kernel ${kernel_package}_*.deb"
  kernel_version=${kernel_package#linux-image-}
  in_chroot depmod "$kernel_version"
  echo "$wanted" >"$root/.corvalen-packages"
}

mounted=
mount_chroot() {
  [ -z "$mounted" ] || return 0
  # Undone at the end, though the sandbox's mounts end with it: where it has to share the
  # machine's (in a chroot), nothing may stay mounted inside a folder someone removes.
  trap unmount_chroot EXIT
  mounted=yes
  mount -t proc proc "$root/proc"
  mount --rbind /dev "$root/dev"
  mount --make-rslave "$root/dev"
  mount --rbind /sys "$root/sys"
  mount --make-rslave "$root/sys"
  # The source at the same path inside as outside: the build folder's paths hold in both.
  mkdir -p "$root$source_dir"
  mount --bind "$source_dir" "$root$source_dir"
}

unmount_chroot() {
  local mount
  for mount in "$source_dir" /sys /dev /proc; do
    umount -l "$root$mount" 2>/dev/null || true
  done
}

cross_build() {
  step "cross-build the whole tree in $build"
  in_chroot cmake -S "$source_dir" -B "$build" \
    -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/aarch64-linux-gnu.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DCORVALEN_WERROR=ON >/dev/null
  in_chroot cmake --build "$build" -j "$jobs"
}

# Left out of both: the tests of scripts and data files (label script), which run no program
# built here, or the machine's own programs in place of arm64's; they have their run on amd64.
run_tests() {
  step "unit, indi and gui tests under qemu-user"
  # Four more at a time than there are processors: most of their time is spent waiting.
  in_chroot env CORVALEN_REQUIRE_ALL=1 ctest --test-dir "$build" --output-on-failure \
    -j "$((jobs + 4))" -L "unit|indi|gui" -LE "script|guest"
}

run_kernel_tests() {
  local guest_tests selection=()
  guest_tests=$(in_chroot ctest --test-dir "$build" -N -L guest | sed -n 's/^ *Test *#[0-9]*: //p')
  if [ "$kernel_set" = smoke ]; then
    selection=(-R "^($(echo "${kernel_smoke[@]}" $guest_tests | tr ' ' '|'))\$")
  fi
  step "$kernel_set kernel tests in the arm64 guest, and those qemu-user cannot run: $(echo $guest_tests)"
  in_chroot env CORVALEN_REQUIRE_ALL=1 ctest --test-dir "$build" --output-on-failure -j "$jobs" \
    -L "kernel|guest" -LE script "${selection[@]}"
}

build_package() {
  step "the Debian package for arm64 in $arm64/package"
  in_chroot cmake -S "$source_dir" -B "$arm64/package" \
    -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/aarch64-linux-gnu.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCORVALEN_BUILD_TESTS=OFF -DCORVALEN_BUILD_BENCH=OFF \
    -DCORVALEN_WERROR=OFF >/dev/null  # as tests/package builds the machine's own
  in_chroot cmake --build "$arm64/package" -j "$jobs" --target corvalen >/dev/null
  rm -f "$arm64/package"/corvalen_*.deb
  in_chroot sh -c "cd '$arm64/package' && cpack -G DEB >/dev/null"
}

inside() {
  started=$SECONDS
  prepare_chroot
  mount_chroot
  local part
  for part in "$@"; do
    case "$part" in
      build) cross_build ;;
      tests) run_tests ;;
      kernel) run_kernel_tests ;;
      package) build_package ;;
      *) echo "usage: $0 [build] [tests] [kernel] [package]" >&2; exit 2 ;;
    esac
  done
}

if [ "${1:-}" = --inside ]; then
  shift
  inside "$@"
  exit 0
fi

# --- on the machine -------------------------------------------------------------------

[ "$(id -u)" -eq 0 ] || { echo "$0: needs root for the chroots and their mounts" >&2; exit 1; }
[ "$(dpkg --print-architecture)" = amd64 ] || {
  echo "$0: checks arm64 from an amd64 machine; this one is $(dpkg --print-architecture)" >&2
  exit 1
}
# Each step runs beside this script, which waits for it: a TERM (scripts/test.sh ending early)
# reaches the step at once, and the step's sandbox ends with everything in it.
in_background() {
  "$@" &
  step_pid=$!
  wait "$step_pid"
}
step_pid=
trap 'if [ -n "$step_pid" ]; then kill -TERM "$step_pid" 2>/dev/null || true; fi' INT TERM

parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=(build tests kernel package)
mkdir -p "$arm64"
started=$SECONDS
# The minimal system the chroot starts from is made here, where debootstrap may make device
# nodes (in the sandbox's user namespace it may not).
source scripts/debian-chroot.sh
minbase_tarball amd64 >/dev/null
in_background scripts/arm64-sandbox.sh bash scripts/test-arm64.sh --inside "${parts[@]}"
if [[ " ${parts[*]} " == *" package "* ]]; then
  step "the package test for arm64"
  in_background bash tests/package/test_package.sh --built "$arm64/package"
fi
step_pid=
step "done"
