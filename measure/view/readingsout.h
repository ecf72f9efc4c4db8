#pragma once

#include "measure/csvline.h"
#include "measure/csvrecorder.h"
#include "measure/reading.h"
#include "measure/readingstats.h"
#include "measure/trendbuffer.h"

#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QPoint;
class QWidget;
class TFormStats;
class TFormTrend;
class TFormLog;

// Where readings leave the window: the data log, the recording, the data log's CSV, the
// statistics and the trend chart, reached through the right-click menus of the big display and
// of the data log. The window hands it every reading it shows, once, and says when the log is
// to take it.
class ReadingsOut : public QObject
{
    Q_OBJECT

public:
    // display and the log's memo carry the menus.
    ReadingsOut(QWidget *mainWindow, QWidget *display, TFormLog *log);
    ~ReadingsOut() override;

    // A reading as the display shows it: recorded, counted and drawn when it has a value.
    // A change of resolution starts the statistics afresh, as one of mode does.
    void readingShown(const measure::ShownReading &reading);
    // The data log takes the last reading shown.
    void logLastReading();
    // The link's frames that gave no reading, for the statistics' summary.
    void setDroppedFrames(int n);

    void RecordTriggered(bool on); // "Grabar lecturas…"
    void SaveLogClick();           // "Guardar registro como CSV…"
    void StatsClick();             // "Estadísticas"
    void TrendClick();             // "Gráfico"

    // The readings the data log holds now, oldest first.
    QList<measure::CsvReading> loggedReadings() const;

    QMenu *makeDisplayMenu(QWidget *display);
    QMenu *makeLogMenu(QWidget *memo);

    // Asks for a file; tests answer instead of a dialog. Empty: the user cancelled.
    std::function<QString(const QString &caption)> fileChooser;

    QAction *RecordAction = nullptr;
    QAction *StatsAction = nullptr;
    QAction *TrendAction = nullptr;
    QAction *SaveLogAction = nullptr;
    // Made when first opened; their readings are kept from the start all the same.
    TFormStats *FormStats = nullptr;
    TFormTrend *FormTrend = nullptr;
    TFormStats *statsWindow();
    TFormTrend *trendWindow();
    measure::CsvRecorder Recorder;

private:
    QString chooseFile(const QString &caption, const QString &stem, bool appends);
    void stopRecording(const QString &reason);
    void popUp(QMenu *menu, QWidget *at, const QPoint &pos);

    QWidget *m_main;
    TFormLog *m_log;
    // A reading's local time is worked out only when a line is written: the time-zone look-up
    // would cost more than the rest of a reading's way out.
    measure::ShownReading m_lastShown;
    qint64 m_lastShownMsecs = 0;
    bool m_haveLastShown = false;
    measure::StatsReadings m_stats;
    measure::TrendReadings m_trend;
};
