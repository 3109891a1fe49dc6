// Suppressions that sanitizer builds carry inside every program, so that they hold in
// the qemu guest of the kernel tests as well as on the host. Qt is not instrumented;
// only what Qt does on its own is listed here, never our own code.

extern "C" {

const char* __lsan_default_suppressions() {
    // Qt's offscreen platform plugin never frees its screen and cursor objects.
    return "leak:libqoffscreen.so\n";
}

const char* __tsan_default_options()
{
    // Tests that check what another user may do fork a child that drops its rights and
    // then starts a worker; the QtTest watchdog thread makes every test multi-threaded.
    return "die_after_fork=0";
}

const char* __tsan_default_suppressions() {
    // QThread wakes its waiters through a QWaitCondition of its own and Qt's futex-based
    // QMutex, which ThreadSanitizer cannot see; the wait condition is then destroyed with
    // the QThread. Only frames inside Qt's QWaitCondition match.
    return "race:QWaitCondition::~QWaitCondition\n";
}

} // extern "C"
