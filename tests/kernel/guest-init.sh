#!/bin/sh
# First process of the test guest: brings up what the input tests need (device nodes,
# evdev and uinput, loopback), runs the test and reports its exit status, then powers off.
# Ports: the kernel's console, the test's output and the exit status; the runner names the
# last two on the kernel's command line (corvalen.output=ttyS1 corvalen.status=ttyS2 on
# x86, virtio consoles hvc0 and hvc1 where the board has a single UART).
export PATH=/bin

mount -t devtmpfs devtmpfs /dev
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mkdir -p /tmp /dev/shm
chmod 1777 /tmp /dev/shm

output=/dev/ttyS1
status_port=/dev/ttyS2
for word in $(cat /proc/cmdline); do
  case "$word" in
    corvalen.output=*) output=/dev/${word#*=} ;;
    corvalen.status=*) status_port=/dev/${word#*=} ;;
  esac
done

# The modules first: the ports may need theirs. What failed is told once the ports exist.
while read -r module; do
  insmod "$module" 2>>/tmp/.insmod || echo "guest: insmod $module failed" >>/tmp/.insmod
done </guest/modules
# devtmpfs makes the nodes of new devices a moment after their driver has bound.
for _ in $(seq 50); do
  [ -c "$output" ] && [ -c "$status_port" ] && break
  usleep 100000
done

# Both ports stay open from here on: a virtio console (hvc) forgets its settings whenever
# its last descriptor closes, and each new open would turn "\n" into "\r\n" again. Raw:
# no "\r\n" for every "\n", no echo of what the host never sends.
exec 3>"$output" 4>"$status_port"
stty raw -echo <&3
stty raw -echo <&4
if [ -s /tmp/.insmod ]; then
  cat /tmp/.insmod >&3
fi

ip link set lo up

boot_messages=$(dmesg | wc -l)
# The runner tells a guest that hangs in its boot from a test that hangs by this line.
echo "corvalen-guest-test-started" >&4
# Through a pipe, as under CTest on the host: the test's output is no terminal. The test
# gets neither port.
{
  /bin/sh /guest/run-test </dev/null 2>&1 3>&- 4>&-
  echo $? >/tmp/.guest-status
} | cat >&3
status=$(cat /tmp/.guest-status)
# A failed test comes with what the kernel said meanwhile (devices, crashes).
if [ "$status" != 0 ]; then
  dmesg | tail -n +$((boot_messages + 1)) >&4
fi
echo "corvalen-guest-exit $status" >&4
# Closed before the reboot, which would not wait for what they still hold to reach the host.
exec 3>&- 4>&-
# A virtio console hands its last bytes to the host from a kernel thread of its own, which a
# busy emulated guest may run only after the reboot: a moment for it.
case "$status_port" in
  /dev/hvc*) sleep 1 ;;
esac

# qemu runs with -no-reboot: rebooting ends it.
reboot -f
