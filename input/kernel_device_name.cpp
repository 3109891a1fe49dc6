#include "input/kernel_device_name.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// The kernel keeps names shorter than this; a longer file is none of its names.
constexpr qint64 MAX_NAME_BYTES = 4096;

} // namespace

QString kernel_device_name(const QString& path, const QString& sys_class_input) {
    const QString node = QFileInfo(QFileInfo(path).canonicalFilePath()).fileName();
    static const QRegularExpression event_node_name(QStringLiteral("^event[0-9]+$"));
    if (!event_node_name.match(node).hasMatch())
        return QString();
    QFile file(QDir(sys_class_input).filePath(node + QStringLiteral("/device/name")));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QByteArray name = file.read(MAX_NAME_BYTES);
    if (name.endsWith('\n'))
        name.chop(1);
    return QString::fromUtf8(name);
}
