// Bytes from outside that once broke the mount link's messages or its reading of the
// server's reply; each row was first found by a fuzz target.

#include "mount/indi_xml.h"
#include "mount/slew_rate_reply.h"
#include "mount/utf8.h"

#include <QXmlStreamReader>
#include <QtTest>

// Checks both directions of the mount link's text: a server reply holding a NUL byte is decoded
// and then parsed for its slew rates, and switch commands built from awkward names are read back
// with Qt's XML reader. Each data row supplies a device, property and member that must return
// unchanged.
class TestOutsideBytes : public QObject {
    Q_OBJECT

private slots:
    void stray_nul_keeps_the_rest_of_the_reply();
    void names_read_back_unchanged_data();
    void names_read_back_unchanged();
};

void TestOutsideBytes::stray_nul_keeps_the_rest_of_the_reply() {
    // The literal macro takes its length from the array, so the bytes after the embedded NUL stay
    // in the reply.
    const QByteArray reply =
        QByteArrayLiteral("<message text=\"x\0y\"/>\n"
                          "<defSwitchVector device=\"M\" name=\"TELESCOPE_SLEW_RATE\">"
                          "<defSwitch name=\"1x\">Off</defSwitch>"
                          "<defSwitch name=\"2x\">On</defSwitch>"
                          "</defSwitchVector>");
    const QString text = decode_utf8_dropping_invalid(reply);
    // The reply is all ASCII, one character per byte, so a dropped NUL or a cut there would
    // shorten the text.
    QCOMPARE(text.size(), reply.size());

    const SlewRateReply parsed = parse_slew_rate_reply(text);
    QCOMPARE(int(parsed.outcome), int(SlewRateReply::Outcome::Found));
    QCOMPARE(parsed.names, QStringList({"1x", "2x"}));
    QCOMPARE(parsed.on_index, 1);
}

void TestOutsideBytes::names_read_back_unchanged_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("member");

    QTest::newRow("plain") << "Telescope Simulator"
                           << "TELESCOPE_MOTION_WE"
                           << "MOTION_WEST";
    QTest::newRow("markup") << "A \"B\" & 'C' <D>"
                            << "P&<\">"
                            << "M&<\">'";
    // An XML reader turns raw tabs and line breaks in attributes into spaces, so these survive
    // only as character references.
    QTest::newRow("line breaks and tabs") << "Mount\n\r\t1"
                                          << "PROP\nERTY"
                                          << "MEM\t\rBER";
    QTest::newRow("non-ASCII") << QString::fromUtf8("Méridien ☾ 𝔐") << QString::fromUtf8("Ω")
                               << QString::fromUtf8("✓");
}

void TestOutsideBytes::names_read_back_unchanged() {
    QFETCH(QString, device);
    QFETCH(QString, property);
    QFETCH(QString, member);

    // Only the device is quoted by the caller; property and member go in raw.
    QXmlStreamReader xml(
        switch_vector_xml(quote_attribute_value(device), property, {{member, true}}));
    QVERIFY(xml.readNextStartElement());
    QCOMPARE(xml.attributes().value("device").toString(), device);
    QCOMPARE(xml.attributes().value("name").toString(), property);
    QVERIFY(xml.readNextStartElement());
    QCOMPARE(xml.attributes().value("name").toString(), member);
    QCOMPARE(xml.readElementText(), QStringLiteral("On"));
    // Errors show only in what has been read, so the remainder is read through before the check.
    while (!xml.atEnd())
        xml.readNext();
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
}

QTEST_GUILESS_MAIN(TestOutsideBytes)
#include "test_outside_bytes.moc"
