/*
 * Compares parse_ini with Python's configparser on 4000 documents drawn at random from tables of
 * awkward lines. Each document is held in memory for parse_ini and also written to a numbered
 * file; one python3 run then reads the files in number order and prints one JSON result for each.
 * The outcome of parse_ini is put into the same JSON shape, so the two results for a number can be
 * compared as plain values. The files must all be written before Python starts.
 */
#include "settings/ini_text.h"
#include "tests/support/process/test_process.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Lines that exercise every reading rule, alone and next to each other.
const char* const HEADERS[] = {
    "[Settings]",   "[DEFAULT]",         "[Other]", "[settings]",
    "[ Settings ]", "[Settings] ; note", "[a]b]",   "\t[Settings]",
};
// An indented entry is a key of its own or more of the value above it, depending on the lines
// before. Keys that differ only in case count as one to configparser, so two of the device_name
// lines in one section are a duplicate. The non-ASCII blanks are here because Python strips them
// like spaces.
const char* const KEY_LINES[] = {
    "device_name = EQ6",
    "Device_Name: AZ-GTi",
    "DEVICE_NAME=Sky%(x)s 100%",
    "external_mouse_path = /dev/input/event3",
    "external_mouse_path =",
    "key = a = b",
    "Key : a = b",
    "other=value:with:colons",
    "k\t:\tv\t",
    "[]=x",
    "[unclosed = 1",
    "value # not a comment = x",
    "  indented = value",
    "\tindented: tab",
    "\xc2\xa0"
    "nbsp\xc2\xa0=\xe3\x80\x80"
    "value\xc2\xa0",
    "\x1c"
    "separator = x",
    "k = caf\xc3\xa9 \xe2\x80\xa8 x",
};
const char* const OTHER_LINES[] = {
    "  continued",
    "\tcontinued with tab",
    "    deeper continued",
    "  [Other]",
    "  = x",
    "  # indented comment",
    "# comment",
    "; comment",
    "#",
    "",
    "   ",
    "\t",
    "\xc2\x85",
};
// Lines configparser refuses wherever they stand.
const char* const BROKEN_LINES[] = {"= no key", ": no key", "no delimiter", "[]"};
const char* const LINE_ENDS[] = {"\n", "\r\n", "\r"};

// The table's length is deduced as N, so a table can grow without a change here. The bytes are
// UTF-8 and must be decoded as such.
template <size_t N> QString pick(QRandomGenerator& random, const char* const (&lines)[N]) {
    return QString::fromUtf8(lines[random.bounded(int(N))]);
}

// A first line is a header 90 times in 100, since a key before any section ends the reading at
// once; the rest come from OTHER_LINES (7) or BROKEN_LINES (3), never KEY_LINES. Later lines are
// 15 headers, 35 keys, 47 others and 3 broken.
QString random_line(QRandomGenerator& random, bool first) {
    const int kind = random.bounded(100);
    if (kind < (first ? 90 : 15))
        return pick(random, HEADERS);
    if (kind < 50)
        return pick(random, KEY_LINES);
    if (kind < 97)
        return pick(random, OTHER_LINES);
    return pick(random, BROKEN_LINES);
}

QString random_document(QRandomGenerator& random) {
    QString text;
    // The upper bound is excluded: one to nine lines.
    const int lines = random.bounded(1, 10);
    for (int i = 0; i < lines; ++i) {
        text += random_line(random, i == 0);
        // Mostly line feeds, as runs of one kind of line end find more than a mix.
        const int end = random.bounded(10);
        // 0 to 7 give a line feed, 8 gives index 1 (CR LF) and 9 gives index 2 (CR alone).
        text += QLatin1String(LINE_ENDS[end < 8 ? 0 : end - 7]);
    }
    // One document in four loses its last character, so that a last line without a line end is
    // read too. After CR LF this leaves a lone CR, and a single empty line becomes an empty
    // document.
    if (random.bounded(4) == 0)
        text.chop(1);
    return text;
}

// The keys here must match those PYTHON_READER writes. QJsonObject does not keep insertion order,
// so the order of sections and keys is not compared.
QJsonValue to_json(const std::optional<IniSections>& sections, const IniError& error) {
    if (!sections)
        return QJsonObject{{"refused_at", error.line}};
    QJsonObject named;
    QJsonObject defaults;
    for (auto it = sections->cbegin(); it != sections->cend(); ++it) {
        QJsonObject values;
        for (auto value = it->cbegin(); value != it->cend(); ++value)
            values.insert(value.key(), value.value());
        // configparser holds the defaults apart from its named sections. A document without them
        // gives an empty object on both sides.
        if (it.key() == QLatin1String(INI_DEFAULT_SECTION))
            defaults = values;
        else
            named.insert(it.key(), values);
    }
    return QJsonObject{{"sections", named}, {"defaults", defaults}};
}

// Reads every numbered file in a directory the way the settings files were read before. A
// refused file gives the first line at fault: the shortest run of its first lines that
// configparser refuses (it reports some faults only at the end, others at once).
const char PYTHON_READER[] = R"(
import configparser, json, os, sys
def read(text):
    parser = configparser.RawConfigParser()
    parser.read_string(text)
    return parser
results = []
for number in range(int(sys.argv[2])):
    with open(os.path.join(sys.argv[1], str(number)), encoding='utf-8') as f:
        lines = f.readlines()
    try:
        parser = read(''.join(lines))
        results.append({'sections': {name: dict(values) for name, values in parser._sections.items()},
                        'defaults': dict(parser._defaults)})
    except configparser.Error:
        for count in range(1, len(lines) + 1):
            try:
                read(''.join(lines[:count]))
            except configparser.Error:
                results.append({'refused_at': count})
                break
json.dump(results, sys.stdout)
)";

} // namespace

class IniTextTest : public QObject {
    Q_OBJECT

private slots:
    void reads_like_configparser();
};

// Many small documents built from awkward lines, read by both, must come out the same:
// the same sections, keys and values, or a refusal from both at the same line.
void IniTextTest::reads_like_configparser() {
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) {
        // Without python3 the test is skipped, unless this variable is 1, where a skip would hide
        // that nothing was compared.
        if (qEnvironmentVariableIntValue("CORVALEN_REQUIRE_ALL") == 1)
            QFAIL("python3 is not installed: it reads the reference documents");
        QSKIP("python3 is not installed: it reads the reference documents");
    }

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The fixed seed gives the same documents on each run, so a disagreement can be repeated. A
    // change to a table or to the order of draws gives other documents.
    QRandomGenerator random(20240611);
    const int count = 4000;
    QStringList documents;
    for (int number = 0; number < count; ++number) {
        documents.append(random_document(random));
        QFile file(dir.filePath(QString::number(number)));
        // Opened without QIODevice::Text, so the mixed line ends reach the disk unchanged.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(documents.last().toUtf8());
    }

    TestProcess reader;
    // After -c the script sees the directory as sys.argv[1] and the count as sys.argv[2].
    reader.start(python, {QStringLiteral("-c"), QLatin1String(PYTHON_READER), dir.path(),
                          QString::number(count)});
    QVERIFY(reader.waitForFinished(60000));
    QCOMPARE(reader.exitCode(), 0);
    const QJsonArray expected = QJsonDocument::fromJson(reader.readAllStandardOutput()).array();
    // Output that is not valid JSON gives an empty array and stops the test here, before any
    // result is looked up by number.
    QCOMPARE(expected.size(), count);

    for (int number = 0; number < count; ++number) {
        IniError error;
        const std::optional<IniSections> sections = parse_ini(documents[number], &error);
        const QJsonValue actual = to_json(sections, error);
        if (actual != expected[number]) {
            // QJsonDocument takes only an array or object at the top, hence the one-element
            // arrays. JSON escapes make tabs and carriage returns visible.
            qInfo().noquote() << "document:"
                              << QJsonDocument(QJsonArray{documents[number]}).toJson()
                              << "configparser:"
                              << QJsonDocument(QJsonArray{expected[number]}).toJson()
                              << "parse_ini:" << QJsonDocument(QJsonArray{actual}).toJson();
            QFAIL("parse_ini and configparser disagree");
        }
    }
}

QTEST_GUILESS_MAIN(IniTextTest)
#include "ini_text_test.moc"
