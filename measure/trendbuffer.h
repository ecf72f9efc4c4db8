#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QPointF>

#include <vector>

namespace measure {

// The points of a trend chart: bounded, with older points thinned, and a view cut down to the
// pixels that show it. Qt Core only (library measurecore).
//
// add() keeps points in increasing x. When kCapacity is reached, the older half is thinned to
// half as many points, each group of four giving its lowest and highest in time order, so
// peaks survive while the oldest stretch grows coarser. view(x0, x1, columns) returns the
// points within [x0, x1] and one neighbour on either side (so the line reaches the edges);
// when they outnumber two per column, each column gives its lowest and highest.
//
// stretches() is the same view split where the readings have a gap, by the statistics' rule: an
// interval longer than twice tau0, the median interval between readings (here those not thinned
// yet). A thinned point keeps the longest interval it stands for, so a gap survives thinning.
class TrendBuffer
{
public:
    static constexpr int kCapacity = 20000;
    // Beyond this many stretches in view the shortest gaps are bridged: each is a line of its own.
    static constexpr int kMaxStretches = 200;

    explicit TrendBuffer(int capacity = kCapacity);

    void clear();
    void add(double x, double y);
    int size() const { return int(m_points.size()); }
    bool isEmpty() const { return m_points.empty(); }
    const std::vector<QPointF> &points() const { return m_points; }

    QList<QPointF> view(double x0, double x1, int columns) const;
    QList<QList<QPointF>> stretches(double x0, double x1, int columns, int maxStretches = kMaxStretches) const;
    double tau0() const; // NaN with fewer than two readings

private:
    void thinOlderHalf();

    int m_capacity;
    std::vector<QPointF> m_points;
    std::vector<double> m_intervalBefore; // the longest interval between readings since the point before
    size_t m_rawFrom = 0;                 // the points from here on are readings, none thinned
};

// What the trend window shows, kept from the first reading whether or not the window has been
// opened yet.
struct TrendReadings
{
    TrendBuffer buffer;
    int mode = 0;
    QString unit;
    qint64 count = 0;
    double origin = 0, mean = 0; // the mean relative to the first reading, for precision

    // True when the reading's mode differs from the last one's and the readings start again.
    bool add(double timeSeconds, double value, int modeCode, const QString &readingUnit);
    void clear();
};

// The chart's points as CSV (UTF-8, CR LF, like the recordings): "hora,modo,valor,unidad", the
// local time with milliseconds, the value with every digit it was read with. The older stretch
// holds the thinned points the chart keeps, not every reading: a recording has those.
QByteArray TrendCsv(const TrendReadings &readings);

} // namespace measure
