/*
 * Listens to a driver through indiserver as one more client and keeps its reports of the two
 * motion vectors in arrival order. Opening the watch sends the two requests, and nothing is read
 * until mark() or since_mark() drains the socket. Both go through the same reader, so mark() has
 * to come before the stop is sent, or the answer may be dropped with the older reports.
 */
#include "tests/support/indi/motion_watch.h"

#include "tests/support/indi/recording_indi_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

MotionWatch::~MotionWatch() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool MotionWatch::open(int port, const QString& device) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback_address(port);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return false;
    QByteArray ask;
    for (const char* name : {"TELESCOPE_MOTION_WE", "TELESCOPE_MOTION_NS"})
        ask += "<getProperties version=\"1.7\" device=\"" + device.toHtmlEscaped().toUtf8() +
               "\" name=\"" + name + "\"/>\n";
    return ::send(fd_, ask.constData(), static_cast<size_t>(ask.size()), MSG_NOSIGNAL) ==
           ask.size();
}

void MotionWatch::read_what_came() {
    char chunk[65536];
    // The zero time-out makes poll return at once when nothing is waiting. An element that has
    // only partly arrived stays in parser_ and is completed by a later call.
    for (pollfd entry{fd_, POLLIN, 0}; ::poll(&entry, 1, 0) > 0 && (entry.revents & POLLIN);) {
        const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
        if (got <= 0)
            return;
        QList<IndiElement> elements;
        parser_.feed(QByteArray(chunk, static_cast<int>(got)), &elements);
        for (const IndiElement& element : elements) {
            // indiserver also passes on what other clients ask of the driver (newSwitchVector):
            // only the driver's own reports count.
            if (element.kind != QLatin1String("setSwitchVector") &&
                element.kind != QLatin1String("defSwitchVector"))
                continue;
            const bool west_east = element.name() == QLatin1String("TELESCOPE_MOTION_WE");
            if (!west_east && element.name() != QLatin1String("TELESCOPE_MOTION_NS"))
                continue;
            MotionReport report{west_east, element.attribute(QStringLiteral("state")), false};
            for (const IndiChild& member : element.children)
                report.any_on = report.any_on || member.text.trimmed() == QLatin1String("On");
            reports_ << report;
        }
    }
}

void MotionWatch::mark() {
    read_what_came();
    reports_.clear();
}

QVector<MotionReport> MotionWatch::since_mark() {
    read_what_came();
    return reports_;
}

bool stop_confirmed_in(const QVector<MotionReport>& reports, bool west_east) {
    for (const MotionReport& report : reports) {
        // Busy with every switch off is not yet a confirmation; a following Idle or Ok report of
        // the same axis is.
        if (report.west_east == west_east && !report.any_on &&
            report.state != QLatin1String("Alert") && report.state != QLatin1String("Busy"))
            return true;
    }
    return false;
}
