// What the window does with a settings file it could not read: it says so in a note (which
// file, the line and the reason, where the copy went), starts on the defaults, and its
// first save writes a valid file while the copy keeps the user's bytes.

#include "tests/settings/unreadable_files.h"
#include "tests/ui/gui_test_support.h"
#include "ui/elided_label.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

namespace {

const QString CONFIG = QStringLiteral("config.ini");
const QString COPY = QStringLiteral("config.ini.unreadable");
const QString ORIGINAL = QStringLiteral("original");

QStringList entries() {
    return QDir::current().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

class UnreadableSettingsWindowTest : public QObject {
    Q_OBJECT

private slots:
    void note_copy_and_next_save_data();
    void note_copy_and_next_save();
    void no_note_for_a_file_that_reads_data();
    void no_note_for_a_file_that_reads();
    void nothing_saved_over_a_file_without_a_copy();
};

void UnreadableSettingsWindowTest::note_copy_and_next_save_data() {
    add_unreadable_file_rows();
}

void UnreadableSettingsWindowTest::note_copy_and_next_save() {
    QFETCH(QByteArray, text);
    QFETCH(qint64, padding);
    QFETCH(QString, where);
    ScratchWorkingDirectory directory;
    QVERIFY(write_padded(CONFIG, text, padding));
    QVERIFY(write_padded(ORIGINAL, text, padding));
    const QString config = QDir::current().absoluteFilePath(CONFIG);
    const QString copy = QDir::current().absoluteFilePath(COPY);
    const QStringList files = {CONFIG, COPY, ORIGINAL};

    for (int start = 1; start <= 2; ++start) {
        EkosProxyGUI window(quiet_facts());
        window.show();
        // The note's whole text: it shows as much of it as its lines hold.
        const auto& note =
            static_cast<const ElidedLabel&>(widget<QLabel>(window, "lbl_settings_note"));
        QVERIFY2(note.isVisible(), qPrintable(QStringLiteral("start %1").arg(start)));
        QCOMPARE(note.textFormat(), Qt::PlainText);
        QVERIFY2(note.full_text().startsWith(
                     QStringLiteral("Could not read the settings file %1 (%2").arg(config, where)),
                 qPrintable(note.full_text()));
        QVERIFY2(note.full_text().endsWith(QStringLiteral("your file is kept as %1.").arg(copy)),
                 qPrintable(note.full_text()));
        QCOMPARE(widget<QLineEdit>(window, "txt_device_name").text(),
                 QStringLiteral("Skywatcher Alt-Az"));
        QVERIFY(same_bytes(COPY, ORIGINAL));
        // A second start with the same bytes makes no second copy.
        QCOMPARE(entries(), files);
        if (start == 2)
            break;

        // Ctrl+N saves: a valid file, the copy untouched.
        window.set_night_mode(true);
        window.wait_for_saved_settings();
        const std::optional<Settings> saved = parse_settings(directory.config_file());
        QVERIFY(saved);
        QVERIFY(saved->night_mode);
        QVERIFY(same_bytes(COPY, ORIGINAL));
        // The user puts the same bytes back.
        QVERIFY(write_padded(CONFIG, text, padding));
    }
}

void UnreadableSettingsWindowTest::no_note_for_a_file_that_reads_data() {
    QTest::addColumn<QByteArray>("text"); // null: no file

    QTest::newRow("no file") << QByteArray();
    QTest::newRow("as saved") << config_text(QStringLiteral("EQ6"), QStringLiteral("/p"));
    // Written by the first version, which knew two keys.
    QTest::newRow("an old version's file")
        << QByteArray("[Settings]\ndevice_name = EQ6\nexternal_mouse_path = /dev/input/event4\n\n");
}

void UnreadableSettingsWindowTest::no_note_for_a_file_that_reads() {
    QFETCH(QByteArray, text);
    ScratchWorkingDirectory directory;
    if (!text.isNull())
        directory.write_config_file(text);
    EkosProxyGUI window(quiet_facts());
    window.show();

    QVERIFY(!widget<QLabel>(window, "lbl_settings_note").isVisible());
    QCOMPARE(entries(), text.isNull() ? QStringList() : QStringList{CONFIG});
}

// Where no copy can be kept (a folder the user may not write), the window saves nothing
// over the file and its note says why.
void UnreadableSettingsWindowTest::nothing_saved_over_a_file_without_a_copy() {
    ScratchWorkingDirectory directory;
    const QByteArray text = "device_name = EQ6\n[Settings]\n";
    directory.write_config_file(text);
    QVERIFY(QFile::setPermissions(QStringLiteral("."), QFile::ReadOwner | QFile::ExeOwner |
                                                           QFile::ReadGroup | QFile::ExeGroup |
                                                           QFile::ReadOther | QFile::ExeOther));
    std::unique_ptr<EkosProxyGUI> window;
    {
        AsUnprivilegedUser unprivileged;
        QFile probe(QStringLiteral("probe"));
        if (probe.open(QIODevice::WriteOnly))
            QSKIP("cannot make a directory read-only here");
        window = std::make_unique<EkosProxyGUI>(quiet_facts());
    }
    // The folder is writable again: only the window's rule keeps the file whole.
    QVERIFY(QFile::setPermissions(QStringLiteral("."),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    window->show();
    const auto& note =
        static_cast<const ElidedLabel&>(widget<QLabel>(*window, "lbl_settings_note"));
    QVERIFY(note.isVisible());
    QVERIFY2(note.full_text().contains(QLatin1String("saves nothing over that file")),
             qPrintable(note.full_text()));

    window->set_night_mode(true);
    window->wait_for_saved_settings();
    QCOMPARE(directory.config_file(), text);
    QCOMPARE(entries(), QStringList{CONFIG});
}

QTEST_MAIN(UnreadableSettingsWindowTest)
#include "unreadable_settings_window_test.moc"
