#include "settings/unreadable_copy.h"

#include "settings/file_owner.h"

#include <QFile>
#include <QTemporaryFile>
#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// More is no longer a user's file kept, but a loop that keeps making unreadable files.
constexpr int MOST_COPIES = 100;
constexpr size_t CHUNK_BYTES = 1 << 16;

QString copy_name(const QString& path, int number) {
    const QString name = path + QStringLiteral(".unreadable");
    return number == 0 ? name : name + QLatin1Char('.') + QString::number(number);
}

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// A chunk of a file, on the stack: the fortified read checks each read against its size.
using Chunk = std::array<char, CHUNK_BYTES>;

// As much of `chunk` read from `fd` as the file has left; less only at its end. False on an
// error.
bool read_chunk(int fd, Chunk& chunk, size_t& got) {
    got = 0;
    while (got < chunk.size()) {
        const ssize_t n = ::read(fd, chunk.data() + got, chunk.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return true;
}

bool write_all(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// True when the regular file `candidate` (not a link) holds the bytes `path` holds.
bool same_bytes(const QString& path, const QString& candidate) {
    struct stat original {};
    struct stat other {};
    if (::stat(native(path).constData(), &original) != 0 ||
        ::lstat(native(candidate).constData(), &other) != 0 || !S_ISREG(other.st_mode))
        return false;
    if (original.st_dev == other.st_dev && original.st_ino == other.st_ino)
        return true;
    if (original.st_size != other.st_size)
        return false;
    const FileDescriptor one(::open(native(path).constData(), O_RDONLY | O_CLOEXEC));
    const FileDescriptor two(
        ::open(native(candidate).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (one.get() < 0 || two.get() < 0)
        return false;
    Chunk a;
    Chunk b;
    for (;;) {
        size_t got_a = 0;
        size_t got_b = 0;
        if (!read_chunk(one.get(), a, got_a) || !read_chunk(two.get(), b, got_b) ||
            got_a != got_b ||
            !std::equal(a.begin(), a.begin() + static_cast<ptrdiff_t>(got_a), b.begin()))
            return false;
        if (got_a == 0)
            return true;
    }
}

// 0 once `name` holds the bytes of `path`, else the error number (EEXIST: the name was
// taken meanwhile). The copy is written under a temporary name beside `name` and linked to
// it whole, so that `name` never holds a part of the file.
int copy_as(const QString& path, const QString& name) {
    const FileDescriptor source(::open(native(path).constData(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (source.get() < 0 || ::fstat(source.get(), &status) != 0)
        return errno;
    QTemporaryFile copy(name + QStringLiteral(".XXXXXX"));
    errno = 0;
    if (!copy.open())
        return errno != 0 ? errno : EACCES;
    // The user's file, with its permissions: a copy of a private file stays private.
    if (const std::optional<FileOwner> owner = owner_for_saving(path))
        give_file_to(copy.handle(), *owner);
    if (::fchmod(copy.handle(), status.st_mode & 0777) != 0)
        return errno;
    Chunk buffer;
    for (;;) {
        size_t got = 0;
        if (!read_chunk(source.get(), buffer, got))
            return errno;
        if (got == 0)
            break;
        if (!write_all(copy.handle(), buffer.data(), got))
            return errno;
    }
    if (::fsync(copy.handle()) != 0)
        return errno;
    if (::link(native(copy.fileName()).constData(), native(name).constData()) != 0)
        return errno;
    return 0; // the temporary name goes with `copy`
}

} // namespace

KeptCopy keep_unreadable_copy(const QString& path) {
    for (int number = 0; number < MOST_COPIES; ++number) {
        const QString name = copy_name(path, number);
        struct stat status {};
        if (::lstat(native(name).constData(), &status) == 0) {
            if (same_bytes(path, name))
                return {name, QString()};
            continue;
        }
        // A link to a file elsewhere is kept as the file it leads to.
        int error = ::linkat(AT_FDCWD, native(path).constData(), AT_FDCWD, native(name).constData(),
                             AT_SYMLINK_FOLLOW) == 0
                        ? 0
                        : errno;
        if (error != 0 && error != EEXIST)
            error = copy_as(path, name);
        if (error == 0)
            return {name, QString()};
        if (error != EEXIST)
            return {QString(), QStringLiteral("%1: %2").arg(name, qt_error_string(error))};
    }
    return {QString(), QStringLiteral("%1 copies of other files are there already: %2 to %3")
                           .arg(MOST_COPIES)
                           .arg(copy_name(path, 0), copy_name(path, MOST_COPIES - 1))};
}
