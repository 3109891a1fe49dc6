#!/usr/bin/env bash
# Runs a command as root where arm64 programs run through qemu-user, and where nothing
# emulated can reach the machine's other processes: a PID namespace of its own (a test's
# kill(-1) reaches only the sandbox, and whatever is left in it ends with it), mounts of its
# own (gone with it), and qemu-aarch64-static registered for arm64 programs in the
# binfmt_misc of the sandbox's own user namespace, so the machine's own binfmt settings
# never change. The user namespace maps every id to itself: files keep their owners, and
# apt or a test may change to another user as on the machine.
# A chroot may not make a user namespace (fresh-check.sh runs the suite in one), and a kernel
# before Linux 6.7 has one binfmt_misc for the machine: there the registration is the
# machine's, for as long as the command runs, under a name of its own.
#
# Usage: scripts/arm64-sandbox.sh COMMAND [ARGUMENTS...]   (as root)
# The command finds the sandbox's PID namespace in CORVALEN_ARM64_SANDBOX (as
# /proc/self/ns/pid names it); called again inside, this script runs its command there.
set -euo pipefail

if [ "${CORVALEN_ARM64_SANDBOX:-}" = "$(readlink /proc/self/ns/pid)" ]; then
  exec "$@"
fi

qemu=$(command -v qemu-aarch64-static) || {
  echo "arm64-sandbox: qemu-aarch64-static is missing (package qemu-user-static)" >&2
  exit 1
}
binfmt=/proc/sys/fs/binfmt_misc
# An ELF file for AArch64, executable or shared (the loader run as a program): the first
# 20 bytes of its header, the ABI version and the type's low bit masked out. F: qemu is
# opened now, so that it runs the programs of a chroot that has no qemu of its own.
register() {
  echo ":$1:M::\\x7fELF\\x02\\x01\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x02\\x00\\xb7\\x00:\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\x00\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xfe\\xff\\xff\\xff:$qemu:F" \
    >"$binfmt/register"
}

case "${1:-}" in
  --wait-for-ids)
    # The sandbox's first process: capabilities in the new user namespace hold only from
    # the first program started once its ids are mapped, hence the second start.
    shift
    for _ in $(seq 1000); do
      [ -n "$(cat /proc/self/uid_map)" ] && exec "$0" --mapped "$@"
      sleep 0.01
    done
    echo "arm64-sandbox: the user namespace got no id map" >&2
    exit 1
    ;;
  --mapped)
    shift
    # No core files: qemu-user writing a crashed program's core can hang for minutes.
    ulimit -c 0
    mount -t proc proc /proc
    mount -t binfmt_misc binfmt_misc "$binfmt"
    register qemu-aarch64
    CORVALEN_ARM64_SANDBOX=$(readlink /proc/self/ns/pid)
    export CORVALEN_ARM64_SANDBOX
    exec "$@"
    ;;
  --machine-binfmt)
    shift
    ulimit -c 0
    mountpoint -q "$binfmt" || mount -t binfmt_misc binfmt_misc "$binfmt"
    name=corvalen-aarch64-$$-$RANDOM
    register "$name"
    CORVALEN_ARM64_SANDBOX=$(readlink /proc/self/ns/pid)
    export CORVALEN_ARM64_SANDBOX
    status=0
    "$@" || status=$?
    echo -1 >"$binfmt/$name"
    exit "$status"
    ;;
esac

[ $# -gt 0 ] || { echo "usage: $0 COMMAND [ARGUMENTS...]" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "arm64-sandbox: needs root" >&2; exit 1; }

# A binfmt_misc of a user namespace's own needs Linux 6.7 or later, and a user namespace,
# which a chroot may not make.
if ! unshare --user --map-root-user --mount --pid --fork --mount-proc \
  mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null; then
  echo "arm64-sandbox: no binfmt_misc of its own here (in a chroot, or before Linux 6.7):" \
    "qemu-aarch64-static is registered with the machine's while the command runs" >&2
  # The sandbox's mounts are its own, but in a chroot, whose root is no mount point to make
  # private: there they follow the propagation of the chroot's (and are undone by their users).
  propagation=private
  unshare --mount --propagation private true 2>/dev/null || propagation=unchanged
  exec unshare --mount --propagation "$propagation" --pid --fork --kill-child --mount-proc -- \
    "$0" --machine-binfmt "$@"
fi

unshare --user --mount --pid --fork --kill-child -- "$0" --wait-for-ids "$@" &
sandbox=$!
trap 'kill -TERM "$sandbox" 2>/dev/null || true' INT TERM
own_namespace=$(readlink /proc/self/ns/user)
for _ in $(seq 1000); do
  [ "$(readlink "/proc/$sandbox/ns/user" 2>/dev/null)" != "$own_namespace" ] && break
  sleep 0.01
done
echo "0 0 4294967295" >"/proc/$sandbox/uid_map"
echo "0 0 4294967295" >"/proc/$sandbox/gid_map"
status=0
wait "$sandbox" || status=$?
exit "$status"
