#include "measure/view/formtrend.h"

#include "fileio/filewriter.h"
#include "measure/modeselect.h"
#include "measure/recordingreader.h"
#include "measure/statstext.h"
#include "widgets/messages.h"
#include "widgets/savedialog.h"
#include "widgets/secondarywindow.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPushButton>
#include <QValueAxis>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace {
// One notch of the wheel.
constexpr double kZoomStep = 1.25;
// The shortest time span the axis shows, in milliseconds.
constexpr double kMinimumSpanMs = 200;
} // namespace

void TTrendView::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        event->ignore();
        return;
    }
    const double factor = std::pow(kZoomStep, -delta / 120.0);
    const bool values = event->modifiers() & Qt::ShiftModifier;
    Q_EMIT zoomed(values ? 1.0 : factor, values ? factor : 1.0, event->position());
    event->accept();
}

void TTrendView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QChartView::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    m_last = event->position();
    setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void TTrendView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        QChartView::mouseMoveEvent(event);
        return;
    }
    const QPointF now = event->position();
    Q_EMIT panned(now - m_last);
    m_last = now;
    event->accept();
}

void TTrendView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging || event->button() != Qt::LeftButton) {
        QChartView::mouseReleaseEvent(event);
        return;
    }
    m_dragging = false;
    unsetCursor();
    event->accept();
}

TFormTrend::TFormTrend(QWidget *parent)
    : TFormTrend(m_own, parent)
{
}

TFormTrend::TFormTrend(measure::TrendReadings &readings, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_data(readings)
{
    setObjectName(QStringLiteral("FormTrend"));
    setWindowTitle(QStringLiteral("Gráfico"));
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(640, 400);

    auto *chart = new QChart;
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->setLocalizeNumbers(true);
    chart->setLocale(measure::NumberLocale());
    m_readings = new QLineSeries;
    m_readings->setName(QStringLiteral("Lecturas"));
    m_meanLine = new QLineSeries;
    m_meanLine->setName(QStringLiteral("Media"));
    QPen meanPen(Qt::red);
    meanPen.setStyle(Qt::DashLine);
    meanPen.setWidth(1);
    m_meanLine->setPen(meanPen);
    chart->addSeries(m_readings);
    chart->addSeries(m_meanLine);
    m_timeAxis = new QDateTimeAxis;
    m_timeAxis->setFormat(QStringLiteral("HH:mm:ss"));
    m_timeAxis->setTickCount(6);
    m_valueAxis = new QValueAxis;
    m_valueAxis->setLabelFormat(QStringLiteral("%.10g"));
    m_niceValues = new QValueAxis(this);
    chart->addAxis(m_timeAxis, Qt::AlignBottom);
    chart->addAxis(m_valueAxis, Qt::AlignLeft);
    for (QLineSeries *s : {m_readings, m_meanLine}) {
        s->attachAxis(m_timeAxis);
        s->attachAxis(m_valueAxis);
    }
    chart->legend()->setAlignment(Qt::AlignTop);

    TrendChart = new TTrendView(chart, this);
    TrendChart->setObjectName(QStringLiteral("TrendChart"));
    TrendChart->setToolTip(QStringLiteral("Rueda: zoom del tiempo (con Mayús, de los valores). Arrastrar: desplazar."));
    connect(TrendChart, &TTrendView::zoomed, this, &TFormTrend::zoom);
    connect(TrendChart, &TTrendView::panned, this, &TFormTrend::pan);

    ValueLabel = new QLabel(this);
    ValueLabel->setObjectName(QStringLiteral("ValueLabel"));
    FitButton = new QPushButton(QStringLiteral("ajustar"), this);
    FitButton->setObjectName(QStringLiteral("FitButton"));
    FitButton->setAutoDefault(false);
    connect(FitButton, &QPushButton::clicked, this, &TFormTrend::FitClick);
    OpenButton = new QPushButton(QStringLiteral("Abrir lecturas…"), this);
    OpenButton->setObjectName(QStringLiteral("OpenButton"));
    OpenButton->setAutoDefault(false);
    OpenButton->setToolTip(QStringLiteral("Muestra una grabación del programa o de meter-log en otra ventana"));
    connect(OpenButton, &QPushButton::clicked, this, &TFormTrend::OpenClick);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(TrendChart, 1);
    auto *row = new QHBoxLayout;
    row->addWidget(ValueLabel, 1);
    row->addWidget(OpenButton);
    row->addWidget(FitButton);
    layout->addLayout(row);

    const auto action = [this](const QString &text, QKeyCombination keys, void (TFormTrend::*slot)()) {
        auto *a = new QAction(text, this);
        a->setShortcut(QKeySequence(keys));
        a->setShortcutContext(Qt::WindowShortcut);
        a->setShortcutVisibleInContextMenu(true);
        connect(a, &QAction::triggered, this, slot);
        addAction(a);
        return a;
    };
    // The same keys as the waveform's menu.
    SaveImageAction = action(QStringLiteral("Guardar imagen\u2026"), Qt::CTRL | Qt::SHIFT | Qt::Key_S, &TFormTrend::SaveImage);
    CopyImageAction = action(QStringLiteral("Copiar imagen"), Qt::CTRL | Qt::SHIFT | Qt::Key_C, &TFormTrend::CopyImage);
    ExportDataAction = action(QStringLiteral("Exportar datos\u2026"), Qt::CTRL | Qt::SHIFT | Qt::Key_E, &TFormTrend::ExportData);
    TrendChart->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TrendChart, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu *menu = makeMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(TrendChart->mapToGlobal(pos));
    });

    RefreshWhileShown(this, kRefreshMs, [this] { return m_dirty; }, [this] { refresh(); });
    refresh();
}

void TFormTrend::addReading(double timeSeconds, double value, int modeCode, const QString &unit)
{
    if (m_data.add(timeSeconds, value, modeCode, unit))
        m_followX = m_fitY = true;
    m_dirty = true;
}

void TFormTrend::clear()
{
    m_data.clear();
    m_followX = m_fitY = true;
    m_dirty = true;
}

void TFormTrend::OpenClick()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Abrir lecturas"), QString(),
                                                      QStringLiteral("Grabaciones CSV (*.csv);;Todos los archivos (*)"));
    if (path.isEmpty())
        return;
    QString error;
    if (TFormTrend *w = openRecording(path, &error))
        w->show();
    else
        ui::showBox(this, ui::Box::Warning, QStringLiteral("No se han podido abrir las lecturas"), error);
}

TFormTrend *TFormTrend::openRecording(const QString &path, QString *error)
{
    auto *w = new TFormTrend;
    const measure::RecordingResult read = measure::ReadRecordingFile(path, [w](const measure::RecordedReading &r) {
        if (std::isfinite(r.value))
            w->addReading(r.timeSeconds, r.value, r.modeCode, r.unit);
    });
    if (!read.ok) {
        delete w;
        if (error)
            *error = QStringLiteral("No se puede leer %1: %2").arg(QFileInfo(path).fileName(), read.error);
        return nullptr;
    }
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowTitle(QStringLiteral("Gráfico — %1").arg(QFileInfo(path).fileName()));
    return w;
}

void TFormTrend::FitClick()
{
    m_followX = m_fitY = true;
    refresh();
}

void TFormTrend::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
}

QPointF TFormTrend::xRange() const
{
    return QPointF(m_x0, m_x1);
}

QPointF TFormTrend::yRange() const
{
    return QPointF(m_valueAxis->min(), m_valueAxis->max());
}

int TFormTrend::shownPoints() const
{
    int n = 0;
    for (int i = 0; i < m_shownStretches; ++i)
        n += int((i == 0 ? m_readings : m_moreStretches[size_t(i - 1)])->count());
    return n;
}

QLineSeries *TFormTrend::stretchLine(int index)
{
    if (index == 0)
        return m_readings;
    while (m_moreStretches.size() < size_t(index)) {
        // Drawn as the first stretch, and not in the legend again.
        auto *line = new QLineSeries;
        QChart *chart = TrendChart->chart();
        chart->addSeries(line);
        line->attachAxis(m_timeAxis);
        line->attachAxis(m_valueAxis);
        line->setPen(m_readings->pen());
        for (QLegendMarker *marker : chart->legend()->markers(line))
            marker->setVisible(false);
        m_moreStretches.push_back(line);
    }
    return m_moreStretches[size_t(index - 1)];
}

void TFormTrend::setXRange(double lo, double hi)
{
    if (hi - lo < kMinimumSpanMs) {
        const double mid = (lo + hi) / 2;
        lo = mid - kMinimumSpanMs / 2;
        hi = mid + kMinimumSpanMs / 2;
    }
    m_x0 = lo;
    m_x1 = hi;
    m_timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(qint64(std::floor(lo))),
                         QDateTime::fromMSecsSinceEpoch(qint64(std::ceil(hi))));
    const qint64 span = qint64(hi - lo);
    m_timeAxis->setFormat(span < 10000 ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
}

void TFormTrend::zoom(double xFactor, double yFactor, QPointF anchor)
{
    QChart *chart = TrendChart->chart();
    const QRectF area = chart->plotArea();
    if (xFactor != 1.0) {
        const double fx = area.width() > 0 ? std::clamp((anchor.x() - area.left()) / area.width(), 0.0, 1.0) : 0.5;
        const double at = m_x0 + fx * (m_x1 - m_x0);
        m_followX = false;
        setXRange(at - (at - m_x0) * xFactor, at + (m_x1 - at) * xFactor);
    }
    if (yFactor != 1.0) {
        const double lo = m_valueAxis->min(), hi = m_valueAxis->max();
        const double fy = area.height() > 0 ? std::clamp((area.bottom() - anchor.y()) / area.height(), 0.0, 1.0) : 0.5;
        const double at = lo + fy * (hi - lo);
        m_fitY = false;
        m_valueAxis->setRange(at - (at - lo) * yFactor, at + (hi - at) * yFactor);
    }
    refresh();
}

void TFormTrend::pan(QPointF pixels)
{
    const QRectF area = TrendChart->chart()->plotArea();
    if (area.width() <= 0 || area.height() <= 0)
        return;
    const double dx = pixels.x() / area.width() * (m_x1 - m_x0);
    m_followX = false;
    setXRange(m_x0 - dx, m_x1 - dx);
    if (pixels.y() != 0) {
        const double lo = m_valueAxis->min(), hi = m_valueAxis->max();
        const double dy = pixels.y() / area.height() * (hi - lo);
        m_fitY = false;
        m_valueAxis->setRange(lo + dy, hi + dy);
    }
    refresh();
}

void TFormTrend::refresh()
{
    m_dirty = false;
    const std::vector<QPointF> &all = m_data.buffer.points();
    // Every range change makes the chart work out the lines' whole geometry again, stroke and
    // all: the axes move while the lines are empty, and the lines get their points once, last.
    // Nothing is painted in between.
    if ((m_followX && !all.empty()) || m_fitY) {
        for (int i = 0; i < m_shownStretches; ++i)
            stretchLine(i)->clear();
        m_meanLine->clear();
    }
    if (m_followX && !all.empty())
        setXRange(all.front().x(), all.back().x());
    const int columns = qMax(int(TrendChart->chart()->plotArea().width()), 100);
    const QList<QList<QPointF>> shown = m_data.buffer.stretches(m_x0, m_x1, columns);

    if (m_fitY && !shown.isEmpty()) {
        double lo = shown.first().first().y(), hi = lo;
        for (const QList<QPointF> &stretch : shown) {
            for (const QPointF &p : stretch) {
                lo = std::min(lo, p.y());
                hi = std::max(hi, p.y());
            }
        }
        const double margin = hi > lo ? (hi - lo) * 0.05 : std::max(std::fabs(hi) * 1e-6, 1e-12);
        m_niceValues->setTickCount(m_valueAxis->tickCount());
        m_niceValues->setRange(lo - margin, hi + margin);
        m_niceValues->applyNiceNumbers();
        m_valueAxis->setRange(m_niceValues->min(), m_niceValues->max());
        m_valueAxis->setTickCount(m_niceValues->tickCount());
    }
    // A gap in the readings is a gap in the line; a reading alone between two gaps is a dot.
    for (int i = 0; i < int(shown.size()); ++i) {
        QLineSeries *line = stretchLine(i);
        line->setPointsVisible(shown[i].size() == 1);
        line->replace(shown[i]);
    }
    for (int i = int(shown.size()); i < m_shownStretches; ++i)
        stretchLine(i)->clear();
    m_shownStretches = int(shown.size());
    if (m_data.count > 0)
        m_meanLine->replace({QPointF(m_x0, mean()), QPointF(m_x1, mean())});
    else
        m_meanLine->clear();
    m_valueAxis->setTitleText(m_data.unit);

    const QString name = measure::ModeName(m_data.mode);
    ValueLabel->setText(m_data.count == 0 ? QStringLiteral("Sin lecturas")
                                     : QStringLiteral("%1: %2 lecturas, media %3")
                                           .arg(name.isEmpty() ? QStringLiteral("Lecturas") : name)
                                           .arg(m_data.count)
                                           .arg(measure::StatText(mean(), m_data.unit)));
}

QMenu *TFormTrend::makeMenu()
{
    auto *menu = new QMenu(TrendChart);
    menu->addActions({SaveImageAction, CopyImageAction});
    menu->addSeparator();
    menu->addAction(ExportDataAction);
    return menu;
}

QImage TFormTrend::chartImage()
{
    // What the chart shows now, with the readings that came since the last refresh.
    if (m_dirty)
        refresh();
    return TrendChart->grab().toImage();
}

void TFormTrend::SaveImage()
{
    const QString caption = QStringLiteral("Guardar imagen");
    const QString path = fileChooser
        ? fileChooser(caption)
        : ui::ChooseSaveFile(this, {caption, QStringLiteral("grafico"), {QStringLiteral("Imagen PNG (*.png)")}}).path;
    if (path.isEmpty())
        return;
    QByteArray png;
    QBuffer buffer(&png);
    const bool encoded = buffer.open(QIODevice::WriteOnly) && chartImage().save(&buffer, "PNG");
    const fileio::WriteResult written = encoded
        ? fileio::WriteFileSafely(path, png)
        : fileio::WriteResult {false, QStringLiteral("No se ha podido codificar la imagen como PNG.")};
    if (!written.ok)
        ui::showBox(this, ui::Box::Error, QStringLiteral("No se ha podido guardar la imagen en %1").arg(path), written.error);
}

void TFormTrend::CopyImage()
{
    QGuiApplication::clipboard()->setImage(chartImage());
}

void TFormTrend::ExportData()
{
    const QString caption = QStringLiteral("Exportar datos");
    const QString path = fileChooser
        ? fileChooser(caption)
        : ui::ChooseSaveFile(this, {caption, QStringLiteral("grafico"),
                                    {QStringLiteral("CSV (*.csv)"), QStringLiteral("Todos los archivos (*)")}})
              .path;
    if (path.isEmpty())
        return;
    const fileio::WriteResult written = fileio::WriteFileSafely(path, measure::TrendCsv(m_data));
    if (!written.ok)
        ui::showBox(this, ui::Box::Error, QStringLiteral("No se han podido exportar los datos a %1").arg(path), written.error);
}
