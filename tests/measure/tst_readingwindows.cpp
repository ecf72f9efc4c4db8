#include "measure/reading.h"
#include "measure/siconvert.h"
#include "measure/view/formlog.h"
#include "measure/view/formstats.h"
#include "measure/view/formtrend.h"
#include "measure/view/readingsout.h"
#include "tests/common/testsupport.h"
#include "widgets/fonts.h"

#include <QAction>
#include <QChart>
#include <QLabel>
#include <QXYSeries>
#include <QFile>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

namespace {
// A reading of a mode without text of its own, as the window would show it.
measure::ShownReading Shown(int mode, int n, const QString &unit)
{
    measure::ShownReading r;
    r.modeCode = mode;
    r.si = measure::ToSi(mode, 0, n, false);
    r.text = QString::number(n);
    r.unit = r.unitShown = unit;
    return r;
}
} // namespace

// The statistics and trend windows and the readings' menus, offscreen.
class TstReadingWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void statisticsFollowTheReadings();
    void trendZoomPanAndFit();
    void trendDrawsBoundedPoints();
    void trendLeavesGapsOpen();
    void menusCarryTheirShortcuts();
    void savedLogIsWhatTheLogHolds();
    void windowsOpenedLateShowEveryReading();
};

namespace {
QString cell(QTableWidget *grid, int row, int column)
{
    QTableWidgetItem *item = grid->item(row, column);
    return item ? item->text() : QStringLiteral("<none>");
}
} // namespace

void TstReadingWindows::initTestCase()
{
    testsupport::quietOffscreenPlatformNotes();
    ui::InstallFontSubstitutes();
    QLocale::setDefault(QLocale::c());
}

void TstReadingWindows::statisticsFollowTheReadings()
{
    TFormStats w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.windowTitle(), QStringLiteral("Estadísticas"));
    // 10 Hz, 12 Hz, ..., a drift of 2 Hz per reading, one reading a second.
    for (int i = 0; i < 12; ++i)
        w.addReading(100.0 + i, 10.0 + 2 * i, 1, QStringLiteral("Hz"));
    w.refresh();
    QCOMPARE(cell(w.MomentsGrid, 0, 0), QStringLiteral("Lecturas"));
    QCOMPARE(cell(w.MomentsGrid, 0, 1), QStringLiteral("12"));
    QCOMPARE(cell(w.MomentsGrid, 1, 1), QStringLiteral("32 Hz"));
    QCOMPARE(cell(w.MomentsGrid, 2, 1), QStringLiteral("21 Hz"));
    QCOMPARE(cell(w.MomentsGrid, 6, 1), QStringLiteral("22 Hz"));
    // m = 1, 2, 4 (3m <= 12): deviation 2 m / sqrt(2), tau m seconds.
    QTRY_COMPARE(w.AllanGrid->rowCount(), 3);
    QCOMPARE(cell(w.AllanGrid, 2, 0), QStringLiteral("4"));
    QCOMPARE(cell(w.AllanGrid, 0, 1), QStringLiteral("1,414 Hz"));
    QCOMPARE(w.AllanGrid->horizontalHeaderItem(1)->text(), QStringLiteral("ADEV (Hz)"));
    QCOMPARE(w.AllanChart->chart()->title(), QStringLiteral("Desviación de Allan"));
    QCOMPARE(static_cast<QXYSeries *>(w.AllanChart->chart()->series().first())->count(), 3);

    w.ResetButton->click();
    QCOMPARE(cell(w.MomentsGrid, 0, 1), QStringLiteral("0"));
    QCOMPARE(cell(w.MomentsGrid, 2, 1), QStringLiteral("—"));
    QCOMPARE(w.AllanGrid->rowCount(), 0);

    w.addReading(200, 5, 1, QStringLiteral("Hz"));
    w.addReading(201, 7, 1, QStringLiteral("Hz"));
    QCOMPARE(w.stats().count(), qint64(2));
    // A period reading is another quantity: the series starts again with it.
    w.addReading(202, 0.001, 2, QStringLiteral("s"));
    w.refresh();
    QCOMPARE(cell(w.MomentsGrid, 0, 1), QStringLiteral("1"));
    QCOMPARE(cell(w.MomentsGrid, 1, 1), QStringLiteral("0,001 s"));
    QVERIFY(w.ModeLabel->text().startsWith(QStringLiteral("Periodo")));
}

void TstReadingWindows::trendZoomPanAndFit()
{
    TFormTrend w;
    w.resize(640, 400);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.windowTitle(), QStringLiteral("Gráfico"));
    const double t0 = 1766372400.0; // seconds since the epoch
    for (int i = 0; i <= 100; ++i)
        w.addReading(t0 + i, 1000.0 + (i % 10), 1, QStringLiteral("Hz"));
    w.refresh();
    QVERIFY(w.following());
    QCOMPARE(w.xRange(), QPointF(t0 * 1000, (t0 + 100) * 1000));
    QCOMPARE(w.mean(), 1000.0 + (45.0 * 10 + 0) / 101.0);
    QVERIFY(w.yRange().x() < 1000.0 && w.yRange().y() > 1009.0);

    // The wheel zooms the time axis around the pointer and hands the axes to the user.
    QWidget *viewport = w.TrendChart->viewport();
    const QPoint centre = w.TrendChart->mapFromScene(w.TrendChart->chart()->plotArea().center());
    QWheelEvent wheel(centre, viewport->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    QVERIFY(!w.following());
    const QPointF zoomed = w.xRange();
    QVERIFY2(zoomed.y() - zoomed.x() < 0.9 * 100000, qPrintable(QString::number(zoomed.y() - zoomed.x())));
    QVERIFY(zoomed.x() > t0 * 1000 && zoomed.y() < (t0 + 100) * 1000);

    // A reading that arrives now leaves the user's range alone.
    w.addReading(t0 + 101, 1000, 1, QStringLiteral("Hz"));
    w.refresh();
    QCOMPARE(w.xRange(), zoomed);

    // Dragging to the right shows earlier times.
    QTest::mousePress(viewport, Qt::LeftButton, {}, centre);
    QTest::mouseMove(viewport, centre + QPoint(60, 0));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, centre + QPoint(60, 0));
    QVERIFY(w.xRange().x() < zoomed.x());
    QCOMPARE(w.xRange().y() - w.xRange().x(), zoomed.y() - zoomed.x());

    w.FitButton->click();
    QCOMPARE(w.FitButton->text(), QStringLiteral("ajustar"));
    QVERIFY(w.following());
    QCOMPARE(w.xRange(), QPointF(t0 * 1000, (t0 + 101) * 1000));
}

// Hours of readings cost the chart no more than two points per pixel column.
void TstReadingWindows::trendDrawsBoundedPoints()
{
    TFormTrend w;
    w.resize(500, 300);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    for (int i = 0; i < 3 * measure::TrendBuffer::kCapacity; ++i)
        w.addReading(i * 0.11, std::sin(i * 0.01), 2, QStringLiteral("s"));
    w.refresh();
    QVERIFY(w.buffer().size() < measure::TrendBuffer::kCapacity);
    const int columns = int(w.TrendChart->chart()->plotArea().width());
    QVERIFY2(w.shownPoints() <= 2 * qMax(columns, 100) + 2, qPrintable(QString::number(w.shownPoints())));
    QVERIFY(w.shownPoints() > columns);
}

// The line stops where the readings pause (a lost port, say) and takes up again after.
void TstReadingWindows::trendLeavesGapsOpen()
{
    TFormTrend w;
    w.resize(640, 400);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const double t0 = 1766372400.0;
    for (int i = 0; i < 100; ++i)
        w.addReading(t0 + i + (i >= 50 ? 60 : 0), 1000.0 + (i % 2) * 10, 1, QStringLiteral("Hz"));
    const QImage image = w.chartImage();
    QCOMPARE(w.shownStretches(), 2);
    QCOMPARE(w.shownPoints(), 100);

    QChart *chart = w.TrendChart->chart();
    auto *readings = static_cast<QXYSeries *>(chart->series().first());
    const QColor ink = readings->pen().color();
    const qreal dpr = image.devicePixelRatio();
    // Any pixel of the readings' colour in a plot column.
    const auto inked = [&](double t) {
        const QPointF at = w.TrendChart->mapFromScene(chart->mapToPosition(QPointF(t * 1000, 1005), readings));
        const QRectF area = chart->plotArea();
        for (int y = int(area.top() * dpr); y < int(area.bottom() * dpr); ++y) {
            if (image.pixelColor(int(at.x() * dpr), y) == ink)
                return true;
        }
        return false;
    };
    QVERIFY(inked(t0 + 25.5));
    QVERIFY(!inked(t0 + 80));
    QVERIFY(inked(t0 + 135.5));
}

void TstReadingWindows::menusCarryTheirShortcuts()
{
    QWidget main;
    auto *display = new QTextEdit(&main);
    display->setObjectName(QStringLiteral("RichEdit1"));
    TFormLog log;
    ReadingsOut out(&main, display, &log);
    QCOMPARE(display->contextMenuPolicy(), Qt::CustomContextMenu);
    QWidget *memo = log.Memo1;
    QCOMPARE(memo->contextMenuPolicy(), Qt::CustomContextMenu);

    auto texts = [](QMenu *menu) {
        QStringList list;
        for (QAction *a : menu->actions())
            if (!a->isSeparator() && !a->shortcut().isEmpty() && a->isShortcutVisibleInContextMenu())
                list << a->text() + u'\t' + a->shortcut().toString();
        delete menu;
        return list;
    };
    const QStringList shared = {QStringLiteral("Grabar lecturas…\tCtrl+G"), QStringLiteral("Estadísticas\tCtrl+E"),
                                QStringLiteral("Gráfico\tCtrl+T")};
    QStringList displayMenu = texts(out.makeDisplayMenu(display));
    // The text box's own copy entries stay; ours come after them.
    QCOMPARE(displayMenu.mid(displayMenu.size() - 3), shared);
    QStringList logMenu = texts(out.makeLogMenu(memo));
    QCOMPARE(logMenu.mid(logMenu.size() - 4), QStringList {QStringLiteral("Guardar registro como CSV…\tCtrl+S")} + shared);
    QVERIFY(out.RecordAction->isCheckable());

    // The shortcuts open the windows from the main window and from the log.
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QTest::keyClick(&main, Qt::Key_E, Qt::ControlModifier);
    QTRY_VERIFY(out.FormStats->isVisible());
    log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&log));
    log.activateWindow();
    QTest::keyClick(&log, Qt::Key_T, Qt::ControlModifier);
    QTRY_VERIFY(out.FormTrend->isVisible());
}

void TstReadingWindows::savedLogIsWhatTheLogHolds()
{
    QWidget main;
    TFormLog log;
    QWidget display;
    ReadingsOut out(&main, &display, &log);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("registro.csv"));
    out.fileChooser = [&](const QString &) { return path; };

    auto feed = [&](int n, bool logged) {
        out.readingShown(Shown(4, n, QStringLiteral("Impulsos")));
        if (logged)
            out.logLastReading();
    };
    feed(1, true);
    feed(2, false); // shown on a page that logs nothing
    feed(3, true);
    QCOMPARE(out.loggedReadings().size(), 2);
    QCOMPARE(out.loggedReadings().last().displayText, QStringLiteral("3"));

    log.BitBtn2->click(); // "Borrar"
    QVERIFY(out.loggedReadings().isEmpty());
    feed(4, true);
    out.SaveLogClick();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size(), 3); // header, one reading, nothing after the last CR LF
    QCOMPARE(lines.at(0), QByteArray("hora,modo,valor,unidad,lectura,unidad_lectura\r"));
    QVERIFY2(lines.at(1).endsWith(",Contador,4,pulses,4,Impulsos\r"), lines.at(1).constData());

    // Through the 1000-line rule the records stay in step with the log's lines.
    log.BitBtn2->click();
    for (int i = 0; i <= TFormLog::kMaxLineNumber; ++i)
        feed(10 + i, true);
    QCOMPARE(log.lineCount(), 0);
    QVERIFY(out.loggedReadings().isEmpty());
    feed(7, true);
    QCOMPARE(out.loggedReadings().size(), 1);
    QCOMPARE(out.loggedReadings().first().displayText, QStringLiteral("7"));
}

QTEST_MAIN(TstReadingWindows)
void TstReadingWindows::windowsOpenedLateShowEveryReading()
{
    QWidget main;
    TFormLog log;
    QWidget display;
    ReadingsOut out(&main, &display, &log);
    const auto feed = [&](int mode, int n) { out.readingShown(Shown(mode, n, QString())); };
    QVERIFY(!out.FormStats);
    QVERIFY(!out.FormTrend);
    feed(4, 9); // another mode: left behind by the next readings
    feed(8, 5);
    feed(8, 10);
    feed(8, 15);
    QVERIFY(!out.FormStats);
    QVERIFY(!out.FormTrend);

    out.StatsClick();
    QCOMPARE(out.FormStats->stats().count(), 3);
    QVERIFY2(out.FormStats->ModeLabel->text().contains(QLatin1String("3")), qPrintable(out.FormStats->ModeLabel->text()));
    feed(8, 20);
    QCOMPARE(out.FormStats->stats().count(), 4);

    out.TrendClick();
    QCOMPARE(out.FormTrend->buffer().points().size(), size_t(4));
    QCOMPARE(out.FormTrend->mean(), 12.5);
    QTRY_COMPARE(out.FormTrend->shownPoints(), 4);
    QVERIFY(out.FormTrend->following());
    feed(4, 1); // a new mode starts the chart again
    QCOMPARE(out.FormTrend->buffer().points().size(), size_t(1));
}

#include "tst_readingwindows.moc"
