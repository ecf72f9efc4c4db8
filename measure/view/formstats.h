#pragma once

#include "measure/plaindata.h"
#include "measure/readingstats.h"
#include "measure/recordingstats.h"
#include "measure/stability.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

class QAction;
class QCheckBox;
class QChartView;
class QComboBox;
class QLabel;
class QLineSeries;
class QLogValueAxis;
class QPushButton;
class QDoubleSpinBox;
class QProgressBar;
template <typename T> class QFutureWatcher;
class QScatterSeries;
class QSpinBox;
class QTableWidget;

// "Estadísticas": the readings since the last reset (or the last change of mode), as figures,
// as a table of the chosen deviation (Allan, modified Allan, Hadamard, time, total, Theo1, MTIE,
// TIE rms) with its confidence intervals and as its log-log plot with error bars, the counter's
// floor and the dead-time corrected Allan deviation. Fed with every reading; redrawn at most a
// few times a second and only while shown. "Abrir lecturas…" shows a recording instead (one of
// its modes, chosen in ModeBox), until "Reiniciar" returns to the live readings (which have gone
// on meanwhile). The plan row answers how long to record for an interval width at a tau.
class TFormStats : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kRefreshMs = 500;

    explicit TFormStats(QWidget *parent = nullptr);
    // Shows what readings keeps; readings outlives the window.
    explicit TFormStats(measure::StatsReadings &readings, QWidget *parent = nullptr);
    ~TFormStats() override;

    void addReading(double timeSeconds, double value, int modeCode, const QString &unit, int resolutionCode = 0);
    // Frames of the link that gave no reading (late or misaligned), told in the summary.
    void setDroppedFrames(int n);
    void ResetClick(); // "Reiniciar"
    void OpenClick();  // "Abrir lecturas…"
    void refresh();

    // What the menus and the button do once a file is chosen; false with the reason in error.
    // modeCode 0: the mode with the most readings.
    bool openRecording(const QString &path, QString *error, int modeCode = 0);
    // The same on a thread of its own, with LoadBar showing how far it has read; the window
    // stays usable meanwhile and shows the recording (or says why not) when it is done.
    void openRecordingInBackground(const QString &path, int modeCode = 0);
    bool loading() const;
    // Other tools' phase or frequency data ("Abrir datos…"), shown like a recording.
    bool openPlainData(const QString &path, const measure::PlainRequest &request, QString *error);
    // The readings shown, as plain phase or frequency columns ("Exportar serie…").
    bool exportSeries(const QString &path, measure::PlainKind kind, QString *error) const;
    // The counter's gate in seconds where it is not the resolution's; 0 for the resolution's.
    void setGateTime(double seconds);
    double gateTime() const { return m_gateOverride; }
    bool exportTable(const QString &path, QString *error) const;
    bool saveImage(const QString &path, QString *error = nullptr) const;
    void copyImage() const;
    QString tableText() const; // the deviation table, tab-separated, header first

    const measure::ReadingStats &stats() const { return m_data.stats; }
    const QString &unit() const { return m_data.unit; }
    bool showingRecording() const { return bool(m_file); }
    const measure::StabilityAnalysis &analysis() const { return m_analysis; }
    measure::Deviation deviation() const;

    QLabel *ModeLabel = nullptr;
    QTableWidget *MomentsGrid = nullptr;
    QTableWidget *AllanGrid = nullptr;
    QChartView *AllanChart = nullptr;
    QPushButton *ResetButton = nullptr;
    QComboBox *DeviationBox = nullptr;
    QCheckBox *DriftBox = nullptr;
    QCheckBox *WideBox = nullptr;
    QLabel *InfoLabel = nullptr;
    QPushButton *OpenButton = nullptr;
    QComboBox *ModeBox = nullptr;          // a recording's modes; shown when it has several
    QSpinBox *PlanWidthBox = nullptr;      // +- per cent
    QDoubleSpinBox *PlanTauBox = nullptr;  // seconds
    QLabel *PlanLabel = nullptr;
    QProgressBar *LoadBar = nullptr;       // while a recording is read in the background
    QAction *GateAction = nullptr;         // "Tiempo de puerta…"
    QAction *OpenDataAction = nullptr;     // "Abrir datos…"
    QAction *ExportSeriesAction = nullptr; // "Exportar serie…"

    QAction *SaveImageAction = nullptr;   // "Guardar imagen…"
    QAction *CopyImageAction = nullptr;   // "Copiar imagen"
    QAction *ExportDataAction = nullptr;  // "Exportar datos…"
    QAction *ExportTableAction = nullptr; // "Exportar tabla…"
    QAction *CopyTableAction = nullptr;   // "Copiar" (Ctrl+C)

protected:
    void showEvent(QShowEvent *event) override;

private:
    void markDirty();
    const measure::StatsReadings &shown() const { return m_file ? *m_file : m_data; }
    void askExport();
    void askSaveImage();

    measure::StatsReadings m_own;
    measure::StatsReadings &m_data;
    std::unique_ptr<measure::StatsReadings> m_file;
    QString m_fileName;
    QString m_filePath;
    measure::RecordingSelection m_selection;
    double m_gateOverride = 0;
    bool m_theo1Analysed = false;
    bool m_plain = false; // the file shown is another tool's data
    void askOpenData();
    struct Loaded;
    void showLoaded(const std::shared_ptr<Loaded> &loaded);
    QFutureWatcher<std::shared_ptr<Loaded>> *m_load = nullptr;
    void askExportSeries();
    void updatePlan();
    void fillModeBox(); // the recording's modes, the analysed one chosen
    bool m_dirty = true;
    measure::StabilityAnalysis m_analysis;
    // The deviations of a long series cost tens of milliseconds (32 ms for a full ring): while
    // live readings come, they are redone once 50 times their cost has passed, 2 % of a core.
    QElapsedTimer m_sinceAnalysis;
    qint64 m_analysisCostMs = 0;
    bool m_analysisStale = true;
    bool m_analysisNow = true; // a choice of the user's, a file, a reset: at once
    QLineSeries *m_line = nullptr;
    QScatterSeries *m_dots = nullptr;
    QScatterSeries *m_barEnds = nullptr;
    QLineSeries *m_floor = nullptr;
    QLineSeries *m_corrected = nullptr;
    QList<QLineSeries *> m_bars;
    QLogValueAxis *m_tauAxis = nullptr;
    QLogValueAxis *m_deviationAxis = nullptr;
};
