#include "measure/view/formstats.h"

#include "fileio/filewriter.h"
#include "measure/modeselect.h"
#include "measure/recordingreader.h"
#include "measure/statstext.h"
#include "widgets/messages.h"
#include "widgets/savedialog.h"
#include "widgets/secondarywindow.h"

#include <QAction>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFutureWatcher>
#include <QProgressBar>
#include <QPromise>
#include <QInputDialog>
#include <QLegendMarker>
#include <QSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QMenu>
#include <QPen>
#include <QPushButton>
#include <QScatterSeries>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>
#include <thread>

struct TFormStats::Loaded
{
    QString path;
    measure::StatsReadings readings {measure::ReadingStats(measure::ReadingStats::kRecordingCapacity), {}};
    measure::RecordingSelection selection;
    measure::StabilityAnalysis analysis;
    bool theo1 = false;
    bool removeDrift = false;
    double confidence = 0;
};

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

const QColor kPlotColour(0x20, 0x5c, 0xb0);

// The choices of DeviationBox, in its order.
const measure::Deviation kDeviations[] = {measure::Deviation::Allan,    measure::Deviation::Modified,
                                          measure::Deviation::Hadamard, measure::Deviation::Time,
                                          measure::Deviation::Total,    measure::Deviation::Theo1,
                                          measure::Deviation::MaxTimeError, measure::Deviation::TimeErrorRms};
const QColor kFloorColour(0x80, 0x80, 0x80);
const QColor kCorrectedColour(0xc0, 0x50, 0x20);

// The table's columns: short headers, so that every one fits beside the others.
enum Column { TauColumn, ValueColumn, FractionColumn, IntervalColumn, NoiseColumn, CorrectedColumn, NoteColumn, ColumnCount };

// One save dialog: the filter's extension goes onto a name typed without one.
QString askSavePath(QWidget *parent, const QString &caption, const QString &filter)
{
    ui::SaveRequest request;
    request.caption = caption;
    request.stem = QStringLiteral("estadistica");
    request.filters = {filter};
    return ui::ChooseSaveFile(parent, request).path;
}

// A figure for the exported table: every digit, with ".", as the recordings write values.
QString exportNumber(double v)
{
    return std::isfinite(v) ? QString::number(v, 'g', 10) : QString();
}

} // namespace

TFormStats::TFormStats(QWidget *parent)
    : TFormStats(m_own, parent)
{
}

TFormStats::TFormStats(measure::StatsReadings &readings, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_data(readings)
{
    setObjectName(QStringLiteral("FormStats"));
    setWindowTitle(QStringLiteral("Estadísticas"));
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(760, 740);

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
                         {QStringLiteral("τ (s)"), QStringLiteral("ADEV"), QStringLiteral("Fracción"),
                          QStringLiteral("Intervalo"), QStringLiteral("Ruido"), QStringLiteral("Corregida"), QStringLiteral("Nota")});

    // Each column as wide as it needs, the last one takes the rest.
    AllanGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    AllanGrid->horizontalHeader()->setStretchLastSection(true);
    AllanGrid->horizontalHeaderItem(CorrectedColumn)->setToolTip(QStringLiteral("La desviación de Allan sin el sesgo del tiempo muerto entre lecturas"));

    DeviationBox = new QComboBox(this);
    DeviationBox->setObjectName(QStringLiteral("DeviationBox"));
    for (measure::Deviation d : kDeviations)
        DeviationBox->addItem(measure::DeviationName(d));
    DeviationBox->setToolTip(QStringLiteral("La desviación de la tabla y del gráfico: ADEV (de Allan), MDEV (de Allan "
                                            "modificada), HDEV (de Hadamard), TDEV (de tiempo), TOTDEV (total), Theo1 (sin "
                                            "sesgo), MTIE (error de tiempo máximo) o TIE rms (error de tiempo eficaz)"));
    ModeBox = new QComboBox(this);
    ModeBox->setObjectName(QStringLiteral("ModeBox"));
    ModeBox->setToolTip(QStringLiteral("El modo de la grabación que se analiza"));
    ModeBox->hide();
    connect(ModeBox, &QComboBox::activated, this, [this](int index) {
        if (!m_filePath.isEmpty())
            openRecordingInBackground(m_filePath, ModeBox->itemData(index).toInt());
    });
    DriftBox = new QCheckBox(QStringLiteral("Quitar deriva"), this);
    DriftBox->setObjectName(QStringLiteral("DriftBox"));
    DriftBox->setToolTip(QStringLiteral("Quita una deriva lineal de las lecturas antes de las desviaciones"));
    WideBox = new QCheckBox(QStringLiteral("95 %"), this);
    WideBox->setObjectName(QStringLiteral("WideBox"));
    WideBox->setToolTip(QStringLiteral("Intervalos de confianza del 95 % en vez del 68 %"));
    for (QObject *control : {static_cast<QObject *>(DriftBox), static_cast<QObject *>(WideBox)})
        connect(static_cast<QCheckBox *>(control), &QCheckBox::toggled, this, [this] {
            m_analysisStale = m_analysisNow = true;
            refresh();
        });
    connect(DeviationBox, &QComboBox::currentIndexChanged, this, [this] {
        if (deviation() == measure::Deviation::Theo1 && !m_theo1Analysed)
            m_analysisStale = m_analysisNow = true;
        refresh();
    });
    InfoLabel = new QLabel(this);
    InfoLabel->setObjectName(QStringLiteral("InfoLabel"));
    InfoLabel->setWordWrap(true);

    auto *chart = new QChart;
    chart->setTitle(QStringLiteral("Desviación de Allan"));
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setMargins(QMargins(4, 4, 4, 4));
    // The axes' numbers as the table writes them: decimal comma, four significant digits.
    chart->setLocalizeNumbers(true);
    chart->setLocale(measure::NumberLocale());
    m_line = new QLineSeries;
    m_dots = new QScatterSeries;
    m_dots->setMarkerSize(7);
    // One colour for the line, its points and their error bars.
    m_line->setColor(kPlotColour);
    m_dots->setColor(kPlotColour);
    m_dots->setBorderColor(kPlotColour);
    m_barEnds = new QScatterSeries;
    m_barEnds->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    m_barEnds->setMarkerSize(5);
    m_barEnds->setColor(kPlotColour);
    m_barEnds->setBorderColor(kPlotColour);
    m_floor = new QLineSeries;
    m_floor->setName(QStringLiteral("suelo del contador"));
    m_floor->setPen(QPen(kFloorColour, 1.5, Qt::DashLine));
    m_corrected = new QLineSeries;
    m_corrected->setName(QStringLiteral("corregida del tiempo muerto"));
    m_corrected->setPen(QPen(kCorrectedColour, 1.5));
    m_corrected->setPointsVisible(true);
    chart->addSeries(m_line);
    chart->addSeries(m_dots);
    chart->addSeries(m_barEnds);
    chart->addSeries(m_floor);
    chart->addSeries(m_corrected);
    m_tauAxis = new QLogValueAxis;
    m_tauAxis->setTitleText(QStringLiteral("τ (s)"));
    m_tauAxis->setLabelFormat(QStringLiteral("%.4g"));
    m_tauAxis->setMinorTickCount(-1);
    m_deviationAxis = new QLogValueAxis;
    m_deviationAxis->setLabelFormat(QStringLiteral("%.4g"));
    m_deviationAxis->setMinorTickCount(-1);
    chart->addAxis(m_tauAxis, Qt::AlignBottom);
    chart->addAxis(m_deviationAxis, Qt::AlignLeft);
    for (QAbstractSeries *s : {static_cast<QAbstractSeries *>(m_line), static_cast<QAbstractSeries *>(m_dots),
                               static_cast<QAbstractSeries *>(m_barEnds), static_cast<QAbstractSeries *>(m_floor),
                               static_cast<QAbstractSeries *>(m_corrected)}) {
        s->attachAxis(m_tauAxis);
        s->attachAxis(m_deviationAxis);
    }
    // The legend names the line, the floor and the correction; dots and bars go with the line.
    for (QAbstractSeries *s : {static_cast<QAbstractSeries *>(m_dots), static_cast<QAbstractSeries *>(m_barEnds)}) {
        for (QLegendMarker *marker : chart->legend()->markers(s))
            marker->setVisible(false);
    }
    AllanChart = new QChartView(chart, this);
    AllanChart->setObjectName(QStringLiteral("AllanChart"));
    AllanChart->setRenderHint(QPainter::Antialiasing);
    AllanChart->setMinimumHeight(220);

    ResetButton = new QPushButton(QStringLiteral("Reiniciar"), this);
    ResetButton->setObjectName(QStringLiteral("ResetButton"));
    ResetButton->setAutoDefault(false);
    connect(ResetButton, &QPushButton::clicked, this, &TFormStats::ResetClick);
    OpenButton = new QPushButton(QStringLiteral("Abrir lecturas…"), this);
    OpenButton->setObjectName(QStringLiteral("OpenButton"));
    OpenButton->setAutoDefault(false);
    OpenButton->setToolTip(QStringLiteral("Analiza una grabación del programa o de meter-log; «Reiniciar» vuelve a las lecturas en vivo"));
    connect(OpenButton, &QPushButton::clicked, this, &TFormStats::OpenClick);

    const auto action = [this](const QString &text, auto slot) {
        auto *a = new QAction(text, this);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    SaveImageAction = action(QStringLiteral("Guardar imagen…"), [this] { askSaveImage(); });
    CopyImageAction = action(QStringLiteral("Copiar imagen"), [this] { copyImage(); });
    ExportDataAction = action(QStringLiteral("Exportar datos…"), [this] { askExport(); });
    ExportTableAction = action(QStringLiteral("Exportar tabla…"), [this] { askExport(); });
    GateAction = action(QStringLiteral("Tiempo de puerta…"), [this] {
        bool ok = false;
        const double ms = QInputDialog::getDouble(this, QStringLiteral("Tiempo de puerta"),
                                                  QStringLiteral("Tiempo de puerta del contador en ms (0: el de la resolución, "
                                                                 "1 Hz: 1000 ms … 1 KHz: 1 ms):"),
                                                  m_gateOverride * 1000, 0, 1e7, 3, &ok);
        if (ok)
            setGateTime(ms / 1000);
    });
    CopyTableAction = action(QStringLiteral("Copiar"), [this] { QGuiApplication::clipboard()->setText(tableText()); });
    CopyTableAction->setShortcut(QKeySequence::Copy);
    CopyTableAction->setShortcutContext(Qt::WidgetShortcut);
    AllanChart->setContextMenuPolicy(Qt::ActionsContextMenu);
    AllanChart->addActions({SaveImageAction, CopyImageAction, ExportDataAction});
    AllanGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    OpenDataAction = action(QStringLiteral("Abrir datos…"), [this] { askOpenData(); });
    ExportSeriesAction = action(QStringLiteral("Exportar serie…"), [this] { askExportSeries(); });
    AllanGrid->addActions({CopyTableAction, ExportTableAction, SaveImageAction, GateAction, OpenDataAction, ExportSeriesAction});
    AllanChart->addActions({GateAction, OpenDataAction, ExportSeriesAction});

    PlanWidthBox = new QSpinBox(this);
    PlanWidthBox->setObjectName(QStringLiteral("PlanWidthBox"));
    PlanWidthBox->setRange(1, 99);
    PlanWidthBox->setValue(10);
    PlanWidthBox->setPrefix(QStringLiteral("±"));
    PlanWidthBox->setSuffix(QStringLiteral(" %"));
    PlanTauBox = new QDoubleSpinBox(this);
    PlanTauBox->setObjectName(QStringLiteral("PlanTauBox"));
    PlanTauBox->setLocale(measure::NumberLocale());
    PlanTauBox->setRange(0.001, 1e9);
    PlanTauBox->setDecimals(3);
    PlanTauBox->setValue(1000);
    PlanTauBox->setSuffix(QStringLiteral(" s"));
    PlanLabel = new QLabel(this);
    PlanLabel->setObjectName(QStringLiteral("PlanLabel"));
    for (QObject *box : {static_cast<QObject *>(PlanWidthBox), static_cast<QObject *>(PlanTauBox)})
        box->setProperty("toolTip", QStringLiteral("Cuánto hay que grabar para que el intervalo de la desviación de Allan en τ "
                                                   "quede dentro de ± ese por ciento, con el ruido identificado"));
    connect(PlanWidthBox, &QSpinBox::valueChanged, this, [this] { updatePlan(); });
    connect(PlanTauBox, &QDoubleSpinBox::valueChanged, this, [this] { updatePlan(); });

    // The window's first controls keep their order; what came later joins the bottom.
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ModeLabel);
    layout->addWidget(MomentsGrid);
    layout->addWidget(AllanGrid, 3);
    layout->addWidget(AllanChart, 4);
    layout->addWidget(InfoLabel);
    auto *plan = new QHBoxLayout;
    plan->addWidget(new QLabel(QStringLiteral("Plan: para"), this));
    plan->addWidget(PlanWidthBox);
    plan->addWidget(new QLabel(QStringLiteral("en τ ="), this));
    plan->addWidget(PlanTauBox);
    plan->addWidget(PlanLabel, 1);
    layout->addLayout(plan);
    LoadBar = new QProgressBar(this);
    LoadBar->setObjectName(QStringLiteral("LoadBar"));
    LoadBar->setRange(0, 1000);
    LoadBar->setTextVisible(false);
    LoadBar->setToolTip(QStringLiteral("Leyendo la grabación"));
    LoadBar->hide();
    m_load = new QFutureWatcher<std::shared_ptr<Loaded>>(this);
    connect(m_load, &QFutureWatcherBase::progressValueChanged, LoadBar, &QProgressBar::setValue);
    connect(m_load, &QFutureWatcherBase::finished, this, [this] {
        LoadBar->hide();
        OpenButton->setEnabled(true);
        ModeBox->setEnabled(true);
        if (m_load->future().resultCount() > 0)
            showLoaded(m_load->future().result());
    });
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(OpenButton);
    buttons->addWidget(LoadBar);
    buttons->addWidget(ModeBox);
    buttons->addWidget(DeviationBox);
    buttons->addWidget(DriftBox);
    buttons->addWidget(WideBox);
    buttons->addStretch();
    buttons->addWidget(ResetButton);
    layout->addLayout(buttons);

    RefreshWhileShown(this, kRefreshMs, [this] { return m_dirty; }, [this] { refresh(); });
    refresh();
}

TFormStats::~TFormStats() = default;

void TFormStats::ResetClick()
{
    if (m_file) {
        // Back to the live readings, which went on meanwhile.
        m_file.reset();
        m_fileName.clear();
        m_filePath.clear();
        m_selection = {};
        m_plain = false;
        ModeBox->hide();
    } else {
        m_data.stats.reset();
    }
    m_analysisStale = m_analysisNow = true;
    refresh();
}

void TFormStats::OpenClick()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Abrir lecturas"), QString(),
                                                      QStringLiteral("Grabaciones CSV (*.csv);;Todos los archivos (*)"));
    if (path.isEmpty())
        return;
    openRecordingInBackground(path);
}

bool TFormStats::loading() const
{
    return m_load->isRunning();
}

void TFormStats::openRecordingInBackground(const QString &path, int modeCode)
{
    if (loading())
        return;
    // What the analysis needs from the controls, taken now: the thread touches no widget.
    measure::StabilityOptions options;
    options.removeDrift = DriftBox->isChecked();
    options.confidence = WideBox->isChecked() ? measure::kWideConfidence : measure::kOneSigmaConfidence;
    options.theo1 = deviation() == measure::Deviation::Theo1;
    const double gate = m_gateOverride;
    QPromise<std::shared_ptr<Loaded>> promise;
    promise.start(); // running from now: loading() says so at once
    promise.setProgressRange(0, 1000);
    m_load->setFuture(promise.future());
    LoadBar->setValue(0);
    LoadBar->show();
    OpenButton->setEnabled(false);
    ModeBox->setEnabled(false);
    std::thread([promise = std::move(promise), path, modeCode, options, gate]() mutable {
        auto loaded = std::make_shared<Loaded>();
        loaded->path = path;
        loaded->removeDrift = options.removeDrift;
        loaded->confidence = options.confidence;
        loaded->selection = measure::LoadRecordingMode(path, modeCode, loaded->readings,
                                                       [&promise](double share) { promise.setProgressValue(int(share * 900)); });
        if (loaded->selection.read.ok) {
            measure::StabilityOptions counter = options;
            measure::SetCounterOptions(counter, loaded->readings.stats, loaded->readings.unit, gate);
            loaded->analysis = loaded->readings.stats.stability(counter);
            loaded->theo1 = counter.theo1;
        }
        promise.setProgressValue(1000);
        promise.addResult(std::move(loaded));
        promise.finish();
    }).detach();
}

void TFormStats::showLoaded(const std::shared_ptr<Loaded> &loaded)
{
    if (!loaded->selection.read.ok) {
        ui::showBox(this, ui::Box::Warning, QStringLiteral("No se han podido abrir las lecturas"),
                    QStringLiteral("No se puede leer %1: %2").arg(QFileInfo(loaded->path).fileName(), loaded->selection.read.error));
        return;
    }
    m_file = std::make_unique<measure::StatsReadings>(std::move(loaded->readings));
    m_fileName = QFileInfo(loaded->path).fileName();
    m_filePath = loaded->path;
    m_selection = std::move(loaded->selection);
    m_plain = false;
    fillModeBox();
    // The analysis came with the readings, unless a control changed while they were read.
    m_analysis = std::move(loaded->analysis);
    m_theo1Analysed = loaded->theo1;
    const bool same = loaded->removeDrift == DriftBox->isChecked()
        && loaded->confidence == (WideBox->isChecked() ? measure::kWideConfidence : measure::kOneSigmaConfidence)
        && (m_theo1Analysed || deviation() != measure::Deviation::Theo1);
    m_analysisStale = m_analysisNow = !same;
    refresh();
}

bool TFormStats::openRecording(const QString &path, QString *error, int modeCode)
{
    auto file = std::make_unique<measure::StatsReadings>(measure::StatsReadings {measure::ReadingStats(measure::ReadingStats::kRecordingCapacity), {}});
    measure::RecordingSelection selection = measure::LoadRecordingMode(path, modeCode, *file);
    if (!selection.read.ok) {
        if (error)
            *error = QStringLiteral("No se puede leer %1: %2").arg(QFileInfo(path).fileName(), selection.read.error);
        return false;
    }
    m_file = std::move(file);
    m_fileName = QFileInfo(path).fileName();
    m_filePath = path;
    m_selection = std::move(selection);
    m_plain = false;
    fillModeBox();
    m_analysisStale = m_analysisNow = true;
    refresh();
    return true;
}

bool TFormStats::openPlainData(const QString &path, const measure::PlainRequest &request, QString *error)
{
    const measure::PlainSeries series = measure::ReadPlainFile(path, request);
    if (!series.ok) {
        if (error)
            *error = QStringLiteral("No se puede leer %1: %2").arg(QFileInfo(path).fileName(), series.error);
        return false;
    }
    auto file = std::make_unique<measure::StatsReadings>(measure::StatsReadings {measure::ReadingStats(measure::ReadingStats::kRecordingCapacity), series.unit});
    for (size_t i = 0; i < series.values.size(); ++i)
        file->stats.add(series.times[i], series.values[i]);
    file->divisor = series.fractional ? 1 : 0;
    m_file = std::move(file);
    m_fileName = QFileInfo(path).fileName();
    m_filePath.clear();
    m_selection = {};
    m_plain = true;
    ModeBox->hide();
    m_analysisStale = m_analysisNow = true;
    refresh();
    return true;
}

bool TFormStats::exportSeries(const QString &path, measure::PlainKind kind, QString *error) const
{
    const measure::StatsReadings &readings = shown();
    const QByteArray text = measure::PlainExport(readings.stats.keptTimes(), readings.stats.keptValues(), kind, readings.divisor > 0);
    const fileio::WriteResult written = fileio::WriteFileSafely(path, text);
    if (!written.ok && error)
        *error = written.error;
    return written.ok;
}

void TFormStats::askOpenData()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Abrir datos"), QString(),
                                                      QStringLiteral("Datos en columnas (*.txt *.dat *.csv);;Todos los archivos (*)"));
    if (path.isEmpty())
        return;
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Abrir datos"));
    auto *kind = new QComboBox(&dialog);
    kind->addItems({QStringLiteral("Fase en segundos"), QStringLiteral("Frecuencia (Hz o fraccional)")});
    auto *tau0 = new QDoubleSpinBox(&dialog);
    tau0->setLocale(measure::NumberLocale());
    tau0->setRange(1e-6, 1e7);
    tau0->setDecimals(6);
    tau0->setValue(1);
    tau0->setSuffix(QStringLiteral(" s"));
    auto *column = new QSpinBox(&dialog);
    column->setRange(1, 99);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *form = new QFormLayout(&dialog);
    form->addRow(QStringLiteral("Datos:"), kind);
    form->addRow(QStringLiteral("τ0 entre puntos:"), tau0);
    form->addRow(QStringLiteral("Columna:"), column);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QString error;
    const measure::PlainRequest request {kind->currentIndex() == 0 ? measure::PlainKind::Phase : measure::PlainKind::Frequency,
                                         tau0->value(), column->value()};
    if (!openPlainData(path, request, &error))
        ui::showBox(this, ui::Box::Warning, QStringLiteral("No se han podido abrir los datos"), error);
}

void TFormStats::askExportSeries()
{
    ui::SaveRequest request;
    request.caption = QStringLiteral("Exportar serie");
    request.stem = QStringLiteral("serie");
    request.filters = {QStringLiteral("Frecuencia en columnas (*.txt)"), QStringLiteral("Fase en segundos, en columnas (*.txt)")};
    const ui::SaveChoice choice = ui::ChooseSaveFile(this, request);
    QString error;
    if (!choice.path.isEmpty()
        && !exportSeries(choice.path, choice.filter == 1 ? measure::PlainKind::Phase : measure::PlainKind::Frequency, &error))
        ui::showBox(this, ui::Box::Error, QStringLiteral("No se ha podido escribir %1").arg(choice.path), error);
}

void TFormStats::fillModeBox()
{
    ModeBox->clear();
    for (const measure::ModeTally &t : std::as_const(m_selection.modes)) {
        ModeBox->addItem(QStringLiteral("%1 (%2)").arg(measure::ModeLabel(t.modeCode)).arg(t.readings), t.modeCode);
        if (t.modeCode == m_selection.modeCode)
            ModeBox->setCurrentIndex(ModeBox->count() - 1);
    }
    ModeBox->setVisible(m_selection.modes.size() > 1);
}

void TFormStats::setGateTime(double seconds)
{
    m_gateOverride = seconds > 0 && std::isfinite(seconds) ? seconds : 0;
    m_analysisStale = m_analysisNow = true;
    refresh();
}

void TFormStats::updatePlan()
{
    const QList<measure::StabilityPoint> &points = m_analysis.allan;
    if (points.isEmpty() || !std::isfinite(m_analysis.tau0)) {
        PlanLabel->setText(QStringLiteral("sin lecturas para identificar el ruido"));
        return;
    }
    const double tau = PlanTauBox->value();
    // The noise found nearest below the tau asked for.
    int alpha = points.constFirst().alpha;
    for (const measure::StabilityPoint &p : points) {
        if (p.tau <= tau * 1.0001)
            alpha = p.alpha;
    }
    const qint64 n = measure::ReadingsForWidth(alpha, tau, m_analysis.tau0, PlanWidthBox->value() / 100.0, m_analysis.confidence);
    if (n <= 0) {
        PlanLabel->setText(QStringLiteral("con %1 no hay longitud que lo dé").arg(measure::NoiseName(alpha)));
        return;
    }
    const double seconds = double(n) * m_analysis.tau0;
    const QString length = seconds >= 2 * 86400 ? measure::StatText(seconds / 86400, QStringLiteral("días"), 3)
        : seconds >= 7200                      ? measure::StatText(seconds / 3600, QStringLiteral("h"), 3)
        : seconds >= 120                       ? measure::StatText(seconds / 60, QStringLiteral("min"), 3)
                                               : measure::StatText(seconds, QStringLiteral("s"), 3);
    PlanLabel->setText(QStringLiteral("grabar %1 (%2 lecturas, %3)").arg(length).arg(n).arg(measure::NoiseName(alpha)));
}

void TFormStats::addReading(double timeSeconds, double value, int modeCode, const QString &unit, int resolutionCode)
{
    m_data.add(timeSeconds, value, modeCode, unit, resolutionCode);
    markDirty();
}

void TFormStats::setDroppedFrames(int n)
{
    if (m_data.droppedFrames == n)
        return;
    m_data.droppedFrames = n;
    markDirty();
}

void TFormStats::markDirty()
{
    m_dirty = true;
    if (!m_file)
        m_analysisStale = true;
}

void TFormStats::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
}

measure::Deviation TFormStats::deviation() const
{
    const int i = DeviationBox->currentIndex();
    return i >= 0 && i < int(std::size(kDeviations)) ? kDeviations[i] : measure::Deviation::Allan;
}

void TFormStats::refresh()
{
    m_dirty = false;
    const measure::StatsReadings &readings = shown();
    const measure::ReadingStats &s = readings.stats;
    const measure::Deviation kind = deviation();
    const QString name = measure::ModeName(s.mode());
    const QString what = !m_file ? QString()
        : m_plain                ? QStringLiteral("Los datos «%1»: ").arg(m_fileName)
                                 : QStringLiteral("La grabación «%1»: ").arg(m_fileName);
    const QString leftOut = m_file ? measure::LeftOutText(m_selection) : QString();
    QString mode = s.count() == 0
        ? what + QStringLiteral("Sin lecturas desde el último reinicio.")
        : what + QStringLiteral("%1, en %2. %3 (%4): las últimas %5 lecturas.")
                     .arg(m_plain ? (readings.divisor > 0 ? QStringLiteral("Frecuencia fraccional") : QStringLiteral("Frecuencia"))
                          : name.isEmpty() ? QStringLiteral("Lecturas") : name,
                          readings.unit.isEmpty() ? QStringLiteral("fracción") : readings.unit, measure::DeviationTitle(kind),
                          measure::DeviationName(kind))
                     .arg(s.keptReadings());
    if (!leftOut.isEmpty())
        mode += u' ' + leftOut + QStringLiteral("; otro modo, en la lista de abajo.");
    ModeLabel->setText(mode);
    if (!m_file && m_data.droppedFrames > 0)
        ModeLabel->setText(ModeLabel->text() + QStringLiteral(" Tramas del enlace descartadas (fuera de plazo o desalineadas): %1.").arg(m_data.droppedFrames));
    setCell(MomentsGrid, 0, 1, QString::number(s.count()));
    const double values[] = {s.last(), s.mean(), s.standardDeviation(), s.minimum(), s.maximum(), s.peakToPeak()};
    for (int i = 0; i < 6; ++i)
        setCell(MomentsGrid, i + 1, 1, measure::StatText(values[i], readings.unit));

    measure::StabilityOptions options;
    if (m_analysisStale && (m_analysisNow || m_sinceAnalysis.elapsed() >= 50 * m_analysisCostMs)) {
        options.removeDrift = DriftBox->isChecked();
        options.confidence = WideBox->isChecked() ? measure::kWideConfidence : measure::kOneSigmaConfidence;
        options.theo1 = kind == measure::Deviation::Theo1;
        options.divisor = readings.divisor;
        if (!m_plain)
            measure::SetCounterOptions(options, s, readings.unit, m_gateOverride);
        m_sinceAnalysis.start();
        m_analysis = s.stability(options);
        m_analysisCostMs = m_sinceAnalysis.elapsed();
        m_analysisStale = m_analysisNow = false;
        m_theo1Analysed = options.theo1;
    } else if (m_analysisStale) {
        m_dirty = true; // the next refresh tries again
    }

    const bool time = measure::IsTimeDeviation(kind);
    const bool allan = kind == measure::Deviation::Allan;
    const QString unit = time ? QStringLiteral("s") : readings.unit;
    const QString level = WideBox->isChecked() ? QStringLiteral("95 %") : QStringLiteral("68 %");
    const QString valueHeader = unit.isEmpty() ? measure::DeviationName(kind) : QStringLiteral("%1 (%2)").arg(measure::DeviationName(kind), unit);
    AllanGrid->setHorizontalHeaderLabels({QStringLiteral("τ (s)"), valueHeader, QStringLiteral("Fracción"),
                                          QStringLiteral("Intervalo del %1").arg(level), QStringLiteral("Ruido"),
                                          QStringLiteral("Corregida"), QStringLiteral("Nota")});
    AllanGrid->horizontalHeaderItem(ValueColumn)->setToolTip(measure::DeviationTitle(kind));
    QStringList info;
    if (std::isfinite(m_analysis.tau0))
        info << QStringLiteral("τ0 = %1 (mediana de los intervalos)").arg(measure::StatText(m_analysis.tau0, QStringLiteral("s"), 4))
             << (m_analysis.segments > 1 ? QStringLiteral("%1 tramos entre huecos").arg(m_analysis.segments) : QStringLiteral("sin huecos"));
    if (DriftBox->isChecked() && std::isfinite(m_analysis.driftPerDay))
        info << QStringLiteral("deriva quitada: %1/día (%2 por día)")
                    .arg(measure::StatText(m_analysis.driftPerDay, readings.unit, 4), measure::StatText(m_analysis.driftFractionPerDay, {}, 4));
    if (s.skipped() > 0)
        info << QStringLiteral("%1 lecturas descartadas (no finitas o fuera de escala)").arg(s.skipped());
    if (kind == measure::Deviation::Time)
        info << QStringLiteral("TDEV en segundos, de la frecuencia fraccional");
    if (kind == measure::Deviation::MaxTimeError || kind == measure::Deviation::TimeErrorRms)
        info << QStringLiteral("error de tiempo en segundos frente a la frecuencia media; sin intervalo publicado");
    if (kind == measure::Deviation::Theo1)
        info << (m_analysis.theo1BiasRemoved ? QStringLiteral("Theo1 sin sesgo (TheoBR), τ = 0,75 m τ0")
                                             : QStringLiteral("Theo1 con sesgo: la serie es corta para quitarlo"));
    if (m_analysis.quantum > 0)
        info << QStringLiteral("suelo del contador: ±1 cuenta de %1").arg(measure::StatText(m_analysis.quantum, readings.unit, 4));
    if (allan && std::isfinite(m_analysis.deadTimeRatio) && m_analysis.deadTimeRefusal.isEmpty())
        info << QStringLiteral("tiempo muerto: intervalo/puerta = %1").arg(measure::StatText(m_analysis.deadTimeRatio, {}, 4));
    else if (allan && m_analysis.quantum > 0 && !m_analysis.deadTimeRefusal.isEmpty())
        info << QStringLiteral("sin corrección del tiempo muerto: %1").arg(m_analysis.deadTimeRefusal);
    InfoLabel->setText(info.isEmpty() ? QString() : info.join(QStringLiteral("; ")) + u'.');

    const QList<measure::StabilityPoint> &points = m_analysis.of(kind);
    AllanGrid->setRowCount(int(points.size()));
    QList<QPointF> plotted, ends, floor, corrected;
    double lo = INFINITY, hi = 0;           // of the points
    double barLo = INFINITY, barHi = 0;     // of their bars, the floor and the correction
    int bars = 0;
    bool anyCorrected = false, anyLimited = false;
    const auto extend = [&](double v) {
        if (v > 0 && std::isfinite(v)) {
            barLo = std::min(barLo, v);
            barHi = std::max(barHi, v);
        }
    };
    for (qsizetype i = 0; i < points.size(); ++i) {
        const measure::StabilityPoint &p = points.at(i);
        // For the times the figures in seconds are the fractional ones.
        const double value = time ? p.fraction : p.deviation;
        const double low = time ? p.lowFraction : p.low;
        const double high = time ? p.highFraction : p.high;
        // Four digits: an estimate from a finite series is good to a few per cent at best.
        setCell(AllanGrid, int(i), TauColumn, measure::StatText(p.tau, {}, 4));
        setCell(AllanGrid, int(i), ValueColumn, measure::StatText(value, unit, 4));
        setCell(AllanGrid, int(i), FractionColumn, time ? QStringLiteral("—") : measure::StatText(p.fraction, {}, 4));
        setCell(AllanGrid, int(i), IntervalColumn, std::isfinite(low) && std::isfinite(high)
                                          ? QStringLiteral("%1 – %2").arg(measure::StatText(low, {}, 3), measure::StatText(high, {}, 3))
                                          : QStringLiteral("—"));
        setCell(AllanGrid, int(i), NoiseColumn, measure::NoiseName(p.alpha));
        const bool hasCorrected = allan && std::isfinite(p.corrected);
        anyCorrected = anyCorrected || hasCorrected;
        setCell(AllanGrid, int(i), CorrectedColumn, hasCorrected ? measure::StatText(p.corrected, unit, 4) : QStringLiteral("—"));
        anyLimited = anyLimited || p.counterLimited;
        setCell(AllanGrid, int(i), NoteColumn, p.counterLimited ? QStringLiteral("limitado por el contador") : QString());
        // A log axis has no place for zero.
        if (p.tau > 0 && value > 0 && std::isfinite(value)) {
            plotted.append(QPointF(p.tau, value));
            lo = std::min(lo, value);
            hi = std::max(hi, value);
            if (low > 0 && std::isfinite(high)) {
                if (bars == m_bars.size()) {
                    auto *bar = new QLineSeries;
                    bar->setPen(QPen(kPlotColour, 1.5));
                    AllanChart->chart()->addSeries(bar);
                    bar->attachAxis(m_tauAxis);
                    bar->attachAxis(m_deviationAxis);
                    m_bars.append(bar);
                }
                m_bars.at(bars)->replace({QPointF(p.tau, low), QPointF(p.tau, high)});
                m_bars.at(bars)->setVisible(true);
                ++bars;
                ends << QPointF(p.tau, low) << QPointF(p.tau, high);
                extend(low);
                extend(high);
            }
            if (!time && p.floor > 0 && std::isfinite(p.floor)) {
                floor.append(QPointF(p.tau, p.floor));
                extend(p.floor);
            }
            if (hasCorrected && p.corrected > 0) {
                corrected.append(QPointF(p.tau, p.corrected));
                extend(p.corrected);
            }
        }
    }
    AllanGrid->setColumnHidden(CorrectedColumn, !anyCorrected);
    AllanGrid->setColumnHidden(NoteColumn, !anyLimited);
    for (qsizetype i = bars; i < m_bars.size(); ++i)
        m_bars.at(i)->setVisible(false);
    m_line->setName(measure::DeviationName(kind));
    m_line->replace(plotted);
    m_dots->replace(plotted);
    m_barEnds->replace(ends);
    m_floor->replace(floor);
    m_floor->setVisible(!floor.isEmpty());
    m_corrected->replace(corrected);
    m_corrected->setVisible(!corrected.isEmpty());
    // A marker follows its series' visibility: the dots and the bars' are hidden again each time.
    for (QAbstractSeries *series : AllanChart->chart()->series()) {
        const bool named = series == m_line || series == m_floor || series == m_corrected;
        for (QLegendMarker *marker : AllanChart->chart()->legend()->markers(series))
            marker->setVisible(named && series->isVisible());
    }
    AllanChart->chart()->legend()->setVisible(!floor.isEmpty() || !corrected.isEmpty());
    AllanChart->chart()->setTitle(measure::DeviationTitle(kind));
    m_deviationAxis->setTitleText(time ? QStringLiteral("%1 (s)").arg(measure::DeviationName(kind))
                                       : unit.isEmpty() ? QStringLiteral("σ") : QStringLiteral("σ (%1)").arg(unit));
    if (!plotted.isEmpty()) {
        // Whole decades, so that every axis has labelled ticks.
        const auto decade = [](double v, bool up) { return std::pow(10.0, up ? std::ceil(std::log10(v) + 1e-9) : std::floor(std::log10(v) - 1e-9)); };
        m_tauAxis->setRange(decade(plotted.first().x(), false), decade(plotted.last().x(), true));
        // A bar of a handful of degrees of freedom may reach decades away: the axis keeps to a
        // decade around the points, and such a bar runs off its edge.
        m_deviationAxis->setRange(decade(std::max(std::min(lo, barLo), lo / 10), false), decade(std::min(std::max(hi, barHi), hi * 10), true));
    }
    updatePlan();
}

QString TFormStats::tableText() const
{
    QStringList lines;
    QStringList header;
    for (int c = 0; c < AllanGrid->columnCount(); ++c) {
        if (!AllanGrid->isColumnHidden(c))
            header << AllanGrid->horizontalHeaderItem(c)->text();
    }
    lines << header.join(u'\t');
    // The selected rows, or all of them when none is.
    QList<int> rows;
    for (const QTableWidgetSelectionRange &r : AllanGrid->selectedRanges()) {
        for (int row = r.topRow(); row <= r.bottomRow(); ++row)
            rows << row;
    }
    if (rows.isEmpty()) {
        for (int row = 0; row < AllanGrid->rowCount(); ++row)
            rows << row;
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (int row : rows) {
        QStringList cells;
        for (int c = 0; c < AllanGrid->columnCount(); ++c) {
            if (AllanGrid->isColumnHidden(c))
                continue;
            const QTableWidgetItem *item = AllanGrid->item(row, c);
            cells << (item ? item->text() : QString());
        }
        lines << cells.join(u'\t');
    }
    return lines.join(u'\n') + u'\n';
}

bool TFormStats::exportTable(const QString &path, QString *error) const
{
    const measure::Deviation kind = deviation();
    const bool time = measure::IsTimeDeviation(kind);
    const QString unit = time ? QStringLiteral("s") : shown().unit;
    const QString name = measure::DeviationName(kind).toLower().remove(u' ');
    QString text = QStringLiteral("tau_s,%1%2,fraccion,minimo,maximo,gdl,ruido,corregida,suelo\r\n")
                       .arg(name, unit.isEmpty() ? QString() : u'_' + unit);
    for (const measure::StabilityPoint &p : m_analysis.of(kind)) {
        const double value = time ? p.fraction : p.deviation;
        text += QStringList {exportNumber(p.tau), exportNumber(value), time ? QString() : exportNumber(p.fraction),
                             exportNumber(time ? p.lowFraction : p.low), exportNumber(time ? p.highFraction : p.high),
                             exportNumber(p.edf), measure::NoiseName(p.alpha),
                             kind == measure::Deviation::Allan ? exportNumber(p.corrected) : QString(),
                             time ? QString() : exportNumber(p.floor)}
                    .join(u',')
            + QStringLiteral("\r\n");
    }
    const fileio::WriteResult written = fileio::WriteFileSafely(path, text.toUtf8());
    if (!written.ok && error)
        *error = written.error;
    return written.ok;
}

bool TFormStats::saveImage(const QString &path, QString *error) const
{
    // Encoded first and written through the shared writer, so a failed save leaves no half file.
    QByteArray png;
    QBuffer buffer(&png);
    const bool encoded = buffer.open(QIODevice::WriteOnly) && AllanChart->grab().save(&buffer, "PNG");
    const fileio::WriteResult written = encoded
        ? fileio::WriteFileSafely(path, png)
        : fileio::WriteResult {false, QStringLiteral("No se ha podido codificar la imagen como PNG.")};
    if (!written.ok && error)
        *error = written.error;
    return written.ok;
}

void TFormStats::copyImage() const
{
    QGuiApplication::clipboard()->setPixmap(AllanChart->grab());
}

void TFormStats::askExport()
{
    const QString path = askSavePath(this, QStringLiteral("Exportar tabla"), QStringLiteral("CSV (*.csv)"));
    QString error;
    if (!path.isEmpty() && !exportTable(path, &error))
        ui::showBox(this, ui::Box::Error, QStringLiteral("No se ha podido escribir %1").arg(path), error);
}

void TFormStats::askSaveImage()
{
    const QString path = askSavePath(this, QStringLiteral("Guardar imagen"), QStringLiteral("PNG (*.png)"));
    QString error;
    if (!path.isEmpty() && !saveImage(path, &error))
        ui::showBox(this, ui::Box::Error, QStringLiteral("No se ha podido escribir %1").arg(path), error);
}
