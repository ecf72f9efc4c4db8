#include "measure/readingstats.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace measure {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}

ReadingStats::ReadingStats(int deviationCapacity)
    : m_capacity(qMax(deviationCapacity, 2))
    , m_block(qMax(m_capacity / 128, 1))
{
    reset();
}

void ReadingStats::reset()
{
    m_count = 0;
    m_skipped = 0;
    m_origin = m_min = m_max = m_last = 0;
    m_unit = 1;
    m_mean = m_m2 = 0;
    m_times.clear();
    m_times.shrink_to_fit();
    m_values.clear();
    m_values.shrink_to_fit();
    m_kept = 0;
}

void ReadingStats::add(double timeSeconds, double value, int mode, int series)
{
    if (mode != m_mode || series != m_series) {
        reset();
        m_mode = mode;
        m_series = series;
    }
    if (!std::isfinite(value) || std::fabs(value) > kLargestValue || !std::isfinite(timeSeconds)) {
        ++m_skipped;
        return;
    }
    const qint64 g = m_count; // this reading's number
    ++m_count;
    // Welford on the offset from the first reading: the update then works on the noise, not on
    // the seven leading digits that every reading shares.
    if (g == 0)
        m_origin = value;
    const double x = value - m_origin;
    if (std::fabs(x) >= m_unit) {
        // A larger unit, by a power of two: exact, and every square stays finite.
        const double unit = std::ldexp(1.0, std::ilogb(x) + 1);
        const double f = unit / m_unit;
        m_mean /= f;
        m_m2 = m_m2 / f / f;
        m_unit = unit;
    }
    const double xs = x / m_unit;
    const double delta = xs - m_mean;
    m_mean += delta / double(m_count);
    m_m2 += delta * (xs - m_mean);
    if (g == 0 || value < m_min)
        m_min = value;
    if (g == 0 || value > m_max)
        m_max = value;
    m_last = value;

    if (m_kept == m_capacity)
        m_kept -= m_block; // the oldest block leaves whole
    // The rings grow with the series, so a short one costs little.
    if (g < m_capacity) {
        m_times.push_back(timeSeconds);
        m_values.push_back(value);
    } else {
        m_times[size_t(g % m_capacity)] = timeSeconds;
        m_values[size_t(g % m_capacity)] = value;
    }
    ++m_kept;
}

double ReadingStats::last() const
{
    return m_count ? m_last : kNaN;
}

double ReadingStats::mean() const
{
    return m_count ? m_origin + m_mean * m_unit : kNaN;
}

double ReadingStats::standardDeviation() const
{
    return m_count > 1 ? std::sqrt(qMax(m_m2, 0.0) / double(m_count - 1)) * m_unit : kNaN;
}

double ReadingStats::minimum() const
{
    return m_count ? m_min : kNaN;
}

double ReadingStats::maximum() const
{
    return m_count ? m_max : kNaN;
}

double ReadingStats::peakToPeak() const
{
    return m_count ? m_max - m_min : kNaN;
}

void ReadingStats::keptSeries(std::vector<double> &times, std::vector<double> &values) const
{
    times.resize(size_t(m_kept));
    values.resize(size_t(m_kept));
    for (int i = 0; i < m_kept; ++i) {
        const size_t at = size_t((m_count - m_kept + i) % m_capacity);
        times[size_t(i)] = m_times[at];
        values[size_t(i)] = m_values[at];
    }
}

double ReadingStats::tau0() const
{
    std::vector<double> times, values;
    keptSeries(times, values);
    return MedianInterval(times);
}

StabilityAnalysis ReadingStats::stability(const StabilityOptions &options) const
{
    std::vector<double> times, values;
    keptSeries(times, values);
    return AnalyseStability(times, values, options);
}

std::vector<double> ReadingStats::keptValues() const
{
    std::vector<double> times, values;
    keptSeries(times, values);
    return values;
}

std::vector<double> ReadingStats::keptTimes() const
{
    std::vector<double> times, values;
    keptSeries(times, values);
    return times;
}

double ResolutionQuantum(int resolutionCode)
{
    switch (resolutionCode) {
    case 1: return 1;
    case 2: return 10;
    case 4: return 100;
    case 8: return 1000;
    default: return 0;
    }
}

void SetCounterOptions(StabilityOptions &options, const ReadingStats &stats, const QString &unit, double gateOverride)
{
    options.quantum = options.gateTime = 0;
    if (unit != QLatin1String("Hz"))
        return;
    double q = ResolutionQuantum(stats.series());
    if (q == 0)
        q = ValueQuantum(stats.keptValues());
    options.quantum = q;
    options.gateTime = gateOverride > 0 ? gateOverride : (q > 0 ? 1 / q : 0);
}

QList<ReadingStats::AllanPoint> ReadingStats::allanDeviation() const
{
    QList<AllanPoint> points;
    for (const StabilityPoint &s : stability().allan)
        points.append(AllanPoint {s.m, s.tau, s.deviation, s.fraction, s.terms});
    return points;
}

} // namespace measure
