// The analyser page: the timing table, the waveform with its zoom and scroll bar, the sample
// period, starting captures, the captures the session brings and the capture files.
#include "app/analyserpage.h"

#include "analyser/capture.h"
#include "analyser/capturefile.h"
#include "analyser/view/capturetools.h"
#include "analyser/view/tiempos.h"
#include "analyser/waveform.h"
#include "analyser/view/waveformview.h"
#include "app/controls.h"
#include "app/pictures.h"
#include "link/wirecodec.h"
#include "widgets/messages.h"
#include "widgets/spinbutton.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>

#include <algorithm>
#include <climits>

using namespace controls;

TAnalyserPage::TAnalyserPage(instrument::Session &session, TImage *plot, QScrollBar *scroll, QLabel *position)
    : m_session(session)
    , Image1(plot)
    , ScrollBar3(scroll)
    , StaticText11(position)
{
    buildControls();
}

TAnalyserPage::~TAnalyserPage() = default;

void TAnalyserPage::buildControls()
{
    QWidget *p = this;
    BitBtn4 = makePictureButton(p, "BitBtn4", pictures::OpenFolder(), QRect(11, 24, 30, 30),
                                QStringLiteral("Abrir archivo "), 20);
    BitBtn26 = makePictureButton(p, "BitBtn26", pictures::SaveDisk(), QRect(43, 24, 30, 30),
                                 QStringLiteral("Salvar datos"), 20);
    BitBtn27 = makePictureButton(p, "BitBtn27", pictures::TimingsTable(), QRect(75, 24, 30, 30),
                                 QStringLiteral("Ver tiempos"), 20);
    const Qt::Alignment caption = Qt::AlignLeft | Qt::AlignTop;
    Bevel7 = makeBevel(p, "Bevel7", BevelKind::EtchedFrame, QRect(120, 12, 72, 56));
    StaticText12 = makeLabel(p, "StaticText12", QStringLiteral(" Saltos "), QRect(140, 6, 39, 17),
                             LabelLook::Plain, caption);
    SpinEdit1 = new TSpinEdit(p);
    SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    SpinEdit1->setRange(INT_MIN, INT_MAX);
    SpinEdit1->setValue(0);
    SpinEdit1->setGeometry(128, 34, 57, 22);
    Bevel6 = makeBevel(p, "Bevel6", BevelKind::EtchedFrame, QRect(198, 12, 81, 56));
    StaticText8 = makeLabel(p, "StaticText8", QStringLiteral(" Zoom "), QRect(220, 6, 37, 17),
                            LabelLook::Plain, caption);
    Edit2 = makeReadOnlyEdit(p, "Edit2", QRect(207, 34, 41, 21));
    SpinButton2 = new TSpinButton(p);
    SpinButton2->setObjectName(QStringLiteral("SpinButton2"));
    SpinButton2->setGeometry(251, 33, 20, 25);
    Bevel5 = makeBevel(p, "Bevel5", BevelKind::EtchedFrame, QRect(286, 12, 81, 56));
    StaticText9 = makeLabel(p, "StaticText9", QStringLiteral(" Resolución "),
                            QRect(298, 6, 63, 17),
                            LabelLook::Plain, caption);
    Edit1 = makeReadOnlyEdit(p, "Edit1", QRect(295, 34, 41, 21));
    SpinButton1 = new TSpinButton(p);
    SpinButton1->setObjectName(QStringLiteral("SpinButton1"));
    SpinButton1->setGeometry(339, 33, 20, 25);
    Bevel4 = makeBevel(p, "Bevel4", BevelKind::EtchedFrame, QRect(373, 12, 118, 56));
    StaticText10 = makeLabel(p, "StaticText10", QStringLiteral(" Captura "), QRect(406, 6, 47, 17),
                             LabelLook::Plain, caption);
    BitBtn12 = makeButton(p, "BitBtn12", QStringLiteral("RF"), QRect(380, 33, 34, 25),
                          QStringLiteral("Inicia la captura de señal de RF"));
    BitBtn18 = makeButton(p, "BitBtn18", QStringLiteral("IR"), QRect(415, 33, 34, 25),
                          QStringLiteral("Inicia la captura de una señal de IR"));
    BitBtn29 = makeButton(p, "BitBtn29", QStringLiteral("TTL"), QRect(450, 33, 34, 25),
                          QStringLiteral("Inicia la captura de señal TTL"));
}

void TAnalyserPage::attachWindows(Ttiempos *timings, CaptureTools *tools)
{
    tiempos = timings;
    captureTools = tools;
    const auto onClick = [this](QPushButton *b, void (TAnalyserPage::*handler)()) {
        connect(b, &QPushButton::clicked, this, handler);
    };
    onClick(BitBtn27, &TAnalyserPage::BitBtn27Click);
    onClick(BitBtn12, &TAnalyserPage::BitBtn12Click);
    onClick(BitBtn18, &TAnalyserPage::BitBtn18Click);
    onClick(BitBtn29, &TAnalyserPage::BitBtn29Click);
    onClick(BitBtn26, &TAnalyserPage::BitBtn26Click);
    onClick(BitBtn4, &TAnalyserPage::BitBtn4Click);
    connect(ScrollBar3, &QScrollBar::valueChanged, this, &TAnalyserPage::ScrollBar3Change);
    connect(SpinEdit1, &QSpinBox::valueChanged, this, &TAnalyserPage::FollowCaptureControls);
    connect(SpinButton2, &TSpinButton::UpClick, this, &TAnalyserPage::SpinButton2UpClick);
    connect(SpinButton2, &TSpinButton::DownClick, this, &TAnalyserPage::SpinButton2DownClick);
    connect(SpinButton1, &TSpinButton::UpClick, this, &TAnalyserPage::SpinButton1UpClick);
    connect(SpinButton1, &TSpinButton::DownClick, this, &TAnalyserPage::SpinButton1DownClick);
    connect(&m_session, &instrument::Session::captureReceived, this, &TAnalyserPage::PresentCapture);
    connect(&m_session, &instrument::Session::readingReceived, this, [this](const measure::ShownReading &r) {
        if (r.modeCode == wire::kModeFrequency && r.si.isValid() && r.si.unit == QLatin1String("Hz"))
            LastFrequencyHz = r.si.value;
    });
}

void TAnalyserPage::setSamplePeriod(quint8 us)
{
    SamplePeriodUs = us;
    Edit1->setText(analyser::SamplePeriodText(SamplePeriodUs));
    FollowCaptureControls();
}

void TAnalyserPage::setZoomLevel(int level)
{
    ZoomLevel = level;
    Edit2->setText(QString::number(ZoomLevel));
}

void TAnalyserPage::ClearPlot()
{
    Image1->fill(plotBackground ? plotBackground() : QColor(Qt::black));
}

qint32 TAnalyserPage::SaltosNumber()
{
    // Text still being typed counts as it stands.
    SpinEdit1->interpretText();
    return SpinEdit1->value();
}

// A capture queued and not sent yet goes out with the controls as they stand then.
void TAnalyserPage::FollowCaptureControls()
{
    m_session.followCapture(SpinEdit1->value(), SamplePeriodUs);
}

void TAnalyserPage::FillTimingTable()
{
    if (tiempos)
        tiempos->FillTimingTable(Durations);
}

void TAnalyserPage::ClearTimingTable()
{
    if (tiempos)
        tiempos->ClearTimingTable();
}

void TAnalyserPage::BitBtn27Click()
{
    tiempos->setVisible(!tiempos->isVisible());
}

void TAnalyserPage::DrawWaveform()
{
    const analyser::WaveformGeometry g = analyser::ComputeWaveform(Durations, ZoomLevel, ScrollBar3->value(),
                                                                   Image1->width(), Image1->height());
    ZoomScale = g.zoomScale;
    Image1->drawWaveform(g);
    // A maximum below the position moves it, and that change draws again from here.
    ScrollBar3->setMaximum(analyser::ClampScrollMaximum(g.scrollMaximum));
    ScrollBar3->repaint();
}

void TAnalyserPage::ScrollBar3Change(int position)
{
    StaticText11->setText(QStringLiteral("%1 ").arg(position));
    DrawWaveform();
}

void TAnalyserPage::RedrawFromStart()
{
    if (ScrollBar3->value() == 1)
        DrawWaveform();
    else
        ScrollBar3->setValue(1);
}

void TAnalyserPage::StepZoomLevel(int step)
{
    ZoomLevel = std::clamp(ZoomLevel + step, analyser::kMinZoomLevel, analyser::kMaxZoomLevel);
    Edit2->setText(QString::number(ZoomLevel));
    RedrawFromStart();
}

void TAnalyserPage::SpinButton2DownClick()
{
    StepZoomLevel(-1);
}

void TAnalyserPage::SpinButton2UpClick()
{
    StepZoomLevel(1);
}

void TAnalyserPage::SpinButton1DownClick()
{
    setSamplePeriod(quint8(analyser::SamplePeriodDown(SamplePeriodUs)));
}

void TAnalyserPage::SpinButton1UpClick()
{
    setSamplePeriod(quint8(analyser::SamplePeriodUp(SamplePeriodUs)));
}

bool TAnalyserPage::StartCapture(char letter, bool clearTable)
{
    StaticText11->setText(QStringLiteral("1"));
    ScrollBar3->setValue(1);
    ClearPlot();
    if (clearTable)
        ClearTimingTable();
    // Only a polling loop in its reading cycle takes a capture; anything else queued wins.
    return m_session.requestCapture({letter, SaltosNumber(), SamplePeriodUs});
}

void TAnalyserPage::BitBtn12Click() { StartCapture(wire::kCaptureRf, true); }
void TAnalyserPage::BitBtn18Click() { CaptureIr(); }
bool TAnalyserPage::CaptureIr() { return StartCapture(wire::kCaptureIr, false); }
void TAnalyserPage::BitBtn29Click() { StartCapture(wire::kCaptureTtl, true); }

void TAnalyserPage::BitBtn26Click()
{
    const QString path = fileChooser ? fileChooser(true) : QFileDialog::getSaveFileName(window(), QString(), QString(), QString(), nullptr, QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty())
        return;
    const fileio::WriteResult written = analyser::WriteCaptureFile(path, Durations);
    if (!written.ok) {
        ui::showBox(window(), ui::Box::Error, QStringLiteral("No se han podido salvar los datos en %1").arg(path),
                    written.error);
        return;
    }
    ui::showBox(window(), ui::Box::Information, QStringLiteral("      ¡Datos salvados!        "));
}

namespace {

QString ChooseFileToOpen(QWidget *parent)
{
    // The toolkit's own dialog takes any name, as the load decides what it can open; a
    // desktop's native dialog would refuse a name that does not exist.
    QFileDialog dialog(parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

} // namespace

void TAnalyserPage::BitBtn4Click()
{
    const QString path = fileChooser ? fileChooser(false) : ChooseFileToOpen(window());
    if (path.isEmpty())
        return;
    const analyser::CaptureFileResult result = analyser::ReadCaptureFile(path);
    if (result.status == analyser::CaptureLoad::CannotOpen)
        return;
    if (result.status == analyser::CaptureLoad::BadData) {
        // Checked whole before anything changes: a bad file leaves the capture as it was.
        ui::beep();
        ui::showBox(window(), ui::Box::Warning, QStringLiteral("    Error en los datos del archivo    "), result.error);
        return;
    }
    ClearTimingTable();
    PresentCapture(analyser::CaptureFromFile(result.durations));
}

void TAnalyserPage::PresentCapture(analyser::Capture capture)
{
    ShownCapture = std::move(capture);
    // A file is shown from its start; a frame where its request put the plot, or where the user
    // scrolled it to while it was awaited.
    if (ShownCapture.raw.isEmpty())
        RedrawFromStart();
    else
        DrawWaveform();
    FillTimingTable();
    if (captureTools)
        captureTools->showCapture(ShownCapture);
}
