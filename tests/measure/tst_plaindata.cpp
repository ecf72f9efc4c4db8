#include "measure/plaindata.h"
#include "measure/stability.h"

#include <QBuffer>
#include <QTest>

#include <cmath>

// Other tools' plain data in, and this program's series out in the same plain form.
class TstPlainData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reads_data();
    void reads();
    void badLines_data();
    void badLines();
    void exportReadsBack();
};

namespace {

measure::PlainSeries read(const QByteArray &text, const measure::PlainRequest &request)
{
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    return measure::ReadPlainData(buffer, request);
}

} // namespace

void TstPlainData::reads_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("column");
    QTest::addColumn<std::vector<double>>("values");
    QTest::addColumn<bool>("fractional");
    const int phase = int(measure::PlainKind::Phase), frequency = int(measure::PlainKind::Frequency);
    QTest::newRow("one number a line, Hz") << QByteArray("10000000.5\n10000000.25\r\n\n10000001\n") << frequency << 1
                                           << std::vector<double> {10000000.5, 10000000.25, 10000001} << false;
    QTest::newRow("fractional, comments") << QByteArray("# y\n1e-11 % first\n-2e-11\n") << frequency << 1
                                          << std::vector<double> {1e-11, -2e-11} << true;
    QTest::newRow("second column of tabs, commas, semicolons")
        << QByteArray("0\t5\n1, 6\n2;7 \n") << frequency << 2 << std::vector<double> {5, 6, 7} << false;
    // Phase 0, 2 ns, 3 ns, 7 ns at tau0 = 0.5 s: y = 4e-9, 2e-9, 8e-9.
    QTest::newRow("phase to fractional frequency") << QByteArray("0\n2e-9\n3e-9\n7e-9\n") << phase << 1
                                                   << std::vector<double> {4e-9, 2e-9, 8e-9} << true;
}

void TstPlainData::reads()
{
    QFETCH(QByteArray, text);
    QFETCH(int, kind);
    QFETCH(int, column);
    QFETCH(std::vector<double>, values);
    QFETCH(bool, fractional);
    const double tau0 = kind == int(measure::PlainKind::Phase) ? 0.5 : 2;
    const measure::PlainSeries s = read(text, {measure::PlainKind(kind), tau0, column});
    QVERIFY2(s.ok, qPrintable(s.error));
    QCOMPARE(s.values.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        QVERIFY2(std::fabs(s.values[i] - values[i]) <= 1e-12 * std::fabs(values[i]), qPrintable(QString::number(s.values[i], 'g', 17)));
        QCOMPARE(s.times[i], double(i) * tau0);
    }
    QCOMPARE(s.fractional, fractional);
    QCOMPARE(s.unit, fractional ? QString() : QStringLiteral("Hz"));
}

void TstPlainData::badLines_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("error");
    QTest::newRow("a word on line 3") << QByteArray("1\n2\nx\n4\n") << 1 << QStringLiteral("línea 3: «x» no es un número");
    QTest::newRow("a short line") << QByteArray("1 2\n3 4\n5\n") << 2 << QStringLiteral("línea 3: no tiene columna 2 (tiene 1)");
    QTest::newRow("nan") << QByteArray("1\nnan\n") << 1 << QStringLiteral("línea 2: «nan» no es un número");
    QTest::newRow("comments only") << QByteArray("# nothing\n\n") << 1 << QStringLiteral("línea 3: no hay datos");
    QTest::newRow("column 0") << QByteArray("1\n") << 0 << QStringLiteral("línea 0: la columna cuenta desde 1");
}

void TstPlainData::badLines()
{
    QFETCH(QByteArray, text);
    QFETCH(int, column);
    QFETCH(QString, error);
    const measure::PlainSeries s = read(text, {measure::PlainKind::Frequency, 1, column});
    QVERIFY(!s.ok);
    QCOMPARE(s.error, error);
    QVERIFY(s.values.empty() && s.times.empty()); // nothing half loaded
}

// The series as phase and read back as phase: the same fractional frequency; as frequency: the
// same readings.
void TstPlainData::exportReadsBack()
{
    const std::vector<double> times {10, 11, 12, 13, 14};
    const std::vector<double> hz {1e7 + 0.5, 1e7 - 0.25, 1e7 + 1, 1e7, 1e7 - 1.25};
    const QByteArray phase = measure::PlainExport(times, hz, measure::PlainKind::Phase);
    QVERIFY(phase.startsWith("# t_s\tx_s\n0\t0\n1\t"));
    const measure::PlainSeries back = read(phase, {measure::PlainKind::Phase, 1, 2});
    QVERIFY2(back.ok, qPrintable(back.error));
    QCOMPARE(back.values.size(), hz.size());
    double mean = 0;
    for (double v : hz)
        mean += v / hz.size();
    for (size_t i = 0; i < hz.size(); ++i)
        QVERIFY(std::fabs(back.values[i] - (hz[i] / mean - 1)) < 1e-15);
    const measure::PlainSeries same = read(measure::PlainExport(times, hz, measure::PlainKind::Frequency), {measure::PlainKind::Frequency, 1, 2});
    QVERIFY(same.ok);
    QCOMPARE(same.values, hz);
}

QTEST_GUILESS_MAIN(TstPlainData)
#include "tst_plaindata.moc"
