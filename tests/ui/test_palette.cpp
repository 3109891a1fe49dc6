// The palette fills every colour it names: a misspelt name would leave "{name}" in a style
// sheet, which Qt drops without a word, and the label would lose its colour.

#include "ui/night_look.h"
#include "ui/palette.h"

#include <QRegularExpression>
#include <QtTest>

// Feeds each style text to one check for leftover placeholders and a colour, then tests the night
// colours one by one by name. Both checks work on plain strings and colour values, so the program
// runs without an application object.
class PaletteTest : public QObject {
    Q_OBJECT

private slots:
    void every_colour_is_filled_data();
    void every_colour_is_filled();
    void night_colours_are_red_only();
};

void PaletteTest::every_colour_is_filled_data() {
    QTest::addColumn<QString>("style");
    QTest::newRow("good line") << GOOD_LINE_STYLE;
    QTest::newRow("bad line") << BAD_LINE_STYLE;
    QTest::newRow("quiet line") << QUIET_LINE_STYLE;
    QTest::newRow("hint") << HINT_STYLE;
    QTest::newRow("tracking on") << TRACKING_ON_STYLE;
    QTest::newRow("tracking off") << TRACKING_OFF_STYLE;
    QTest::newRow("tracking unknown") << TRACKING_UNKNOWN_STYLE;
    QTest::newRow("direction") << DIRECTION_STYLE;
    QTest::newRow("direction alarm") << DIRECTION_ALARM_STYLE;
    QTest::newRow("direction locked") << DIRECTION_LOCKED_STYLE;
    QTest::newRow("slew rate") << SLEW_RATE_STYLE;
    QTest::newRow("slew rate failed") << SLEW_RATE_FAILED_STYLE;
    QTest::newRow("title") << TITLE_STYLE;
    QTest::newRow("window by day") << window_style_sheet();
    QTest::newRow("window at night") << night_window_style_sheet();
}

void PaletteTest::every_colour_is_filled() {
    QFETCH(QString, style);
    // Matches a brace pair holding only lower-case letters and underscores, such as
    // "{night_text}". A real rule body like "{ color: #ff0000; }" has spaces, a colon and a "#",
    // so it does not match.
    static const QRegularExpression name(QStringLiteral("\\{[a-z_]+\\}"));
    QVERIFY2(!name.match(style).hasMatch(), qPrintable(style));
    // An empty text would pass the placeholder check; asking for a "#" catches that.
    QVERIFY(style.contains(QLatin1Char('#')));
}

void PaletteTest::night_colours_are_red_only() {
    for (const char* name : {"night_black", "night_text", "night_dim", "night_field",
                             "night_outline", "night_selection", "night_button", "night_box",
                             "night_box_button", "night_light", "night_mid", "night_dark"}) {
        const QColor colour = palette_colour(name);
        // Validity comes first because an invalid QColor also reports 0 for green and blue, and
        // would pass the next check.
        QVERIFY2(colour.isValid(), name);
        QVERIFY2(colour.green() == 0 && colour.blue() == 0, name);
    }
}

QTEST_APPLESS_MAIN(PaletteTest)
#include "test_palette.moc"
