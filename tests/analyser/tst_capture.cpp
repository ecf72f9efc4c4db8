#include "analyser/capture.h"

#include <QTest>

using analyser::DurationArray;

namespace {

DurationArray expected(std::initializer_list<qint32> leading)
{
    DurationArray d {};
    std::size_t i = 1;
    for (qint32 v : leading)
        d[i++] = v;
    return d;
}

// Lists report the first differing entry on failure.
QList<qint32> entries(const DurationArray &d)
{
    return QList<qint32>(d.begin() + 1, d.end());
}

} // namespace

Q_DECLARE_METATYPE(DurationArray)

class TestCapture : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decode_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<int>("period");
        QTest::addColumn<DurationArray>("durations");

        QByteArray allNonZero;
        DurationArray allNonZeroDurations {};
        for (int i = 0; i < 96; ++i) {
            allNonZero += char(i % 255 + 1);
            allNonZeroDurations[std::size_t(i + 1)] = (i % 255 + 1) * 4;
        }
        QTest::newRow("96 non-zero bytes -> 96 durations")
            << allNonZero << 4 << allNonZeroDurations;
        QTest::newRow("96 zeros -> no duration") << QByteArray(96, '\0') << 64 << DurationArray {};

        QByteArray runThenBytes = QByteArray::fromHex("000005") + QByteArray(93, char(7));
        DurationArray runThen = expected({(2 * 256 + 5) * 2});
        for (std::size_t i = 2; i <= 94; ++i)
            runThen[i] = 7 * 2;
        QTest::newRow("0,0,5 then non-zero") << runThenBytes << 2 << runThen;

        QTest::newRow("largest duration at 64 us")
            << QByteArray(95, '\0') + QByteArray::fromHex("ff") << 64 << expected({1572800});

        QTest::newRow("trailing zeros dropped")
            << QByteArray::fromHex("c8000058") + QByteArray(92, '\0') << 2
            << expected({200 * 2, (2 * 256 + 88) * 2});
    }
    void decode()
    {
        QFETCH(QByteArray, raw);
        QFETCH(int, period);
        QFETCH(DurationArray, durations);
        QCOMPARE(raw.size(), 96);
        QCOMPARE(entries(analyser::DecodeCapture(raw, period)), entries(durations));
    }

    void decodeScalesWithSamplePeriod()
    {
        const QByteArray raw = QByteArray::fromHex("000005ff0001") + QByteArray(90, char(3));
        const DurationArray at2 = analyser::DecodeCapture(raw, 2);
        const DurationArray at64 = analyser::DecodeCapture(raw, 64);
        for (std::size_t i = 1; i < at2.size(); ++i)
            QCOMPARE(at64[i], at2[i] * 32);
        QCOMPARE(at2[1], (2 * 256 + 5) * 2);
    }

    void samplePeriod_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("down");
        QTest::addColumn<int>("up");
        QTest::newRow("64: up stays 64") << 64 << 32 << 64;
        QTest::newRow("2: down stays 2") << 2 << 2 << 4;
        QTest::newRow("stored 3: down 2, up 6") << 3 << 2 << 6;
        QTest::newRow("stored 48: up capped at 64") << 48 << 24 << 64;
        QTest::newRow("stored 5: down 2") << 5 << 2 << 10;
    }
    void samplePeriod()
    {
        QFETCH(int, from);
        QFETCH(int, down);
        QFETCH(int, up);
        QCOMPARE(analyser::SamplePeriodDown(from), down);
        QCOMPARE(analyser::SamplePeriodUp(from), up);
    }

    void samplePeriodText()
    {
        QCOMPARE(analyser::SamplePeriodText(16), QStringLiteral("16 \u00B5S"));
    }
};

QTEST_GUILESS_MAIN(TestCapture)
#include "tst_capture.moc"
