#include "widgets/steadyscrollbar.h"

#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <memory>

// One change of the bar: its maximum and value (minimum 0, page step 20).
struct BarState
{
    int maximum = 0;
    int value = 0;
};
Q_DECLARE_METATYPE(QList<BarState>)

class TstSteadyScrollBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void looksFresh_data();
    void looksFresh();
};

namespace {

// A window holding one bar of the data log's height, in the given style.
struct BarWindow
{
    QWidget window;
    TSteadyScrollBar *bar = new TSteadyScrollBar(Qt::Vertical, &window);

    BarWindow(const BarState &state, QStyle *style)
    {
        bar->setStyle(style);
        window.resize(40, 320);
        bar->setGeometry(10, 8, 14, 303);
        bar->setPageStep(20);
        set(state);
    }

    void set(const BarState &state)
    {
        bar->setRange(0, state.maximum);
        bar->setValue(state.value);
    }

    QImage shown()
    {
        return window.screen()->grabWindow(window.winId(), bar->x(), bar->y(), bar->width(), bar->height()).toImage();
    }
};

QList<BarState> following(int from, int to)
{
    QList<BarState> states;
    for (int maximum = from; maximum <= to; ++maximum)
        states.append({ maximum, maximum });
    return states;
}

} // namespace

void TstSteadyScrollBar::looksFresh_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QList<BarState>>("states"); // the first is painted before the changes
    QTest::addColumn<bool>("held");              // the range and the value judged together

    // Fusion draws the ends alike at the limits, Windows greys the arrows out there.
    for (const char *style : { "fusion", "windows" }) {
        const auto row = [&](const char *name) -> QTestData & {
            return QTest::addRow("%s: %s", style, name) << QString::fromLatin1(style);
        };
        row("handle moves down a little") << QList<BarState>({ { 1000, 500 }, { 1000, 520 } }) << false;
        row("handle moves up past its length") << QList<BarState>({ { 1000, 600 }, { 1000, 580 }, { 1000, 100 } }) << false;
        row("handle shrinks at the bottom, range then value") << following(2, 300) << false;
        row("handle shrinks at the bottom, held") << following(2, 300) << true;
        row("to the minimum and off it") << QList<BarState>({ { 1000, 500 }, { 1000, 0 }, { 1000, 3 } }) << false;
        row("range gone") << QList<BarState>({ { 1000, 500 }, { 0, 0 } }) << false;
        row("range back") << QList<BarState>({ { 0, 0 }, { 50, 50 } }) << true;
    }
}

// The bar repaints only what a change alters in it: what its window shows after changes, each
// painted, must be what a first paint of the last state shows.
void TstSteadyScrollBar::looksFresh()
{
    QFETCH(QString, style);
    QFETCH(QList<BarState>, states);
    QFETCH(bool, held);

    const std::unique_ptr<QStyle> drawing(QStyleFactory::create(style));
    QVERIFY(drawing);
    BarWindow live(states.first(), drawing.get());
    live.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&live.window));
    QCoreApplication::processEvents();
    for (qsizetype i = 1; i < states.size(); ++i) {
        if (held) {
            const TSteadyScrollBar::Hold hold(live.bar);
            live.set(states[i]);
        } else {
            live.set(states[i]);
        }
        QCoreApplication::processEvents();
    }
    // Taken before another window shows: losing the focus repaints the whole window.
    const QImage shownLive = live.shown();

    BarWindow fresh(states.last(), drawing.get());
    fresh.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fresh.window));
    QCoreApplication::processEvents();
    QCOMPARE(shownLive, fresh.shown());
}

QTEST_MAIN(TstSteadyScrollBar)
#include "tst_steadyscrollbar.moc"
