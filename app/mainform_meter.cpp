// The main window's side of the meter: what the polling loop's replies mean on screen, and the
// handlers that queue commands for it. The decisions themselves live in link/, measure/ and
// analyser/; these handlers read controls, call them and write controls and fields.
#include "app/mainform.h"
#include "app/autoreconnect.h"
#include "app/scpiaction.h"

#include "analyser/capture.h"
#include "analyser/view/waveformview.h"
#include "app/colors.h"
#include "app/confpuerto.h"
#include "link/portnames.h"
#include "link/wirecodec.h"
#include "measure/ifpreset.h"
#include "measure/modeselect.h"
#include "measure/reading.h"
#include "measure/readingformat.h"
#include "measure/view/conffi.h"
#include "measure/view/formlog.h"
#include "measure/view/readingsout.h"
#include "widgets/led.h"
#include "widgets/messages.h"
#include "widgets/richedit.h"
#include "widgets/spinbutton.h"
#include "widgets/statusbar.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTextEdit>
#include <QThread>

#include <utility>

namespace {

QString IfButtonCaption(bool applied)
{
    return applied ? QStringLiteral("Invalidar F.I.") : QStringLiteral("Validar F.I.");
}

} // namespace

// ---- display ----------------------------------------------------------------------------------

void TMainForm::ShowDisplay(const QString &text)
{
    // Right-aligned by the document's default text option.
    RichEdit1->showText(text);
}

QString TMainForm::DisplayText() const
{
    return RichEdit1->toPlainText();
}

// ---- the session's signals ---------------------------------------------------------------------

void TMainForm::ReportOpenFailure(const QString &detail)
{
    if (Reconnect && Reconnect->takeOverOpenFailure(detail))
        return;
    ui::beep();
    ui::showBox(this, ui::Box::Warning, QStringLiteral("No se puede activar el puerto de comunicación"), detail);
}

void TMainForm::ShowReading(const measure::ShownReading &reading)
{
    // The L/C meter's own text only on its page: elsewhere (the "Config." page keeps mode 64) the
    // formatter's digits are shown, and recorded as shown.
    const measure::ShownReading r = reading.shownAs(TabbedNotebook1->currentIndex() == measure::kLcMeterPage);
    ReadingText = r.text;
    UnitText = r.unit;
    // Setting the same text again would only reset the box's cursor and selection.
    if (Edit3->text() != r.unitShown)
        Edit3->setText(r.unitShown);
    if (r.lcMark == measure::LcMark::LMeter) {
        MarkButton(BitBtn32, HighlightColor);
        MarkButton(BitBtn31, 0);
    } else if (r.lcMark == measure::LcMark::CMeter) {
        MarkButton(BitBtn31, HighlightColor);
        MarkButton(BitBtn32, 0);
    }
    ShowDisplay(ReadingText);
    Readings->readingShown(r);
}

void TMainForm::LogReading()
{
    if (measure::IsMeasuringPage(TabbedNotebook1->currentIndex()))
        Readings->logLastReading();
}

void TMainForm::ApplyConfiguration(const wire::InstrumentSettings &settings)
{
    if (Reconnect)
        Reconnect->linkUp();
    const MeterState &s = m_session.state();
    LED1->setLit(s.IfApplied);
    BitBtn11->setText(IfButtonCaption(s.IfApplied));
    IfText = measure::FormatIfText(settings.ifOffsetHz, s.IfSign);
    StaticText5->setText(QStringLiteral(" F.I. = ") + IfText);
    ApplyMeterConfig();
    SelectModeFromPage();
}

void TMainForm::ListenToSession()
{
    using instrument::Session;
    connect(&m_session, &Session::linkStatus, this, [this](const QString &text) { StatusBar->setPanelText(1, text); });
    connect(&m_session, &Session::lampChanged, LEDLabel1, &TLEDLabel::setLit);
    connect(&m_session, &Session::refused, this, [] { ui::beep(); });
    connect(&m_session, &Session::openFailed, this, &TMainForm::ReportOpenFailure);
    connect(&m_session, &Session::portLost, this, &TMainForm::PortLost);
    connect(&m_session, &Session::readingReceived, this, &TMainForm::ShowReading);
    connect(&m_session, &Session::readingAcknowledged, this, &TMainForm::LogReading);
    connect(&m_session, &Session::configurationReceived, this, &TMainForm::ApplyConfiguration);
    connect(&m_session, &Session::lcMeterConfirmed, this, [this](char letter) {
        ShowDisplay(letter == wire::kCMeter ? QStringLiteral("C meter ") : QStringLiteral("L meter "));
    });
    connect(&m_session, &Session::captureAwaited, this, [this](const QString &text) { StatusBar->setPanelText(2, text); });
    // The page's own name again.
    connect(&m_session, &Session::captureWaitOver, this,
            [this] { StatusBar->setPanelText(2, QStringLiteral("Analizador")); });
    connect(&m_session, &Session::linkTestPassed, this, [this] { ShowDisplay(QStringLiteral("OK")); });
    // The last reading is no longer live.
    connect(&m_session, &Session::replyMissed, this, [this] {
        ShowDisplay(measure::kNoReadingText);
        ShowDroppedFrames();
    });
    connect(&m_session, &Session::loopEnded, this, [this] { StatusBar->setPanelText(2, QString()); });
}

void TMainForm::ShowDroppedFrames()
{
    // The lamp has no hint of its own: the tip appears once there is something to count.
    const int dropped = m_session.droppedFrames();
    LEDLabel1->setToolTip(dropped == 0 ? QString()
                                       : QStringLiteral("Tramas descartadas: %1 (fuera de plazo: %2; desalineadas: %3)")
                                             .arg(dropped)
                                             .arg(m_session.missedReplies())
                                             .arg(m_session.misalignedFrames()));
    Readings->setDroppedFrames(dropped);
}

// ---- IF offset --------------------------------------------------------------------------------

void TMainForm::ConfFiAceptar()
{
    std::array<QString, 4> edits;
    std::array<bool, 4> checked {};
    for (int i = 0; i < 4; ++i) {
        edits[size_t(i)] = Conf_FI->maskText(i + 1);
        checked[size_t(i)] = Conf_FI->radioButton(i + 1)->isChecked();
    }
    const measure::IfPresetParse p = measure::ParseIfPreset(measure::SelectedPresetText(edits, checked));
    if (!p.hasDigits) {
        // Nothing to send: the offset, the pending command and the dialog stay as they are.
        ui::beep();
        ui::showBox(Conf_FI.get(), ui::Box::Warning,
                    QStringLiteral(" La Frecuencia Intermedia seleccionada no tiene ningún dígito  "),
                    QStringLiteral("Escriba el signo y el valor en KHz, por ejemplo +10700."));
        return;
    }
    if (!p.signFound) {
        ui::beep();
        ui::showBox(Conf_FI.get(), ui::Box::Warning, QStringLiteral(" No se ha puesto signo a la Frecuencia Intermedia  "));
    }
    if (p.clamped) {
        ui::beep();
        ui::showBox(Conf_FI.get(), ui::Box::Warning, QStringLiteral("El valor máximo de la F.I. debe ser de 2000000 KHz(2 GHz) "));
    }
    m_session.requestIfOffset(p.offsetHz, p.sign);
    Conf_FI->hide();
    MarkButton(BitBtn6, 0);
}

void TMainForm::ConfFiCancelar()
{
    Conf_FI->hide();
    MarkButton(BitBtn6, 0);
}

void TMainForm::BitBtn11Click()
{
    const bool applied = !m_session.state().IfApplied;
    m_session.requestIfApplied(applied);
    LED1->setLit(applied);
    BitBtn11->setText(IfButtonCaption(applied));
    ShowDisplay(measure::kNoReadingText);
}

// ---- data log ---------------------------------------------------------------------------------

void TMainForm::BitBtn28Click()
{
    FormLog->setVisible(!FormLog->isVisible());
}

// ---- wiring -----------------------------------------------------------------------------------

void TMainForm::WireMeterHandlers()
{
    Reconnect = new AutoReconnect(*this);
    ListenToSession();
    Scpi = new ScpiAction(*this);
    ShowDroppedFrames();

    const auto onClick = [this](QPushButton *b, void (TMainForm::*handler)()) {
        connect(b, &QPushButton::clicked, this, handler);
    };
    onClick(BitBtn3, &TMainForm::BitBtn3Click);
    onClick(BitBtn10, &TMainForm::BitBtn1Click);
    onClick(BitBtn1, &TMainForm::BitBtn1Click);
    onClick(BitBtn20, &TMainForm::BitBtn20Click);
    onClick(BitBtn13, &TMainForm::BitBtn13Click);
    onClick(BitBtn14, &TMainForm::BitBtn14Click);
    onClick(BitBtn15, &TMainForm::BitBtn15Click);
    onClick(BitBtn19, &TMainForm::BitBtn19Click);
    onClick(BitBtn16, &TMainForm::BitBtn16Click);
    onClick(BitBtn17, &TMainForm::BitBtn17Click);
    onClick(BitBtn21, &TMainForm::BitBtn21Click);
    onClick(BitBtn22, &TMainForm::BitBtn22Click);
    onClick(BitBtn11, &TMainForm::BitBtn11Click);
    onClick(BitBtn24, &TMainForm::BitBtn24Click);
    onClick(BitBtn25, &TMainForm::BitBtn25Click);
    onClick(BitBtn23, &TMainForm::BitBtn23Click);
    onClick(BitBtn30, &TMainForm::BitBtn30Click);
    onClick(BitBtn31, &TMainForm::BitBtn31Click);
    onClick(BitBtn32, &TMainForm::BitBtn32Click);
    onClick(BitBtn28, &TMainForm::BitBtn28Click);
    onClick(Conf_FI->BitBtn1, &TMainForm::ConfFiAceptar);
    onClick(Conf_FI->BitBtn2, &TMainForm::ConfFiCancelar);
    onClick(Conf_Puerto->BitBtn1, &TMainForm::ConfPuertoAceptar);
    onClick(Conf_Puerto->BitBtn2, &TMainForm::ConfPuertoCancelar);
    connect(Conf_Puerto->ListBox1, &QListWidget::itemClicked, this, &TMainForm::ConfPuertoListBox1Click);
    // Moving through the list with the arrow keys picks an entry too.
    connect(Conf_Puerto->ListBox1, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem *item) { ConfPuertoListBox1Click(item); });

    connect(ScrollBar2, &QScrollBar::valueChanged, this, &TMainForm::ScrollBar2Change);
    connect(ScrollBar1, &QScrollBar::valueChanged, this, &TMainForm::ScrollBar1Change);

    // Mouse, arrow keys and accelerators all end in a page change; the program's own page turns
    // are marked and raise nothing.
    connect(TabbedNotebook1, &QTabWidget::currentChanged, this, [this] {
        if (!m_programTurnsPage)
            TabbedNotebook1Click();
    });
}
