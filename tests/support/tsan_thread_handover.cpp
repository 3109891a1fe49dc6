// Lets ThreadSanitizer see the handover at the end of a QThread. Qt 5 is not instrumented
// and wakes QThread::wait() through its own futex-based mutex, so everything a worker did
// would look unordered with what its owner does after wait() returned. These definitions
// take the place of Qt's own QThread::start and QThread::wait in programs built with
// -fsanitize=thread, call Qt's, and mark the thread's end as a release that a successful
// wait acquires.

#include <QThread>
#include <QVariant>
#include <dlfcn.h>

extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);

namespace {

template <typename Function> Function qt_own(const char* symbol) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, symbol));
}

bool acquired_if_ended(QThread* thread, bool ended) {
    if (ended)
        __tsan_acquire(thread);
    return ended;
}

} // namespace

void QThread::start(Priority priority) {
    static const auto qt_start =
        qt_own<void (*)(QThread*, Priority)>("_ZN7QThread5startENS_8PriorityE");
    static const char* const marked = "corvalen_tsan_release_at_end";
    if (!property(marked).toBool()) {
        setProperty(marked, true);
        // Emitted on the thread itself once run() has returned.
        connect(
            this, &QThread::finished, this, [this] { __tsan_release(this); }, Qt::DirectConnection);
    }
    qt_start(this, priority);
}

bool QThread::wait(QDeadlineTimer deadline) {
    static const auto qt_wait =
        qt_own<bool (*)(QThread*, QDeadlineTimer)>("_ZN7QThread4waitE14QDeadlineTimer");
    return acquired_if_ended(this, qt_wait(this, deadline));
}

bool QThread::wait(unsigned long time) {
    static const auto qt_wait = qt_own<bool (*)(QThread*, unsigned long)>("_ZN7QThread4waitEm");
    return acquired_if_ended(this, qt_wait(this, time));
}
