#include "measure/readingformat.h"
#include "link/wirecodec.h"
#include "measure/reading.h"

#include <QLocale>
#include <QTest>

using measure::LcMark;

class TstReadingFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void formatReading_data();
    void formatReading();
    void unitBox();
    void lcReading_data();
    void lcReading();
    void frequencyText_data();
    void frequencyText();
    void generatorText_data();
    void generatorText();
    void ifText_data();
    void ifText();
    void readingOfFrame_data();
    void readingOfFrame();
};

static const QString kPrev = QStringLiteral("prev");

void TstReadingFormat::initTestCase()
{
    QLocale::setDefault(QLocale::c());
}

void TstReadingFormat::cleanup()
{
    QLocale::setDefault(QLocale::c());
}

void TstReadingFormat::formatReading_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("resolution");
    QTest::addColumn<qint32>("value");
    QTest::addColumn<bool>("longRange");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("unit");

    auto row = [](const char *tag, int mode, int res, qint32 value, bool lr, const char *text, const QString &unit) {
        QTest::newRow(tag) << mode << res << value << lr << QString::fromUtf8(text) << unit;
    };
    const QString hz = QStringLiteral("Hz."), khz = QStringLiteral("KHz."), mhz = QStringLiteral("MHz.");
    row("freq res 1, 999 -> 999 Hz.", 1, 1, 999, false, "999", hz);
    row("freq res 1, 1000 -> 1,000 KHz.", 1, 1, 1000, false, "1,000", khz);
    row("freq res 1, 999999 -> KHz.", 1, 1, 999999, false, "999,999", khz);
    row("freq res 1, 12345678 -> 12,345678 MHz.", 1, 1, 12345678, false, "12,345678", mhz);
    row("freq res 1, 0", 1, 1, 0, false, "0", hz);
    row("freq res 2, 0 -> 0,00", 1, 2, 0, false, "0,00", khz);
    row("freq res 2, 9 -> 0,09", 1, 2, 9, false, "0,09", khz);
    row("freq res 2, 45 -> 0,45", 1, 2, 45, false, "0,45", khz);
    row("freq res 2, 100 -> 1,00", 1, 2, 100, false, "1,00", khz);
    row("freq res 2, 99999 -> KHz.", 1, 2, 99999, false, "999,99", khz);
    row("freq res 2, 123456 -> 1,23456 MHz.", 1, 2, 123456, false, "1,23456", mhz);
    row("freq res 4, 5 -> 0,5", 1, 4, 5, false, "0,5", khz);
    row("freq res 4, 10 -> 1,0", 1, 4, 10, false, "1,0", khz);
    row("freq res 4, 12345 -> 1,2345 MHz.", 1, 4, 12345, false, "1,2345", mhz);
    row("freq res 8, 999 -> 999 KHz.", 1, 8, 999, false, "999", khz);
    row("freq res 8, 1000 -> 1,000 MHz.", 1, 8, 1000, false, "1,000", mhz);
    row("freq res 16 -> digits, previous unit", 1, 16, 1234567, false, "1234567", kPrev);
    row("freq res 0 -> digits, previous unit", 1, 0, 45, false, "45", kPrev);
    row("freq max value", 1, 1, 2147483647, false, "2147,483647", mhz);

    row("period res 1, 560 -> nanoSeg.", 2, 1, 560, false, "560", QStringLiteral("nanoSeg."));
    row("period res 1, 1000 -> microSeg.", 2, 1, 1000, false, "1,000", QStringLiteral("microSeg."));
    row("period res 2, 560 -> 0,560 microSeg.", 2, 2, 560, false, "0,560", QStringLiteral("microSeg."));
    row("period res 2, 56 -> 0,056 microSeg.", 2, 2, 56, false, "0,056", QStringLiteral("microSeg."));
    row("period res 3, 99 -> 0,099", 2, 3, 99, false, "0,099", QStringLiteral("microSeg."));
    // Guards the lead of one zero too few, which showed 5 ns as 0,05 us.
    row("period res 2, 5 -> 0,005 microSeg.", 2, 2, 5, false, "0,005", QStringLiteral("microSeg."));
    row("period res 2, 0 -> 0,000", 2, 2, 0, false, "0,000", QStringLiteral("microSeg."));
    row("period res 2, 1000 -> no lead", 2, 2, 1000, false, "1,000", QStringLiteral("microSeg."));
    row("period 12345678 -> 12,345678 miliSeg.", 2, 1, 12345678, false, "12,345678", QStringLiteral("miliSeg."));
    row("period long 12345 -> 12,345 miliSeg.", 2, 1, 12345, true, "12,345", QStringLiteral("miliSeg."));
    row("period long 1234567 -> 1,234567 Segundos", 2, 1, 1234567, true, "1,234567", QStringLiteral("Segundos"));
    // Guards a long-range value (microseconds) below 1000 shown in nanoseconds.
    row("period long 560 -> microSeg.", 2, 1, 560, true, "560", QStringLiteral("microSeg."));
    row("period long res 2, 560 -> no sub-us lead", 2, 2, 560, true, "560", QStringLiteral("microSeg."));

    row("counter 999", 4, 0, 999, false, "999", QStringLiteral("Impulsos"));
    row("counter 1000", 4, 0, 1000, false, "1.000", QStringLiteral("Impulsos"));
    row("counter 1234567", 4, 0, 1234567, false, "1.234.567", QStringLiteral("Impulsos"));
    row("tacho 1234567890 -> two points only", 8, 0, 1234567890, false, "1234.567.890", QStringLiteral("R.P.M."));
    row("tacho 0", 8, 4, 0, false, "0", QStringLiteral("R.P.M."));

    row("generator 255 -> 976", 16, 0, 255, false, "976", QStringLiteral("Hz"));
    row("generator 99 -> 2.500", 16, 0, 99, false, "2.500", QStringLiteral("Hz"));
    row("generator 1 -> 125.000", 16, 0, 1, false, "125.000", QStringLiteral("Hz"));
    row("generator 0 -> 250.000", 16, 0, 0, false, "250.000", QStringLiteral("Hz"));
    row("pwm 50", 32, 0, 50, false, "40 KHz. 50 %", QStringLiteral("PWM"));

    row("L/C mode -> frequency digits, previous unit", 64, 1, 12345, false, "12,345", kPrev);
    row("analyser -> frequency digits, previous unit", 128, 2, 45, false, "0,45", kPrev);
    row("unknown mode 3 -> frequency digits, previous unit", 3, 8, 1000, false, "1,000", kPrev);
}

void TstReadingFormat::formatReading()
{
    QFETCH(int, mode);
    QFETCH(int, resolution);
    QFETCH(qint32, value);
    QFETCH(bool, longRange);
    QFETCH(QString, text);
    QFETCH(QString, unit);
    const measure::Reading r = measure::FormatReading(mode, resolution, value, longRange, kPrev);
    QCOMPARE(r.text, text);
    QCOMPARE(r.unit, unit);
}

void TstReadingFormat::unitBox()
{
    QVERIFY(measure::UnitBoxEmptied(64));
    QVERIFY(measure::UnitBoxEmptied(128));
    for (int mode : {1, 2, 4, 8, 16, 32, 0, 3})
        QVERIFY2(!measure::UnitBoxEmptied(mode), qPrintable(QString::number(mode)));
}

void TstReadingFormat::lcReading_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("text");
    QTest::addColumn<LcMark>("mark");
    QTest::newRow("12.340 E4 H -> Lx, micro sign") << QByteArray("12.340\xE4H", 8)
                                                   << QStringLiteral("Lx = 12.34 \u00B5H  ") << LcMark::LMeter;
    QTest::newRow("47.121pF -> Cx") << QByteArray("47.121pF") << QStringLiteral("Cx = 47.12 pF  ")
                                    << LcMark::CMeter;
    QTest::newRow("xx -> L/C meter") << QByteArray("xx\xE4\x01" "0000", 8) << QStringLiteral("L/C meter ")
                                     << LcMark::None;
    QTest::newRow("T blank -> Not an L") << QByteArray("T 12301H") << QStringLiteral("Not an L   ")
                                         << LcMark::None;
    QTest::newRow("other indicator -> as received") << QByteArray("Over  \xE4 ", 8)
                                                    << QStringLiteral("Over  \u00B5   ") << LcMark::None;
    QTest::newRow("E4 translated only at byte 7") << QByteArray("\xE4" "2.341\xE4" "F", 8)
                                                  << QStringLiteral("Cx = \u00E42.34 \u00B5F  ") << LcMark::CMeter;
    QTest::newRow("short frame padded with blanks") << QByteArray("12") << QStringLiteral("12        ")
                                                    << LcMark::None;
    // Guards: a line feed of a garbled frame broke the display's line and every file it reached.
    QTest::newRow("CR, LF, NUL, DEL and C1 bytes -> ?") << QByteArray("1\r\n\0\x7F" "1\x85H", 8)
                                                       << QStringLiteral("Cx = 1???? ?H  ") << LcMark::CMeter;
}

void TstReadingFormat::lcReading()
{
    QFETCH(QByteArray, frame);
    QFETCH(QString, text);
    QFETCH(LcMark, mark);
    const measure::LcReading r = measure::FormatLcReading(frame);
    QCOMPARE(r.text, text);
    QCOMPARE(r.mark, mark);
}

void TstReadingFormat::frequencyText_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("text");
    QTest::newRow("976,5625") << "976,5625" << "976";
    QTest::newRow("976.5625") << "976.5625" << "976";
    QTest::newRow("2475,24752475248") << "2475,24752475248" << "2.475";
    QTest::newRow("125000") << "125000" << "125.000";
    QTest::newRow("15625") << "15625" << "15.625";
    QTest::newRow("0,000116") << "0,000116" << "0";
    QTest::newRow("separator at position 1 is copied") << ",5" << ",5";
}

void TstReadingFormat::frequencyText()
{
    QFETCH(QString, number);
    QFETCH(QString, text);
    QCOMPARE(measure::FormatFrequencyText(number), text);
}

void TstReadingFormat::generatorText_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("slider");
    QTest::addColumn<QString>("label");
    // Arabic and Persian write the decimal point as U+066B.
    for (const char *loc : {"C", "de_DE", "ar_EG", "fa_IR"}) {
        const QByteArray l(loc);
        QTest::newRow(l + ", slider 0") << QString(loc) << 0 << " 976";
        QTest::newRow(l + ", slider 1") << QString(loc) << 1 << " 980";
        QTest::newRow(l + ", slider 127") << QString(loc) << 127 << " 1.937";
        QTest::newRow(l + ", slider 156 (2500 Hz)") << QString(loc) << 156 << " 2.500";
        QTest::newRow(l + ", slider 239") << QString(loc) << 239 << " 14.705";
        QTest::newRow(l + ", slider 253") << QString(loc) << 253 << " 83.333";
        QTest::newRow(l + ", slider 254") << QString(loc) << 254 << " 125.000";
    }
}

// The locale rows guard three faults: a decimal comma cut too early, the locale's thousands
// grouping ("125.000") read back as a decimal point, and a decimal point that is neither "," nor
// "." left in the text ("980.٫39").
void TstReadingFormat::generatorText()
{
    QFETCH(QString, locale);
    QFETCH(int, slider);
    QFETCH(QString, label);
    QLocale::setDefault(QLocale(locale));
    QCOMPARE(measure::GeneratorLabelText(slider), label);
    QCOMPARE(measure::GeneratorFrequencyText(255 - slider), label.mid(1));
}

void TstReadingFormat::ifText_data()
{
    QTest::addColumn<qint32>("hz");
    QTest::addColumn<QString>("sign");
    QTest::addColumn<QString>("text");
    QTest::newRow("10700000") << 10700000 << "+" << "+10,700 MHz";
    QTest::newRow("1000000") << 1000000 << "+" << "+1,000 MHz";
    QTest::newRow("2000000000") << 2000000000 << "+" << "+2000,000 MHz";
    QTest::newRow("999999 -> KHz") << 999999 << "+" << "+999 KHz";
    QTest::newRow("455000") << 455000 << "-" << "-455 KHz";
    QTest::newRow("1000") << 1000 << "-" << "-1 KHz";
    QTest::newRow("999 -> no digits") << 999 << "-" << "- KHz";
    QTest::newRow("0 -> no digits") << 0 << "-" << "- KHz";
}

void TstReadingFormat::ifText()
{
    QFETCH(qint32, hz);
    QFETCH(QString, sign);
    QFETCH(QString, text);
    QCOMPARE(measure::FormatIfText(hz, sign), text);
}

// One data frame as the window, its outlets and meter-log all take it.
void TstReadingFormat::readingOfFrame_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("resolution");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("unitShown");
    QTest::addColumn<bool>("siValid");
    QTest::addColumn<int>("lcMark");
    QTest::addColumn<bool>("seen");

    const int none = int(measure::LcMark::None);
    QTest::newRow("frequency res 2, value 45 -> 0,45 KHz.")
        << 1 << 2 << QByteArray::fromHex("2d00000000000000") << QStringLiteral("0,45") << QStringLiteral("KHz.") << QStringLiteral("KHz.") << true << none << true;
    // The L/C frame's own text, even where its first bytes would decode to a number.
    QTest::newRow("L/C: Cx text, the unit box empty, the C mark")
        << 64 << 0 << QByteArray("47.121pF") << QStringLiteral("Cx = 47.12 pF  ") << QStringLiteral("previous") << QString() << true << int(measure::LcMark::CMeter) << true;
    QTest::newRow("analyser: formatted, not seen")
        << 128 << 0 << QByteArray(8, '\0') << QStringLiteral("0") << QStringLiteral("previous") << QString() << false << none << false;
}

void TstReadingFormat::readingOfFrame()
{
    QFETCH(int, mode);
    QFETCH(int, resolution);
    QFETCH(QByteArray, frame);
    const measure::ShownReading r = measure::ReadingOfFrame({frame, wire::DecodeWireValue(frame), mode, resolution, false}, true,
                                                            QStringLiteral("previous"));
    QTEST(r.text, "text");
    QTEST(r.unit, "unit");
    QTEST(r.unitShown, "unitShown");
    QTEST(r.si.isValid(), "siValid");
    QTEST(int(r.lcMark), "lcMark");
    QTEST(r.seen(), "seen");
    QCOMPARE(r.modeCode, mode);
    QCOMPARE(r.resolutionCode, resolution);
    const measure::CsvReading csv = r.csv({});
    QCOMPARE(csv.displayText, r.text);
    QCOMPARE(csv.displayUnit, r.unitShown);
}

QTEST_GUILESS_MAIN(TstReadingFormat)
#include "tst_readingformat.moc"
