#include "measure/recordingreader.h"

#include <QBuffer>
#include <QDateTime>
#include <QTest>

// Recordings as the program and meter-log wrote them, in either encoding and line end, and the
// lines that are not a recording's.
class TstRecordingReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reads_data();
    void reads();
    void refuses_data();
    void refuses();
    void timesAsTheToolkitReadsThem_data();
    void timesAsTheToolkitReadsThem();
};

namespace {

measure::RecordingResult readAll(const QByteArray &bytes, QList<measure::RecordedReading> *out)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return measure::ReadRecording(buffer, [out](const measure::RecordedReading &r) { out->append(r); });
}

const QByteArray kHeader = "hora,modo,valor,unidad,lectura,unidad_lectura";

} // namespace

void TstRecordingReader::reads_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("readings");
    QTest::addColumn<int>("withoutValue");
    const QByteArray line = "2026-12-22T03:04:05.123+01:00,Frecuenc\xc3\xadmetro,10700123,Hz,\"10,700123\",MHz.";
    QTest::newRow("UTF-8, CR LF") << kHeader + "\r\n" + line + "\r\n" + line + "\r\n" << 2 << 0;
    QByteArray latin = line;
    latin.replace("\xc3\xad", "\xed");
    QTest::newRow("Latin-1, CR LF") << kHeader + "\r\n" + latin + "\r\n" << 1 << 0;
    QTest::newRow("LF, no header, no last line end") << line + "\n" + line << 2 << 0;
    QTest::newRow("blank lines") << "\r\n" + kHeader + "\r\n\r\n" + line + "\r\n" << 1 << 0;
    QTest::newRow("L/C without value") << kHeader + "\r\n2026-12-22T03:04:05.123+01:00,L/C meter,,F,\"- - - -  \",\r\n" << 0 << 1;
    QTest::newRow("empty") << QByteArray() << 0 << 0;
    // Guards: a stray line feed of an L/C frame, quoted into the display field by earlier
    // versions, made the whole recording unreadable ("se esperaban 6 campos").
    QByteArray broken = line;
    broken.replace("\"10,700123\"", "\"10,70\n01\r\n23\"");
    QTest::newRow("line breaks inside a quoted field") << kHeader + "\r\n" + broken + "\r\n" + line + "\r\n" << 2 << 0;
}

void TstRecordingReader::reads()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, readings);
    QFETCH(int, withoutValue);
    QList<measure::RecordedReading> got;
    const measure::RecordingResult r = readAll(bytes, &got);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.readings, qint64(readings));
    QCOMPARE(r.withoutValue, qint64(withoutValue));
    QCOMPARE(got.size(), readings);
    for (const measure::RecordedReading &reading : got) {
        QCOMPARE(reading.value, 10700123.0);
        QCOMPARE(reading.unit, QStringLiteral("Hz"));
        QCOMPARE(reading.modeCode, 1); // the Latin-1 name is the same mode
        // 03:04:05.123 at +01:00 is 02:04:05.123 UTC.
        QCOMPARE(qint64(std::llround(reading.timeSeconds * 1000)), QDateTime::fromString(QStringLiteral("2026-12-22T02:04:05.123Z"), Qt::ISODateWithMs).toMSecsSinceEpoch());
    }
}

void TstRecordingReader::refuses_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("line");
    const QByteArray good = "2026-12-22T03:04:05.123+01:00,Periodo,0.001,s,\"1,000\",miliSeg.\r\n";
    QTest::newRow("five fields") << kHeader + "\r\n" + good + "2026-12-22T03:04:05.123+01:00,Periodo,0.001,s,1\r\n" << 3;
    QTest::newRow("bad time") << good + "ayer,Periodo,0.001,s,1,ms\r\n" << 2;
    QTest::newRow("bad value") << good + good + "2026-12-22T03:04:05.123+01:00,Periodo,1e,s,1,ms\r\n" << 3;
    QTest::newRow("open quote") << QByteArray("2026-12-22T03:04:05.123+01:00,Periodo,0.001,s,\"1,000,ms\r\n") << 1;
    QTest::newRow("overlong line") << good + QByteArray(10000, 'x') + "\r\n" << 2;
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0", 11) << 1;
}

void TstRecordingReader::refuses()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, line);
    QList<measure::RecordedReading> got;
    const measure::RecordingResult r = readAll(bytes, &got);
    QVERIFY(!r.ok);
    QCOMPARE(r.line, qint64(line));
    QVERIFY2(r.error.startsWith(QStringLiteral("línea %1: ").arg(line)), qPrintable(r.error));
}

// The recorders' own lines are read straight from the bytes: each time must be the one the
// toolkit's ISO reader gives, and a time it refuses is refused with the same message.
void TstRecordingReader::timesAsTheToolkitReadsThem_data()
{
    QTest::addColumn<QByteArray>("time");
    QTest::newRow("UTC") << QByteArray("2026-12-22T03:04:05.123Z");
    QTest::newRow("+01:00") << QByteArray("2026-12-22T03:04:05.123+01:00");
    QTest::newRow("-05:30 across midnight") << QByteArray("2027-01-01T00:00:00.001-05:30");
    QTest::newRow("leap day") << QByteArray("2028-02-29T23:59:59.999+14:00");
    QTest::newRow("1970") << QByteArray("1970-01-01T00:00:00.000Z");
    QTest::newRow("no leap day") << QByteArray("2027-02-29T12:00:00.000Z");
    QTest::newRow("hour 24") << QByteArray("2026-12-22T24:00:00.000Z");
    QTest::newRow("local time") << QByteArray("2026-12-22T03:04:05.123");
    QTest::newRow("two decimals") << QByteArray("2026-12-22T03:04:05.12Z");
}

void TstRecordingReader::timesAsTheToolkitReadsThem()
{
    QFETCH(QByteArray, time);
    QList<measure::RecordedReading> got;
    const measure::RecordingResult r = readAll(time + ",Frecuencímetro,10000000.5,Hz,\"10,0000005\",MHz.\r\n", &got);
    const QDateTime expected = QDateTime::fromString(QString::fromLatin1(time), Qt::ISODateWithMs);
    QCOMPARE(r.ok, expected.isValid());
    if (!expected.isValid()) {
        QCOMPARE(r.error, QStringLiteral("línea 1: hora no válida «%1»").arg(QString::fromLatin1(time)));
        return;
    }
    QCOMPARE(got.size(), 1);
    QCOMPARE(got.first().msecsSinceEpoch, expected.toMSecsSinceEpoch());
    QCOMPARE(got.first().value, 10000000.5);
    QCOMPARE(got.first().modeCode, 1);
    QCOMPARE(got.first().unit, QStringLiteral("Hz"));
}

QTEST_GUILESS_MAIN(TstRecordingReader)
#include "tst_recordingreader.moc"
