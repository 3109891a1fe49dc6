#include "input/pointing_devices.h"

#include "input/stable_device_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <climits>
#include <linux/input-event-codes.h>

namespace {

// The kernel keeps a device's name and its key bitmap far shorter than this.
constexpr qint64 MAX_ATTRIBUTE_BYTES = 4096;
// The words of a sysfs bitmap are the kernel's longs.
constexpr int BITS_PER_WORD = int(sizeof(long) * CHAR_BIT);

// The keys that typing needs, as corvalen-allow-mouse counts them: Enter, the digits 1 to
// 0, and the three rows of letters.
bool is_typing_key(int code) {
    return code == KEY_ENTER || (code >= KEY_1 && code <= KEY_0) ||
           (code >= KEY_Q && code <= KEY_P) || (code >= KEY_A && code <= KEY_L) ||
           (code >= KEY_Z && code <= KEY_M);
}

struct EventDevice {
    QString node_name; // "event7"
    QString name;
    QVector<int> keys;
};

QByteArray read_attribute(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray value = file.read(MAX_ATTRIBUTE_BYTES);
    if (value.endsWith('\n'))
        value.chop(1);
    return value;
}

// The key and button codes of a sysfs bitmap: hexadecimal words, the most significant
// first, the leading empty ones left out.
QVector<int> codes_of(const QByteArray& bitmap) {
    QVector<int> codes;
    const QList<QByteArray> words = bitmap.simplified().split(' ');
    for (int i = 0; i < words.size(); ++i) {
        bool valid = false;
        const qulonglong word = words[i].toULongLong(&valid, 16);
        if (!valid)
            return {};
        const int first_code = (words.size() - 1 - i) * BITS_PER_WORD;
        for (int bit = 0; bit < BITS_PER_WORD; ++bit) {
            if ((word >> bit) & 1)
                codes.push_back(first_code + bit);
        }
    }
    return codes;
}

int node_number(const QString& node_name) {
    bool valid = false;
    const int number = node_name.mid(5).toInt(&valid);
    return valid ? number : INT_MAX;
}

QVector<EventDevice> event_devices(const QString& sys_class_input) {
    static const QRegularExpression event_node_name(QStringLiteral("^event[0-9]+$"));
    QVector<EventDevice> devices;
    const QDir classes(sys_class_input);
    for (const QString& node_name : classes.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (!event_node_name.match(node_name).hasMatch())
            continue;
        const QString device = classes.filePath(node_name + QStringLiteral("/device"));
        devices.push_back({node_name,
                           QString::fromUtf8(read_attribute(device + QStringLiteral("/name"))),
                           codes_of(read_attribute(device + QStringLiteral("/capabilities/key")))});
    }
    std::sort(devices.begin(), devices.end(), [](const EventDevice& a, const EventDevice& b) {
        return node_number(a.node_name) < node_number(b.node_name);
    });
    return devices;
}

bool has_left_button(const EventDevice& device) {
    return device.keys.contains(BTN_LEFT);
}

} // namespace

QVector<PointingDevice> list_pointing_devices(const QString& sys_class_input,
                                              const QString& input_directory) {
    const QVector<DeviceLink> links = read_device_links(input_directory);
    QVector<PointingDevice> pointing;
    for (const EventDevice& device : event_devices(sys_class_input)) {
        if (!has_left_button(device) ||
            std::any_of(device.keys.begin(), device.keys.end(), is_typing_key))
            continue;
        const QString node = QDir(input_directory).filePath(device.node_name);
        const QString canonical = QFileInfo(node).canonicalFilePath();
        const QString path = canonical.isEmpty() ? node : choose_stable_path(canonical, links);
        pointing.push_back({device.name, path == canonical ? node : path, node});
    }
    return pointing;
}

bool mouse_readable(const QString& sys_class_input, const QString& input_directory) {
    const QVector<EventDevice> devices = event_devices(sys_class_input);
    return std::any_of(devices.begin(), devices.end(), [&](const EventDevice& device) {
        return has_left_button(device) &&
               QFileInfo(QDir(input_directory).filePath(device.node_name)).isReadable();
    });
}

bool is_stable_link(const QString& path, const QString& input_directory) {
    const QDir input(input_directory);
    const QString folder = QFileInfo(path).path();
    return QDir::isAbsolutePath(path) && QDir::cleanPath(path) == path &&
           QFileInfo(path).isSymLink() &&
           (folder == input.filePath(QStringLiteral("by-id")) ||
            folder == input.filePath(QStringLiteral("by-path")));
}
