#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <vector>

// Live statistics of a series of readings. Qt Core only (library measurecore).
//
//   ReadingStats stats;                    // keeps kDeviationCapacity readings for the deviation
//   stats.add(timeSeconds, value, mode);   // a reading of another mode resets first
//   stats.count(), last(), mean(), standardDeviation(), minimum(), maximum(), peakToPeak()
//   stats.allanDeviation()                 // overlapping Allan deviation at tau = 1, 2, 4, ... x tau0
//   stats.reset()                         // the mode stays: its next reading starts afresh
//
// The moments cover every reading since the last reset in O(1) memory (Welford's update, so a
// 10 MHz signal with hertz of noise keeps its digits). The Allan deviation covers the latest
// N readings, N = keptReadings() <= kDeviationCapacity: once full, the oldest 1/128 of them
// leave together. tau0 is their mean interval, and sigma(m tau0) comes from the sum of squared
// second differences of their running sum X,
//   sigma^2 = sum_j (X[j+2m] - 2 X[j+m] + X[j])^2 / (2 m^2 (N - 2m + 1)),
// for every m = 2^k with N >= 2m. The sums are kept per block of starting readings and grow by
// one difference per factor at each reading, O(log N); a block leaves whole, so no sum is ever
// subtracted from and a burst that has left leaves no rounding behind. Values are in the
// readings' own unit; fraction divides by the mean of the kept readings. Undefined figures (a
// deviation of fewer than two readings, a fraction of a zero mean) are NaN. Times are seconds from any fixed origin.
class ReadingStats
{
public:
    // About four hours at the instrument's nine readings a second; 3 MiB.
    static constexpr int kDeviationCapacity = 131072;

    struct AllanPoint
    {
        int m = 1;           // averaging factor
        double tau = 0;      // m x tau0, seconds
        double deviation = 0;
        double fraction = 0; // deviation / |mean of the kept readings|
        qint64 terms = 0;    // second differences summed
    };

    explicit ReadingStats(int deviationCapacity = kDeviationCapacity);

    void reset();
    void add(double timeSeconds, double value, int mode = 0);

    qint64 count() const { return m_count; }
    int mode() const { return m_mode; }
    double last() const;
    double mean() const;
    double standardDeviation() const; // sample (n - 1) deviation
    double minimum() const;
    double maximum() const;
    double peakToPeak() const;

    int keptReadings() const { return m_kept; }
    double meanInterval() const; // tau0 over the kept readings
    QList<AllanPoint> allanDeviation() const;

private:
    // Readings are numbered from 0 since the reset; P(g) is the running sum of the offsets from
    // the first reading before reading g. The rings keep P(g) for the kept readings and one more.
    long double prefixAt(qint64 g) const { return m_prefix[size_t(g % (qint64(m_capacity) + 1))]; }
    double timeAt(qint64 g) const { return m_times[size_t(g % m_capacity)]; }
    long double term(qint64 j, int m) const;
    long double &blockSum(size_t level, qint64 j) { return m_sums[level][size_t((j / m_block) % qint64(m_sums[level].size()))]; }

    int m_capacity;
    int m_mode = 0;
    qint64 m_count = 0;
    double m_origin = 0, m_mean = 0, m_m2 = 0, m_min = 0, m_max = 0, m_last = 0;

    std::vector<long double> m_prefix;
    std::vector<double> m_times;
    // Per averaging factor 2^k and per block of starting readings: the sum of squared second
    // differences, so a table costs next to nothing however long the series.
    std::vector<std::vector<long double>> m_sums;
    int m_block = 1;     // readings a block
    qint64 m_first = 0;  // number of the oldest kept reading, a multiple of m_block
    int m_kept = 0;
};

// What the statistics window shows, kept from the first reading whether or not the window has
// been opened yet.
struct StatsReadings
{
    ReadingStats stats;
    QString unit;

    void add(double timeSeconds, double value, int modeCode, const QString &readingUnit)
    {
        stats.add(timeSeconds, value, modeCode);
        unit = readingUnit;
    }
};
