#pragma once

#include "measure/readingstats.h"

#include <QString>
#include <QWidget>

class QChartView;
class QLabel;
class QLineSeries;
class QLogValueAxis;
class QPushButton;
class QScatterSeries;
class QTableWidget;

// "Estadísticas": the readings since the last reset (or the last change of mode), as figures,
// as a table of the Allan deviation and as its log-log plot. Fed with every reading; redrawn at
// most a few times a second and only while shown.
class TFormStats : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kRefreshMs = 500;

    explicit TFormStats(QWidget *parent = nullptr);
    // Shows what readings keeps; readings outlives the window.
    explicit TFormStats(StatsReadings &readings, QWidget *parent = nullptr);

    void addReading(double timeSeconds, double value, int modeCode, const QString &unit);
    void ResetClick(); // "Reiniciar"
    void refresh();

    const ReadingStats &stats() const { return m_data.stats; }
    const QString &unit() const { return m_data.unit; }

    QLabel *ModeLabel = nullptr;
    QTableWidget *MomentsGrid = nullptr;
    QTableWidget *AllanGrid = nullptr;
    QChartView *AllanChart = nullptr;
    QPushButton *ResetButton = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void markDirty();

    StatsReadings m_own;
    StatsReadings &m_data;
    bool m_dirty = true;
    QLineSeries *m_line = nullptr;
    QScatterSeries *m_dots = nullptr;
    QLogValueAxis *m_tauAxis = nullptr;
    QLogValueAxis *m_deviationAxis = nullptr;
};
