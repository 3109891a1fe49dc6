// Names from outside that once broke the mount link's messages; each row was first found
// by a fuzz target.

#include "indi/indi_xml.h"

#include <QXmlStreamReader>
#include <QtTest>

// Round-trips each row's names through the XML of a switch message: the builder writes them as
// attribute values, and Qt's own stream reader must give back the same strings.
class TestOutsideBytes : public QObject {
    Q_OBJECT

private slots:
    void names_read_back_unchanged_data();
    void names_read_back_unchanged();
};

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
    // An XML parser turns a literal line break or tab inside an attribute value into a space, so
    // these survive only when written as character references.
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

    // The device goes in already quoted, the property and member raw. Quoting the device twice
    // would make its & read back as &amp;.
    QXmlStreamReader xml(
        switch_vector_xml(quote_attribute_value(device), property, {{member, true}}));
    QVERIFY(xml.readNextStartElement());
    QCOMPARE(xml.attributes().value("device").toString(), device);
    QCOMPARE(xml.attributes().value("name").toString(), property);
    QVERIFY(xml.readNextStartElement());
    QCOMPARE(xml.attributes().value("name").toString(), member);
    QCOMPARE(xml.readElementText(), QStringLiteral("On"));
    // Reading on to the end brings out errors after the first switch, such as a missing closing
    // tag.
    while (!xml.atEnd())
        xml.readNext();
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
}

QTEST_GUILESS_MAIN(TestOutsideBytes)
#include "test_outside_bytes.moc"
