// The path kept for a chosen device: the most stable link that leads to it, read from the
// links that exist; and the device's name read from sysfs.

#include "input/kernel_device_name.h"
#include "input/stable_device_path.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString MOUSE_BY_ID =
    QStringLiteral("/dev/input/by-id/usb-Logitech_USB_Optical_Mouse-event-mouse");
const QString MOUSE_BY_PATH =
    QStringLiteral("/dev/input/by-path/pci-0000:00:14.0-usb-0:2:1.0-event-mouse");

// Each entry "link -> target".
QVector<DeviceLink> link_table(const QStringList& entries) {
    // Each entry needs the separator " -> " with its spaces, since both halves are taken by index:
    // the link first, then its target.
    QVector<DeviceLink> links;
    for (const QString& entry : entries) {
        const QStringList sides = entry.split(QStringLiteral(" -> "));
        links.push_back({sides.at(0), sides.at(1)});
    }
    return links;
}

// Makes the parent directories too, so that a deep path such as sys/event4/device/name can be
// given whole. Empty bytes succeed and leave an empty file, as 0 bytes written equals a size of 0.
bool write_file(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// udev's links are relative ("../event3"), so are these.
bool make_link(const QString& directory, const QString& link, const QString& target) {
    QDir().mkpath(QFileInfo(QDir(directory).filePath(link)).path());
    // The target is stored as the text given and resolved from the link's own directory:
    // "../event1" in by-id leads to event1 beside by-id. It need not exist, which lets the tests
    // make broken links.
    return QFile::link(target, QDir(directory).filePath(link));
}

} // namespace

// Tests the choice in two layers: first on a table of links held in memory, with no files at all,
// then through links read from a temporary directory. The device name is likewise read from a fake
// sysfs tree, so no real device is needed.
class TestStableDevicePath : public QObject {
    Q_OBJECT

private slots:
    void chooses_the_most_stable_link_data();
    void chooses_the_most_stable_link();
    void reads_the_links_that_exist_data();
    void reads_the_links_that_exist();
    void names_the_device_from_sysfs_data();
    void names_the_device_from_sysfs();
};

void TestStableDevicePath::chooses_the_most_stable_link_data() {
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QString>("chosen");

    // The rows fix this ranking: by-id ending in -event-mouse, any other by-id, by-path ending in
    // -event-mouse, any other by-path, and last the node itself.
    const QString node = QStringLiteral("/dev/input/event3");
    QTest::newRow("no links: the node") << QStringList{} << node;
    // The by-path link is listed first, so simply taking the first link would fail.
    QTest::newRow("by-id before by-path")
        << QStringList{MOUSE_BY_PATH + " -> " + node, MOUSE_BY_ID + " -> " + node} << MOUSE_BY_ID;
    QTest::newRow("by-path when there is no by-id")
        << QStringList{MOUSE_BY_PATH + " -> " + node} << MOUSE_BY_PATH;
    // The expected link comes second both in the table and by name, as "event-if01" sorts before
    // "if01-event-mouse". Only its ending can put it ahead.
    QTest::newRow("by-id -event-mouse before other by-id")
        << QStringList{"/dev/input/by-id/usb-Acme_Combo-event-if01 -> " + node,
                       "/dev/input/by-id/usb-Acme_Combo-if01-event-mouse -> " + node}
        << "/dev/input/by-id/usb-Acme_Combo-if01-event-mouse";
    QTest::newRow("any by-id before by-path -event-mouse")
        << QStringList{MOUSE_BY_PATH + " -> " + node,
                       "/dev/input/by-id/usb-Acme_Combo-event-kbd -> " + node}
        << "/dev/input/by-id/usb-Acme_Combo-event-kbd";
    // The plain name is a prefix of the other and sorts before it, so here too the ending must
    // outweigh the order of names.
    QTest::newRow("by-path -event-mouse before plain by-path")
        << QStringList{"/dev/input/by-path/platform-i8042-serio-1-event -> " + node,
                       "/dev/input/by-path/platform-i8042-serio-1-event-mouse -> " + node}
        << "/dev/input/by-path/platform-i8042-serio-1-event-mouse";
    // Only the node's own links count: the other mouse's better link is not this mouse.
    QTest::newRow("links of other nodes are not the device's")
        << QStringList{MOUSE_BY_ID + " -> /dev/input/event4", MOUSE_BY_PATH + " -> " + node,
                       "/dev/input/by-id/usb-Acme-event-mouse -> /dev/input/event30"}
        << MOUSE_BY_PATH;
    // "/dev/input/event31" begins with "/dev/input/event3", so targets must be compared whole and
    // not by prefix.
    QTest::newRow("no link of this node among others' links")
        << QStringList{MOUSE_BY_ID + " -> /dev/input/event31"} << node;
    // This row and the next hold the same two links in opposite order and expect the same answer,
    // so the path kept does not depend on how a directory happens to be listed.
    QTest::newRow("equal links: the first by name, table in one order")
        << QStringList{"/dev/input/by-id/usb-B-event-mouse -> " + node,
                       "/dev/input/by-id/usb-A-event-mouse -> " + node}
        << "/dev/input/by-id/usb-A-event-mouse";
    QTest::newRow("equal links: the first by name, table in the other order")
        << QStringList{"/dev/input/by-id/usb-A-event-mouse -> " + node,
                       "/dev/input/by-id/usb-B-event-mouse -> " + node}
        << "/dev/input/by-id/usb-A-event-mouse";
    // The by-label link ends in -event-mouse and still loses to the bare node: the ending counts
    // only inside by-id and by-path.
    QTest::newRow("links outside by-id and by-path are not kept")
        << QStringList{"/dev/input/mouse-for-telescope -> " + node,
                       "/dev/input/by-label/scope-event-mouse -> " + node}
        << node;
}

void TestStableDevicePath::chooses_the_most_stable_link() {
    QFETCH(QStringList, links);
    QFETCH(QString, chosen);
    QCOMPARE(choose_stable_path(QStringLiteral("/dev/input/event3"), link_table(links)), chosen);
}

void TestStableDevicePath::reads_the_links_that_exist_data() {
    QTest::addColumn<QString>("node");   // in the fake /dev/input
    QTest::addColumn<QString>("chosen"); // likewise

    QTest::newRow("by-id link") << "event1"
                                << "by-id/usb-Acme_Mouse-event-mouse";
    QTest::newRow("by-path link only") << "event2"
                                       << "by-path/platform-i8042-serio-1-event-mouse";
    QTest::newRow("no link") << "event3"
                             << "event3";
    // No event9 is made in the fake directory, yet a by-id link names it as its target. The link
    // must not be chosen, and the path comes back as it was given.
    QTest::newRow("only a broken link once led here") << "event9"
                                                      << "event9";
    // The given by-path link and the expected by-id link both lead to event1. The answer is the
    // best link of the node behind the path, not the path given.
    QTest::newRow("a link given: its own best") << "by-path/pci-0:2:1.0-event-mouse"
                                                << "by-id/usb-Acme_Mouse-event-mouse";
}

void TestStableDevicePath::reads_the_links_that_exist() {
    QFETCH(QString, node);
    QFETCH(QString, chosen);

    QTemporaryDir input;
    QVERIFY(input.isValid());
    const QString dir = input.path();
    for (const char* name : {"event1", "event2", "event3", "event10"})
        QVERIFY(write_file(QDir(dir).filePath(name), {}));
    QVERIFY(make_link(dir, "by-id/usb-Acme_Mouse-event-mouse", "../event1"));
    QVERIFY(make_link(dir, "by-path/pci-0:2:1.0-event-mouse", "../event1"));
    QVERIFY(make_link(dir, "by-path/platform-i8042-serio-1-event-mouse", "../event2"));
    // Dangles on purpose, since event9 is not among the files made above.
    QVERIFY(make_link(dir, "by-id/usb-Gone_Mouse-event-mouse", "../event9"));
    QVERIFY(make_link(dir, "by-id/usb-Acme_Keyboard-event-kbd", "../event10"));
    // A plain file among the links, with the ending that ranks highest; no row expects it to be
    // chosen.
    QVERIFY(write_file(QDir(dir).filePath("by-id/not-a-link-event-mouse"), {}));

    // The second argument puts the temporary directory in the place of /dev/input. Its name
    // differs from run to run, so the rows hold only the part below it and both sides are
    // completed here.
    QCOMPARE(stable_device_path(QDir(dir).filePath(node), dir), QDir(dir).filePath(chosen));
}

void TestStableDevicePath::names_the_device_from_sysfs_data() {
    QTest::addColumn<QString>("path"); // in the fake /dev/input
    QTest::addColumn<QString>("name");

    QTest::newRow("event node") << "event4"
                                << "Acme Optical Mouse";
    QTest::newRow("link to it") << "by-id/usb-Acme-event-mouse"
                                << "Acme Optical Mouse";
    // The file holds "Ünïcode\nMouse\n": the line break at the end is dropped, the one inside
    // stays, and the bytes are read as UTF-8.
    QTest::newRow("name with a line break inside")
        << "event5" << QString::fromUtf8("Ünïcode\nMouse");
    // The node event6 exists but has no name file under sys, which gives an empty name.
    QTest::newRow("unknown to sysfs") << "event6"
                                      << "";
    // A name file does exist for mouse0 in the fake sysfs, so the empty result must come from the
    // node's own name and not from a missing file.
    QTest::newRow("not an event node") << "mouse0"
                                       << "";
    QTest::newRow("broken link") << "by-id/usb-Gone-event-mouse"
                                 << "";
    QTest::newRow("no such path") << "event40"
                                  << "";
}

void TestStableDevicePath::names_the_device_from_sysfs() {
    QFETCH(QString, path);
    QFETCH(QString, name);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString input = root.filePath("input");
    // Two separate trees under one root: input holds the nodes and links, sys holds each node's
    // name at <node>/device/name.
    const QString sys = root.filePath("sys");
    for (const char* node : {"event4", "event5", "event6", "mouse0"})
        QVERIFY(write_file(QDir(input).filePath(node), {}));
    QVERIFY(make_link(input, "by-id/usb-Acme-event-mouse", "../event4"));
    QVERIFY(make_link(input, "by-id/usb-Gone-event-mouse", "../event9"));
    // The kernel ends this attribute with a line break, so the fake files do as well.
    QVERIFY(write_file(sys + "/event4/device/name", "Acme Optical Mouse\n"));
    QVERIFY(
        write_file(sys + "/event5/device/name", QString::fromUtf8("Ünïcode\nMouse\n").toUtf8()));
    QVERIFY(write_file(sys + "/mouse0/device/name", "Not An Event Node\n"));

    QCOMPARE(kernel_device_name(QDir(input).filePath(path), sys), name);
}

QTEST_GUILESS_MAIN(TestStableDevicePath)
#include "test_stable_device_path.moc"
