#pragma once

#include "measure/trendbuffer.h"

#include <QChartView>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QAction;
class QMenu;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QPushButton;
class QValueAxis;

// The chart of the trend window: the wheel zooms the time axis around the pointer (with Shift,
// the value axis), dragging pans. Either hands the axes over to the user until "ajustar".
class TTrendView : public QChartView
{
    Q_OBJECT

public:
    using QChartView::QChartView;

Q_SIGNALS:
    void zoomed(double xFactor, double yFactor, QPointF anchor);
    void panned(QPointF pixels);

protected:
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_dragging = false;
    QPointF m_last;
};

// "Gráfico": the readings against time, live, with their mean. Keeps measure::TrendBuffer::kCapacity
// points and draws at most two per pixel column, a few times a second, only while shown.
class TFormTrend : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kRefreshMs = 250;

    explicit TFormTrend(QWidget *parent = nullptr);
    // Shows what readings keeps; readings outlives the window.
    explicit TFormTrend(measure::TrendReadings &readings, QWidget *parent = nullptr);

    void addReading(double timeSeconds, double value, int modeCode, const QString &unit);
    void clear();
    void FitClick(); // "ajustar"
    void OpenClick(); // "Abrir lecturas…"
    void refresh();

    // A recording (the program's or meter-log's) in a trend window of its own, deleted on close;
    // nullptr with the reason in error when the file cannot be read.
    static TFormTrend *openRecording(const QString &path, QString *error);

    bool following() const { return m_followX && m_fitY; }
    const measure::TrendBuffer &buffer() const { return m_data.buffer; }
    double mean() const { return m_data.count ? m_data.origin + m_data.mean : 0; }
    // Axis ranges in the series' coordinates (x: milliseconds since the epoch).
    QPointF xRange() const;
    QPointF yRange() const;
    int shownPoints() const;
    // The readings' lines in view, one per stretch between gaps.
    int shownStretches() const { return m_shownStretches; }

    // The chart's right-click menu, whose shortcuts work anywhere in the window.
    void SaveImage();  // "Guardar imagen…"
    void CopyImage();  // "Copiar imagen"
    void ExportData(); // "Exportar datos…"
    QMenu *makeMenu();
    QImage chartImage();

    QLabel *ValueLabel = nullptr;
    TTrendView *TrendChart = nullptr;
    QPushButton *FitButton = nullptr;
    QAction *SaveImageAction = nullptr;
    QAction *CopyImageAction = nullptr;
    QAction *ExportDataAction = nullptr;
    // Asks for a file; tests answer instead of a dialog. Empty: the user cancelled.
    std::function<QString(const QString &caption)> fileChooser;
    QPushButton *OpenButton = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void zoom(double xFactor, double yFactor, QPointF anchor);
    void pan(QPointF pixels);
    void setXRange(double lo, double hi);

    measure::TrendReadings m_own;
    measure::TrendReadings &m_data;
    bool m_followX = true, m_fitY = true, m_dirty = true;
    double m_x0 = 0, m_x1 = 1;
    QLineSeries *stretchLine(int index);

    QLineSeries *m_readings = nullptr; // the first stretch; the legend's "Lecturas"
    std::vector<QLineSeries *> m_moreStretches;
    int m_shownStretches = 0;
    QLineSeries *m_meanLine = nullptr;
    QDateTimeAxis *m_timeAxis = nullptr;
    QValueAxis *m_valueAxis = nullptr;
    // In no chart: works out the value axis's nice range, which is then set once, and only when
    // it moves. Every range change of an axis in the chart lays the chart out again.
    QValueAxis *m_niceValues = nullptr;
};
