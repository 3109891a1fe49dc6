// Text broken into a label's lines at the edge of its room: a line as wide as its room
// fits whole, a pixel less breaks it at a space (or cuts it with "…" where there is no
// line to spare), and a line break of the text's own is kept.

#include "ui/fitted_lines.h"

#include <QFontMetricsF>
#include <QtTest>
#include <cmath>

class FittedLinesTest : public QObject {
    Q_OBJECT

private slots:
    void breaks_at_the_edge_of_the_room_data();
    void breaks_at_the_edge_of_the_room();
};

void FittedLinesTest::breaks_at_the_edge_of_the_room_data() {
    QTest::addColumn<QString>("text");
    // The room, in pixels beside the width of the text's first line.
    QTest::addColumn<int>("room_beside_first_line");
    QTest::addColumn<int>("max_lines");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("cut");

    const QString position = QStringLiteral("RA 05h 34m 32s   Dec +22° 00′ 52″");
    QTest::newRow("as wide as its room: whole")
        << position << 0 << 1 << QStringList{position} << false;
    QTest::newRow("narrower than its room: whole")
        << position << 40 << 2 << QStringList{position} << false;
    QTest::newRow("a pixel too wide, with a line to spare: broken at a space")
        << position << -1 << 2
        << QStringList{QStringLiteral("RA 05h 34m 32s   Dec +22° 00′"), QStringLiteral("52″")}
        << false;
    QTest::newRow("a pixel too wide on its one line: cut")
        << position << -1 << 1 << QStringList() << true;
    QTest::newRow("its own line break kept")
        << QStringLiteral("Selected device path:\n/dev/input/event5") << 100 << 3
        << QStringList{QStringLiteral("Selected device path:"), QStringLiteral("/dev/input/event5")}
        << false;
}

void FittedLinesTest::breaks_at_the_edge_of_the_room() {
    QFETCH(QString, text);
    QFETCH(int, room_beside_first_line);
    QFETCH(int, max_lines);
    QFETCH(QStringList, lines);
    QFETCH(bool, cut);
    QFont font;
    font.setPixelSize(11);
    const QString first_line = text.section(QLatin1Char('\n'), 0, 0);
    const int room =
        int(std::ceil(QFontMetricsF(font).horizontalAdvance(first_line))) + room_beside_first_line;

    const FittedLines fitted = fit_lines(text, font, room, max_lines);
    if (cut) {
        // Where the cut falls depends on the font's glyphs; it is inside the room.
        QCOMPARE(fitted.lines.size(), 1);
        QVERIFY2(fitted.lines[0].endsWith(QChar(0x2026)), qPrintable(fitted.lines[0]));
        QVERIFY(QFontMetricsF(font).horizontalAdvance(fitted.lines[0]) <= room);
    } else {
        QCOMPARE(fitted.lines, lines);
    }
    QCOMPARE(fitted.cut, cut);
}

QTEST_MAIN(FittedLinesTest)
#include "test_fitted_lines.moc"
