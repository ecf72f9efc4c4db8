#include "measure/view/formstats.h"
#include "measure/view/formtrend.h"
#include "widgets/fonts.h"
#include "tests/common/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLogValueAxis>
#include <QScrollBar>
#include <QXYSeries>

#include <cmath>

// The statistics window's deviations, intervals, menus and recordings, offscreen.
class TstFormStats : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void deviationsAndBars_data();
    void deviationsAndBars();
    void menusCopyAndExport();
    void recordingUntilReset();
    void unreadableRecording();
    void severalModesChosen();
    void counterFloorAndDeadTime();
    void otherToolsData();
    void longRecordingInBackground();
    void badValuesAreCounted();
    void trendOpensRecording();

private:
    QTemporaryDir m_dir;
};

namespace {

QString cell(QTableWidget *grid, int row, int column)
{
    const QTableWidgetItem *item = grid->item(row, column);
    return item ? item->text() : QStringLiteral("<none>");
}

// White noise around 10 MHz, ten readings a second.
void feed(TFormStats &w, int n, double t0 = 1000)
{
    quint32 state = 99;
    for (int i = 0; i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        w.addReading(t0 + 0.1 * i, 1e7 + (double(state >> 8) / double(1 << 24) - 0.5), 1, QStringLiteral("Hz"));
    }
}

QByteArray recording(int n, bool latin1)
{
    QByteArray out = "hora,modo,valor,unidad,lectura,unidad_lectura\r\n";
    for (int i = 0; i < n; ++i) {
        // Local time at +01:00: the UTC clock an hour on.
        const QDateTime t = QDateTime::fromMSecsSinceEpoch(1766372400000 + 3600000 + 110 * i, QTimeZone::utc());
        const QString line = QStringLiteral("%1,Frecuencímetro,%2,Hz,\"10,7\",MHz.")
                                 .arg(t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QStringLiteral("+01:00"))
                                 .arg(10700000 + (qint64(i) * 7919) % 13);
        out += (latin1 ? line.toLatin1() : line.toUtf8()) + "\r\n";
    }
    return out;
}

} // namespace

void TstFormStats::initTestCase()
{
    ui::InstallFontSubstitutes();
    testsupport::quietOffscreenPlatformNotes();
    QLocale::setDefault(QLocale::c());
    QVERIFY(m_dir.isValid());
}

void TstFormStats::deviationsAndBars_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<bool>("intervals");
    // 1000 readings: m up to 256 (3m <= 1000), Hadamard up to 128 (4m <= 1000), total and time
    // errors the same (2m <= 1000: 256), Theo1 10, 16 ... 512 and 1000.
    QTest::newRow("ADEV") << 0 << QStringLiteral("ADEV (Hz)") << QStringLiteral("Desviación de Allan") << 9 << QStringLiteral(" Hz") << true;
    QTest::newRow("MDEV") << 1 << QStringLiteral("MDEV (Hz)") << QStringLiteral("Desviación de Allan modificada") << 9 << QStringLiteral(" Hz") << true;
    QTest::newRow("HDEV") << 2 << QStringLiteral("HDEV (Hz)") << QStringLiteral("Desviación de Hadamard") << 8 << QStringLiteral(" Hz") << true;
    QTest::newRow("TDEV") << 3 << QStringLiteral("TDEV (s)") << QStringLiteral("Desviación de tiempo") << 9 << QStringLiteral(" s") << true;
    QTest::newRow("TOTDEV") << 4 << QStringLiteral("TOTDEV (Hz)") << QStringLiteral("Desviación total") << 9 << QStringLiteral(" Hz") << true;
    QTest::newRow("Theo1") << 5 << QStringLiteral("Theo1 (Hz)") << QStringLiteral("Theo1") << 8 << QStringLiteral(" Hz") << true;
    QTest::newRow("MTIE") << 6 << QStringLiteral("MTIE (s)") << QStringLiteral("Error de tiempo máximo") << 9 << QStringLiteral(" s") << false;
    QTest::newRow("TIE rms") << 7 << QStringLiteral("TIE rms (s)") << QStringLiteral("Error de tiempo eficaz") << 9 << QStringLiteral(" s") << false;
}

void TstFormStats::deviationsAndBars()
{
    QFETCH(int, choice);
    QFETCH(QString, header);
    QFETCH(QString, title);
    QFETCH(int, rows);
    QFETCH(QString, unit);
    QFETCH(bool, intervals);
    TFormStats w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    feed(w, 1000);
    w.DeviationBox->setCurrentIndex(choice);
    w.refresh();
    // Live readings are analysed once 50 times the last analysis' cost has passed.
    QTRY_COMPARE(w.AllanGrid->rowCount(), rows);
    QCOMPARE(w.AllanGrid->horizontalHeaderItem(1)->text(), header);
    QCOMPARE(w.AllanGrid->horizontalHeaderItem(3)->text(), QStringLiteral("Intervalo del 68 %"));
    QCOMPARE(w.AllanGrid->rowCount(), rows);
    QVERIFY2(cell(w.AllanGrid, 0, 1).endsWith(unit), qPrintable(cell(w.AllanGrid, 0, 1)));
    QCOMPARE(cell(w.AllanGrid, 0, 3).contains(QStringLiteral(" – ")), intervals);
    QCOMPARE(cell(w.AllanGrid, 0, 4), QStringLiteral("FM blanco"));
    QCOMPARE(w.AllanChart->chart()->title(), title);
    // The header names the deviation shown.
    QVERIFY2(w.ModeLabel->text().contains(QStringLiteral("%1 (%2): las últimas 1000 lecturas.").arg(title, w.DeviationBox->currentText())),
             qPrintable(w.ModeLabel->text()));
    // At the default size every column is whole: no column scrolls out of sight.
    QCOMPARE(w.AllanGrid->horizontalScrollBar()->maximum(), 0);
    for (int c = 0; c < w.AllanGrid->columnCount(); ++c) {
        if (!w.AllanGrid->isColumnHidden(c))
            QVERIFY2(w.AllanGrid->columnWidth(c) >= w.AllanGrid->horizontalHeader()->sectionSizeHint(c), qPrintable(QString::number(c)));
    }
    if (!intervals)
        return;
    // One error bar a point, from the interval's low end to its high end around the point.
    int bars = 0;
    for (QAbstractSeries *s : w.AllanChart->chart()->series()) {
        auto *xy = static_cast<QXYSeries *>(s);
        if (xy->isVisible() && xy->count() == 2 && xy->at(0).x() == xy->at(1).x()) {
            QVERIFY(xy->at(0).y() < xy->at(1).y());
            ++bars;
        }
    }
    QCOMPARE(bars, rows);

    const QString narrow = cell(w.AllanGrid, rows - 1, 3);
    w.WideBox->setChecked(true);
    QCOMPARE(w.AllanGrid->horizontalHeaderItem(3)->text(), QStringLiteral("Intervalo del 95 %"));
    QVERIFY(cell(w.AllanGrid, rows - 1, 3) != narrow);
}

void TstFormStats::menusCopyAndExport()
{
    TFormStats w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    feed(w, 300);
    w.refresh();
    QTRY_VERIFY(w.AllanGrid->rowCount() > 0);
    QStringList chartMenu, tableMenu;
    for (QAction *a : w.AllanChart->actions())
        chartMenu << a->text();
    for (QAction *a : w.AllanGrid->actions())
        tableMenu << a->text();
    QCOMPARE(w.AllanChart->contextMenuPolicy(), Qt::ActionsContextMenu);
    QCOMPARE(chartMenu, QStringList({QStringLiteral("Guardar imagen…"), QStringLiteral("Copiar imagen"), QStringLiteral("Exportar datos…"),
                                     QStringLiteral("Tiempo de puerta…"), QStringLiteral("Abrir datos…"), QStringLiteral("Exportar serie…")}));
    QVERIFY(tableMenu.contains(QStringLiteral("Exportar tabla…")) && tableMenu.contains(QStringLiteral("Copiar")));

    // Ctrl+C on the table: tab-separated, header first.
    QApplication::clipboard()->clear();
    w.AllanGrid->setFocus();
    w.AllanGrid->clearSelection();
    QTest::keySequence(w.AllanGrid, QKeySequence::Copy);
    const QStringList lines = QApplication::clipboard()->text().split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), w.AllanGrid->rowCount() + 1);
    QCOMPARE(lines.first(), QStringLiteral("τ (s)\tADEV (Hz)\tFracción\tIntervalo del 68 %\tRuido"));
    QCOMPARE(lines.at(1).split(u'\t').size(), 5);

    const QString csv = m_dir.filePath(QStringLiteral("tabla.csv"));
    QString error;
    QVERIFY2(w.exportTable(csv, &error), qPrintable(error));
    QFile f(csv);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = f.readAll().split('\n');
    QCOMPARE(rows.first(), QByteArray("tau_s,adev_Hz,fraccion,minimo,maximo,gdl,ruido,corregida,suelo\r"));
    QVERIFY(rows.at(1).startsWith("0.1,"));
    const QList<QByteArray> first = rows.at(1).trimmed().split(',');
    QCOMPARE(first.size(), 9);
    QVERIFY(first.at(3).toDouble() < first.at(1).toDouble() && first.at(1).toDouble() < first.at(4).toDouble());
    QVERIFY(!w.exportTable(m_dir.filePath(QStringLiteral("no/such/folder/t.csv")), &error));

    const QString png = m_dir.filePath(QStringLiteral("adev.png"));
    QVERIFY(w.saveImage(png));
    QImage image(png);
    QCOMPARE(image.size(), w.AllanChart->size() * w.AllanChart->devicePixelRatio());
    // A failed image save says why and leaves nothing behind.
    QString why;
    QVERIFY(!w.saveImage(m_dir.filePath(QStringLiteral("no/such/folder/adev.png")), &why));
    QVERIFY(!why.isEmpty());
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("no/such/folder"))));
    w.copyImage();
    QVERIFY(!QApplication::clipboard()->pixmap().isNull());
}

void TstFormStats::recordingUntilReset()
{
    TFormStats w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    feed(w, 50);
    for (bool latin1 : {false, true}) {
        const QString path = m_dir.filePath(latin1 ? QStringLiteral("antigua.csv") : QStringLiteral("nueva.csv"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(recording(400, latin1));
        f.close();
        QString error;
        QVERIFY2(w.openRecording(path, &error), qPrintable(error));
        QVERIFY(w.showingRecording());
        QVERIFY2(w.ModeLabel->text().startsWith(QStringLiteral("La grabación «%1»: Frecuencímetro").arg(QFileInfo(path).fileName())),
                 qPrintable(w.ModeLabel->text()));
        QCOMPARE(cell(w.MomentsGrid, 0, 1), QStringLiteral("400"));
        QCOMPARE(w.analysis().tau0, 0.11);
        QCOMPARE(w.AllanGrid->rowCount(), 8); // m = 1 .. 128, 3m <= 400
    }
    // Live readings go on meanwhile, and "Reiniciar" comes back to them.
    feed(w, 20, 2000);
    w.refresh();
    QCOMPARE(cell(w.MomentsGrid, 0, 1), QStringLiteral("400"));
    w.ResetButton->click();
    QVERIFY(!w.showingRecording());
    QCOMPARE(cell(w.MomentsGrid, 0, 1), QStringLiteral("70"));
    QVERIFY(!w.ModeLabel->text().startsWith(QStringLiteral("La grabación")));
    // A second "Reiniciar" resets the live readings, as it always has.
    w.ResetButton->click();
    QCOMPARE(cell(w.MomentsGrid, 0, 1), QStringLiteral("0"));
}

void TstFormStats::unreadableRecording()
{
    TFormStats w;
    feed(w, 30);
    const QString path = m_dir.filePath(QStringLiteral("rota.csv"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(recording(5, false) + "2026-12-22T03:04:05.123+01:00,Periodo,abc,s,1,ms\r\n");
    f.close();
    QString error;
    QVERIFY(!w.openRecording(path, &error));
    QVERIFY2(error.contains(QStringLiteral("línea 7")), qPrintable(error));
    QVERIFY(!w.showingRecording());
    QVERIFY(!w.openRecording(m_dir.filePath(QStringLiteral("no-existe.csv")), &error));
    w.refresh();
    QCOMPARE(cell(w.MomentsGrid, 0, 1), QStringLiteral("30"));
}

// 300 frequency readings, 120 of period, 100 of frequency: the window says what it left out and
// "Modo" turns to the other mode.
void TstFormStats::severalModesChosen()
{
    QByteArray bytes = recording(300, false);
    for (int i = 0; i < 120; ++i) {
        const QDateTime t = QDateTime::fromMSecsSinceEpoch(1766372400000 + 3600000 + 110 * (300 + i), QTimeZone::utc());
        bytes += QStringLiteral("%1+01:00,Periodo,0.00%2,s,%2,ms\r\n").arg(t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))).arg(100 + i % 5).toUtf8();
    }
    const QList<QByteArray> tail = recording(520, false).split('\n').mid(421);
    for (const QByteArray &line : tail) {
        if (!line.isEmpty())
            bytes += line + '\n';
    }
    const QString path = m_dir.filePath(QStringLiteral("modos.csv"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    TFormStats w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.ModeBox->isHidden());
    QString error;
    QVERIFY2(w.openRecording(path, &error), qPrintable(error));
    QVERIFY(w.ModeBox->isVisible());
    QCOMPARE(w.ModeBox->count(), 2);
    QCOMPARE(w.ModeBox->currentText(), QStringLiteral("Frecuencímetro (400)"));
    QCOMPARE(cell(w.MomentsGrid, 0, 1), QStringLiteral("400"));
    QVERIFY2(w.ModeLabel->text().contains(QStringLiteral("120 lecturas de otros modos quedan fuera (Periodo 120)")), qPrintable(w.ModeLabel->text()));
    QCOMPARE(w.analysis().segments, 2);
    // The user picks the period.
    w.ModeBox->setCurrentIndex(1);
    Q_EMIT w.ModeBox->activated(1);
    // Read again on a thread of its own.
    QTRY_COMPARE(cell(w.MomentsGrid, 0, 1), QStringLiteral("120"));
    QVERIFY(!w.loading());
    QVERIFY(w.LoadBar->isHidden());
    QVERIFY2(w.ModeLabel->text().contains(QStringLiteral("Periodo, en s.")), qPrintable(w.ModeLabel->text()));
    QVERIFY(w.ModeLabel->text().contains(QStringLiteral("400 lecturas de otros modos quedan fuera (Frecuencímetro 400)")));
    QCOMPARE(w.ModeBox->currentText(), QStringLiteral("Periodo (120)"));
    // Back to the live readings: no mode to choose.
    w.ResetButton->click();
    QVERIFY(w.ModeBox->isHidden());
}

// Whole hertz: a 1 Hz counter. Its floor is drawn; with a 10 ms gate the Allan deviation is
// corrected for the dead time, and the plot's numbers read like the table's.
void TstFormStats::counterFloorAndDeadTime()
{
    const QString path = m_dir.filePath(QStringLiteral("contador.csv"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(recording(2000, false));
    f.close();
    TFormStats w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QString error;
    QVERIFY2(w.openRecording(path, &error), qPrintable(error));
    QCOMPARE(w.analysis().quantum, 1.0);
    QVERIFY(!w.analysis().deadTimeRefusal.isEmpty()); // a 1 s gate every 0.11 s cannot be
    QVERIFY(w.AllanGrid->isColumnHidden(5));
    QVERIFY2(w.InfoLabel->text().contains(QStringLiteral("sin corrección del tiempo muerto")), qPrintable(w.InfoLabel->text()));
    w.setGateTime(0.01);
    QVERIFY(w.analysis().deadTimeRefusal.isEmpty());
    QVERIFY(!w.AllanGrid->isColumnHidden(5));
    QCOMPARE(w.AllanGrid->horizontalHeaderItem(5)->text(), QStringLiteral("Corregida"));
    QVERIFY2(cell(w.AllanGrid, 0, 5).endsWith(QStringLiteral(" Hz")), qPrintable(cell(w.AllanGrid, 0, 5)));
    QCOMPARE(w.AllanGrid->horizontalScrollBar()->maximum(), 0);
    int floorPoints = 0;
    for (QAbstractSeries *s : w.AllanChart->chart()->series()) {
        if (s->name() == QStringLiteral("suelo del contador") && s->isVisible())
            floorPoints = int(static_cast<QXYSeries *>(s)->count());
    }
    QCOMPARE(floorPoints, w.AllanGrid->rowCount());
    QVERIFY(w.AllanChart->chart()->localizeNumbers());
    QCOMPARE(w.AllanChart->chart()->locale().decimalPoint(), QStringLiteral(","));
    // The plan for +-10 % at 1000 s says how long.
    w.PlanTauBox->setValue(10);
    QVERIFY2(w.PlanLabel->text().startsWith(QStringLiteral("grabar ")), qPrintable(w.PlanLabel->text()));
}

// The live readings exported as phase and opened back as another tool's data: the same
// deviations, now of fractional frequency, and a bad line named.
void TstFormStats::otherToolsData()
{
    TFormStats w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    feed(w, 500);
    w.refresh();
    QTRY_VERIFY(!w.analysis().allan.isEmpty());
    const double live = w.analysis().allan.first().fraction;
    const QString path = m_dir.filePath(QStringLiteral("fase.txt"));
    QString error;
    QVERIFY2(w.exportSeries(path, measure::PlainKind::Phase, &error), qPrintable(error));
    QVERIFY2(w.openPlainData(path, {measure::PlainKind::Phase, 0.1, 2}, &error), qPrintable(error));
    QVERIFY(w.showingRecording());
    QVERIFY2(w.ModeLabel->text().startsWith(QStringLiteral("Los datos «fase.txt»: Frecuencia fraccional, en fracción.")), qPrintable(w.ModeLabel->text()));
    QCOMPARE(cell(w.MomentsGrid, 0, 1), QStringLiteral("500"));
    const double back = w.analysis().allan.first().deviation;
    QVERIFY2(std::fabs(back - live) < 1e-6 * live, qPrintable(QStringLiteral("%1 vs %2").arg(back).arg(live)));
    QCOMPARE(w.analysis().allan.first().fraction, back);
    QVERIFY(w.ModeBox->isHidden());

    QFile bad(m_dir.filePath(QStringLiteral("mala.txt")));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("1\n2\nuno\n");
    bad.close();
    QVERIFY(!w.openPlainData(bad.fileName(), {measure::PlainKind::Frequency, 1, 1}, &error));
    QVERIFY2(error.contains(QStringLiteral("línea 3: «uno» no es un número")), qPrintable(error));
    QCOMPARE(cell(w.MomentsGrid, 0, 1), QStringLiteral("500")); // what was shown stays
}

// 300000 readings read on a thread of their own: the window goes on taking live readings and
// shows the recording, analysed, when it is done.
void TstFormStats::longRecordingInBackground()
{
    const QString path = m_dir.filePath(QStringLiteral("larga.csv"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(recording(300000, false));
    f.close();
    TFormStats w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.openRecordingInBackground(path);
    QVERIFY(w.loading() || w.showingRecording());
    feed(w, 10); // the window answers meanwhile
    QTRY_VERIFY_WITH_TIMEOUT(w.showingRecording(), 30000);
    QVERIFY(!w.loading());
    QVERIFY(w.LoadBar->isHidden());
    QVERIFY(w.OpenButton->isEnabled());
    QCOMPARE(cell(w.MomentsGrid, 0, 1), QStringLiteral("300000"));
    QCOMPARE(w.analysis().readings, qint64(300000));
    QCOMPARE(w.AllanGrid->rowCount(), int(w.analysis().allan.size()));
    QVERIFY(w.AllanGrid->rowCount() > 10);
}

void TstFormStats::badValuesAreCounted()
{
    TFormStats w;
    feed(w, 30);
    w.addReading(1100, NAN, 1, QStringLiteral("Hz"));
    w.addReading(1101, INFINITY, 1, QStringLiteral("Hz"));
    w.refresh();
    QCOMPARE(cell(w.MomentsGrid, 0, 1), QStringLiteral("30"));
    QVERIFY2(w.InfoLabel->text().contains(QStringLiteral("2 lecturas descartadas")), qPrintable(w.InfoLabel->text()));
    QVERIFY(cell(w.MomentsGrid, 2, 1).endsWith(QStringLiteral(" Hz")));

    w.DriftBox->setChecked(true);
    QVERIFY2(w.InfoLabel->text().contains(QStringLiteral("deriva quitada: ")), qPrintable(w.InfoLabel->text()));
}

// The trend window shows a recording in a window of its own; the live one keeps its readings.
void TstFormStats::trendOpensRecording()
{
    TFormTrend live;
    live.addReading(10, 5, 1, QStringLiteral("Hz"));
    QCOMPARE(live.OpenButton->text(), QStringLiteral("Abrir lecturas…"));
    const QString path = m_dir.filePath(QStringLiteral("tendencia.csv"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(recording(300, true));
    f.close();
    QString error;
    std::unique_ptr<TFormTrend> w(TFormTrend::openRecording(path, &error));
    QVERIFY2(w, qPrintable(error));
    QCOMPARE(w->windowTitle(), QStringLiteral("Gráfico — tendencia.csv"));
    QCOMPARE(w->buffer().size(), 300);
    QCOMPARE(w->buffer().points().front().x(), 1766372400000.0);
    QCOMPARE(live.buffer().size(), 1);
    QVERIFY(!TFormTrend::openRecording(m_dir.filePath(QStringLiteral("no-existe.csv")), &error));
    QVERIFY(error.contains(QStringLiteral("no-existe.csv")));
}

QTEST_MAIN(TstFormStats)
#include "tst_formstats.moc"
