// Reading the port field: a sign followed by decimal digits, nothing else.

#include "ui/port_number.h"

#include <QtTest>
#include <limits>

// Feeds each text of the table to parse_port_number and compares both whether a number came back
// and, for accepted texts, which one. The rows fix a split of duties: the parser judges only the
// form of the text, so a caller has to check the port range itself.
class PortNumberTest : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
};

void PortNumberTest::parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("port");

    QTest::newRow("default") << "7624" << true << 7624;
    QTest::newRow("white space around") << " \t7624 \n" << true << 7624;
    QTest::newRow("plus sign") << "+12" << true << 12;
    QTest::newRow("minus sign, not range-tested") << "-1" << true << -1;
    QTest::newRow("leading zeros") << "007624" << true << 7624;
    QTest::newRow("above the port range, not range-tested") << "70000" << true << 70000;
    // Twenty nines exceed even a 64-bit integer; the result must saturate at the int limit, not
    // wrap round to a number that might pass for a port.
    QTest::newRow("too long for an int stays out of range")
        << "99999999999999999999" << true << std::numeric_limits<int>::max();
    QTest::newRow("too long and negative")
        << "-99999999999999999999" << true << std::numeric_limits<int>::min();
    // From here on the texts are rejected; their 0 only fills the column and is not compared.
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("only spaces") << "   " << false << 0;
    QTest::newRow("letters") << "port" << false << 0;
    QTest::newRow("digits then letters") << "7624a" << false << 0;
    QTest::newRow("space inside") << "1 2" << false << 0;
    QTest::newRow("sign alone") << "+" << false << 0;
    QTest::newRow("two signs") << "--7624" << false << 0;
    QTest::newRow("space after the sign") << "+ 12" << false << 0;
    QTest::newRow("hexadecimal") << "0x1dc8" << false << 0;
    QTest::newRow("decimal point") << "7624.0" << false << 0;
    QTest::newRow("digit separator") << "7_624" << false << 0;
    // These are decimal digits to Unicode, and QChar::isDigit accepts them, so a parser built on
    // it would fail this row and the next.
    QTest::newRow("other script's digits") << QString::fromUtf8("٧٦٢٤") << false << 0;
    QTest::newRow("full-width digits") << QString::fromUtf8("７６２４") << false << 0;
}

void PortNumberTest::parse() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, port);

    const std::optional<int> parsed = parse_port_number(text);
    QCOMPARE(parsed.has_value(), valid);
    // QCOMPARE above returns from the slot on a mismatch, so the optional is dereferenced only
    // when it holds a value.
    if (valid)
        QCOMPARE(*parsed, port);
}

QTEST_APPLESS_MAIN(PortNumberTest)
#include "test_port_number.moc"
