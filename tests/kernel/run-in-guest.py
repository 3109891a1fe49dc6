#!/usr/bin/env python3
"""Runs one test program inside a small qemu guest booted from a Debian kernel of the
program's architecture: the host's own, or arm64 for a program cross-built on amd64 (where
/boot and /lib/modules hold Debian's arm64 kernel, as in scripts/test-arm64.sh's chroot).

The guest has what the host may lack: real evdev and uinput (/dev/input, /dev/uinput),
a loopback interface and root. Its root file system is an initramfs made of busybox, the
test program with the shared libraries it loads, and the evdev and uinput modules (and any
other modules a test asks for with --module).
The test's output comes back on standard output; the runner exits with the test's exit
status, with 77 (skip) when qemu or a guest kernel is missing, or 1 when the guest fails.

Usage: run-in-guest.py [options] [--] PROGRAM [ARGS...]
"""

import argparse
import ctypes
import glob
import gzip
import hashlib
import lzma
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP_CODE = 77
HERE = os.path.dirname(os.path.abspath(__file__))
GUEST_INIT = os.path.join(HERE, "guest-init.sh")
BASE_MODULES = ("evdev", "uinput")
FONTS = ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
         "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf")
# Host variables a developer or CI sets for the test itself.
PASSED_VARIABLES = re.compile(r"^(CORVALEN_\w+|QT_QPA_PLATFORM|QT_LOGGING_RULES|QTEST_\w+|"
                              r"[AUTL]SAN_OPTIONS)$")
GUEST_ENVIRONMENT = {
    "PATH": "/bin:/usr/bin",
    "HOME": "/tmp",
    "LC_ALL": "C.UTF-8",
    "XDG_RUNTIME_DIR": "/tmp/runtime",
    "QT_QPA_PLATFORM": "offscreen",  # the guest has no display
}
# Boot quickly under emulation: skip the crypto self-tests, the read-only-data check and
# AppArmor, none of which a throwaway test guest needs.
KERNEL_COMMAND_LINE = ("quiet panic=-1 init=/init mitigations=off cryptomgr.notests=1 rodata=off "
                       "apparmor=0 audit=0 init_on_alloc=0")


class Architecture:
    """How a guest of one architecture is booted. The guest has three ports: the kernel's
    console, the test's output and its exit status; guest-init.sh finds the last two on the
    kernel's command line (corvalen.output=, corvalen.status=)."""

    def __init__(self, elf_machine, loader, qemu, packages, kernel_flavour, machine, tcg_cpu,
                 console, port_kind, modules=(), command_line="", boots_elf_kernel=False):
        self.elf_machine = elf_machine  # e_machine of its programs
        self.loader = loader          # the dynamic loader, which lists a library's libraries
        self.qemu = qemu
        self.packages = packages      # what provides qemu and the kernel, for the messages
        self.kernel_flavour = kernel_flavour
        self.machine = machine
        self.tcg_cpu = tcg_cpu
        self.console = console
        self.port_kind = port_kind    # "serial": more UARTs; "virtio": virtio consoles
        self.modules = modules        # what the ports need, loaded before anything else
        self.command_line = command_line
        self.boots_elf_kernel = boots_elf_kernel  # see uncompressed_kernel()

    def ports(self):
        if self.port_kind == "serial":
            return ["ttyS1", "ttyS2"]
        return ["hvc0", "hvc1"]

    def port_options(self, chardev_ids):
        if self.port_kind == "serial":
            return [option for chardev in chardev_ids for option in ("-serial", "chardev:" + chardev)]
        options = ["-device", "virtio-serial-device"]
        for chardev in chardev_ids:
            options += ["-device", "virtconsole,chardev=%s" % chardev]
        return options


ARCHITECTURES = {
    "x86_64": Architecture(
        elf_machine=62, loader="/lib64/ld-linux-x86-64.so.2", qemu="qemu-system-x86_64", packages="qemu-system-x86 and linux-image-amd64",
        kernel_flavour="amd64", machine="pc",
        # RDRAND seeds the guest's random pool at boot; without it the first getrandom()
        # (fontconfig, Qt) waits about a second for entropy under emulation.
        tcg_cpu="qemu64,+rdrand", console="ttyS0", port_kind="serial",
        command_line="tsc=reliable no_timer_check", boots_elf_kernel=True),
    # The virt board has one UART, the console; the other two ports are virtio consoles.
    # Its emulated "max" processor has a random number instruction, as RDRAND above.
    "aarch64": Architecture(
        elf_machine=183, loader="/lib/ld-linux-aarch64.so.1", qemu="qemu-system-aarch64", packages="qemu-system-arm and linux-image-arm64",
        kernel_flavour="arm64", machine="virt,gic-version=max", tcg_cpu="max", console="ttyAMA0", port_kind="virtio",
        modules=("virtio_mmio", "virtio_console")),
}
UNUSED_ARCHIVE_SECONDS = 24 * 3600
EXIT_MARKER = re.compile(rb"corvalen-guest-exit (\d+)")
STARTED_MARKER = b"corvalen-guest-test-started\n"
# Under emulation on a busy machine a guest reaches its test within a few seconds; one that
# has not by this time hangs in its boot, which TCG does on rare occasions, and is booted
# once more instead of failing the test.
BOOT_LIMIT_SECONDS = 30
# A kernel on a working KVM prints its banner within a fraction of a second.
KVM_PROBE_SECONDS = 10


class Unavailable(Exception):
    """Something the guest needs is missing on this machine: the test is skipped."""


class GuestFailure(Exception):
    """The guest could not be built or did not report the test's end."""


class GuestBootHang(GuestFailure):
    """The guest did not reach the test within BOOT_LIMIT_SECONDS."""


# --- initramfs ----------------------------------------------------------------------

class Cpio:
    """Writes a cpio archive in the "newc" format the kernel unpacks as its initramfs."""

    def __init__(self, stream):
        self.stream = stream
        self.inode = 1
        self.directories = set()

    def _entry(self, name, mode, data=b""):
        name_bytes = name.encode() + b"\0"
        fields = (self.inode, mode, 0, 0, 1, 0, len(data), 0, 0, 0, 0, len(name_bytes), 0)
        self.inode += 1
        header = b"070701" + b"".join(b"%08X" % field for field in fields)
        self.stream.write(header + name_bytes + b"\0" * (-(len(header) + len(name_bytes)) % 4))
        self.stream.write(data + b"\0" * (-len(data) % 4))

    def directory(self, path):
        path = path.strip("/")
        if not path or path in self.directories:
            return
        self.directory(os.path.dirname(path))
        self.directories.add(path)
        self._entry(path, 0o40755)

    def file(self, path, data, mode=0o644):
        self.directory(os.path.dirname(path.strip("/")))
        self._entry(path.strip("/"), 0o100000 | mode, data)

    def host_file(self, host_path, guest_path=None, mode=None):
        with open(host_path, "rb") as source:
            data = source.read()
        if mode is None:
            mode = os.stat(host_path).st_mode & 0o777
        self.file(guest_path or host_path, data, mode)

    def symlink(self, path, target):
        self.directory(os.path.dirname(path.strip("/")))
        self._entry(path.strip("/"), 0o120777, target.encode())

    def close(self):
        self._entry("TRAILER!!!", 0)


def write_atomically(path, write):
    """Builds a cached file under a temporary name, so parallel runs never see half of it."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    handle, temporary = tempfile.mkstemp(dir=os.path.dirname(path), prefix=".partial-")
    try:
        with os.fdopen(handle, "wb") as stream:
            write(stream)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


def cached_archive(cache, kind, key_parts, fill):
    """Returns the path of a cached cpio archive, building it when its inputs changed."""
    digest = hashlib.sha256(repr(key_parts).encode()).hexdigest()[:16]
    path = os.path.join(cache, "%s-%s.cpio" % (kind, digest))
    if not os.path.exists(path):
        def write(stream):
            archive = Cpio(stream)
            fill(archive)
            archive.close()
        write_atomically(path, write)
    else:
        os.utime(path)
    prune_unused(cache, path)
    return path


def prune_unused(cache, keep):
    """Drops the archives that no run has used for a day: rebuilt tests leave old ones."""
    for path in glob.glob(os.path.join(cache, "*.cpio")):
        try:
            if path != keep and time.time() - os.path.getmtime(path) > UNUSED_ARCHIVE_SECONDS:
                os.unlink(path)
        except OSError:
            pass  # another run pruned it first


def concatenate(parts, path):
    """One initramfs of several archives: the kernel unpacks them one after the other."""
    with open(path, "wb") as target:
        for part in parts:
            with open(part, "rb") as source:
                size = os.fstat(source.fileno()).st_size
                offset = 0
                while offset < size:
                    offset += os.sendfile(target.fileno(), source.fileno(), offset, size - offset)


def file_key(path):
    status = os.stat(path)
    return (path, status.st_size, status.st_mtime_ns)


# --- host facts -----------------------------------------------------------------------

def shared_libraries(paths, architecture):
    """The libraries (and the dynamic loader) that the guest's dynamic loader names for the
    given ELF files, as ldd would (ldd knows the host's loaders only; the loader of a
    foreign architecture runs through qemu-user, as in scripts/arm64-sandbox.sh)."""
    libraries = set()
    for path in paths:
        facts = elf_facts(path)
        if not facts or not facts.dynamic:
            continue
        loader = facts.interpreter or architecture.loader
        result = subprocess.run([loader, "--list", path], stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, universal_newlines=True)
        if result.returncode != 0:
            raise GuestFailure("%s --list %s failed: %s" % (loader, path, result.stdout.strip()))
        for line in result.stdout.splitlines():
            if "not found" in line:
                raise GuestFailure("%s: library %s" % (path, line.strip()))
            match = re.search(r"(?:=>\s*)?(/\S+)\s+\(0x", line)
            if match:
                libraries.add(match.group(1))
    return sorted(libraries)


class ElfFacts:
    def __init__(self, machine, interpreter, dynamic):
        self.machine = machine          # e_machine
        self.interpreter = interpreter  # PT_INTERP's path, or None
        self.dynamic = dynamic          # has a PT_DYNAMIC segment: loads libraries


def elf_facts(path):
    """What the header and program headers of a little-endian ELF file say; None for any
    other file."""
    with open(path, "rb") as stream:
        header = stream.read(64)
        if len(header) < 52 or header[:4] != b"\x7fELF" or header[5] != 1:
            return None
        wide = header[4] == 2
        machine = int.from_bytes(header[18:20], "little")
        if wide:
            table, size, count = (int.from_bytes(header[32:40], "little"),
                                  int.from_bytes(header[54:56], "little"),
                                  int.from_bytes(header[56:58], "little"))
        else:
            table, size, count = (int.from_bytes(header[28:32], "little"),
                                  int.from_bytes(header[42:44], "little"),
                                  int.from_bytes(header[44:46], "little"))
        interpreter, dynamic = None, False
        for number in range(count):
            stream.seek(table + number * size)
            entry = stream.read(size)
            kind = int.from_bytes(entry[0:4], "little")
            if kind == 2:  # PT_DYNAMIC
                dynamic = True
            elif kind == 3:  # PT_INTERP
                offset, length = ((int.from_bytes(entry[8:16], "little"),
                                   int.from_bytes(entry[32:40], "little")) if wide else
                                  (int.from_bytes(entry[4:8], "little"),
                                   int.from_bytes(entry[16:20], "little")))
                stream.seek(offset)
                interpreter = stream.read(length).rstrip(b"\0").decode()
        return ElfFacts(machine, interpreter, dynamic)


def is_elf(path):
    return elf_facts(path) is not None


def find_kernel(architecture, requested):
    """The kernel image and its version: the newest /boot/vmlinuz-* with its modules, of
    Debian's generic flavour where there is one (a board's own kernel, such as a Raspberry
    Pi's, may lack what qemu's board needs)."""
    candidates = [requested] if requested else (
        glob.glob("/boot/vmlinuz-*-" + architecture.kernel_flavour) or
        glob.glob("/boot/vmlinuz-*"))
    versions = []
    for image in candidates:
        version = os.path.basename(image)[len("vmlinuz-"):]
        if os.path.exists("/lib/modules/%s/modules.dep" % version):
            versions.append((version, image))
    if not versions:
        raise Unavailable("no guest kernel: no /boot/vmlinuz-* with modules in /lib/modules "
                          "(install %s)" % architecture.packages)
    version, image = max(versions, key=lambda item: [int(part) if part.isdigit() else 0
                                                     for part in re.split(r"[.-]", item[0])])
    if not os.access(image, os.R_OK):
        raise Unavailable("guest kernel %s is not readable" % image)
    return image, version


def host_architecture():
    """The architecture of this machine, where it has a test guest."""
    machine = os.uname().machine
    if machine not in ARCHITECTURES:
        raise Unavailable("no test guest for %s machines: only for %s"
                          % (machine, " and ".join(sorted(ARCHITECTURES))))
    return ARCHITECTURES[machine]


def program_architecture(program):
    """The guest's architecture: the test program's (a program that is no ELF file, such as
    a script, runs in a guest of the host's)."""
    facts = elf_facts(program)
    if facts is None:
        return host_architecture()
    for name, architecture in ARCHITECTURES.items():
        if architecture.elf_machine == facts.machine:
            return architecture
    raise Unavailable("no test guest for %s: its machine type is %d, and there are guests "
                      "only for %s" % (program, facts.machine, " and ".join(sorted(ARCHITECTURES))))


def kvm_usable(architecture, qemu, kernel, cache):
    """Whether qemu may use KVM: the guest is of the host's own architecture, /dev/kvm
    exists, this user may open it, and a guest really runs on it. Some virtual machines offer a /dev/kvm on which a guest never executes an
    instruction; there the kernel is booted once, bare, and when it prints nothing within
    KVM_PROBE_SECONDS the guests are emulated instead. The verdict is kept in the cache for
    as long as the host runs (its boot id)."""
    if ARCHITECTURES.get(os.uname().machine) is not architecture:
        return False
    try:
        os.close(os.open("/dev/kvm", os.O_RDWR | os.O_CLOEXEC))
    except OSError:
        return False
    try:
        with open("/proc/sys/kernel/random/boot_id") as stream:
            boot_id = stream.read().strip()
    except OSError:
        boot_id = "unknown"
    verdict_path = os.path.join(cache, "kvm-%s-%s" % (boot_id, os.path.basename(kernel)))
    try:
        with open(verdict_path) as stream:
            return stream.read().strip() == "works"
    except OSError:
        pass
    works = kvm_boots(architecture, qemu, kernel)
    os.makedirs(cache, exist_ok=True)
    partial = "%s.%d" % (verdict_path, os.getpid())
    with open(partial, "w") as stream:
        stream.write("works\n" if works else "hangs\n")
    os.replace(partial, verdict_path)
    if not works:
        sys.stderr.write("run-in-guest: /dev/kvm runs no guest on this machine: emulating\n")
    return works


def kvm_boots(architecture, qemu, kernel):
    """Boots the kernel without a root file system under KVM: it prints its banner at once
    and panics, and qemu ends."""
    with tempfile.TemporaryDirectory(prefix="corvalen-kvm-probe-") as work:
        console_log = os.path.join(work, "console.log")
        command = [qemu, "-nodefaults", "-no-user-config", "-no-reboot",
                   "-machine", architecture.machine, "-accel", "kvm", "-cpu", "host",
                   "-m", "128", "-smp", "1", "-display", "none", "-nic", "none",
                   "-kernel", kernel,
                   "-append", "console=%s panic=-1" % architecture.console,
                   "-chardev", "file,id=console,path=" + console_log,
                   "-serial", "chardev:console"]
        probe = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, preexec_fn=kill_with_parent)
        deadline = time.monotonic() + KVM_PROBE_SECONDS
        booted = False
        while time.monotonic() < deadline:
            try:
                with open(console_log, "rb") as stream:
                    booted = b"Linux version" in stream.read()
            except OSError:
                pass
            if booted or probe.poll() is not None:
                break
            time.sleep(0.05)
        if probe.poll() is None:
            probe.kill()  # only the qemu this runner started, by its pid
        probe.wait()
        return booted


def uncompressed_kernel(architecture, cache, image, version):
    """The ELF kernel inside an x86 bzImage, extracted once: qemu boots it directly (PVH),
    which saves the seconds that unpacking the bzImage takes under emulation. Other
    kernels are booted as they are."""
    if not architecture.boots_elf_kernel:
        return image
    path = os.path.join(cache, "vmlinux-%s" % version)
    if os.path.exists(path) and os.path.getmtime(path) >= os.path.getmtime(image):
        return path
    with open(image, "rb") as stream:
        data = stream.read()
    start = data.find(b"\xfd7zXZ\x00")
    if start < 0:
        return image  # not an xz-packed kernel: qemu boots the bzImage, only slower
    try:
        elf = lzma.LZMADecompressor(format=lzma.FORMAT_XZ).decompress(data[start:])
    except lzma.LZMAError:
        return image  # the magic bytes were not the start of the packed kernel
    if not elf.startswith(b"\x7fELF"):
        return image
    write_atomically(path, lambda stream: stream.write(elf))
    return path


def module_files(version, modules):
    """The module files of the given modules and of those they depend on, in the order
    insmod needs them."""
    files = []
    for module in modules:
        try:
            result = subprocess.run(["modprobe", "-S", version, "--show-depends", module],
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    universal_newlines=True)
        except FileNotFoundError:
            raise Unavailable("modprobe is missing (install kmod)")
        if result.returncode != 0:
            raise Unavailable("kernel %s has no %s module: %s"
                              % (version, module, result.stderr.strip()))
        for line in result.stdout.splitlines():
            words = line.split()
            if words and words[0] == "insmod" and words[1] not in files:
                files.append(words[1])
    return files


def module_data(path):
    with open(path, "rb") as stream:
        data = stream.read()
    if path.endswith(".xz"):
        return lzma.decompress(data)
    if path.endswith(".gz"):
        return gzip.decompress(data)
    if path.endswith(".zst"):
        return subprocess.run(["zstd", "-dc", path], stdout=subprocess.PIPE, check=True).stdout
    return data


# --- the guest's file system ----------------------------------------------------------

def base_archive(cache, architecture, version, modules):
    """busybox, the init script, the modules and the few /etc files: the same for every test
    that asks for the same modules."""
    busybox = shutil.which("busybox") or "/bin/busybox"
    if not os.path.exists(busybox):
        raise Unavailable("busybox is missing (install busybox-static)")
    facts = elf_facts(busybox)
    if facts is None or facts.machine != architecture.elf_machine or facts.dynamic:
        raise Unavailable("%s is no static busybox for the %s guest (install busybox-static "
                          "for %s)" % (busybox, architecture.kernel_flavour,
                                       architecture.kernel_flavour))
    # depmod rewrites modules.dep whenever the kernel's modules change.
    inputs = [file_key(busybox), file_key(GUEST_INIT), file_key(__file__),
              file_key("/lib/modules/%s/modules.dep" % version)]

    def fill(archive):
        archive.host_file(busybox, "/bin/busybox")
        applets = subprocess.run([busybox, "--list"], stdout=subprocess.PIPE,
                                 universal_newlines=True, check=True).stdout.split()
        for applet in applets:
            if applet != "busybox":
                archive.symlink("/bin/" + applet, "busybox")
        archive.host_file(GUEST_INIT, "/init", 0o755)
        guest_modules = []
        for module in module_files(version, modules):
            name = "/guest/modules.d/" + re.sub(r"\.(xz|gz|zst)$", "", os.path.basename(module))
            archive.file(name, module_data(module))
            guest_modules.append(name)
        archive.file("/guest/modules", ("\n".join(guest_modules) + "\n").encode())
        # Tests drop privileges to nobody (65534) to check permission errors.
        archive.file("/etc/passwd", b"root:x:0:0:root:/tmp:/bin/sh\n"
                                    b"nobody:x:65534:65534:nobody:/nonexistent:/bin/false\n")
        archive.file("/etc/group", b"root:x:0:\ninput:x:101:\nnogroup:x:65534:\n")
        archive.directory("/tmp")
        archive.directory("/proc")
        archive.directory("/sys")
        archive.directory("/dev")

    return cached_archive(cache, "base", (version, modules, inputs), fill)


def qt_offscreen_plugin(libraries):
    """Qt's offscreen platform plugin, beside the QtGui library the test loads (such as
    /usr/lib/aarch64-linux-gnu/qt5/plugins/... for /usr/lib/aarch64-linux-gnu/libQt5Gui.so.5)."""
    gui = next(lib for lib in libraries if os.path.basename(lib).startswith("libQt5Gui.so"))
    plugin = os.path.join(os.path.dirname(os.path.realpath(gui)),
                          "qt5/plugins/platforms/libqoffscreen.so")
    if not os.path.isfile(plugin):
        raise Unavailable("Qt's offscreen platform plugin is missing: %s" % plugin)
    return plugin


def qt_gui_files(plugin):
    """What a Qt GUI test needs on the offscreen platform: the plugin, fontconfig, a font."""
    files = [plugin] + [f for f in FONTS if os.path.exists(f)]
    for directory, _, names in os.walk("/etc/fonts"):
        files += [os.path.join(directory, name) for name in names]
    return [f for f in files if os.path.isfile(f)]


def library_archive(cache, architecture, elf_files, extra_files):
    """The shared libraries of the test and its extra files, cached by their identity."""
    libraries = shared_libraries(elf_files, architecture)
    if any(os.path.basename(lib).startswith("libQt5Gui.so") for lib in libraries):
        plugin = qt_offscreen_plugin(libraries)
        gui_files = qt_gui_files(plugin)
        libraries = sorted(set(libraries) | set(shared_libraries([plugin], architecture)))
    else:
        gui_files = []
    files = libraries + gui_files + list(extra_files)
    inputs = [file_key(os.path.realpath(f)) + (f,) for f in files]

    def fill(archive):
        for path in files:
            archive.host_file(os.path.realpath(path), path)

    return cached_archive(cache, "libs", inputs, fill)


def test_archive(path, program, arguments, environment):
    """The test program and the script that starts it with its environment and arguments."""
    guest_program = "/guest/bin/" + os.path.basename(program)
    exports = "".join("export %s=%s\n" % (name, quote(value))
                      for name, value in sorted(environment.items()))
    # No core files: they would fill the guest's memory.
    script = ("ulimit -c 0\nmkdir -p -m 0700 /tmp/runtime\ncd /tmp\n" + exports + "exec " +
              " ".join(quote(word) for word in [guest_program] + arguments) + "\n")
    with open(path, "wb") as stream:
        archive = Cpio(stream)
        archive.host_file(program, guest_program)
        archive.file("/guest/run-test", script.encode())
        archive.close()


def quote(word):
    return "'" + word.replace("'", "'\\''") + "'"


def guest_environment(extra):
    environment = dict(GUEST_ENVIRONMENT)
    environment.update((k, v) for k, v in os.environ.items() if PASSED_VARIABLES.match(k))
    for assignment in extra:
        name, _, value = assignment.partition("=")
        environment[name] = value
    return environment


# --- running qemu ----------------------------------------------------------------------

def kill_with_parent():
    """qemu dies with the runner, so a killed runner never leaves a guest behind."""
    libc = ctypes.CDLL(None, use_errno=True)
    PR_SET_PDEATHSIG = 1
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def qemu_command(architecture, qemu, kernel, initrd, work, options, kvm):
    output_port, status_port = architecture.ports()
    command_line = " ".join(part for part in (
        "console=" + architecture.console, KERNEL_COMMAND_LINE, architecture.command_line,
        "corvalen.output=" + output_port, "corvalen.status=" + status_port) if part)
    return [
        qemu, "-nodefaults", "-no-user-config", "-no-reboot",
        "-machine", architecture.machine,
        "-accel", "kvm" if kvm else "tcg",
        "-cpu", "host" if kvm else architecture.tcg_cpu,
        "-m", str(options.memory), "-smp", str(options.cpus),
        "-display", "none", "-nic", "none",
        "-kernel", kernel, "-initrd", initrd,
        "-append", command_line,
        "-chardev", "file,id=console,path=" + os.path.join(work, "console.log"),
        "-serial", "chardev:console",
        "-chardev", "stdio,id=output,signal=off",
        "-chardev", "file,id=status,path=" + os.path.join(work, "status.log"),
    ] + architecture.port_options(["output", "status"])


def test_started(status_log):
    try:
        with open(status_log, "rb") as stream:
            return STARTED_MARKER in stream.read()
    except OSError:
        return False


def run_guest(command, work, options, deadline):
    """The test's exit status. Raises GuestBootHang when the guest has not reached the test
    by BOOT_LIMIT_SECONDS (checked only where that comes before `deadline`)."""
    console_log = os.path.join(work, "console.log")
    status_log = os.path.join(work, "status.log")
    started = time.monotonic()
    boot_deadline = started + BOOT_LIMIT_SECONDS
    booting = boot_deadline < deadline
    guest = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             preexec_fn=kill_with_parent)
    timed_out = False
    output = sys.stdout.buffer
    with guest:
        while True:
            now = time.monotonic()
            if booting and test_started(status_log):
                booting = False
            if booting and now >= boot_deadline:
                guest.kill()
                guest.wait()
                raise GuestBootHang("guest did not reach the test in %d s; killed qemu (pid %d)\n%s"
                                    % (BOOT_LIMIT_SECONDS, guest.pid, console_tail(console_log)))
            remaining = deadline - now
            if remaining <= 0:
                timed_out = True
                guest.kill()  # only the qemu this runner started, by its pid
                break
            ready, _, _ = select.select([guest.stdout], [], [],
                                        min(remaining, 1.0) if booting else remaining)
            if ready:
                chunk = os.read(guest.stdout.fileno(), 65536)
                if not chunk:
                    break
                output.write(chunk)
                output.flush()
        guest.wait()
    elapsed = time.monotonic() - started

    with open(status_log, "rb") as stream:
        status_text = stream.read()
    match = EXIT_MARKER.search(status_text)
    if timed_out:
        raise GuestFailure("guest timed out after %d s; killed qemu (pid %d)\n%s"
                           % (options.timeout, guest.pid, console_tail(console_log)))
    if not match:
        raise GuestFailure("guest ended without reporting the test's exit status "
                           "(qemu exit code %d)\n%s" % (guest.returncode, console_tail(console_log)))
    kernel_messages = status_text[:match.start()].replace(STARTED_MARKER, b"").decode(
        errors="replace")
    if kernel_messages:
        sys.stderr.write("--- guest kernel messages during the test ---\n" + kernel_messages)
    if options.verbose:
        sys.stderr.write("run-in-guest: guest ran for %.2f s (%s)\n"
                         % (elapsed, command[command.index("-accel") + 1]))
    return int(match.group(1))


def console_tail(path, lines=40):
    try:
        with open(path, "rb") as stream:
            text = stream.read().decode(errors="replace").splitlines()
    except OSError:
        return ""
    return "--- guest console (last %d lines) ---\n%s" % (lines, "\n".join(text[-lines:]))


def files_below(paths):
    """The given files, and in place of each directory the files below it (links to files
    come as the files they lead to)."""
    files = []
    for path in paths:
        if os.path.isdir(path):
            for directory, _, names in sorted(os.walk(path)):
                files += [os.path.join(directory, name) for name in sorted(names)
                          if os.path.isfile(os.path.join(directory, name))]
        elif os.path.isfile(path):
            files.append(path)
        else:
            # A program or data the test needs from the host, such as tc or udevd.
            raise Unavailable("%s is missing on this machine" % path)
    return files


def parse_arguments():
    parser = argparse.ArgumentParser(
        description="Run a test program as root inside a qemu guest with evdev and uinput.")
    parser.add_argument("--cache", default=os.path.join(tempfile.gettempdir(),
                                                        "corvalen-guest-%d" % os.getuid()),
                        help="directory for the extracted kernel and the cached archives")
    parser.add_argument("--timeout", type=float, default=120,
                        help="seconds before the guest is killed (default 120)")
    parser.add_argument("--memory", type=int, default=1024, help="guest memory in MiB")
    parser.add_argument("--cpus", type=int, default=2, help="guest processors")
    parser.add_argument("--kernel", help="guest kernel image (default: newest /boot/vmlinuz-*)")
    parser.add_argument("--file", action="append", default=[], metavar="PATH",
                        help="extra host file to copy into the guest at the same path "
                             "(with the libraries it needs when it is a program); a "
                             "directory brings every file below it")
    parser.add_argument("--module", action="append", default=[], metavar="NAME",
                        help="extra kernel module to load in the guest, with the modules it "
                             "depends on (evdev and uinput are always loaded)")
    parser.add_argument("--env", action="append", default=[], metavar="NAME=VALUE",
                        help="extra variable for the test's environment")
    parser.add_argument("--verbose", action="store_true", help="report the guest's run time")
    parser.add_argument("--check-architecture", action="store_true",
                        help="only tell whether there is a test guest for this machine's "
                             "architecture (exit status 0) or not (77)")
    parser.add_argument("program", nargs="?")
    parser.add_argument("arguments", nargs=argparse.REMAINDER)
    return parser.parse_args()


def main():
    options = parse_arguments()
    if options.check_architecture:
        try:
            host_architecture()
            return 0
        except Unavailable as reason:
            sys.stderr.write("run-in-guest: %s\n" % reason)
            return SKIP_CODE
    if not options.program:
        sys.stderr.write("run-in-guest: no test program given\n")
        return 2
    program = os.path.abspath(options.program)
    cache = os.path.abspath(options.cache)
    try:
        if not os.path.isfile(program):
            raise GuestFailure("no such file: %s" % program)
        extra_files = files_below([os.path.abspath(f) for f in options.file])
        architecture = program_architecture(program)
        elf_files = [program] + [f for f in extra_files if is_elf(f)]
        for path in elf_files[1:]:
            if elf_facts(path).machine != architecture.elf_machine:
                raise Unavailable("%s is a program for another machine than the %s guest"
                                  % (path, architecture.kernel_flavour))
        qemu = shutil.which(architecture.qemu)
        if not qemu:
            raise Unavailable("%s is missing (install %s)" % (architecture.qemu,
                                                              architecture.packages))
        image, version = find_kernel(architecture, options.kernel)
        kernel = uncompressed_kernel(architecture, cache, image, version)
        modules = tuple(dict.fromkeys(architecture.modules + BASE_MODULES +
                                      tuple(options.module)))
        parts = [base_archive(cache, architecture, version, modules),
                 library_archive(cache, architecture, elf_files, extra_files)]
        work = tempfile.mkdtemp(prefix="corvalen-guest-")
        try:
            test_part = os.path.join(work, "test.cpio")
            test_archive(test_part, program, options.arguments,
                         guest_environment(options.env))
            initrd = os.path.join(work, "initrd.cpio")
            concatenate(parts + [test_part], initrd)
            command = qemu_command(architecture, qemu, kernel, initrd, work, options,
                                   kvm_usable(architecture, qemu, kernel, cache))
            deadline = time.monotonic() + options.timeout
            try:
                status = run_guest(command, work, options, deadline)
            except GuestBootHang as hang:
                sys.stderr.write("run-in-guest: %s\nrun-in-guest: booting it once more\n" % hang)
                status = run_guest(command, work, options, deadline)
        finally:
            shutil.rmtree(work, ignore_errors=True)
    except Unavailable as reason:
        if os.environ.get("CORVALEN_REQUIRE_ALL") == "1":
            sys.stderr.write("run-in-guest: cannot run the guest: %s\n" % reason)
            return 1
        sys.stderr.write("run-in-guest: skipped: %s\n" % reason)
        return SKIP_CODE
    except GuestFailure as failure:
        sys.stderr.write("run-in-guest: %s\n" % failure)
        return 1
    # The skip code belongs to the runner: a test that failed 77 times still fails.
    return 1 if status == SKIP_CODE else status


if __name__ == "__main__":
    sys.exit(main())
