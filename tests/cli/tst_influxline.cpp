#include "cli/influxline.h"

#include <QTest>
#include <QTimeZone>

using meterlog::InfluxLine;

class TestInfluxLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void escaping_data();
    void escaping();
    void lines_data();
    void lines();
};

void TestInfluxLine::escaping_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");

    QTest::newRow("key plain") << "key" << "COM1" << "COM1";
    QTest::newRow("key blank") << "key" << "Gen. frec." << "Gen.\\ frec.";
    QTest::newRow("key comma") << "key" << "a,b" << "a\\,b";
    QTest::newRow("key equals") << "key" << "a=b" << "a\\=b";
    QTest::newRow("key quote stays") << "key" << "a\"b" << "a\"b";
    QTest::newRow("key all of them") << "key" << "/dev/x y,z=1" << "/dev/x\\ y\\,z\\=1";
    QTest::newRow("key line break") << "key" << "a\nb" << "a\\ b";
    QTest::newRow("key accent stays") << "key" << "Tacómetro" << "Tacómetro";
    QTest::newRow("key backslash") << "key" << "a\\b" << "a\\\\b";
    QTest::newRow("key ending in a backslash") << "key" << "COM\\" << "COM\\\\";
    QTest::newRow("key backslash before a comma") << "key" << "a\\,b" << "a\\\\\\,b";
    QTest::newRow("string plain") << "string" << "10,700123" << "\"10,700123\"";
    QTest::newRow("string blanks and equals stay") << "string" << " 1 = 2 " << "\" 1 = 2 \"";
    QTest::newRow("string quote") << "string" << "a\"b" << "\"a\\\"b\"";
    QTest::newRow("string backslash") << "string" << "a\\b" << "\"a\\\\b\"";
    QTest::newRow("string line break") << "string" << "a\r\nb" << "\"a  b\"";
    QTest::newRow("string empty") << "string" << "" << "\"\"";
    QTest::newRow("measurement comma and blank") << "measurement" << "a b,c" << "a\\ b\\,c";
    QTest::newRow("measurement equals stays") << "measurement" << "a=b" << "a=b";
    QTest::newRow("measurement backslash") << "measurement" << "a\\ b" << "a\\\\\\ b";
}

void TestInfluxLine::escaping()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    const QString got = kind == QLatin1String("key") ? meterlog::InfluxKey(text)
        : kind == QLatin1String("string")           ? meterlog::InfluxString(text)
                                                    : meterlog::InfluxMeasurement(text);
    QCOMPARE(got, escaped);
}

void TestInfluxLine::lines_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("line");

    const QString ts = QStringLiteral(" 1766700245123000000");
    QTest::newRow("frequency")
        << "COM1" << 1 << "10700123" << "Hz" << "10,700123"
        << "frecuencimetro,puerto=COM1,modo=Frecuencímetro valor=10700123,lectura=\"10,700123\"" + ts;
    QTest::newRow("period keeps every digit")
        << "COM1" << 2 << "0.000000560" << "s" << "   560"
        << "frecuencimetro,puerto=COM1,modo=Periodo valor=0.000000560,lectura=\"   560\"" + ts;
    QTest::newRow("no value: lectura alone")
        << "COM2" << 64 << "" << "" << "xx"
        << "frecuencimetro,puerto=COM2,modo=L/C\\ meter lectura=\"xx\"" + ts;
    QTest::newRow("device path with a blank and a comma")
        << "/tmp/banco 1,a=b" << 4 << "17" << "pulses" << "17"
        << "frecuencimetro,puerto=/tmp/banco\\ 1\\,a\\=b,modo=Contador valor=17,lectura=\"17\"" + ts;
    // Regression: the backslash escaped the comma after it, and the port swallowed the mode tag.
    QTest::newRow("port ending in a backslash")
        << "/tmp/COM\\" << 1 << "5" << "Hz" << "5"
        << "frecuencimetro,puerto=/tmp/COM\\\\,modo=Frecuencímetro valor=5,lectura=\"5\"" + ts;
}

void TestInfluxLine::lines()
{
    QFETCH(QString, port);
    QFETCH(int, mode);
    QFETCH(QString, value);
    QFETCH(QString, unit);
    QFETCH(QString, display);
    QFETCH(QString, line);
    measure::CsvReading r;
    // 2025-12-25T22:04:05.123Z; the zone of the time does not change the count.
    r.time = QDateTime::fromMSecsSinceEpoch(1766700245123, QTimeZone(3600));
    r.modeCode = mode;
    r.si.text = value;
    r.si.value = value.toDouble();
    r.si.unit = unit;
    r.displayText = display;
    QCOMPARE(InfluxLine(port, r), line);
}

QTEST_GUILESS_MAIN(TestInfluxLine)
#include "tst_influxline.moc"
