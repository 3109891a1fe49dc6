#!/bin/sh
# First process of the test guest: brings up what the input tests need (device nodes,
# evdev and uinput, loopback), runs the test and reports its exit status, then powers off.
# Serial ports: ttyS0 kernel console, ttyS1 the test's output, ttyS2 the exit status.
export PATH=/bin

mount -t devtmpfs devtmpfs /dev
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mkdir -p /tmp /dev/shm
chmod 1777 /tmp /dev/shm

# Raw output: no "\r\n" for every "\n", no echo of what the host never sends.
stty -F /dev/ttyS1 raw -echo
stty -F /dev/ttyS2 raw -echo

while read -r module; do
  insmod "$module" 2>/dev/ttyS1 || echo "guest: insmod $module failed" >/dev/ttyS1
done </guest/modules

ip link set lo up

boot_messages=$(dmesg | wc -l)
# Through a pipe, as under CTest on the host: the test's output is no terminal.
{
  /bin/sh /guest/run-test </dev/null 2>&1
  echo $? >/tmp/.guest-status
} | cat >/dev/ttyS1
status=$(cat /tmp/.guest-status)
# A failed test comes with what the kernel said meanwhile (devices, crashes).
if [ "$status" != 0 ]; then
  dmesg | tail -n +$((boot_messages + 1)) >/dev/ttyS2
fi
echo "corvalen-guest-exit $status" >/dev/ttyS2

# qemu runs with -no-reboot: rebooting ends it.
reboot -f
