#pragma once

// An INDI client at the level of the socket, for tests that check what a server writes
// element by element: it connects to 127.0.0.1, writes bytes as given, and reads the
// server's stream as elements.

#include "tests/support/indi/indi_stream_parser.h"
#include "tests/support/indi/scoped_fd.h"

#include <QByteArray>
#include <QList>
#include <functional>

class RawIndiSession {
public:
    // False when nothing listens on the port.
    bool open(int port);
    bool write(const QByteArray& bytes);
    // Reads until `done` holds for an element; every element read, that one included, is
    // appended to `*read`. False when the server closed first or `timeout_ms` passed.
    bool read_until(const std::function<bool(const IndiElement&)>& done, QList<IndiElement>* read,
                    int timeout_ms);
    // True once the server has closed the connection; what it wrote before is dropped.
    bool read_to_end(int timeout_ms);
    int fd() const { return fd_.get(); }

private:
    // One read of what the server has written; false at its end of stream or an error.
    bool receive(int timeout_ms);

    ScopedFd fd_;
    IndiStreamParser parser_;
    QList<IndiElement> parsed_; // read but not yet handed out
    bool ended_ = false;
};
