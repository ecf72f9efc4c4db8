// The analyser page on its own, fed capture values through its session: no main window, no port.
#include "analyser/capture.h"
#include "analyser/view/tiempos.h"
#include "analyser/view/waveformview.h"
#include "app/analyserpage.h"
#include "instrument/session.h"
#include "sim/instrument.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>

#include <memory>

class TestAnalyserPageWidget : public QObject
{
    Q_OBJECT

    struct Page
    {
        instrument::Session session;
        TImage plot;
        QScrollBar scroll {Qt::Horizontal};
        QLabel position;
        Ttiempos timings;
        TAnalyserPage page {session, &plot, &scroll, &position};

        Page()
        {
            plot.resize(488, 82);
            scroll.setRange(1, 50);
            page.plotBackground = [] { return QColor(Qt::white); };
            page.attachWindows(&timings, nullptr);
        }
    };

    static QByteArray necFrame(int periodUs)
    {
        return sim::Instrument::encodeCapture(sim::Instrument::remoteFrameUs(sim::Instrument::Remote::Nec), periodUs);
    }

private Q_SLOTS:
    // The value the session brings is what the page shows: its durations in the table, its frame
    // kept, its trace drawn, decoded with the period it carries whatever the page's selector says.
    void showsTheCaptureItIsGiven()
    {
        Page p;
        p.page.setSamplePeriod(2);
        const analyser::Capture c = analyser::CaptureFromFrame(necFrame(16), 16, 'i');
        Q_EMIT p.session.captureReceived(c);
        QCOMPARE(p.page.ShownCapture.samplePeriodUs, 16);
        QCOMPARE(p.page.RawCapture, c.raw);
        QVERIFY(p.page.Durations == c.durations);
        QVERIFY2(qAbs(p.page.Durations[1] - 9000) <= 16, qPrintable(QString::number(p.page.Durations[1])));
        QCOMPARE(p.timings.cellText(0, 0), QString::number(c.durations[1]));
        QCOMPARE(p.page.Edit1->text(), QStringLiteral("2 µS"));
        QVERIFY(p.plot.picture().width() > 0);
    }

    // Zoom and scroll redraw the capture on show; the period selector only changes what the next
    // request carries.
    void zoomScrollAndPeriod()
    {
        Page p;
        p.page.setZoomLevel(1);
        Q_EMIT p.session.captureReceived(analyser::CaptureFromFrame(necFrame(8), 8, 'i'));
        const analyser::DurationArray shown = p.page.Durations;
        p.page.SpinButton2UpClick();
        QCOMPARE(p.page.ZoomLevel, 2);
        QCOMPARE(p.page.Edit2->text(), QStringLiteral("2"));
        QCOMPARE(p.scroll.value(), 1);
        p.scroll.setValue(3);
        QCOMPARE(p.position.text(), QStringLiteral("3 "));
        p.page.SpinButton1UpClick();
        QCOMPARE(p.page.SamplePeriodUs, quint8(4));
        QCOMPARE(p.session.pendingCapture().samplePeriodUs, 4);
        QVERIFY(p.page.Durations == shown);
        QCOMPARE(p.page.ShownCapture.samplePeriodUs, 8);
    }

    // A capture button asks the session, only while it is in its reading cycle.
    void captureButtonsRequest()
    {
        Page p;
        p.page.SpinEdit1->setValue(7);
        p.page.setSamplePeriod(32);
        p.page.BitBtn18Click();
        QVERIFY(p.session.state().PendingCommand.isEmpty());
        p.session.stateForTest().PendingCommand = "D";
        p.page.BitBtn29Click();
        QCOMPARE(p.session.state().PendingCommand, QByteArray("t"));
        QCOMPARE(p.session.pendingCapture().input, 't');
        QCOMPARE(p.session.pendingCapture().skipCount, 7);
        QCOMPARE(p.session.pendingCapture().samplePeriodUs, 32);
    }
};

QTEST_MAIN(TestAnalyserPageWidget)
#include "tst_analyserpagewidget.moc"
