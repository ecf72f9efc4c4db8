#include "measure/readingstats.h"

#include <algorithm>
#include <cmath>
#include <limits>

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
    m_origin = m_mean = m_m2 = m_min = m_max = m_last = 0;
    m_prefix.clear();
    m_prefix.shrink_to_fit();
    m_times.clear();
    m_times.shrink_to_fit();
    // The kept readings span at most capacity / block + 1 blocks; one more is being filled.
    const size_t blocks = size_t(m_capacity / m_block + 2);
    m_sums.clear();
    for (int m = 1; 2 * m <= m_capacity; m *= 2)
        m_sums.emplace_back(blocks, 0.0L);
    m_first = 0;
    m_kept = 0;
}

long double ReadingStats::term(qint64 j, int m) const
{
    const long double d = prefixAt(j + 2 * m) - 2 * prefixAt(j + m) + prefixAt(j);
    return d * d;
}

void ReadingStats::add(double timeSeconds, double value, int mode)
{
    if (mode != m_mode) {
        reset();
        m_mode = mode;
    }
    const qint64 g = m_count; // this reading's number
    ++m_count;
    // Welford on the offset from the first reading: the update then works on the noise, not on
    // the seven leading digits that every reading shares.
    if (g == 0) {
        m_origin = value;
        m_prefix.push_back(0);
    }
    const double x = value - m_origin;
    const double delta = x - m_mean;
    m_mean += delta / double(m_count);
    m_m2 += delta * (x - m_mean);
    if (g == 0 || value < m_min)
        m_min = value;
    if (g == 0 || value > m_max)
        m_max = value;
    m_last = value;

    if (m_kept == m_capacity) {
        // The oldest block leaves with every difference that starts in it.
        for (std::vector<long double> &level : m_sums)
            level[size_t((m_first / m_block) % qint64(level.size()))] = 0;
        m_first += m_block;
        m_kept -= m_block;
    }
    // The rings grow with the series, so a short one costs little.
    const long double next = prefixAt(g) + x;
    if (g + 1 <= m_capacity)
        m_prefix.push_back(next);
    else
        m_prefix[size_t((g + 1) % (qint64(m_capacity) + 1))] = next;
    if (g < m_capacity)
        m_times.push_back(timeSeconds);
    else
        m_times[size_t(g % m_capacity)] = timeSeconds;
    ++m_kept;

    // Each factor m gains the one difference that ends with this reading.
    for (size_t k = 0; k < m_sums.size() && (2 << k) <= m_kept; ++k) {
        const qint64 j = g + 1 - (2 << k);
        blockSum(k, j) += term(j, 1 << k);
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
    if (m_kept < 2)
        return kNaN;
    return (timeAt(m_count - 1) - timeAt(m_count - m_kept)) / double(m_kept - 1);
}

QList<ReadingStats::AllanPoint> ReadingStats::allanDeviation() const
{
    QList<AllanPoint> points;
    const int n = m_kept;
    if (n < 2)
        return points;
    const double keptMean = double(m_origin + (prefixAt(m_count) - prefixAt(m_count - n)) / n);
    const double tau0 = meanInterval();
    for (size_t k = 0; k < m_sums.size() && (2 << k) <= n; ++k) {
        const int m = 1 << k;
        const int terms = n - 2 * m + 1;
        long double sum = 0;
        for (qint64 b = m_first / m_block; b <= (m_count - 1) / m_block; ++b)
            sum += m_sums[k][size_t(b % qint64(m_sums[k].size()))];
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
