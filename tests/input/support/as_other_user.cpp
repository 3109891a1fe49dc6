#include "tests/input/support/as_other_user.h"

#include "input/capture_worker.h"
#include "input/detect_worker.h"

#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr uid_t NOBODY = 65534;

// The direct connection runs the lambda in the emitting thread, with no event loop needed; text is
// read only after wait.
template <typename Worker> QString first_error_of(Worker& worker) {
    QString text;
    QObject::connect(
        &worker, &Worker::error_signal, &worker,
        [&text](const QString& message) {
            if (text.isEmpty())
                text = "error " + message;
        },
        Qt::DirectConnection);
    worker.start();
    worker.wait();
    return text;
}

} // namespace

QString run_as_other_user(const std::function<QString()>& body) {
    // A thread of its own rather than a child process: a fork of a process whose threads may
    // still hold a lock (one that has just ended its worker and is freeing its memory) can
    // leave the child waiting on it for good. The raw system calls change the credentials of
    // the calling thread alone, where glibc's wrappers would change every thread's: the body
    // and the threads it starts run as nobody, the rest of the test stays root.
    QString answer;
    std::thread([&] {
        const bool dropped =
            ::getuid() != 0 || (::syscall(SYS_setgroups, 0, nullptr) == 0 &&
                                ::syscall(SYS_setresgid, NOBODY, NOBODY, NOBODY) == 0 &&
                                ::syscall(SYS_setresuid, NOBODY, NOBODY, NOBODY) == 0);
        answer = dropped ? body() : QStringLiteral("not run: the thread could not become nobody");
    }).join();
    return answer;
}

QString run_to_first_error(CaptureWorker& worker) {
    return first_error_of(worker);
}

QString run_to_first_error(DetectWorker& worker) {
    return first_error_of(worker);
}
