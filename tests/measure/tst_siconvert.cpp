#include "measure/readingformat.h"
#include "measure/siconvert.h"
#include "tests/common/displayinsi.h"

#include <QTest>

#include <cmath>

// The SI value of a reading must say what the display says: each row runs the display text back
// through its unit in the test and compares the numbers digit by digit.
class TstSiConvert : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void agreesWithDisplay_data();
    void agreesWithDisplay();
    void generatorFrequency_data();
    void generatorFrequency();
    void lcFrame_data();
    void lcFrame();
};

using testsupport::displayInSi;
using testsupport::normalized;

void TstSiConvert::agreesWithDisplay_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("resolution");
    QTest::addColumn<qint32>("value");
    QTest::addColumn<bool>("longRange");
    QTest::addColumn<QString>("siText");
    QTest::addColumn<QString>("siUnit");

    auto row = [](const char *tag, int mode, int res, qint32 value, bool lr, const char *text, const char *unit) {
        QTest::newRow(tag) << mode << res << value << lr << QString::fromLatin1(text) << QString::fromLatin1(unit);
    };
    row("freq res 1, 999 Hz.", 1, 1, 999, false, "999", "Hz");
    row("freq res 1, 1,000 KHz.", 1, 1, 1000, false, "1000", "Hz");
    row("freq res 1, 12,345678 MHz.", 1, 1, 12345678, false, "12345678", "Hz");
    row("freq res 1, 0 Hz.", 1, 1, 0, false, "0", "Hz");
    row("freq res 2, 0,00 KHz.", 1, 2, 0, false, "0", "Hz");
    row("freq res 2, 0,45 KHz.", 1, 2, 45, false, "450", "Hz");
    row("freq res 2, 1,23456 MHz.", 1, 2, 123456, false, "1234560", "Hz");
    row("freq res 4, 0,5 KHz.", 1, 4, 5, false, "500", "Hz");
    row("freq res 4, 1,2345 MHz.", 1, 4, 12345, false, "1234500", "Hz");
    row("freq res 8, 999 KHz.", 1, 8, 999, false, "999000", "Hz");
    row("freq res 8, 1,000 MHz.", 1, 8, 1000, false, "1000000", "Hz");
    row("freq max value", 1, 8, 2147483647, false, "2147483647000", "Hz");
    row("period 560 nanoSeg.", 2, 1, 560, false, "0.000000560", "s");
    row("period res 2, 0,560 microSeg.", 2, 2, 560, false, "0.000000560", "s");
    row("period res 2, 0,056 microSeg.", 2, 2, 56, false, "0.000000056", "s");
    row("period res 3, 0,005 microSeg.", 2, 3, 5, false, "0.000000005", "s");
    row("period 12,345678 miliSeg.", 2, 1, 12345678, false, "0.012345678", "s");
    row("period long 560 microSeg.", 2, 1, 560, true, "0.000560", "s");
    row("period long 12,345 miliSeg.", 2, 1, 12345, true, "0.012345", "s");
    row("period long 1,234567 Segundos", 2, 1, 1234567, true, "1.234567", "s");
    row("period long max value", 2, 2, 2147483647, true, "2147.483647", "s");
    row("counter 999", 4, 0, 999, false, "999", "pulses");
    row("counter 1.234.567", 4, 0, 1234567, false, "1234567", "pulses");
    row("tacho 1234.567.890", 8, 0, 1234567890, false, "1234567890", "rpm");
    row("pwm 50", 32, 0, 50, false, "50", "%");
}

void TstSiConvert::agreesWithDisplay()
{
    QFETCH(int, mode);
    QFETCH(int, resolution);
    QFETCH(qint32, value);
    QFETCH(bool, longRange);
    QFETCH(QString, siText);
    QFETCH(QString, siUnit);

    const measure::SiValue si = measure::ToSi(mode, resolution, value, longRange);
    QCOMPARE(si.text, siText);
    QCOMPARE(si.unit, siUnit);
    QCOMPARE(si.value, siText.toDouble());
    const measure::Reading shown = measure::FormatReading(mode, resolution, value, longRange, QString());
    QCOMPARE(displayInSi(shown), normalized(si.text));
}

void TstSiConvert::generatorFrequency_data()
{
    QTest::addColumn<qint32>("code");
    QTest::addColumn<double>("hz");
    QTest::newRow("255 -> 976.5625") << 255 << 976.5625;
    QTest::newRow("2 -> 83333.33...") << 2 << 250000.0 / 3.0;
    QTest::newRow("1 -> 125000") << 1 << 125000.0;
    QTest::newRow("0 -> 250000") << 0 << 250000.0;
}

// The display truncates the generated frequency to whole hertz; the value keeps the fraction.
void TstSiConvert::generatorFrequency()
{
    QFETCH(qint32, code);
    QFETCH(double, hz);
    const measure::SiValue si = measure::ToSi(16, 0, code, false);
    QCOMPARE(si.unit, QStringLiteral("Hz"));
    QCOMPARE(si.value, hz);
    QCOMPARE(si.text.toDouble(), hz);
    QVERIFY2(!si.text.contains(u'e'), qPrintable(si.text));
    const QString shown = measure::FormatReading(16, 0, code, false, QString()).text;
    QCOMPARE(QString(shown).remove(u'.'), QString::number(qint64(std::floor(hz))));
}

void TstSiConvert::lcFrame_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("resolution");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("text"); // empty: no value
    QTest::addColumn<QString>("unit");
    QTest::newRow("12.34 micro H (E4)") << 64 << 0 << QByteArray("12.340\xE4H", 8) << "0.00001234" << "H";
    QTest::newRow("12.34 micro H (B5)") << 64 << 0 << QByteArray("12.340\xB5H", 8) << "0.00001234" << "H";
    QTest::newRow("47.12 pF") << 64 << 0 << QByteArray("47.121pF") << "0.00000000004712" << "F";
    QTest::newRow("1.5 nF, padded number") << 64 << 0 << QByteArray("  1.51nF") << "0.0000000015" << "F";
    QTest::newRow("3.3 mH") << 64 << 0 << QByteArray("3.3000mH") << "0.003300" << "H";
    QTest::newRow("uncalibrated xx") << 64 << 0 << QByteArray("xx......") << "" << "";
    QTest::newRow("not an L") << 64 << 0 << QByteArray("T 12301H") << "" << "";
    QTest::newRow("overflow text") << 64 << 0 << QByteArray("Over  \xE4 ", 8) << "" << "";
    QTest::newRow("two points") << 64 << 0 << QByteArray("1.2.30pF") << "" << "";
    QTest::newRow("short frame") << 64 << 0 << QByteArray("12") << "" << "";
    // Guards: blanks and line breaks around the number were trimmed alike, so a garbled frame
    // still gave a value.
    QTest::newRow("line feed before the number") << 64 << 0 << QByteArray("\n1.510nF") << "" << "";
    QTest::newRow("NUL in the unused gap") << 64 << 0 << QByteArray("1.51\0" "0nF", 8) << "" << "";
    // Without a resolution the display shows bare digits in the previous unit: no value to claim.
    QTest::newRow("freq res 16") << 1 << 16 << QByteArray() << "" << "";
    QTest::newRow("analyser") << 128 << 1 << QByteArray() << "" << "";
}

void TstSiConvert::lcFrame()
{
    QFETCH(int, mode);
    QFETCH(int, resolution);
    QFETCH(QByteArray, frame);
    QFETCH(QString, text);
    QFETCH(QString, unit);
    const measure::SiValue si = measure::ToSi(mode, resolution, 0, false, frame);
    QCOMPARE(si.text, text);
    QCOMPARE(si.unit, unit);
    QCOMPARE(si.isValid(), !text.isEmpty());
    if (si.isValid())
        QCOMPARE(si.value, text.toDouble());
}

QTEST_GUILESS_MAIN(TstSiConvert)
#include "tst_siconvert.moc"
