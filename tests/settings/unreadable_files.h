#pragma once

// What the tests of unreadable settings files share: the files users make that cannot be
// read, as Qt Test rows, and the means to write and compare them.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtTest>
#include <algorithm>
#include <sys/fsuid.h>
#include <unistd.h>

// Rows of a settings file that cannot be read: its text, blanks after it (a file far longer
// than any settings file), and where and why, as the note gives them.
inline void add_unreadable_file_rows() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("padding");
    QTest::addColumn<QString>("where");

    QTest::newRow("key given twice")
        << QByteArray("[Settings]\ndevice_name = EQ6\ndevice_name = AZ-GTi\n") << qint64(0)
        << "line 3: the key \"device_name\" is given twice in [Settings]";
    QTest::newRow("one Latin-1 byte")
        << QByteArray("[Settings]\ndevice_name = Teleskop Gro\xdf\nexternal_mouse_path = /p\n")
        << qint64(0) << "line 2: not UTF-8 text";
    QTest::newRow("100 MB") << QByteArray("[Settings]\ndevice_name = EQ6\n") << qint64(100 << 20)
                            << "it is 104857629 bytes long; a settings file has at most 1048576";
    QTest::newRow("key before any section")
        << QByteArray("device_name = EQ6\n[Settings]\nsound_volume = 20\n") << qint64(0)
        << "line 1: a setting before the first [section] line";
}

// `head`, then `padding` blanks.
inline bool write_padded(const QString& path, const QByteArray& head, qint64 padding) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(head) != head.size())
        return false;
    const QByteArray blanks(1 << 20, ' ');
    for (qint64 left = padding; left > 0; left -= blanks.size()) {
        const qint64 size = std::min<qint64>(left, blanks.size());
        if (file.write(blanks.constData(), size) != size)
            return false;
    }
    return true;
}

// Whether the two files hold the same bytes, read a chunk at a time.
inline bool same_bytes(const QString& one, const QString& other) {
    QFile a(one);
    QFile b(other);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.size() != b.size())
        return false;
    while (!a.atEnd()) {
        if (a.read(1 << 20) != b.read(1 << 20))
            return false;
    }
    return true;
}

// Permission bits bind root too while this lives: the calling thread's file access runs
// as user nobody (with root's group still).
class AsUnprivilegedUser {
public:
    AsUnprivilegedUser()
        : switched_(geteuid() == 0) {
        if (switched_)
            setfsuid(NOBODY);
    }
    ~AsUnprivilegedUser() {
        if (switched_)
            setfsuid(0);
    }
    AsUnprivilegedUser(const AsUnprivilegedUser&) = delete;
    AsUnprivilegedUser& operator=(const AsUnprivilegedUser&) = delete;

private:
    static constexpr uid_t NOBODY = 65534;
    bool switched_;
};
