#pragma once

#include <QList>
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
// kDeviationCapacity readings: tau0 is their mean interval, and sigma(m tau0) comes from the
// sum of squared second differences of their running sum,
//   sigma^2 = sum_j (X[j+2m] - 2 X[j+m] + X[j])^2 / (2 m^2 (N - 2m + 1)),
// for every m = 2^k with N >= 2m. Values are in the readings' own unit; fraction divides by the
// mean of the kept readings. Undefined figures (a deviation of fewer than two readings, a
// fraction of a zero mean) are NaN. Times are seconds from any fixed origin.
class ReadingStats
{
public:
    // About four hours at the instrument's nine readings a second; 2 MiB.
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

    int keptReadings() const { return m_size; }
    double meanInterval() const; // tau0 over the kept readings
    QList<AllanPoint> allanDeviation() const;

private:
    double keptValue(int i) const { return m_values[(m_head + i) % m_capacity]; }
    double keptTime(int i) const { return m_times[(m_head + i) % m_capacity]; }

    int m_capacity;
    int m_mode = 0;
    qint64 m_count = 0;
    double m_origin = 0, m_mean = 0, m_m2 = 0, m_min = 0, m_max = 0, m_last = 0;

    // Ring of the latest readings: m_head is the oldest once full.
    std::vector<double> m_values, m_times;
    int m_head = 0;
    int m_size = 0;
    mutable std::vector<long double> m_prefix;
};
