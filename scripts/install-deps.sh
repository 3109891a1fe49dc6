#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, run and test Corvalen.
# Usage: scripts/install-deps.sh [run|test]   (default: test, which is a superset)
set -euo pipefail

what=${1:-test}

run_packages=(
  build-essential cmake pkg-config
  qtbase5-dev qtbase5-dev-tools
  qtwayland5
  libevdev-dev
  libasound2-dev
  indi-bin
)
# The kernel tests boot Debian's kernel for this machine's architecture in qemu.
architecture=$(dpkg --print-architecture)
case "$architecture" in
  amd64) guest_packages=(qemu-system-x86 linux-image-amd64) ;;
  arm64) guest_packages=(qemu-system-arm linux-image-arm64) ;;
  *)
    guest_packages=()
    [ "$what" = test ] && echo "No test guest for $architecture machines: the kernel tests will not run here." >&2
    ;;
esac
# Debian's drivers for real mounts, which the tests run in their simulation modes.
# On amd64, scripts/test-arm64.sh checks arm64 too: it makes its chroots with debootstrap
# and runs their arm64 programs through qemu-user; everything else it needs (the cross
# compiler, arm64's libraries, qemu-system-aarch64 and Debian's arm64 kernel) it installs
# into its own chroot, never here.
arm64_packages=()
[ "$architecture" = amd64 ] && arm64_packages=(qemu-user-static)
test_packages=(
  "${run_packages[@]}" indi-eqmod
  clang libclang-rt-14-dev clang-format
  "${guest_packages[@]}" busybox-static cpio kmod udev "${arm64_packages[@]}"
  xvfb xauth fonts-dejavu-core fontconfig
  weston
  procps iproute2 python3
  debootstrap xdotool x11-utils
  appstream desktop-file-utils man-db
  libxml2-utils polkitd
)

case "$what" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${test_packages[@]}") ;;
  *) echo "usage: $0 [run|test]" >&2; exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Installing packages needs root: run as root or install sudo." >&2; exit 1; }
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
# The guest kernel for the input tests boots without an initrd; building one costs minutes.
export INITRD=No
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive INITRD=No apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive INITRD=No \
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
