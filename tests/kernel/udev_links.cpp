/*
 * Makes symbolic links by hand and records each path, so that the destructor deletes only paths
 * this object linked.
 */
#include "tests/kernel/udev_links.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString BY_ID = QStringLiteral("/dev/input/by-id");

QString udev_word(QString text) {
    return text.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral("_"));
}

} // namespace

TestDeviceDescription usb_test_mouse(const QString& model) {
    TestDeviceDescription description = WHEEL_MOUSE;
    description.name = (TEST_MOUSE_MAKER + QLatin1Char(' ') + model).toStdString();
    return description;
}

UdevLinks::~UdevLinks() {
    remove_all();
}

QString UdevLinks::add_usb_mouse(const QString& maker, const QString& model,
                                 const QString& event_node) {
    if (!QDir().mkpath(BY_ID))
        return QString();
    // Maker "Acme" and model "Scope Mouse" give usb-Acme_Scope_Mouse-event-mouse.
    const QString link =
        BY_ID + QStringLiteral("/usb-%1_%2-event-mouse").arg(udev_word(maker), udev_word(model));
    // QFile::link does not overwrite, so a link left at this path has to go first; the removal
    // takes the link, not the node behind it.
    QFile::remove(link);
    // Relative, as udev makes them.
    if (!QFile::link(QStringLiteral("../") + QFileInfo(event_node).fileName(), link))
        return QString();
    made_ << link;
    return link;
}

void UdevLinks::remove_all() {
    for (const QString& link : made_)
        QFile::remove(link);
    // Forgetting the paths makes a later call, such as the destructor's, do nothing.
    made_.clear();
}
