// The main window's analyser page: the timing table, the waveform with its zoom and scroll bar,
// the sample period, starting captures, the captures the polling loop brings and the capture files.
#include "app/mainform.h"
#include "app/scpiaction.h"

#include "analyser/capture.h"
#include "analyser/capturefile.h"
#include "analyser/view/capturetools.h"
#include "analyser/view/tiempos.h"
#include "analyser/waveform.h"
#include "analyser/view/waveformview.h"
#include "link/wirecodec.h"
#include "widgets/messages.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

#include <algorithm>

void TMainForm::FillTimingTable()
{
    tiempos->FillTimingTable(Durations);
}

void TMainForm::ClearTimingTable()
{
    tiempos->ClearTimingTable();
}

void TMainForm::BitBtn27Click()
{
    tiempos->setVisible(!tiempos->isVisible());
}

void TMainForm::DrawWaveform()
{
    const analyser::WaveformGeometry g = analyser::ComputeWaveform(Durations, ZoomLevel, ScrollBar3->value(),
                                                                   Image1->width(), Image1->height());
    ZoomScale = g.zoomScale;
    Image1->drawWaveform(g);
    // A maximum below the position moves it, and that change draws again from here.
    ScrollBar3->setMaximum(analyser::ClampScrollMaximum(g.scrollMaximum));
    ScrollBar3->repaint();
}

void TMainForm::ScrollBar3Change(int position)
{
    StaticText11->setText(QStringLiteral("%1 ").arg(position));
    DrawWaveform();
}

void TMainForm::RedrawFromStart()
{
    if (ScrollBar3->value() == 1)
        DrawWaveform();
    else
        ScrollBar3->setValue(1);
}

void TMainForm::StepZoomLevel(int step)
{
    ZoomLevel = std::clamp(ZoomLevel + step, analyser::kMinZoomLevel, analyser::kMaxZoomLevel);
    Edit2->setText(QString::number(ZoomLevel));
    RedrawFromStart();
}

void TMainForm::SpinButton2DownClick()
{
    StepZoomLevel(-1);
}

void TMainForm::SpinButton2UpClick()
{
    StepZoomLevel(1);
}

void TMainForm::SpinButton1DownClick()
{
    SamplePeriodUs = quint8(analyser::SamplePeriodDown(SamplePeriodUs));
    Edit1->setText(analyser::SamplePeriodText(SamplePeriodUs));
}

void TMainForm::SpinButton1UpClick()
{
    SamplePeriodUs = quint8(analyser::SamplePeriodUp(SamplePeriodUs));
    Edit1->setText(analyser::SamplePeriodText(SamplePeriodUs));
}

void TMainForm::StartCapture(char letter, bool clearTable)
{
    StaticText11->setText(QStringLiteral("1"));
    ScrollBar3->setValue(1);
    ClearPlot();
    if (clearTable)
        ClearTimingTable();
    // Only a polling loop in its reading cycle takes a capture; anything else queued wins.
    if (PendingCommand == wire::Command(wire::kReadData))
        PendingCommand = wire::Command(letter);
}

void TMainForm::BitBtn12Click() { StartCapture(wire::kCaptureRf, true); }
void TMainForm::BitBtn18Click() { StartCapture(wire::kCaptureIr, false); }
void TMainForm::BitBtn29Click() { StartCapture(wire::kCaptureTtl, true); }

void TMainForm::showCapture()
{
    const analyser::Capture capture = analyser::CaptureFromFrame(RawCapture, CapturePeriodUs, CaptureInput);
    PresentCapture(capture);
    if (Scpi)
        Scpi->captureArrived(capture);
}

void TMainForm::slotOpening()
{
    if (Scpi)
        Scpi->slotOpening();
}

void TMainForm::BitBtn26Click()
{
    const QString path = fileChooser ? fileChooser(true) : QFileDialog::getSaveFileName(this, QString(), QString(), QString(), nullptr, QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty())
        return;
    const fileio::WriteResult written = analyser::WriteCaptureFile(path, Durations);
    if (!written.ok) {
        ui::showBox(this, ui::Box::Error, QStringLiteral("No se han podido salvar los datos en %1").arg(path),
                    written.error);
        return;
    }
    ui::showBox(this, ui::Box::Information, QStringLiteral("      ¡Datos salvados!        "));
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

void TMainForm::BitBtn4Click()
{
    const QString path = fileChooser ? fileChooser(false) : ChooseFileToOpen(this);
    if (path.isEmpty())
        return;
    const analyser::CaptureFileResult result = analyser::ReadCaptureFile(path);
    if (result.status == analyser::CaptureLoad::CannotOpen)
        return;
    if (result.status == analyser::CaptureLoad::BadData) {
        // Checked whole before anything changes: a bad file leaves the capture as it was.
        ui::beep();
        ui::showBox(this, ui::Box::Warning, QStringLiteral("    Error en los datos del archivo    "), result.error);
        return;
    }
    ClearTimingTable();
    RawCapture.clear();
    PresentCapture(analyser::CaptureFromFile(result.durations));
}

void TMainForm::PresentCapture(analyser::Capture capture)
{
    ShownCapture = std::move(capture);
    // A file is shown from its start; a frame where its request put the plot, or where the user
    // scrolled it to while it was awaited.
    if (ShownCapture.raw.isEmpty())
        RedrawFromStart();
    else
        DrawWaveform();
    FillTimingTable();
    captureTools->showCapture(ShownCapture);
}
