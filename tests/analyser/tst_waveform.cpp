#include "analyser/waveform.h"

#include <QTest>

#include <limits>

using analyser::DurationArray;
using analyser::WaveLine;

namespace QTest {
template<>
char *toString(const WaveLine &l)
{
    return qstrdup(QByteArray("(" + QByteArray::number(l.x1) + "," + QByteArray::number(l.y1)
                              + ")-(" + QByteArray::number(l.x2) + ","
                              + QByteArray::number(l.y2) + ")")
                       .constData());
}
} // namespace QTest

namespace {

DurationArray withSum(qint64 sum)
{
    DurationArray d {};
    d[1] = qint32(sum / 2);
    d[2] = qint32(sum - sum / 2);
    return d;
}

} // namespace

Q_DECLARE_METATYPE(DurationArray)

class TestWaveform : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void zoomTable()
    {
        for (int level = 1; level <= 10; ++level) {
            const auto row = analyser::ZoomRowFor(level);
            QCOMPARE(row.division, row.scale * row.spacing);
        }
        QCOMPARE(analyser::ZoomRowFor(7).scale, 10);
        QCOMPARE(analyser::ZoomRowFor(9).spacing, 125);
        QCOMPARE(analyser::ZoomRowFor(0).scale, 200);
        QCOMPARE(analyser::ZoomRowFor(11).scale, 1);
    }

    void ticks_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("ticks");
        QTest::newRow("spacing 50") << 1 << 10;
        QTest::newRow("spacing 80") << 2 << 7;
        QTest::newRow("spacing 100") << 3 << 5;
        QTest::newRow("spacing 125") << 9 << 4;
    }
    void ticks()
    {
        QFETCH(int, level);
        QFETCH(int, ticks);
        const auto g = analyser::ComputeWaveform(DurationArray {}, level, 1);
        QCOMPARE(g.axisAndTicks.size(), ticks + 1);
        QCOMPARE(g.labels.size(), ticks + 1);
        const int spacing = analyser::ZoomRowFor(level).spacing;
        QCOMPARE(g.axisAndTicks.last(), (WaveLine {ticks * spacing, 59, ticks * spacing, 54}));
        QVERIFY(ticks * spacing > 488);
    }

    void allZero()
    {
        const auto g = analyser::ComputeWaveform(DurationArray {}, 1, 1);
        QCOMPARE(g.width, 488);
        QCOMPARE(g.height, 82);
        QCOMPARE(g.zoomScale, 200);
        QCOMPARE(g.labels.first().text, QStringLiteral("0"));
        QCOMPARE(g.labels.first().x, 1);
        QCOMPARE(g.labels.first().y, 61);
        QCOMPARE(g.axisAndTicks.first(), (WaveLine {1, 59, 488, 59}));
        QCOMPARE(g.axisAndTicks.at(1), (WaveLine {50, 59, 50, 54}));
        // Zero durations draw only edges, all at the start of the trace.
        QCOMPARE(g.trace.size(), 96 * 2);
        QCOMPARE(g.trace.at(0), (WaveLine {1, 20, 1, 20}));
        QCOMPARE(g.trace.at(1), (WaveLine {1, 20, 1, 45}));
        QCOMPARE(g.trace.at(3), (WaveLine {1, 45, 1, 20}));
        QCOMPARE(g.scrollMaximum, 10);
    }

    void levelOneLabels()
    {
        const auto g = analyser::ComputeWaveform(DurationArray {}, 1, 1);
        QStringList texts;
        QList<int> xs;
        for (const auto &label : g.labels) {
            texts << label.text;
            xs << label.x;
        }
        QCOMPARE(texts, (QStringList {"0", "10000", "20000", "30000", "40000", "50000", "60000",
                                      "70000", "80000", "90000", "100000"}));
        QCOMPARE(xs, (QList<int> {1, 50, 100, 150, 200, 250, 300, 350, 400, 450, 500}));
    }

    void scrolledWindow()
    {
        DurationArray d {};
        d[1] = 1000;
        d[2] = 500;
        const auto g = analyser::ComputeWaveform(d, 10, 3);
        QCOMPARE(g.labels.first().text, QStringLiteral("200"));
        QCOMPARE(g.labels.at(1).text, QStringLiteral("300"));
        QCOMPARE(g.labels.at(1).x, 100);
        // Unscrolled the first edge is at 1001 and the second at 1501; here 200 px to the left.
        QCOMPARE(g.trace.at(0), (WaveLine {0, 20, 488, 20}));
        QCOMPARE(g.trace.at(1), (WaveLine {488, 20, 488, 45}));
        QCOMPARE(g.trace.size(), 2);

        DurationArray shortTrain {};
        shortTrain[1] = 300;
        shortTrain[2] = 100;
        const auto s = analyser::ComputeWaveform(shortTrain, 10, 2);
        QCOMPARE(s.trace.at(0), (WaveLine {0, 20, 201, 20}));
        QCOMPARE(s.trace.at(2), (WaveLine {201, 45, 301, 45}));
    }

    void beyondTheData()
    {
        DurationArray d {};
        d[1] = 1000;
        const auto g = analyser::ComputeWaveform(d, 7, 40);
        QCOMPARE(g.labels.first().text, QStringLiteral("39000"));
        for (const WaveLine &l : g.trace) {
            QCOMPARE(l.x1, 0);
            QCOMPARE(l.x2, 0);
        }
    }

    void scrollMaximum_data()
    {
        QTest::addColumn<qint64>("sum");
        QTest::addColumn<int>("level");
        QTest::addColumn<qint64>("maximum");
        QTest::newRow("250000 at level 1") << qint64(250000) << 1 << qint64(25);
        QTest::newRow("250000 at level 4") << qint64(250000) << 4 << qint64(100);
        QTest::newRow("250000 at level 10") << qint64(250000) << 10 << qint64(2500);
        QTest::newRow("95000 at level 1 raised to 10") << qint64(95000) << 1 << qint64(10);
        QTest::newRow("negative sum raised to 10") << qint64(-500000) << 1 << qint64(10);
    }
    void scrollMaximum()
    {
        QFETCH(qint64, sum);
        QFETCH(int, level);
        QFETCH(qint64, maximum);
        QCOMPARE(analyser::ComputeWaveform(withSum(sum), level, 1).scrollMaximum, maximum);
    }

    void firstPulseAtLevelSeven()
    {
        DurationArray d {};
        d[1] = 1000;
        d[2] = 2000;
        const auto g = analyser::ComputeWaveform(d, 7, 1);
        QCOMPARE(g.trace.at(0), (WaveLine {1, 20, 101, 20}));
        QCOMPARE(g.trace.at(1), (WaveLine {101, 20, 101, 45}));
        QCOMPARE(g.trace.at(2), (WaveLine {101, 45, 301, 45}));
        QCOMPARE(g.trace.at(3), (WaveLine {301, 45, 301, 20}));
    }

    // Regression: each width was truncated to pixels on its own, so the trace ran early against
    // the axis (a 68.4 ms frame ended near 58.6 ms, 560 us pulses were drawn 400 us wide).
    void edgesAtExactTimes_data()
    {
        QTest::addColumn<QList<qint32>>("durations");
        QTest::addColumn<int>("level");
        QTest::addColumn<QList<int>>("edges"); // x of the edge that ends each duration

        QTest::newRow("560 us pulses at 200 us per pixel: 2.8, 5.6, 8.4, 11.2 px")
            << QList<qint32> {560, 560, 560, 560} << 1 << QList<int> {4, 7, 9, 12};
        QTest::newRow("ten 399 us: the tenth edge at 19.95 px")
            << QList<qint32>(10, 399) << 1 << QList<int> {3, 5, 7, 9, 11, 13, 15, 17, 19, 21};
        QTest::newRow("half a pixel rounds up") << QList<qint32> {100, 100} << 1 << QList<int> {2, 2};
        QTest::newRow("exact at 10 us per pixel") << QList<qint32> {1000, 2000} << 7 << QList<int> {101, 301};
        QTest::newRow("a negative duration steps back") << QList<qint32> {1000, -500} << 7 << QList<int> {101, 51};

        // A 32-bit infrared frame: leader, gap, 32 bits of 560 us marks and 560 or 1690 us
        // spaces, final mark. Its last edge stands where the axis puts its total time.
        QList<qint32> frame {9000, 4500};
        for (int bit = 0; bit < 32; ++bit)
            frame << 560 << (bit % 3 ? 1690 : 560);
        frame << 560;
        QList<int> frameEdges;
        qint64 t = 0;
        for (qint32 d : frame) {
            t += d;
            frameEdges << int(1 + (t + 100) / 200);
        }
        QTest::newRow("infrared frame at level 1") << frame << 1 << frameEdges;
    }
    void edgesAtExactTimes()
    {
        QFETCH(QList<qint32>, durations);
        QFETCH(int, level);
        QFETCH(QList<int>, edges);
        DurationArray d {};
        for (int i = 0; i < durations.size(); ++i)
            d[std::size_t(i + 1)] = durations[i];
        const auto g = analyser::ComputeWaveform(d, level, 1);
        for (int i = 0; i < edges.size(); ++i) {
            QCOMPARE(g.trace.at(2 * i + 1).x1, edges[i]);
            QCOMPARE(g.trace.at(2 * i + 1).x2, edges[i]);
            // Each level segment runs from the previous edge to its own.
            QCOMPARE(g.trace.at(2 * i).x1, i ? edges[i - 1] : 1);
            QCOMPARE(g.trace.at(2 * i).x2, edges[i]);
        }
    }

    void stopsAtTheRightEdge()
    {
        DurationArray d {};
        d[1] = 4000;  // 1..401
        d[2] = 1000;  // 401..501, crosses 488
        d[3] = 1000;
        const auto g = analyser::ComputeWaveform(d, 7, 1);
        QCOMPARE(g.trace.size(), 4);
        QCOMPARE(g.trace.at(2), (WaveLine {401, 45, 488, 45}));
        QCOMPARE(g.trace.at(3), (WaveLine {488, 45, 488, 20}));
    }

    // Guards against 32-bit overflow of sums and positions with hand-edited durations.
    void extremeDurations()
    {
        DurationArray d;
        d.fill(std::numeric_limits<qint32>::max());
        const auto g = analyser::ComputeWaveform(d, 10, 1);
        QCOMPARE(g.scrollMaximum, qint64(96) * std::numeric_limits<qint32>::max() / 100);
        QCOMPARE(g.trace.at(0), (WaveLine {1, 20, 488, 20}));
        QCOMPARE(g.trace.size(), 2);

        const auto far = analyser::ComputeWaveform(d, 1, std::numeric_limits<int>::max());
        QCOMPARE(far.labels.first().text,
                 QString::number(qint64(std::numeric_limits<int>::max() - 1) * 10000));
        QCOMPARE(far.labels.at(1).text,
                 QString::number(qint64(std::numeric_limits<int>::max()) * 10000));

        d.fill(std::numeric_limits<qint32>::min());
        const auto negative = analyser::ComputeWaveform(d, 1, 1);
        QCOMPARE(negative.scrollMaximum, 10);
        for (const WaveLine &l : negative.trace) {
            QVERIFY(l.x1 >= 0 && l.x1 <= 488);
            QVERIFY(l.x2 >= 0 && l.x2 <= 488);
        }
        QCOMPARE(analyser::ClampScrollMaximum(25), 25);
        QCOMPARE(analyser::ClampScrollMaximum(qint64(1) << 40), std::numeric_limits<int>::max());
    }
};

QTEST_GUILESS_MAIN(TestWaveform)
#include "tst_waveform.moc"
