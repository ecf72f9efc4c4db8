#include "measure/readingstats.h"

#include <cmath>
#include <limits>

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}

ReadingStats::ReadingStats(int deviationCapacity)
    : m_capacity(qMax(deviationCapacity, 2))
{
}

void ReadingStats::reset()
{
    m_count = 0;
    m_origin = m_mean = m_m2 = m_min = m_max = m_last = 0;
    m_head = m_size = 0;
    m_values.clear();
    m_times.clear();
    m_prefix.clear();
    m_prefix.shrink_to_fit();
}

void ReadingStats::add(double timeSeconds, double value, int mode)
{
    if (mode != m_mode) {
        reset();
        m_mode = mode;
    }
    ++m_count;
    // Welford on the offset from the first reading: the update then works on the noise, not on
    // the seven leading digits that every reading shares.
    if (m_count == 1)
        m_origin = value;
    const double x = value - m_origin;
    const double delta = x - m_mean;
    m_mean += delta / double(m_count);
    m_m2 += delta * (x - m_mean);
    if (m_count == 1 || value < m_min)
        m_min = value;
    if (m_count == 1 || value > m_max)
        m_max = value;
    m_last = value;

    if (m_size < m_capacity) {
        // Grows with the series: a short one costs little.
        m_values.push_back(value);
        m_times.push_back(timeSeconds);
        ++m_size;
    } else {
        m_values[m_head] = value;
        m_times[m_head] = timeSeconds;
        m_head = (m_head + 1) % m_capacity;
    }
}

double ReadingStats::last() const
{
    return m_count ? m_last : kNaN;
}

double ReadingStats::mean() const
{
    return m_count ? m_origin + m_mean : kNaN;
}

double ReadingStats::standardDeviation() const
{
    return m_count > 1 ? std::sqrt(qMax(m_m2, 0.0) / double(m_count - 1)) : kNaN;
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

double ReadingStats::meanInterval() const
{
    if (m_size < 2)
        return kNaN;
    return (keptTime(m_size - 1) - keptTime(0)) / double(m_size - 1);
}

QList<ReadingStats::AllanPoint> ReadingStats::allanDeviation() const
{
    QList<AllanPoint> points;
    const int n = m_size;
    if (n < 2)
        return points;
    // Running sums of the offsets from the first kept reading: the differences taken below
    // cancel the offset, and the sums stay small enough to keep every digit.
    const long double origin = keptValue(0);
    m_prefix.resize(size_t(n) + 1);
    m_prefix[0] = 0;
    for (int i = 0; i < n; ++i)
        m_prefix[size_t(i) + 1] = m_prefix[size_t(i)] + (keptValue(i) - origin);
    const double keptMean = double(origin + m_prefix[size_t(n)] / n);
    const double tau0 = meanInterval();

    for (int m = 1; 2 * m <= n; m *= 2) {
        const int terms = n - 2 * m + 1;
        long double sum = 0;
        for (int j = 0; j < terms; ++j) {
            const long double d = m_prefix[size_t(j) + 2 * m] - 2 * m_prefix[size_t(j) + m] + m_prefix[size_t(j)];
            sum += d * d;
        }
        AllanPoint p;
        p.m = m;
        p.tau = m * tau0;
        p.deviation = double(std::sqrt(sum / (2.0L * m * m * terms)));
        p.fraction = keptMean != 0 ? p.deviation / std::fabs(keptMean) : kNaN;
        p.terms = terms;
        points.append(p);
    }
    return points;
}
