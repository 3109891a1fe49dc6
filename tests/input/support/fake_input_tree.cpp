/*
 * Builds made-up sysfs and device folders on disk under a temporary directory. Each call to add
 * writes the name and key bitmap files, then an empty plain file in place of the node, and last
 * the link if one was asked for; the two free functions prepare the bitmap text it takes. A file
 * that cannot be written ends the test program at once.
 */
#include "tests/input/support/fake_input_tree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <climits>

namespace {

constexpr int BITS_PER_WORD = int(sizeof(long) * CHAR_BIT);

void write(const QString& path, const QString& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
        qFatal("cannot write %s", qPrintable(path));
}

} // namespace

// The codes must not be empty, as the largest one sets the number of words. With a 64-bit long,
// code 272 is bit 16 of word 4, which gives "10000 0 0 0 0".
QString key_bitmap_of(const QVector<int>& codes) {
    const int top = *std::max_element(codes.begin(), codes.end());
    QVector<qulonglong> words(top / BITS_PER_WORD + 1, 0);
    for (int code : codes)
        words[code / BITS_PER_WORD] |= 1ULL << (code % BITS_PER_WORD);
    QStringList text;
    for (int i = words.size() - 1; i >= 0; --i)
        text << QString::number(words[i], 16);
    return text.join(QLatin1Char(' '));
}

QVector<int> key_range(int first, int last) {
    QVector<int> codes;
    for (int code = first; code <= last; ++code)
        codes << code;
    return codes;
}

FakeInputTree::FakeInputTree()
    : root_(QDir::tempPath() + QStringLiteral("/XXXXXX")) {}

QString FakeInputTree::add(const QString& node, const QString& name, const QString& key_bitmap,
                           const QString& link) {
    const QString device = sys() + QLatin1Char('/') + node + QStringLiteral("/device");
    QDir().mkpath(device + QStringLiteral("/capabilities"));
    write(device + QStringLiteral("/name"), name + QLatin1Char('\n'));
    write(device + QStringLiteral("/capabilities/key"), key_bitmap + QLatin1Char('\n'));
    QDir().mkpath(dev());
    write(dev() + QLatin1Char('/') + node, QString());
    if (link.isEmpty())
        return dev() + QLatin1Char('/') + node;
    const QString link_path = dev() + QLatin1Char('/') + link;
    QDir().mkpath(QFileInfo(link_path).path());
    // The target is relative to the link's own folder, so it fits a link exactly one folder below
    // dev(), such as one in by-id.
    QFile::link(QStringLiteral("../") + node, link_path);
    return link_path;
}
