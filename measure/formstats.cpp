#include "measure/formstats.h"

#include "measure/modeselect.h"
#include "measure/statstext.h"
#include "widgets/secondarywindow.h"

#include <QChart>
#include <QChartView>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPushButton>
#include <QScatterSeries>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

const char *const kMomentNames[] = {"Lecturas", "Última", "Media", "Desviación típica", "Mínimo", "Máximo",
                                    "Pico a pico"};

QTableWidget *makeGrid(QWidget *parent, const char *name, const QStringList &columns)
{
    auto *grid = new QTableWidget(0, int(columns.size()), parent);
    grid->setObjectName(QLatin1String(name));
    grid->setHorizontalHeaderLabels(columns);
    grid->verticalHeader()->hide();
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    return grid;
}

void setCell(QTableWidget *grid, int row, int column, const QString &text)
{
    QTableWidgetItem *item = grid->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        grid->setItem(row, column, item);
    }
    if (item->text() != text)
        item->setText(text);
}

} // namespace

TFormStats::TFormStats(QWidget *parent)
    : TFormStats(m_own, parent)
{
}

TFormStats::TFormStats(StatsReadings &readings, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_data(readings)
{
    setObjectName(QStringLiteral("FormStats"));
    setWindowTitle(QStringLiteral("Estadísticas"));
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(460, 680);

    ModeLabel = new QLabel(this);
    ModeLabel->setObjectName(QStringLiteral("ModeLabel"));
    ModeLabel->setWordWrap(true);

    MomentsGrid = makeGrid(this, "MomentsGrid", {QStringLiteral("Estadístico"), QStringLiteral("Valor")});
    MomentsGrid->setRowCount(int(std::size(kMomentNames)));
    for (int i = 0; i < MomentsGrid->rowCount(); ++i)
        setCell(MomentsGrid, i, 0, QString::fromUtf8(kMomentNames[i]));
    MomentsGrid->setFixedHeight(MomentsGrid->horizontalHeader()->sizeHint().height()
                                + MomentsGrid->rowCount() * MomentsGrid->verticalHeader()->defaultSectionSize() + 4);

    AllanGrid = makeGrid(this, "AllanGrid",
                         {QStringLiteral("τ (s)"), QStringLiteral("Desviación de Allan"), QStringLiteral("Fracción de la media")});

    auto *chart = new QChart;
    chart->setTitle(QStringLiteral("Desviación de Allan"));
    chart->legend()->hide();
    chart->setMargins(QMargins(4, 4, 4, 4));
    m_line = new QLineSeries;
    m_dots = new QScatterSeries;
    m_dots->setMarkerSize(7);
    chart->addSeries(m_line);
    chart->addSeries(m_dots);
    m_tauAxis = new QLogValueAxis;
    m_tauAxis->setTitleText(QStringLiteral("τ (s)"));
    m_tauAxis->setLabelFormat(QStringLiteral("%g"));
    m_tauAxis->setMinorTickCount(-1);
    m_deviationAxis = new QLogValueAxis;
    m_deviationAxis->setLabelFormat(QStringLiteral("%g"));
    m_deviationAxis->setMinorTickCount(-1);
    chart->addAxis(m_tauAxis, Qt::AlignBottom);
    chart->addAxis(m_deviationAxis, Qt::AlignLeft);
    for (QAbstractSeries *s : {static_cast<QAbstractSeries *>(m_line), static_cast<QAbstractSeries *>(m_dots)}) {
        s->attachAxis(m_tauAxis);
        s->attachAxis(m_deviationAxis);
    }
    AllanChart = new QChartView(chart, this);
    AllanChart->setObjectName(QStringLiteral("AllanChart"));
    AllanChart->setRenderHint(QPainter::Antialiasing);
    AllanChart->setMinimumHeight(220);

    ResetButton = new QPushButton(QStringLiteral("Reiniciar"), this);
    ResetButton->setObjectName(QStringLiteral("ResetButton"));
    ResetButton->setAutoDefault(false);
    connect(ResetButton, &QPushButton::clicked, this, &TFormStats::ResetClick);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ModeLabel);
    layout->addWidget(MomentsGrid);
    layout->addWidget(AllanGrid, 1);
    layout->addWidget(AllanChart, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ResetButton);
    layout->addLayout(buttons);

    RefreshWhileShown(this, kRefreshMs, [this] { return m_dirty; }, [this] { refresh(); });
    refresh();
}

void TFormStats::addReading(double timeSeconds, double value, int modeCode, const QString &unit)
{
    m_data.add(timeSeconds, value, modeCode, unit);
    markDirty();
}

void TFormStats::ResetClick()
{
    m_data.stats.reset();
    refresh();
}

void TFormStats::markDirty()
{
    m_dirty = true;
}

void TFormStats::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
}

void TFormStats::refresh()
{
    m_dirty = false;
    const ReadingStats &s = m_data.stats;
    const QString name = measure::ModeName(s.mode());
    ModeLabel->setText(s.count() == 0
                           ? QStringLiteral("Sin lecturas desde el último reinicio.")
                           : QStringLiteral("%1, en %2. La desviación de Allan usa las últimas %3 lecturas.")
                                 .arg(name.isEmpty() ? QStringLiteral("Lecturas") : name, m_data.unit)
                                 .arg(s.keptReadings()));
    setCell(MomentsGrid, 0, 1, QString::number(s.count()));
    const double values[] = {s.last(), s.mean(), s.standardDeviation(), s.minimum(), s.maximum(), s.peakToPeak()};
    for (int i = 0; i < 6; ++i)
        setCell(MomentsGrid, i + 1, 1, measure::StatText(values[i], m_data.unit));

    const QList<ReadingStats::AllanPoint> points = s.allanDeviation();
    AllanGrid->setRowCount(int(points.size()));
    QList<QPointF> plotted;
    double lo = INFINITY, hi = 0;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const ReadingStats::AllanPoint &p = points.at(i);
        // Four digits: an estimate from a finite series is good to a few per cent at best.
        setCell(AllanGrid, int(i), 0, measure::StatText(p.tau, {}, 4));
        setCell(AllanGrid, int(i), 1, measure::StatText(p.deviation, m_data.unit, 4));
        setCell(AllanGrid, int(i), 2, measure::StatText(p.fraction, {}, 4));
        // A log axis has no place for zero.
        if (p.tau > 0 && p.deviation > 0 && std::isfinite(p.deviation)) {
            plotted.append(QPointF(p.tau, p.deviation));
            lo = std::min(lo, p.deviation);
            hi = std::max(hi, p.deviation);
        }
    }
    m_line->replace(plotted);
    m_dots->replace(plotted);
    m_deviationAxis->setTitleText(m_data.unit.isEmpty() ? QStringLiteral("σ") : QStringLiteral("σ (%1)").arg(m_data.unit));
    if (!plotted.isEmpty()) {
        // Whole decades, so that every axis has labelled ticks.
        const auto decade = [](double v, bool up) { return std::pow(10.0, up ? std::ceil(std::log10(v) + 1e-9) : std::floor(std::log10(v) - 1e-9)); };
        m_tauAxis->setRange(decade(plotted.first().x(), false), decade(plotted.last().x(), true));
        m_deviationAxis->setRange(decade(lo, false), decade(hi, true));
    }
}
