// Suppressions that sanitizer builds carry inside every program, so that they hold in
// the qemu guest of the kernel tests as well as on the host. Qt is not instrumented;
// only what Qt does on its own is listed here, never our own code.

extern "C" {

const char* __lsan_default_suppressions()
{
    // Qt's offscreen platform plugin never frees its screen and cursor objects.
    return "leak:libqoffscreen.so\n";
}

} // extern "C"
