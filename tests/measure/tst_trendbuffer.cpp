#include "measure/trendbuffer.h"

#include <QMap>
#include <QTest>

#include <algorithm>

class TstTrendBuffer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void boundedAndPeaksSurvive();
    void viewKeepsTwoPerColumn_data();
    void viewKeepsTwoPerColumn();
    void viewReachesTheEdges();
    void stretchesEndAtGaps_data();
    void stretchesEndAtGaps();
    void gapSurvivesThinning();
    void widestGapsWhenTooMany();
};

namespace {
bool inTimeOrder(const QList<QPointF> &points)
{
    return std::is_sorted(points.begin(), points.end(), [](const QPointF &a, const QPointF &b) { return a.x() < b.x(); });
}
} // namespace

void TstTrendBuffer::boundedAndPeaksSurvive()
{
    measure::TrendBuffer buffer(1000);
    for (int i = 0; i < 100000; ++i)
        buffer.add(i, i == 1234 ? 50.0 : i == 4321 ? -50.0 : double(i % 7));
    QVERIFY(buffer.size() < 1000);
    QVERIFY(buffer.size() > 500);
    const auto &p = buffer.points();
    QVERIFY(std::is_sorted(p.begin(), p.end(), [](const QPointF &a, const QPointF &b) { return a.x() < b.x(); }));
    QCOMPARE(p.back().x(), 99999.0); // the newest stay whole
    // The oldest stretch has been thinned many times over; its spikes are still there.
    const auto [lo, hi] = std::minmax_element(p.begin(), p.end(), [](const QPointF &a, const QPointF &b) { return a.y() < b.y(); });
    QCOMPARE(*hi, QPointF(1234, 50));
    QCOMPARE(*lo, QPointF(4321, -50));
}

void TstTrendBuffer::viewKeepsTwoPerColumn_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("columns");
    QTest::newRow("fewer points than columns: all") << 150 << 100;
    QTest::newRow("many points: decimated") << 15000 << 300;
    QTest::newRow("one column") << 500 << 1;
}

void TstTrendBuffer::viewKeepsTwoPerColumn()
{
    QFETCH(int, points);
    QFETCH(int, columns);
    measure::TrendBuffer buffer;
    for (int i = 0; i < points; ++i)
        buffer.add(i, (i * 7919) % 1000);
    const QList<QPointF> view = buffer.view(0, points - 1, columns);
    QVERIFY(inTimeOrder(view));
    QCOMPARE(view.size() == points, points <= 2 * columns);
    QVERIFY(view.size() <= std::max(points, 2 * columns));
    // The envelope is the data's own.
    const auto byY = [](const QPointF &a, const QPointF &b) { return a.y() < b.y(); };
    const auto &all = buffer.points();
    QCOMPARE(*std::min_element(view.begin(), view.end(), byY), *std::min_element(all.begin(), all.end(), byY));
    QCOMPARE(*std::max_element(view.begin(), view.end(), byY), *std::max_element(all.begin(), all.end(), byY));
}

void TstTrendBuffer::viewReachesTheEdges()
{
    measure::TrendBuffer buffer;
    for (int i = 0; i < 10; ++i)
        buffer.add(i * 10, i);
    // A window between points still gets the neighbours the line runs between.
    const QList<QPointF> view = buffer.view(25, 45, 100);
    QCOMPARE(view, (QList<QPointF> {{20, 2}, {30, 3}, {40, 4}, {50, 5}}));
    QVERIFY(buffer.view(200, 300, 10).size() == 1); // the last point only
    QVERIFY(measure::TrendBuffer().view(0, 1, 10).isEmpty());
}

namespace {
using Pauses = QMap<int, double>;

// Readings every 100 ms, with the pauses given (reading index -> extra milliseconds before it).
measure::TrendBuffer everyTenth(int readings, const Pauses &pauses, int capacity = measure::TrendBuffer::kCapacity)
{
    measure::TrendBuffer buffer(capacity);
    double x = 0;
    for (int i = 0; i < readings; ++i) {
        x += i == 0 ? 0 : 100 + pauses.value(i);
        buffer.add(x, i % 5);
    }
    return buffer;
}

QList<int> sizesOf(const QList<QList<QPointF>> &stretches)
{
    QList<int> sizes;
    for (const QList<QPointF> &s : stretches)
        sizes << int(s.size());
    return sizes;
}
} // namespace

// The statistics' rule: an interval longer than twice tau0 (the median interval) is a gap.
void TstTrendBuffer::stretchesEndAtGaps_data()
{
    QTest::addColumn<Pauses>("pauses");
    QTest::addColumn<QList<int>>("sizes");
    QTest::newRow("no pause") << Pauses {} << QList<int> {40};
    QTest::newRow("an interval of 2 tau0: no gap") << Pauses {{10, 100}} << QList<int> {40};
    QTest::newRow("an interval of 2.5 tau0: a gap") << Pauses {{10, 150}} << QList<int> {10, 30};
    QTest::newRow("a reading alone between two gaps") << Pauses {{20, 5000}, {21, 5000}} << QList<int> {20, 1, 19};
}

void TstTrendBuffer::stretchesEndAtGaps()
{
    QFETCH(Pauses, pauses);
    const measure::TrendBuffer buffer = everyTenth(40, pauses);
    QCOMPARE(buffer.tau0(), 100.0);
    const QList<QList<QPointF>> stretches = buffer.stretches(0, buffer.points().back().x(), 500);
    QTEST(sizesOf(stretches), "sizes");
    // The plain view still holds every point, in order.
    QCOMPARE(buffer.view(0, buffer.points().back().x(), 500).size(), 40);
}

// Thinning merges the readings around a pause; the pause stays a gap.
void TstTrendBuffer::gapSurvivesThinning()
{
    const measure::TrendBuffer buffer = everyTenth(5000, {{301, 10000}}, 1000);
    QVERIFY(buffer.size() < 1000);
    const QList<QList<QPointF>> stretches = buffer.stretches(0, buffer.points().back().x(), 100000);
    QCOMPARE(stretches.size(), 2);
    // The pause lay between 30.0 s and 40.1 s.
    QVERIFY(stretches.at(0).last().x() <= 30000);
    QVERIFY(stretches.at(1).first().x() >= 40100);
}

// More gaps than lines: the widest stay gaps, the others are bridged.
void TstTrendBuffer::widestGapsWhenTooMany()
{
    const measure::TrendBuffer buffer = everyTenth(50, {{10, 300}, {20, 900}, {30, 500}, {40, 700}});
    const QList<QList<QPointF>> stretches = buffer.stretches(0, buffer.points().back().x(), 500, 3);
    QCOMPARE(sizesOf(stretches), (QList<int> {20, 20, 10}));
}

QTEST_GUILESS_MAIN(TstTrendBuffer)
#include "tst_trendbuffer.moc"
