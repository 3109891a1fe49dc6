// Settings that sanitizer builds carry inside every program, so that they hold in the qemu
// guest of the kernel tests as well as on the host. Qt is not instrumented; what is set
// here concerns only what Qt does on its own, never our own code.

extern "C" {

const char* __lsan_default_suppressions() {
    // Qt's offscreen platform plugin never frees its screen and cursor objects; its Wayland
    // platform leaves some of the display's objects to the end of the process.
    return "leak:libqoffscreen.so\n"
           "leak:libwayland-client.so\n";
}

const char* __tsan_default_options() {
    // die_after_fork=0: tests that check what another user may do fork a child that drops
    // its rights and then starts a worker; the QtTest watchdog thread makes every test
    // multi-threaded.
    // ignore_noninstrumented_modules=1: the memory Qt's own code touches through memcpy,
    // memmove or the pthread calls of QWaitCondition counts as unseen, like the rest of
    // what Qt touches. Qt orders those accesses with its futex-based QMutex, which
    // ThreadSanitizer cannot see, so they would look like races between Qt's internals.
    return "die_after_fork=0:ignore_noninstrumented_modules=1";
}

const char* __tsan_default_suppressions() {
    // Qt copies a queued signal's arguments (MountCheck, say) with QMetaType::create on the
    // sender's thread and hands them to the receiver's through its futex-based event queue,
    // which ThreadSanitizer cannot see: the copy and its reader would look unordered.
    return "race:QMetaType::create\n";
}

} // extern "C"
