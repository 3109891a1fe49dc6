/*
 * Forks a child that gives up root, runs the test body and sends its text back through a pipe,
 * which the parent reads to the end before reaping the child. The worker helpers are meant for
 * such a body: they block until the worker's thread ends and hand back its first error as text.
 */
#include "tests/input/support/as_other_user.h"

#include "input/capture_worker.h"
#include "input/detect_worker.h"

#include <QByteArray>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t NOBODY = 65534;

void write_all(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            return;
        done += n;
    }
}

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
    int channel[2];
    if (::pipe(channel) != 0)
        return QStringLiteral("child failed: no pipe");
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return QStringLiteral("child failed: no fork");
    }
    if (child == 0) {
        ::close(channel[0]);
        // Groups and gid go first: after setuid the process would no longer have the right to
        // change them.
        const bool dropped = ::getuid() != 0 || (::setgroups(0, nullptr) == 0 &&
                                                 ::setgid(NOBODY) == 0 && ::setuid(NOBODY) == 0);
        write_all(channel[1], dropped ? body().toUtf8() : QByteArray("child failed: setuid"));
        ::_exit(0);
    }
    ::close(channel[1]);
    QByteArray answer;
    char buffer[512];
    // Reads before waitpid, because a child whose answer overfills the pipe blocks until someone
    // reads.
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<int>(n));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status))
        return QStringLiteral("child failed: ended by a signal");
    return QString::fromUtf8(answer);
}

QString run_to_first_error(CaptureWorker& worker) {
    return first_error_of(worker);
}

QString run_to_first_error(DetectWorker& worker) {
    return first_error_of(worker);
}
