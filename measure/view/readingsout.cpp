#include "measure/view/readingsout.h"

#include "link/wirecodec.h"
#include "measure/view/formlog.h"
#include "measure/view/formstats.h"
#include "measure/view/formtrend.h"
#include "widgets/messages.h"
#include "widgets/savedialog.h"

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {
const QStringList kCsvFilters {QStringLiteral("CSV (*.csv)"), QStringLiteral("Todos los archivos (*)")};

void showWindow(QWidget *w)
{
    w->show();
    w->raise();
    w->activateWindow();
}
} // namespace

ReadingsOut::ReadingsOut(QWidget *mainWindow, QWidget *display, TFormLog *log)
    : QObject(mainWindow)
    , m_main(mainWindow)
    , m_log(log)
{
    RecordAction = new QAction(QStringLiteral("Grabar lecturas…"), this);
    RecordAction->setCheckable(true);
    RecordAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    StatsAction = new QAction(QStringLiteral("Estadísticas"), this);
    StatsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    TrendAction = new QAction(QStringLiteral("Gráfico"), this);
    TrendAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    SaveLogAction = new QAction(QStringLiteral("Guardar registro como CSV…"), this);
    SaveLogAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    for (QAction *a : {RecordAction, StatsAction, TrendAction, SaveLogAction}) {
        // Shown in the menus whatever the desktop's style says about context menus.
        a->setShortcutVisibleInContextMenu(true);
        a->setShortcutContext(Qt::WindowShortcut);
    }
    connect(RecordAction, &QAction::triggered, this, &ReadingsOut::RecordTriggered);
    connect(StatsAction, &QAction::triggered, this, &ReadingsOut::StatsClick);
    connect(TrendAction, &QAction::triggered, this, &ReadingsOut::TrendClick);
    connect(SaveLogAction, &QAction::triggered, this, &ReadingsOut::SaveLogClick);

    // The shortcuts work wherever their menu opens.
    m_main->addActions({RecordAction, StatsAction, TrendAction});
    m_log->addActions({RecordAction, StatsAction, TrendAction, SaveLogAction});

    // The menus hang on the context-menu request alone, so the text boxes' own stay as they are.
    display->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(display, &QWidget::customContextMenuRequested, this,
            [this, display](const QPoint &pos) { popUp(makeDisplayMenu(display), display, pos); });
    QWidget *memo = m_log->Memo1;
    memo->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(memo, &QWidget::customContextMenuRequested, this,
            [this, memo](const QPoint &pos) { popUp(makeLogMenu(memo), memo, pos); });
}

ReadingsOut::~ReadingsOut()
{
    Recorder.stop();
    delete FormTrend;
    delete FormStats;
}

void ReadingsOut::popUp(QMenu *menu, QWidget *at, const QPoint &pos)
{
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(at->mapToGlobal(pos));
}

// Copy and select-all stay on the menu of a text box.
static QMenu *standardMenu(QWidget *w)
{
    if (auto *edit = qobject_cast<QTextEdit *>(w))
        return edit->createStandardContextMenu();
    if (auto *edit = qobject_cast<QPlainTextEdit *>(w))
        return edit->createStandardContextMenu();
    return new QMenu;
}

QMenu *ReadingsOut::makeDisplayMenu(QWidget *display)
{
    QMenu *menu = standardMenu(display);
    menu->setParent(display, Qt::Popup);
    if (!menu->isEmpty())
        menu->addSeparator();
    menu->addActions({RecordAction, StatsAction, TrendAction});
    return menu;
}

QMenu *ReadingsOut::makeLogMenu(QWidget *memo)
{
    QMenu *menu = standardMenu(memo);
    menu->setParent(memo, Qt::Popup);
    if (!menu->isEmpty())
        menu->addSeparator();
    menu->addAction(SaveLogAction);
    menu->addSeparator();
    menu->addActions({RecordAction, StatsAction, TrendAction});
    return menu;
}

QString ReadingsOut::chooseFile(const QString &caption, const QString &stem, bool appends)
{
    if (fileChooser)
        return fileChooser(caption);
    // A recording appends, so an existing file is no reason to ask about overwriting.
    return ui::ChooseSaveFile(m_main, {caption, stem, kCsvFilters, 0, !appends}).path;
}

void ReadingsOut::RecordTriggered(bool on)
{
    if (!on) {
        Recorder.stop();
        return;
    }
    const QString path = chooseFile(QStringLiteral("Grabar lecturas"), QStringLiteral("lecturas"), true);
    if (path.isEmpty()) {
        RecordAction->setChecked(false);
        return;
    }
    const fileio::WriteResult started = Recorder.start(path);
    if (!started.ok) {
        RecordAction->setChecked(false);
        ui::beep();
        ui::showBox(m_main, ui::Box::Warning, QStringLiteral("No se puede grabar en %1").arg(path), started.error);
    }
}

void ReadingsOut::stopRecording(const QString &reason)
{
    const QString path = Recorder.path();
    Recorder.stop();
    RecordAction->setChecked(false);
    // From the event loop: this runs inside the polling loop's step, which must go on at once.
    QMetaObject::invokeMethod(
        this,
        [this, path, reason] {
            ui::beep();
            ui::showBox(m_main, ui::Box::Warning,
                        QStringLiteral("Se ha detenido la grabación de lecturas en %1").arg(path), reason);
        },
        Qt::QueuedConnection);
}

void ReadingsOut::readingShown(const measure::ShownReading &reading)
{
    const qint64 msecs = QDateTime::currentMSecsSinceEpoch();
    m_lastShown = reading;
    m_lastShownMsecs = msecs;
    m_haveLastShown = true;
    if (!reading.seen())
        return;
    if (Recorder.isRecording()) {
        const fileio::WriteResult written = Recorder.append(measure::CsvLine(reading.csv(QDateTime::fromMSecsSinceEpoch(msecs))));
        if (!written.ok)
            stopRecording(written.error);
    }
    const measure::SiValue &si = reading.si;
    if (si.isValid()) {
        const double t = double(msecs) / 1000.0;
        if (FormStats)
            FormStats->addReading(t, si.value, reading.modeCode, si.unit, reading.resolutionCode);
        else
            m_stats.add(t, si.value, reading.modeCode, si.unit, reading.resolutionCode);
        if (FormTrend)
            FormTrend->addReading(t, si.value, reading.modeCode, si.unit);
        else
            m_trend.add(t, si.value, reading.modeCode, si.unit);
    }
}

void ReadingsOut::setDroppedFrames(int n)
{
    if (FormStats)
        FormStats->setDroppedFrames(n);
    else
        m_stats.droppedFrames = n;
}

void ReadingsOut::logLastReading()
{
    if (!m_haveLastShown)
        return;
    // A page turned from the analyser's while the reading was on its way logs its line, but the
    // reading nobody saw is no record.
    if (m_lastShown.seen())
        m_log->AppendReading(m_lastShown.text, m_lastShown.unit, m_lastShown.csv({}), m_lastShownMsecs);
    else
        m_log->AppendLogLine(m_lastShown.text, m_lastShown.unit);
}

QList<measure::CsvReading> ReadingsOut::loggedReadings() const
{
    return m_log->readings();
}

void ReadingsOut::SaveLogClick()
{
    const QString path = chooseFile(QStringLiteral("Guardar registro como CSV"), QStringLiteral("registro"), false);
    if (path.isEmpty())
        return;
    const fileio::WriteResult saved = measure::WriteCsvFile(path, loggedReadings());
    if (!saved.ok)
        ui::showBox(m_log, ui::Box::Error, QStringLiteral("No se ha podido guardar el registro en %1").arg(path), saved.error);
}

TFormStats *ReadingsOut::statsWindow()
{
    if (!FormStats)
        FormStats = new TFormStats(m_stats);
    return FormStats;
}

TFormTrend *ReadingsOut::trendWindow()
{
    if (!FormTrend)
        FormTrend = new TFormTrend(m_trend);
    return FormTrend;
}

void ReadingsOut::StatsClick()
{
    showWindow(statsWindow());
}

void ReadingsOut::TrendClick()
{
    showWindow(trendWindow());
}
