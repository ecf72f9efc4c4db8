#include "measure/deviationkernels.h"
#include "measure/readingstats.h"
#include "measure/stability.h"

#include <QTest>

#include <cmath>
#include <random>
#include <vector>

// The deviations against the published test series and direct slow definitions; the intervals
// against published EDF formulas; the chi-squared inverse against table values.
class TstStability : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nistSeries();
    void hadamardAgainstDefinition();
    void chiSquaredTable_data();
    void chiSquaredTable();
    void intervalsOnGeneratedNoise_data();
    void intervalsOnGeneratedNoise();
    void greenhallAgreesWithTable5_data();
    void greenhallAgreesWithTable5();
    void gapsAreNotBridged();
    void driftRemoved();
    void badValues_data();
    void badValues();
    void levelLimits();
    void totalAgainstNist();
    void timeErrorsByHand();
    void theo1AgainstDefinition();
    void theo1CoarsePhaseAgrees();
    void theoBrRemovesWhitePmBias();
    void barnesB2_data();
    void barnesB2();
    void deadTimeCorrectionBracketsTruth();
    void idealSourceLandsOnFloor();
    void deadTimeRefusals();
    void recordLength();
    void valueQuantum_data();
    void valueQuantum();
};

namespace {

using Series = std::vector<double>;

// NIST SP 1065's 1000-point series: n0 = 1234567890 first, then n' = 16807 n mod (2^31 - 1).
Series nistSeries()
{
    Series y;
    quint64 n = 1234567890;
    for (int i = 0; i < 1000; ++i) {
        y.push_back(double(n) / 2147483647.0);
        n = (16807 * n) % 2147483647ull;
    }
    return y;
}

Series times(size_t n, double step = 1.0, double start = 0)
{
    Series t;
    for (size_t i = 0; i < n; ++i)
        t.push_back(start + step * double(i));
    return t;
}

const measure::StabilityPoint *at(const QList<measure::StabilityPoint> &points, int m)
{
    for (const measure::StabilityPoint &p : points) {
        if (p.m == m)
            return &p;
    }
    return nullptr;
}

bool near(double a, double b, double rel) { return std::fabs(a - b) <= rel * std::fabs(b); }

} // namespace

void TstStability::nistSeries()
{
    const Series y = ::nistSeries();
    const measure::StabilityAnalysis a = measure::AnalyseStability(times(y.size()), y);
    QVERIFY(near(a.mean, 0.4897745, 1e-6));
    QCOMPARE(a.tau0, 1.0);
    QCOMPARE(a.segments, 1);
    QVERIFY2(near(at(a.allan, 1)->deviation, 0.2922319, 1e-6), qPrintable(QString::number(at(a.allan, 1)->deviation, 'g', 10)));
    // The published figures at tau = 10 s, outside the octave table.
    measure::StabilityOptions ten;
    ten.factors = {10};
    const measure::StabilityAnalysis b = measure::AnalyseStability(times(y.size()), y, ten);
    QVERIFY2(near(at(b.allan, 10)->deviation, 0.09159953, 1e-6), qPrintable(QString::number(at(b.allan, 10)->deviation, 'g', 10)));
    QVERIFY2(near(at(b.modified, 10)->deviation, 0.06172376, 1e-6), qPrintable(QString::number(at(b.modified, 10)->deviation, 'g', 10)));
    QVERIFY2(near(at(b.time, 10)->deviation, 0.3563623, 1e-6), qPrintable(QString::number(at(b.time, 10)->deviation, 'g', 10)));
    QCOMPARE(at(b.time, 10)->tau, 10.0);

    // MDEV and TDEV through the triple sum of their definition at other factors.
    const int n = int(y.size());
    const auto mdev = [&](int m) {
        long double sum = 0;
        for (int j = 0; j + 3 * m <= n + 1; ++j) {
            long double inner = 0;
            for (int i = j; i < j + m; ++i) {
                long double s1 = 0;
                for (int k = i; k < i + m; ++k)
                    s1 += y[size_t(k + m)] - y[size_t(k)];
                inner += s1;
            }
            sum += inner * inner;
        }
        return double(std::sqrt(sum / (2.0L * m * m * m * m * (n - 3 * m + 2))));
    };
    for (int m : {1, 2, 8, 64, 256}) {
        QVERIFY2(near(at(a.modified, m)->deviation, mdev(m), 1e-10), qPrintable(QString::number(m)));
        QVERIFY(near(at(a.time, m)->deviation, m / std::sqrt(3.0) * mdev(m), 1e-10));
        QVERIFY(near(at(a.time, m)->fraction, at(a.time, m)->deviation / a.mean, 1e-12));
    }
}

void TstStability::hadamardAgainstDefinition()
{
    const Series y = ::nistSeries();
    const measure::StabilityAnalysis a = measure::AnalyseStability(times(y.size()), y);
    const int n = int(y.size());
    QCOMPARE(a.hadamard.last().m, 128); // 4m <= 1000
    for (const measure::StabilityPoint &p : a.hadamard) {
        const int m = p.m;
        long double sum = 0;
        for (int j = 0; j + 3 * m <= n; ++j) {
            long double inner = 0;
            for (int i = j; i < j + m; ++i)
                inner += y[size_t(i + 2 * m)] - 2 * y[size_t(i + m)] + y[size_t(i)];
            sum += inner * inner;
        }
        const double expected = double(std::sqrt(sum / (6.0L * m * m * (n - 3 * m + 1))));
        QVERIFY2(near(p.deviation, expected, 1e-10), qPrintable(QStringLiteral("m %1").arg(m)));
    }
}

void TstStability::chiSquaredTable_data()
{
    QTest::addColumn<double>("p");
    QTest::addColumn<double>("dof");
    QTest::addColumn<double>("x");
    QTest::newRow("0.025, 1") << 0.025 << 1.0 << 0.000982069;
    QTest::newRow("0.975, 1") << 0.975 << 1.0 << 5.023886;
    QTest::newRow("0.95, 1") << 0.95 << 1.0 << 3.841459;
    QTest::newRow("0.5, 2") << 0.5 << 2.0 << 1.386294;
    QTest::newRow("0.05, 10") << 0.05 << 10.0 << 3.940299;
    QTest::newRow("0.95, 10") << 0.95 << 10.0 << 18.307038;
    QTest::newRow("0.95, 30") << 0.95 << 30.0 << 43.772972;
    QTest::newRow("0.01, 100") << 0.01 << 100.0 << 70.064895;
    QTest::newRow("0.99, 100") << 0.99 << 100.0 << 135.806723;
}

void TstStability::chiSquaredTable()
{
    QFETCH(double, p);
    QFETCH(double, dof);
    QFETCH(double, x);
    const double q = measure::ChiSquaredQuantile(p, dof);
    QVERIFY2(near(q, x, 2e-6), qPrintable(QString::number(q, 'g', 10)));
    QVERIFY(near(measure::ChiSquaredCdf(q, dof), p, 1e-9));
}

// White FM is white frequency data; random-walk FM its running sum. The intervals must come from
// the EDF that NIST SP 1065 (table 5) gives for the overlapping Allan deviation, N phase points:
//   white FM    [3(N-1)/(2m) - 2(N-2)/N] 4m^2 / (4m^2 + 5)
//   RW FM       (N-2)/(m (N-3)^2) [(N-1)^2 - 3m(N-1) + 4m^2]
void TstStability::intervalsOnGeneratedNoise_data()
{
    QTest::addColumn<int>("alpha");
    QTest::newRow("white FM") << 0;
    QTest::newRow("random walk FM") << -2;
}

void TstStability::intervalsOnGeneratedNoise()
{
    QFETCH(int, alpha);
    std::mt19937_64 rng(20261225);
    std::normal_distribution<double> normal;
    Series y;
    double walk = 0;
    for (int i = 0; i < 4096; ++i) {
        walk += normal(rng);
        y.push_back(1e7 + (alpha == 0 ? normal(rng) : walk));
    }
    const measure::StabilityAnalysis a = measure::AnalyseStability(times(y.size(), 0.1), y);
    const double n = double(y.size() + 1);
    for (const measure::StabilityPoint &p : a.allan) {
        if (p.m > 32)
            break; // enough averages for the identification
        QCOMPARE(p.alpha, alpha);
        const double m = p.m;
        const double edf = alpha == 0 ? (3 * (n - 1) / (2 * m) - 2 * (n - 2) / n) * 4 * m * m / (4 * m * m + 5)
                                      : (n - 2) / (m * (n - 3) * (n - 3)) * ((n - 1) * (n - 1) - 3 * m * (n - 1) + 4 * m * m);
        QVERIFY2(near(p.edf, edf, 1e-9), qPrintable(QStringLiteral("m %1: %2 vs %3").arg(p.m).arg(p.edf).arg(edf)));
        const double low = p.deviation * std::sqrt(edf / measure::ChiSquaredQuantile(1 - 0.158655, edf));
        const double high = p.deviation * std::sqrt(edf / measure::ChiSquaredQuantile(0.158655, edf));
        QVERIFY(near(p.low, low, 1e-5) && near(p.high, high, 1e-5));
        QVERIFY(p.low < p.deviation && p.deviation < p.high);
    }
    // 95 % is wider than 68 %.
    measure::StabilityOptions wide;
    wide.confidence = measure::kWideConfidence;
    const measure::StabilityAnalysis w = measure::AnalyseStability(times(y.size(), 0.1), y, wide);
    QVERIFY(w.allan.first().low < a.allan.first().low && w.allan.first().high > a.allan.first().high);
    // MDEV and HDEV identify the same noise.
    QCOMPARE(a.modified.first().alpha, alpha);
    QCOMPARE(a.hadamard.first().alpha, alpha);
}

// Greenhall's algorithm (used for MDEV, TDEV and HDEV) for the overlapping Allan variance against
// NIST SP 1065's table 5, N = 4097 phase points: its continuous-time model differs at m = 1 and
// comes within some per cent beyond, up to where a handful of degrees of freedom are left.
void TstStability::greenhallAgreesWithTable5_data()
{
    QTest::addColumn<int>("alpha");
    QTest::newRow("white PM") << 2;
    QTest::newRow("white FM") << 0;
    QTest::newRow("flicker FM") << -1;
    QTest::newRow("random walk FM") << -2;
}

void TstStability::greenhallAgreesWithTable5()
{
    QFETCH(int, alpha);
    const double n = 4097;
    for (int m : {2, 4, 16, 64, 256}) {
        double table = 0;
        switch (alpha) {
        case 2: table = (n + 1) * (n - 2 * m) / (2 * (n - m)); break;
        case 0: table = (3 * (n - 1) / (2 * m) - 2 * (n - 2) / n) * 4.0 * m * m / (4.0 * m * m + 5); break;
        case -1: table = 5 * n * n / (4.0 * m * (n + 3 * m)); break;
        default: table = (n - 2) / (m * (n - 3) * (n - 3)) * ((n - 1) * (n - 1) - 3.0 * m * (n - 1) + 4.0 * m * m); break;
        }
        const double edf = measure::GreenhallEdf(alpha, 2, m, qint64(n), true, false);
        QVERIFY2(near(edf, table, m >= 64 ? 0.06 : 0.15), qPrintable(QStringLiteral("m %1: %2 vs %3").arg(m).arg(edf).arg(table)));
    }
    // The modified variance has fewer degrees of freedom than there are terms, and more than none.
    for (int m : {1, 8, 128}) {
        const double edf = measure::GreenhallEdf(alpha, 2, m, qint64(n), true, true);
        QVERIFY2(edf > 0 && edf < n - 3 * m + 2, qPrintable(QStringLiteral("m %1: %2").arg(m).arg(edf)));
    }
}

// A pause three times tau0 long: no difference spans it, so a step across the pause shows
// nowhere and tau0 stays the median interval.
void TstStability::gapsAreNotBridged()
{
    Series t, y;
    for (int i = 0; i < 40; ++i) {
        t.push_back(i * 0.5);
        y.push_back(100.0 + (i % 2 ? 0.1 : -0.1));
    }
    for (int i = 0; i < 40; ++i) {
        t.push_back(40 * 0.5 + 1.5 + i * 0.5);
        y.push_back(200.0 + (i % 2 ? 0.1 : -0.1));
    }
    const measure::StabilityAnalysis a = measure::AnalyseStability(t, y);
    QCOMPARE(a.tau0, 0.5);
    QCOMPARE(a.segments, 2);
    // +-0.1 alternating: ADEV(1) = 0.2 / sqrt(2) * sqrt(2) ... sigma^2 = (0.2)^2 / 2.
    QVERIFY2(near(at(a.allan, 1)->deviation, 0.2 / std::sqrt(2.0), 1e-9), qPrintable(QString::number(at(a.allan, 1)->deviation)));
    QCOMPARE(at(a.allan, 2)->deviation, 0.0);
    QCOMPARE(at(a.allan, 1)->terms, qint64(2 * 39));
    QCOMPARE(a.allan.last().m, 8); // 3m <= 40 in each segment
    // The same readings bridged would show the step of 100.
    const measure::StabilityAnalysis bridged = measure::AnalyseStability(times(t.size(), 0.5), y);
    QCOMPARE(bridged.segments, 1);
    QVERIFY(at(bridged.allan, 2)->deviation > 1);
}

void TstStability::driftRemoved()
{
    // 10 MHz drifting 0.5 Hz a second over white noise of 1 mHz.
    std::mt19937_64 rng(7);
    std::normal_distribution<double> normal(0, 1e-3);
    Series t = times(2000, 0.25), y;
    for (double s : t)
        y.push_back(1e7 + 0.5 * s + normal(rng));
    measure::StabilityOptions options;
    options.removeDrift = true;
    const measure::StabilityAnalysis a = measure::AnalyseStability(t, y, options);
    QVERIFY2(near(a.driftPerDay, 0.5 * 86400, 1e-5), qPrintable(QString::number(a.driftPerDay, 'g', 10)));
    QVERIFY(near(a.driftFractionPerDay, 0.5 * 86400 / a.mean, 1e-5));
    // What is left is the white noise: ADEV(1) near 1 mHz, not the drift's 0.125 Hz.
    QVERIFY2(near(at(a.allan, 1)->deviation, 1e-3, 0.1), qPrintable(QString::number(at(a.allan, 1)->deviation)));
    const measure::StabilityAnalysis raw = measure::AnalyseStability(t, y);
    QVERIFY(std::isnan(raw.driftPerDay));
    QVERIFY(at(raw.allan, 64)->deviation > 1);
}

void TstStability::badValues_data()
{
    QTest::addColumn<std::vector<double>>("series");
    QTest::addColumn<int>("skipped");
    const double nan = std::nan("");
    const double inf = INFINITY;
    QTest::newRow("NaN") << Series {1, 2, nan, 3, 4, 5, 6} << 1;
    QTest::newRow("+inf and -inf") << Series {inf, 1, 2, 3, -inf, 4, 5, 6} << 2;
    QTest::newRow("beyond 1e300") << Series {1, 2, 3, 4e300, -1.7e308, 4, 5, 6} << 2;
    QTest::newRow("huge but finite") << Series {6.5e299, -6.5e299, 6.5e299, -6.5e299, 6.5e299, -6.5e299, 6.5e299} << 0;
    QTest::newRow("huge ramp") << Series {-9e299, -6e299, -3e299, 0, 3e299, 6e299, 9e299} << 0;
}

void TstStability::badValues()
{
    QFETCH(std::vector<double>, series);
    QFETCH(int, skipped);
    measure::ReadingStats stats;
    for (size_t i = 0; i < series.size(); ++i)
        stats.add(double(i), series[i], 1);
    QCOMPARE(stats.skipped(), qint64(skipped));
    QCOMPARE(stats.count(), qint64(series.size()) - skipped);
    for (double v : {stats.mean(), stats.standardDeviation(), stats.minimum(), stats.maximum(), stats.peakToPeak()})
        QVERIFY2(std::isfinite(v), qPrintable(QString::number(v)));
    measure::StabilityOptions options;
    options.removeDrift = true;
    const measure::StabilityAnalysis a = stats.stability(options);
    QVERIFY(!a.allan.isEmpty());
    for (measure::Deviation d : {measure::Deviation::Allan, measure::Deviation::Modified, measure::Deviation::Time, measure::Deviation::Hadamard}) {
        for (const measure::StabilityPoint &p : a.of(d)) {
            QVERIFY2(std::isfinite(p.deviation) && std::isfinite(p.low) && std::isfinite(p.high),
                     qPrintable(QStringLiteral("%1 m %2: %3 [%4, %5]").arg(measure::DeviationName(d)).arg(p.m).arg(p.deviation).arg(p.low).arg(p.high)));
        }
    }
    if (series.front() == 6.5e299) {
        // Alternating +-6.5e299: ADEV(1) = 1.3e300 / sqrt(2), standard deviation 6.5e299 x sqrt(7/6).
        QVERIFY(near(a.allan.first().deviation, 1.3e300 / std::sqrt(2.0), 1e-12));
        QVERIFY(near(stats.standardDeviation(), 6.5e299 * std::sqrt(7.0 * 48 / 49 / 6), 1e-9));
    }
}

void TstStability::levelLimits()
{
    const auto levels = [](int n, measure::Deviation d) {
        Series y;
        for (int i = 0; i < n; ++i)
            y.push_back(i % 3);
        return measure::AnalyseStability(times(size_t(n)), y).of(d).size();
    };
    QCOMPARE(levels(2, measure::Deviation::Allan), 0);
    QCOMPARE(levels(3, measure::Deviation::Allan), 1);
    QCOMPARE(levels(12, measure::Deviation::Allan), 3);   // m = 4 <= 12/3
    QCOMPARE(levels(11, measure::Deviation::Allan), 2);
    QCOMPARE(levels(12, measure::Deviation::Modified), 3);
    QCOMPARE(levels(12, measure::Deviation::Hadamard), 2); // m = 4 > 12/4
    QCOMPARE(levels(16, measure::Deviation::Hadamard), 3);
    // A series with one timestamp has no tau0.
    QVERIFY(measure::AnalyseStability(Series(5, 1.0), Series {1, 2, 3, 4, 5}).allan.isEmpty());
}

// NIST SP 1065 section 5.2.11: the total deviation of its 1000-point series.
void TstStability::totalAgainstNist()
{
    const Series y = ::nistSeries();
    measure::StabilityOptions options;
    options.factors = {10, 100};
    const measure::StabilityAnalysis a = measure::AnalyseStability(times(y.size()), y, options);
    QVERIFY2(near(at(a.total, 10)->deviation, 0.09134743, 1e-6), qPrintable(QString::number(at(a.total, 10)->deviation, 'g', 10)));
    QVERIFY2(near(at(a.total, 100)->deviation, 0.03406530, 1e-6), qPrintable(QString::number(at(a.total, 100)->deviation, 'g', 10)));
    QCOMPARE(at(a.total, 10)->terms, qint64(1001 - 2));
    QVERIFY(at(a.total, 10)->low < at(a.total, 10)->deviation && at(a.total, 10)->high > at(a.total, 10)->deviation);
}

// y = 10 + {1, 2, -1, -2} every 0.5 s: phase 0, 1, 3, 2, 0 readings x 0.5 s.
void TstStability::timeErrorsByHand()
{
    const Series y {11, 12, 9, 8};
    const measure::StabilityAnalysis a = measure::AnalyseStability(times(4, 0.5), y);
    QCOMPARE(a.timeErrorRms.size(), 2);
    QVERIFY(near(at(a.timeErrorRms, 1)->deviation, 0.5 * std::sqrt(10.0 / 4), 1e-12));
    QVERIFY(near(at(a.timeErrorRms, 2)->deviation, 0.5 * std::sqrt(19.0 / 3), 1e-12));
    QVERIFY(near(at(a.timeErrorRms, 2)->fraction, 0.5 * std::sqrt(19.0 / 3) / 10, 1e-12));
    QVERIFY(near(at(a.maxTimeError, 1)->deviation, 0.5 * 2, 1e-12));
    QVERIFY(near(at(a.maxTimeError, 2)->deviation, 0.5 * 3, 1e-12));
    QCOMPARE(at(a.maxTimeError, 2)->tau, 1.0);
    QVERIFY(std::isnan(at(a.maxTimeError, 1)->low)); // no published EDF
    QVERIFY(measure::IsTimeDeviation(measure::Deviation::MaxTimeError));
    // MTIE's sliding extremes against every window.
    std::mt19937_64 rng(3);
    std::normal_distribution<double> normal;
    std::vector<long double> x(300);
    for (size_t i = 1; i < x.size(); ++i)
        x[i] = x[i - 1] + normal(rng);
    const qint64 factors[] = {1, 2, 3, 7, 64, 100, 299};
    long double batch[std::size(factors)];
    measure::kernel::MaxTimeErrors(x.data(), qint64(x.size()), factors, int(std::size(factors)), batch);
    for (size_t k = 0; k < std::size(factors); ++k) {
        const qint64 m = factors[k];
        long double widest = 0;
        for (size_t j = 0; j + size_t(m) < x.size(); ++j) {
            const auto [lo, hi] = std::minmax_element(x.begin() + qsizetype(j), x.begin() + qsizetype(j) + m + 1);
            widest = std::max(widest, *hi - *lo);
        }
        QCOMPARE(double(measure::kernel::MaxTimeError(x.data(), qint64(x.size()), m)), double(widest));
        QCOMPARE(double(batch[k]), double(widest));
    }
}

// Theo1 by SP 1065 eq. 29 with its 1-based indices, on 60 readings (too few for TheoBR).
void TstStability::theo1AgainstDefinition()
{
    Series y = ::nistSeries();
    y.resize(60);
    const measure::StabilityAnalysis a = measure::AnalyseStability(times(y.size(), 2.0), y);
    QVERIFY(!a.theo1BiasRemoved);
    QCOMPARE(a.theo1.first().m, 10);
    QCOMPARE(a.theo1.last().m, 60);
    std::vector<long double> x(y.size() + 2, 0); // x[1] ... x[N], phase in seconds
    for (size_t i = 0; i < y.size(); ++i)
        x[i + 2] = x[i + 1] + y[i] * 2.0;
    const int n = int(y.size()) + 1;
    for (const measure::StabilityPoint &p : a.theo1) {
        const int m = p.m;
        long double sum = 0;
        for (int i = 1; i <= n - m; ++i) {
            for (int d = 0; d <= m / 2 - 1; ++d) {
                const long double v = (x[i] - x[i - d + m / 2]) + (x[i + m] - x[i + d + m / 2]);
                sum += v * v / (m / 2 - d);
            }
        }
        const double tau = m * 2.0;
        const double expected = double(std::sqrt(sum / (0.75L * (n - m) * tau * tau)));
        QVERIFY2(near(p.deviation, expected, 1e-9), qPrintable(QStringLiteral("m %1: %2 vs %3").arg(m).arg(p.deviation).arg(expected)));
        QCOMPARE(p.tau, 0.75 * tau);
    }
}

// Beyond its budget Theo1 runs on every other phase point: the same variance within its scatter.
void TstStability::theo1CoarsePhaseAgrees()
{
    std::mt19937_64 rng(11);
    std::normal_distribution<double> normal;
    Series y(20000);
    for (double &v : y)
        v = normal(rng);
    measure::StabilityOptions options;
    options.factors = {4096};
    const measure::StabilityAnalysis a = measure::AnalyseStability(times(y.size()), y, options);
    std::vector<double> x(y.size() + 1, 0);
    long double mean = 0;
    for (double v : y)
        mean += v;
    mean /= y.size();
    for (size_t i = 0; i < y.size(); ++i)
        x[i + 1] = double(x[i] + (y[i] - mean));
    const measure::kernel::Squares exact = measure::kernel::Theo1(x.data(), qint64(x.size()), 4096);
    QVERIFY(a.theo1BiasRemoved);
    // White FM: TheoBR's ratio is near 1, and the coarse estimate near the exact one.
    const double exactDev = double(std::sqrt(exact.sum / (0.75L * 4096.0L * 4096 * exact.terms)));
    const double coarse = at(a.theo1, 4096)->deviation;
    QVERIFY2(near(coarse, exactDev, 0.15), qPrintable(QStringLiteral("%1 vs %2").arg(coarse).arg(exactDev)));
}

// Theo1 reads white PM more than twice as high as the Allan deviation (its sum over k has a
// harmonic number in it); TheoBR brings it back to within the ratio's change with tau.
void TstStability::theoBrRemovesWhitePmBias()
{
    std::mt19937_64 rng(5);
    std::normal_distribution<double> normal;
    Series y(8192);
    double last = 0;
    for (double &v : y) {
        const double phase = normal(rng);
        v = 1e6 + phase - last;
        last = phase;
    }
    measure::StabilityOptions options;
    options.factors = {64, 48};
    const measure::StabilityAnalysis a = measure::AnalyseStability(times(y.size()), y, options);
    QVERIFY(a.theo1BiasRemoved);
    const measure::StabilityPoint *theo = at(a.theo1, 64); // tau = 48
    const measure::StabilityPoint *allan = at(a.allan, 48);
    QVERIFY(theo && allan);
    QCOMPARE(theo->tau, allan->tau);
    QVERIFY2(near(theo->deviation, allan->deviation, 0.25), qPrintable(QStringLiteral("%1 vs %2").arg(theo->deviation).arg(allan->deviation)));
}

// Barnes' B2(r, mu) (NIST TN 1318, SP 1065 section 5.15) in its published closed forms.
void TstStability::barnesB2_data()
{
    QTest::addColumn<double>("r");
    QTest::addColumn<int>("mu");
    QTest::addColumn<double>("b2");
    const auto flicker = [](double r) {
        return ((r + 1) * (r + 1) * std::log(r + 1) + (r - 1) * (r - 1) * std::log(r - 1) - 2 * r * r * std::log(r)) / (4 * std::log(2.0));
    };
    QTest::newRow("no dead time") << 1.0 << 0 << 1.0;
    QTest::newRow("white PM r 2: 2/3") << 2.0 << -2 << 2.0 / 3;
    QTest::newRow("white PM r 1: 1") << 1.0 << -2 << 1.0;
    QTest::newRow("white FM r 3: 1") << 3.0 << -1 << 1.0;
    QTest::newRow("flicker FM r 2") << 2.0 << 0 << flicker(2);
    QTest::newRow("flicker FM r 10") << 10.0 << 0 << flicker(10);
    QTest::newRow("random walk FM r 2: (3r-1)/2") << 2.0 << 1 << 2.5;
    QTest::newRow("random walk FM r 10") << 10.0 << 1 << 14.5;
}

void TstStability::barnesB2()
{
    QFETCH(double, r);
    QFETCH(int, mu);
    QFETCH(double, b2);
    const double b = measure::BarnesB2(r, mu);
    QVERIFY2(near(b, b2, 1e-9), qPrintable(QString::number(b, 'g', 12)));
    // Against the truth over the whole interval, at m = 1.
    QVERIFY(near(measure::DeadTimeBias(1, r, mu), b2 * std::pow(r, -mu), 1e-9));
}

// Random-walk FM through a gate of a fifth of the interval: at m = 1 raw ADEV reads
// sqrt(B2 / r) = sqrt(1.4) high against back-to-back readings of the same source; the
// corrected one holds them within its interval.
void TstStability::deadTimeCorrectionBracketsTruth()
{
    constexpr int steps = 40, gateSteps = 8; // r = 5
    std::mt19937_64 rng(17);
    std::normal_distribution<double> normal;
    Series gated, full;
    double y = 0;
    for (int k = 0; k < 20000; ++k) {
        double sum = 0, gate = 0;
        for (int s = 0; s < steps; ++s) {
            y += normal(rng);
            if (s < gateSteps)
                gate += y;
            sum += y;
        }
        gated.push_back(1e7 + gate / gateSteps);
        full.push_back(1e7 + sum / steps);
    }
    measure::StabilityOptions options;
    options.gateTime = 0.2;
    const measure::StabilityAnalysis a = measure::AnalyseStability(times(gated.size()), gated, options);
    const measure::StabilityAnalysis truth = measure::AnalyseStability(times(full.size()), full);
    QVERIFY(a.deadTimeRefusal.isEmpty());
    QVERIFY(near(a.deadTimeRatio, 5, 1e-12));
    for (int m : {1, 4, 16, 64}) {
        const measure::StabilityPoint *p = at(a.allan, m);
        const double t = at(truth.allan, m)->deviation;
        QCOMPARE(p->alpha, -2);
        const double scale = p->corrected / p->deviation;
        const double low = p->low * scale, high = p->high * scale;
        QVERIFY2(low <= t && t <= high, qPrintable(QStringLiteral("m %1: %2 [%3, %4] vs %5").arg(m).arg(p->corrected).arg(low).arg(high).arg(t)));
        if (m == 1)
            QVERIFY2(p->low > t, "the raw figure is biased");
    }
}

// A steady 10 MHz + 0.37 Hz through a 1 Hz counter whose gates start anywhere in the signal's
// cycle: each count is one more with probability 0.37, and ADEV of the counts lands on the floor.
void TstStability::idealSourceLandsOnFloor()
{
    std::mt19937_64 rng(23);
    std::uniform_real_distribution<double> uniform(0, 1);
    const double f = 1e7 + 0.37;
    Series y;
    for (int k = 0; k < 8000; ++k) {
        const double start = uniform(rng);
        y.push_back(std::floor(start + f) - std::floor(start));
    }
    measure::StabilityOptions options;
    options.gateTime = 1;
    options.confidence = measure::kWideConfidence;
    options.quantum = measure::ValueQuantum(y);
    QCOMPARE(options.quantum, 1.0);
    const measure::StabilityAnalysis a = measure::AnalyseStability(times(y.size(), 1.25), y, options);
    QCOMPARE(a.quantum, 1.0);
    for (const measure::StabilityPoint &p : a.allan) {
        if (p.m > 64)
            break;
        QVERIFY2(near(p.floor, std::sqrt(0.37 * 0.63 / p.m), 0.01), qPrintable(QString::number(p.floor)));
        QVERIFY2(p.low <= p.floor && p.floor <= p.high, qPrintable(QStringLiteral("m %1: %2 [%3, %4] floor %5").arg(p.m).arg(p.deviation).arg(p.low).arg(p.high).arg(p.floor)));
        QVERIFY(p.counterLimited);
    }
    // Without a quantum there is no floor.
    const measure::StabilityAnalysis none = measure::AnalyseStability(times(y.size(), 1.25), y);
    QVERIFY(std::isnan(none.allan.first().floor));
    QVERIFY(!none.allan.first().counterLimited);
}

void TstStability::deadTimeRefusals()
{
    Series y = ::nistSeries();
    const measure::StabilityAnalysis noGate = measure::AnalyseStability(times(y.size()), y);
    QVERIFY(std::isnan(noGate.allan.first().corrected));
    QVERIFY(noGate.deadTimeRefusal.contains(QStringLiteral("puerta")));
    measure::StabilityOptions longGate;
    longGate.gateTime = 2;
    QVERIFY(!measure::AnalyseStability(times(y.size()), y, longGate).deadTimeRefusal.isEmpty());
    // Twenty readings: too few averages to name the noise.
    y.resize(20);
    measure::StabilityOptions gate;
    gate.gateTime = 0.1;
    const measure::StabilityAnalysis shortSeries = measure::AnalyseStability(times(y.size()), y, gate);
    QVERIFY(std::isnan(shortSeries.allan.first().corrected));
    QVERIFY2(shortSeries.deadTimeRefusal.contains(QStringLiteral("sin identificar")), qPrintable(shortSeries.deadTimeRefusal));
}

// +-10 % at tau = 1000 tau0, 68 %: the upper end is the wider one and needs about 66 degrees of
// freedom (chi-squared's 15.9 % point of 66 is 54.5, sqrt(66 / 54.5) = 1.10): white FM's
// 3N / 2m = 66 gives N near 44000.
void TstStability::recordLength()
{
    const qint64 n = measure::ReadingsForWidth(0, 1000, 1, 0.1, measure::kOneSigmaConfidence);
    QVERIFY2(n > 42000 && n < 47000, qPrintable(QString::number(n)));
    // Random-walk FM holds fewer degrees of freedom at the same length: longer.
    QVERIFY(measure::ReadingsForWidth(-2, 1000, 1, 0.1, measure::kOneSigmaConfidence) > n);
    QVERIFY(measure::ReadingsForWidth(0, 1000, 1, 0.1, measure::kWideConfidence) > n);
    QCOMPARE(measure::ReadingsForWidth(0, 1000, 1, 0, measure::kOneSigmaConfidence), qint64(0));
    QCOMPARE(measure::ReadingsForWidth(-3, 1000, 1, 0.1, measure::kOneSigmaConfidence), qint64(0));
}

void TstStability::valueQuantum_data()
{
    QTest::addColumn<std::vector<double>>("values");
    QTest::addColumn<double>("quantum");
    QTest::newRow("1 Hz counts") << Series {10000001, 10000000, 10000003} << 1.0;
    QTest::newRow("1 kHz steps from text") << Series {10699000, 10701000, 10700000} << 1000.0;
    QTest::newRow("0.1 Hz of a decimal text") << Series {1000.3, 1000.1, 1000.2} << 0.1;
    QTest::newRow("one value") << Series {5, 5, 5} << 0.0;
    QTest::newRow("no power of ten") << Series {0, 0.25, 0.75} << 0.25;
    QTest::newRow("a common step of 0.05") << Series {0, 0.25, 0.6} << 0.05;
    QTest::newRow("continuous values") << Series {0, 0.25, 0.6180339887} << 0.0;
    QTest::newRow("counts of 2 Hz steps and a 1 Hz one") << Series {10000000, 10000002, 10000006, 10000007} << 1.0;
}

void TstStability::valueQuantum()
{
    QFETCH(std::vector<double>, values);
    QFETCH(double, quantum);
    QVERIFY2(near(measure::ValueQuantum(values), quantum, 1e-12) || (quantum == 0 && measure::ValueQuantum(values) == 0),
             qPrintable(QString::number(measure::ValueQuantum(values), 'g', 12)));
}

QTEST_GUILESS_MAIN(TstStability)
#include "tst_stability.moc"
