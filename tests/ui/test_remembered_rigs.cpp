// The rigs remembered in config.ini as the mount's field offers them: what files of none,
// one, ten, eleven and broken rigs, and files from before the rigs, put in its drop-down;
// taking a rig, by the mouse or the keys, fills the host, the port and the mount; a start
// that found its mount puts its rig on top, once, and one that did not changes nothing; the
// drop-down red on black at night; and the desktop's wheel changes no field.

#include "control_fixture.h"
#include "gui_test_support.h"
#include "settings/config_file.h"
#include "tests/settings/rig_sections.h"
#include "ui/rig_field.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>

namespace {

const QString MOUNT = ControlFixture::MOUNT;
const QString MOUSE = ControlFixture::SAVED_MOUSE;

// The settings file the fixture's window starts from: the saved mount and mouse, and two
// rigs that no server answers.
QByteArray two_rigs_file() {
    return config_text(MOUNT, MOUSE) + numbered_rigs(1, 2);
}

QString write_file(const QTemporaryDir& scratch, const QByteArray& bytes) {
    const QString path = scratch.filePath(QStringLiteral("config.ini"));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? path : QString();
}

QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList numbered_lines(int first, int last) {
    QStringList lines;
    for (int place = first; place <= last; ++place)
        lines << QStringLiteral("Mount %1 on 10.0.0.%1:%2").arg(place).arg(7600 + place);
    return lines;
}

RigField& rig_field(const QWidget& window) {
    return widget<RigField>(window, "cmb_device_name");
}

// The lines of the mount field's drop-down, top to bottom.
QStringList offered(const QWidget& window) {
    const QAbstractItemModel& model = *rig_field(window).model();
    QStringList lines;
    for (int row = 0; row < model.rowCount(); ++row)
        lines << model.index(row, 0).data(Qt::DisplayRole).toString();
    return lines;
}

QStringList fields(const QWidget& window) {
    return {widget<QLineEdit>(window, "txt_host").text(),
            widget<QLineEdit>(window, "txt_port").text(),
            widget<QLineEdit>(window, "txt_device_name").text()};
}

// The drop-down open, as a click on the field's arrow opens it.
QAbstractItemView* open_list(RigField& field) {
    field.showPopup();
    QAbstractItemView* list = field.view();
    return list->isVisible() ? list : nullptr;
}

// The most green or blue in any pixel: none, or a little at the edges of red text, at night.
int most_green_or_blue(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int most = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x)
            most = std::max({most, qGreen(rgb.pixel(x, y)), qBlue(rgb.pixel(x, y))});
    }
    return most;
}

enum class Choice { Mouse, Keys };

} // namespace

Q_DECLARE_METATYPE(Choice)

class RememberedRigsTest : public QObject {
    Q_OBJECT

private slots:
    void offers_the_files_rigs_data();
    void offers_the_files_rigs();
    void taking_a_rig_fills_all_three_fields_data();
    void taking_a_rig_fills_all_three_fields();
    void a_start_puts_its_rig_on_top_once();
    void a_refused_start_is_not_remembered();
    void the_list_in_both_looks_data();
    void the_list_in_both_looks();
    void the_wheel_changes_no_field();
    void a_long_name_shows_its_start();
};

void RememberedRigsTest::offers_the_files_rigs_data() {
    QTest::addColumn<QByteArray>("file"); // null: none
    QTest::addColumn<QStringList>("lines");

    const QByteArray settings = config_text(QStringLiteral("EQ6"), MOUSE);
    QTest::newRow("no file: nothing") << QByteArray() << QStringList();
    QTest::newRow("a file from before the rigs: nothing")
        << QByteArray("[Settings]\ndevice_name = EQ6\nexternal_mouse_path = /dev/input/event5\n\n")
        << QStringList();
    QTest::newRow("one") << settings + rig_section(1, "pi.local", "7625", "EQMod Mount")
                         << QStringList{"EQMod Mount on pi.local:7625"};
    QTest::newRow("ten, the newest on top")
        << settings + numbered_rigs(1, 10) << numbered_lines(1, 10);
    QTest::newRow("eleven: the ten newest")
        << settings + numbered_rigs(1, 11) << numbered_lines(1, 10);
    QTest::newRow("broken and repeated rigs: the others, each once")
        << settings + rig_section(1, "10.0.0.1", "none", "No Port") + numbered_rigs(2, 2) +
               rig_section(3, "10.0.0.3", "7603", "") +
               rig_section(4, "10.0.0.2", "7602", "Mount 2") +
               rig_section(5, "10.0.0.5", "7605", "Line\n\tbreak") + numbered_rigs(6, 6)
        << numbered_lines(2, 2) + numbered_lines(6, 6);
}

void RememberedRigsTest::offers_the_files_rigs() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, lines);

    ScratchWorkingDirectory directory;
    if (!file.isNull())
        directory.write_config_file(file);
    EkosProxyGUI window(quiet_facts());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(offered(window), lines);
    // The fields start as ever: the default server, the saved mount.
    QCOMPARE(fields(window),
             (QStringList{"127.0.0.1", "7624", file.isNull() ? "Skywatcher Alt-Az" : "EQ6"}));
    // Nothing to offer, nothing opens.
    RigField& field = rig_field(window);
    QAbstractItemView* list = open_list(field);
    QCOMPARE(list != nullptr, !lines.isEmpty());
    field.hidePopup();
}

void RememberedRigsTest::taking_a_rig_fills_all_three_fields_data() {
    QTest::addColumn<Choice>("choice");
    QTest::newRow("by the mouse, in the drop-down") << Choice::Mouse;
    QTest::newRow("by the keys, Down in the field") << Choice::Keys;
}

void RememberedRigsTest::taking_a_rig_fills_all_three_fields() {
    QFETCH(Choice, choice);

    ScratchWorkingDirectory directory;
    directory.write_config_file(config_text(QStringLiteral("EQ6"), MOUSE) + numbered_rigs(1, 3));
    EkosProxyGUI window(quiet_facts());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Typed over, before the choice: the choice replaces it whole.
    widget<QLineEdit>(window, "txt_device_name").setText(QStringLiteral("Half typed"));

    RigField& field = rig_field(window);
    if (choice == Choice::Mouse) {
        QAbstractItemView* list = open_list(field);
        QVERIFY(list);
        // The drop-down lets the click that opened it go by, as a real one would.
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        const QRect second = list->visualRect(list->model()->index(1, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
        QTRY_VERIFY(!list->isVisible());
    } else {
        widget<QLineEdit>(window, "txt_device_name").setFocus();
        QTest::keyClick(&field, Qt::Key_Down);
        QTest::keyClick(&field, Qt::Key_Down);
    }
    QCOMPARE(fields(window), (QStringList{"10.0.0.2", "7602", "Mount 2"}));
    // Nothing is saved until a start finds the mount.
    window.wait_for_saved_settings();
    QCOMPARE(directory.config_file(),
             config_text(QStringLiteral("EQ6"), MOUSE) + numbered_rigs(1, 3));
}

// The same server under two names makes two rigs that both start: each start puts its own on
// top, and taking the older one from the list and starting again moves it up rather than in
// twice. The file's rigs stay below, and it says it all in the order shown.
void RememberedRigsTest::a_start_puts_its_rig_on_top_once() {
    QTemporaryDir scratch;
    const QString path = write_file(scratch, two_rigs_file());
    QVERIFY(!path.isEmpty());
    ControlFixture fixture({}, {}, MOUSE, path);
    EkosProxyGUI& window = *fixture.window;
    const int port = fixture.server.port();
    const QString by_address = QStringLiteral("%1 on 127.0.0.1:%2").arg(MOUNT).arg(port);
    // The same loopback address written another way, which needs no name lookup: a machine
    // without /etc/hosts (a minimal chroot) knows no "localhost".
    const QString other_host = QStringLiteral("127.1");
    const QString by_name = QStringLiteral("%1 on %2:%3").arg(MOUNT, other_host).arg(port);
    QCOMPARE(offered(window), numbered_lines(1, 2));

    fixture.start();
    QVERIFY(!rig_field(window).isEnabled());
    QCOMPARE(offered(window), QStringList{by_address} + numbered_lines(1, 2));
    fixture.click_toggle();
    QTRY_VERIFY(!window.in_control_mode());
    QVERIFY(rig_field(window).isEnabled());

    widget<QLineEdit>(window, "txt_host").setText(other_host);
    fixture.start();
    QCOMPARE(offered(window), (QStringList{by_name, by_address} + numbered_lines(1, 2)));
    fixture.click_toggle();
    QTRY_VERIFY(!window.in_control_mode());

    // The fields as the user left them until the list is used.
    QCOMPARE(fields(window), (QStringList{other_host, QString::number(port), MOUNT}));
    rig_field(window).setFocus();
    QTest::keyClick(&rig_field(window), Qt::Key_Down);
    QTest::keyClick(&rig_field(window), Qt::Key_Down);
    QCOMPARE(fields(window), (QStringList{"127.0.0.1", QString::number(port), MOUNT}));
    fixture.start();
    QCOMPARE(offered(window), (QStringList{by_address, by_name} + numbered_lines(1, 2)));
    fixture.click_toggle();
    QTRY_VERIFY(!window.in_control_mode());

    window.wait_for_saved_settings();
    const Rig address{QStringLiteral("127.0.0.1"), port, MOUNT, QString()};
    const Rig name{other_host, port, MOUNT, QString()};
    const QVector<Rig> from_the_file = parse_settings(two_rigs_file())->rigs;
    QCOMPARE(read_file(path),
             config_text(MOUNT, MOUSE, QVector<Rig>{address, name} + from_the_file));
}

void RememberedRigsTest::a_refused_start_is_not_remembered() {
    QTemporaryDir scratch;
    const QString path = write_file(scratch, two_rigs_file());
    QVERIFY(!path.isEmpty());
    ControlFixture fixture({}, {}, MOUSE, path);
    EkosProxyGUI& window = *fixture.window;
    widget<QLineEdit>(window, "txt_device_name").setText(QStringLiteral("Mount Two"));

    fixture.click_toggle();
    QTRY_COMPARE_WITH_TIMEOUT(fixture.catcher.boxes.size(), 1, ControlFixture::START_LIMIT_MS);
    QCOMPARE(fixture.catcher.boxes.first().title, QStringLiteral("Unknown Mount"));
    QTRY_VERIFY(!window.is_starting());
    QCOMPARE(offered(window), numbered_lines(1, 2));
    window.wait_for_saved_settings();
    // The typed name is saved, as ever; the rigs are as they were.
    QCOMPARE(read_file(path),
             config_text(QStringLiteral("Mount Two"), MOUSE) + numbered_rigs(1, 2));
}

void RememberedRigsTest::the_list_in_both_looks_data() {
    QTest::addColumn<bool>("night");
    QTest::newRow("day") << false;
    QTest::newRow("night") << true;
}

// Red on black at night, the field's colours by day; its lines plain text however they
// read, and high enough to hit; the field's text never under the arrow. The list and the
// window are saved beside the test as rigs-list-<look>.png and rigs-window-<look>.png for a
// look by eye.
void RememberedRigsTest::the_list_in_both_looks() {
    QFETCH(bool, night);

    ScratchWorkingDirectory directory;
    directory.write_config_file(config_text(QStringLiteral("EQ6"), MOUSE) +
                                rig_section(1, "pi.local", "7624", "<b>Dome</b> &amp; Pier") +
                                numbered_rigs(2, 4));
    EkosProxyGUI window(quiet_facts());
    window.set_night_mode(night);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    RigField& field = rig_field(window);
    QStyleOptionComboBox option;
    option.initFrom(&field);
    option.editable = true;
    const QRect arrow = field.style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                      QStyle::SC_ComboBoxArrow, &field);
    QVERIFY(!arrow.isEmpty());
    QVERIFY(!field.lineEdit()->geometry().intersects(arrow));

    QAbstractItemView* list = open_list(field);
    QVERIFY(list);
    QVERIFY(QTest::qWaitForWindowExposed(list->window()));
    const QModelIndex first = list->model()->index(0, 0);
    QCOMPARE(first.data(Qt::DisplayRole).toString(),
             QStringLiteral("<b>Dome</b> &amp; Pier on pi.local:7624"));
    QCOMPARE(tooltip_as_read(first.data(Qt::ToolTipRole).toString()),
             first.data(Qt::DisplayRole).toString());
    // Lines with room around their words: easy to hit in the dark.
    QVERIFY(list->visualRect(first).height() >= list->fontMetrics().height() + 8);
    // The line under the pointer is drawn in the look too.
    list->setCurrentIndex(list->model()->index(1, 0));
    const QImage image = list->window()->grab().toImage();
    const QString look = night ? QStringLiteral("night") : QStringLiteral("day");
    image.save(QCoreApplication::applicationDirPath() +
               QStringLiteral("/rigs-list-%1.png").arg(look));
    window.grab().save(QCoreApplication::applicationDirPath() +
                       QStringLiteral("/rigs-window-%1.png").arg(look));
    // Below the last line: the list's own background.
    const QRect last = list->visualRect(list->model()->index(list->model()->rowCount() - 1, 0));
    const QPoint below = list->viewport()->mapTo(list->window(), last.bottomLeft());
    if (night) {
        QVERIFY2(most_green_or_blue(image) <= 8,
                 qPrintable(QString::number(most_green_or_blue(image))));
    } else {
        QCOMPARE(QColor(image.pixel(below + QPoint(4, -2))), QColor(Qt::white));
    }
    field.hidePopup();
    // The field itself, its hint showing: red too.
    field.lineEdit()->clear();
    if (night) {
        const int most = most_green_or_blue(field.grab().toImage());
        QVERIFY2(most <= 8, qPrintable(QString::number(most)));
    }
}

void RememberedRigsTest::the_wheel_changes_no_field() {
    ScratchWorkingDirectory directory;
    directory.write_config_file(config_text(QStringLiteral("EQ6"), MOUSE) + numbered_rigs(1, 3));
    EkosProxyGUI window(quiet_facts());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    RigField& field = rig_field(window);
    const QPoint centre = field.rect().center();
    for (const int delta : {-120, -120, 120}) {
        QWheelEvent turn(centre, field.mapToGlobal(centre), QPoint(), QPoint(0, delta),
                         Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&field, &turn);
    }
    QCOMPARE(fields(window), (QStringList{"127.0.0.1", "7624", "EQ6"}));
}

// A mount's name longer than its field, as the fixed window's field often is: its start shows,
// as one reads it, not its end ("scope Simulator").
void RememberedRigsTest::a_long_name_shows_its_start() {
    const QString long_name = QStringLiteral("Telescope Simulator on the second pier");
    ScratchWorkingDirectory directory;
    directory.write_config_file(config_text(long_name, MOUSE) + numbered_rigs(1, 2));
    EkosProxyGUI window(quiet_facts());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const auto& name_field = widget<QLineEdit>(window, "txt_device_name");
    QCOMPARE(name_field.text(), long_name);
    QVERIFY(name_field.fontMetrics().horizontalAdvance(long_name) > name_field.width());
    QCOMPARE(name_field.cursorPosition(), 0);
}

QTEST_MAIN(RememberedRigsTest)
#include "test_remembered_rigs.moc"
