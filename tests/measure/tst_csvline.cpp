#include "measure/csvline.h"

#include <QTest>
#include <QTimeZone>

class TstCsvLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void timestamp_data();
    void timestamp();
    void line_data();
    void line();
    void recordBytes();
};

void TstCsvLine::timestamp_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("text");
    const QDate d(2026, 12, 22);
    QTest::newRow("UTC") << QDateTime(d, QTime(3, 4, 5, 123), QTimeZone::utc()) << "2026-12-22T03:04:05.123+00:00";
    QTest::newRow("+01:00, zero ms") << QDateTime(d, QTime(23, 59, 59, 0), QTimeZone(3600))
                                     << "2026-12-22T23:59:59.000+01:00";
    QTest::newRow("-05:30") << QDateTime(d, QTime(0, 0, 0, 7), QTimeZone(-19800)) << "2026-12-22T00:00:00.007-05:30";
}

void TstCsvLine::timestamp()
{
    QFETCH(QDateTime, time);
    QFETCH(QString, text);
    QCOMPARE(measure::CsvTimestamp(time), text);
    // What a reader of the file gets back is the same instant.
    QCOMPARE(QDateTime::fromString(text, Qt::ISODateWithMs), time);
}

void TstCsvLine::line_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("siText");
    QTest::addColumn<QString>("siUnit");
    QTest::addColumn<QString>("displayText");
    QTest::addColumn<QString>("displayUnit");
    QTest::addColumn<QString>("line");
    const QString t = QStringLiteral("2026-12-22T03:04:05.123+01:00,");
    QTest::newRow("frequency: decimal comma quoted")
        << 1 << "10700123" << "Hz" << "10,700123" << "MHz."
        << t + QString::fromUtf8("Frecuencímetro,10700123,Hz,\"10,700123\",MHz.");
    QTest::newRow("counter: thousands points bare")
        << 4 << "1234567" << "pulses" << "1.234.567" << "Impulsos" << t + "Contador,1234567,pulses,1.234.567,Impulsos";
    QTest::newRow("L/C: trailing blanks kept, empty unit box")
        << 64 << "0.00001234" << "H" << QString::fromUtf8("Lx = 12.34 µH  ") << ""
        << t + QString::fromUtf8("L/C meter,0.00001234,H,\"Lx = 12.34 µH  \",");
    QTest::newRow("quote doubled") << 2 << "0.5" << "s" << "a\"b" << "x" << t + "Periodo,0.5,s,\"a\"\"b\",x";
    QTest::newRow("no value: empty fields") << 64 << "" << "" << "L/C meter " << ""
                                            << t + "L/C meter,,,\"L/C meter \",";
}

void TstCsvLine::line()
{
    QFETCH(int, mode);
    QFETCH(QString, siText);
    QFETCH(QString, siUnit);
    QFETCH(QString, displayText);
    QFETCH(QString, displayUnit);
    QFETCH(QString, line);
    measure::CsvReading r;
    r.time = QDateTime(QDate(2026, 12, 22), QTime(3, 4, 5, 123), QTimeZone(3600));
    r.modeCode = mode;
    r.si.text = siText;
    r.si.unit = siUnit;
    r.displayText = displayText;
    r.displayUnit = displayUnit;
    QCOMPARE(measure::CsvLine(r), line);
}

void TstCsvLine::recordBytes()
{
    QCOMPARE(measure::CsvHeader(), QStringLiteral("hora,modo,valor,unidad,lectura,unidad_lectura"));
    // Files are Latin-1 with CR LF, like every file of the program.
    QCOMPARE(measure::CsvRecord(QString::fromUtf8("Tacómetro,12 µH")), QByteArray("Tac\xF3metro,12 \xB5H\r\n"));
}

QTEST_GUILESS_MAIN(TstCsvLine)
#include "tst_csvline.moc"
