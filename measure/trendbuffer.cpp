#include "measure/trendbuffer.h"

#include "measure/csvline.h"
#include "measure/modeselect.h"
#include "measure/stability.h"

#include <algorithm>

namespace measure {

TrendBuffer::TrendBuffer(int capacity)
    : m_capacity(qMax(capacity, 8))
{
}

void TrendBuffer::clear()
{
    m_points.clear();
    m_intervalBefore.clear();
    m_rawFrom = 0;
}

void TrendBuffer::add(double x, double y)
{
    // A clock that steps back must not break the order the view's search relies on.
    if (!m_points.empty() && x < m_points.back().x())
        x = m_points.back().x();
    m_intervalBefore.push_back(m_points.empty() ? 0.0 : x - m_points.back().x());
    m_points.emplace_back(x, y);
    if (int(m_points.size()) >= m_capacity)
        thinOlderHalf();
}

void TrendBuffer::thinOlderHalf()
{
    const size_t half = (m_points.size() / 2) & ~size_t(3);
    size_t out = 0;
    // The longest interval since the last point kept, carried over the points dropped.
    double longest = 0;
    for (size_t i = 0; i < half; i += 4) {
        const auto first = m_points.begin() + qsizetype(i);
        const auto [lo, hi] = std::minmax_element(first, first + 4,
                                                  [](const QPointF &a, const QPointF &b) { return a.y() < b.y(); });
        const size_t a = size_t(std::min(lo, hi) - m_points.begin());
        const size_t b = size_t(std::max(lo, hi) - m_points.begin());
        double intervalA = 0, intervalB = 0;
        for (size_t k = i; k < i + 4; ++k) {
            longest = std::max(longest, m_intervalBefore[k]);
            if (k == a) {
                intervalA = longest;
                longest = 0;
            }
            if (k == b && b != a) {
                intervalB = longest;
                longest = 0;
            }
        }
        const QPointF pa = m_points[a], pb = m_points[b];
        m_points[out] = pa;
        m_intervalBefore[out++] = intervalA;
        if (b != a) {
            m_points[out] = pb;
            m_intervalBefore[out++] = intervalB;
        }
    }
    if (half < m_points.size())
        m_intervalBefore[half] = std::max(m_intervalBefore[half], longest);
    m_points.erase(m_points.begin() + qsizetype(out), m_points.begin() + qsizetype(half));
    m_intervalBefore.erase(m_intervalBefore.begin() + qsizetype(out), m_intervalBefore.begin() + qsizetype(half));
    m_rawFrom = out;
}

double TrendBuffer::tau0() const
{
    std::vector<double> times;
    times.reserve(m_points.size() - std::min(m_rawFrom, m_points.size()));
    for (size_t i = m_rawFrom; i < m_points.size(); ++i)
        times.push_back(m_points[i].x());
    return MedianInterval(times);
}

QList<QPointF> TrendBuffer::view(double x0, double x1, int columns) const
{
    QList<QPointF> out;
    for (const QList<QPointF> &s : stretches(x0, x1, columns, 1))
        out += s;
    return out;
}

namespace {

// Each column of the view gives its lowest and highest point, in time order.
void thinByColumn(std::vector<QPointF>::const_iterator begin, std::vector<QPointF>::const_iterator end, double x0,
                  double x1, int columns, QList<QPointF> &out)
{
    const double width = (x1 - x0) / columns;
    auto it = begin;
    while (it != end) {
        // Points left of x0 and right of x1 fall into the first and last column.
        const int column = width > 0 ? std::clamp(int((it->x() - x0) / width), 0, columns - 1) : 0;
        auto lo = it, hi = it;
        auto next = it + 1;
        while (next != end && (width > 0 ? std::clamp(int((next->x() - x0) / width), 0, columns - 1) : 0) == column) {
            if (next->y() < lo->y())
                lo = next;
            if (next->y() > hi->y())
                hi = next;
            ++next;
        }
        if (lo == hi) {
            out.append(*lo);
        } else {
            out.append(lo < hi ? *lo : *hi);
            out.append(lo < hi ? *hi : *lo);
        }
        it = next;
    }
}

} // namespace

QList<QList<QPointF>> TrendBuffer::stretches(double x0, double x1, int columns, int maxStretches) const
{
    QList<QList<QPointF>> out;
    if (m_points.empty() || x1 < x0)
        return out;
    const auto byX = [](const QPointF &p, double x) { return p.x() < x; };
    auto begin = std::lower_bound(m_points.begin(), m_points.end(), x0, byX);
    auto end = std::upper_bound(m_points.begin(), m_points.end(), x1,
                                [](double x, const QPointF &p) { return x < p.x(); });
    if (begin != m_points.begin())
        --begin;
    if (end != m_points.end())
        ++end;
    const size_t first = size_t(begin - m_points.begin()), last = size_t(end - m_points.begin());

    // Where the gaps lie; the widest when there are more than the stretches allowed.
    std::vector<size_t> gaps;
    const double limit = maxStretches > 1 ? 2 * tau0() : 0;
    if (limit > 0) {
        for (size_t i = first + 1; i < last; ++i) {
            if (m_intervalBefore[i] > limit)
                gaps.push_back(i);
        }
        if (gaps.size() > size_t(maxStretches - 1)) {
            std::nth_element(gaps.begin(), gaps.begin() + (maxStretches - 1), gaps.end(),
                             [this](size_t a, size_t b) { return m_intervalBefore[a] > m_intervalBefore[b]; });
            gaps.resize(size_t(maxStretches - 1));
            std::sort(gaps.begin(), gaps.end());
        }
    }
    gaps.push_back(last);

    columns = qMax(columns, 1);
    const bool thin = qsizetype(last - first) > 2 * qsizetype(columns);
    size_t from = first;
    for (size_t to : gaps) {
        QList<QPointF> stretch;
        const auto b = m_points.begin() + qsizetype(from), e = m_points.begin() + qsizetype(to);
        if (thin)
            thinByColumn(b, e, x0, x1, columns, stretch);
        else
            stretch = QList<QPointF>(b, e);
        out.append(stretch);
        from = to;
    }
    return out;
}

bool TrendReadings::add(double timeSeconds, double value, int modeCode, const QString &readingUnit)
{
    // Another mode is another quantity: its readings start a chart of their own.
    const bool restarted = modeCode != mode;
    if (restarted) {
        clear();
        mode = modeCode;
    }
    unit = readingUnit;
    if (count++ == 0)
        origin = value;
    mean += (value - origin - mean) / double(count);
    buffer.add(timeSeconds * 1000.0, value);
    return restarted;
}

void TrendReadings::clear()
{
    buffer.clear();
    count = 0;
    origin = mean = 0;
}

QByteArray TrendCsv(const TrendReadings &readings)
{
    const QString mode = measure::CsvField(measure::ModeName(readings.mode));
    const QString unit = measure::CsvField(readings.unit);
    QByteArray out = measure::CsvRecord(QStringLiteral("hora,modo,valor,unidad"));
    for (const QPointF &p : readings.buffer.points()) {
        // The chart keeps milliseconds as a double: rounding gives back the reading's own.
        const QDateTime time = QDateTime::fromMSecsSinceEpoch(qRound64(p.x()));
        out += measure::CsvRecord(measure::CsvTimestamp(time) + u',' + mode + u','
                                  + QString::number(p.y(), 'g', 15) + u',' + unit);
    }
    return out;
}

} // namespace measure
