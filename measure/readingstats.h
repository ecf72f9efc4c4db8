#pragma once

#include "measure/stability.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <vector>

namespace measure {

// Live statistics of a series of readings. Qt Core only (library measurecore).
//
//   ReadingStats stats;                    // keeps kDeviationCapacity readings for the deviations
//   stats.add(timeSeconds, value, mode, series); // a reading of another mode or series resets first
//   stats.count(), skipped(), last(), mean(), standardDeviation(), minimum(), maximum(), peakToPeak()
//   stats.stability(options)               // the deviations of stability.h over the kept readings
//   stats.allanDeviation()                 // its overlapping Allan deviation alone
//   stats.reset()                         // the mode stays: its next reading starts afresh
//
// Only finite values up to kLargestValue in size count; any other is skipped and counted, so one
// bad value cannot turn every figure into NaN. The moments cover every reading since the last
// reset in O(1) memory: Welford's update on the offset from the first reading (a 10 MHz signal
// with hertz of noise keeps its digits), in units of a power of two at least as large as every
// offset so far, so that no square overflows. The deviations cover the latest N readings,
// N = keptReadings() <= the capacity: once full, the oldest 1/128 of them leave together.
// Undefined figures (a deviation of fewer than two readings, a fraction of a zero mean) are NaN.
// Times are seconds from any fixed origin.
class ReadingStats
{
public:
    // About four hours at the instrument's nine readings a second; 2 MiB.
    static constexpr int kDeviationCapacity = 131072;
    // For a recording analysed afterwards: about 32 hours at nine readings a second; 16 MiB.
    static constexpr int kRecordingCapacity = 1 << 20;
    // Beyond this a value is no reading: the figures of the rest stay finite.
    static constexpr double kLargestValue = 1e300;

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
    // series: what else starts a new series when it changes (the resolution: a gate ten times
    // longer is another noise level).
    void add(double timeSeconds, double value, int mode = 0, int series = 0);

    qint64 count() const { return m_count; }
    qint64 skipped() const { return m_skipped; } // values that were not finite or too large
    int mode() const { return m_mode; }
    int series() const { return m_series; }
    double last() const;
    double mean() const;
    double standardDeviation() const; // sample (n - 1) deviation
    double minimum() const;
    double maximum() const;
    double peakToPeak() const;

    int capacity() const { return m_capacity; }
    int keptReadings() const { return m_kept; }
    double tau0() const; // the median interval of the kept readings
    StabilityAnalysis stability(const StabilityOptions &options = {}) const;
    QList<AllanPoint> allanDeviation() const;
    std::vector<double> keptValues() const;
    std::vector<double> keptTimes() const;

private:
    void keptSeries(std::vector<double> &times, std::vector<double> &values) const;

    int m_capacity;
    int m_block = 1; // readings that leave together
    int m_mode = 0;
    int m_series = 0;
    qint64 m_count = 0;
    qint64 m_skipped = 0;
    double m_origin = 0, m_min = 0, m_max = 0, m_last = 0;
    double m_unit = 1; // a power of two: the mean and m2 below count in it
    double m_mean = 0, m_m2 = 0;

    // Rings of the kept readings, numbered from 0 since the reset; reading g sits at g % capacity.
    std::vector<double> m_times;
    std::vector<double> m_values;
    int m_kept = 0;
};

// The counter behind readings in hertz, for the dead-time correction and the floor: one count
// over the gate is the quantum, the resolution's step (1 Hz: a 1 s gate ... 1 kHz: 1 ms) where
// the readings' series is a resolution code, else the smallest step between the kept values; the
// gate is 1 / quantum unless gateOverride (seconds) is given. Other units: no counter known.
void SetCounterOptions(StabilityOptions &options, const ReadingStats &stats, const QString &unit, double gateOverride = 0);
// The quantum in hertz of a resolution code (1, 2, 4, 8); 0 for another code.
double ResolutionQuantum(int resolutionCode);

// What the statistics window shows, kept from the first reading whether or not the window has
// been opened yet.
struct StatsReadings
{
    ReadingStats stats;
    QString unit;
    int droppedFrames = 0; // of the live link: frames late or misaligned, no reading came from them
    double divisor = 0; // StabilityOptions::divisor: 1 for fractional frequency data

    void add(double timeSeconds, double value, int modeCode, const QString &readingUnit, int resolutionCode = 0)
    {
        stats.add(timeSeconds, value, modeCode, resolutionCode);
        unit = readingUnit;
    }
};

} // namespace measure
