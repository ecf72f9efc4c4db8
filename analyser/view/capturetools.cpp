#include "analyser/view/capturetools.h"

#include "analyser/capturefile.h"
#include "analyser/pulseanalysis.h"
#include "analyser/readout.h"
#include "analyser/remoteexport.h"
#include "analyser/view/learnremote.h"
#include "analyser/view/waveformview.h"
#include "widgets/messages.h"
#include "widgets/savedialog.h"
#include "widgets/secondarywindow.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace {

constexpr int kWheelStep = 120; // one notch of an ordinary wheel

// Opens the analysis of a signal that no decoder knows, below the reason.
QString analysisHeading()
{
    return QStringLiteral("\n\nAnálisis de la señal\n");
}

} // namespace

QPoint analyser::DecodeWindowPlace(const QRect &mainFrame, const QSize &windowFrame, const QRect &screen)
{
    constexpr int kGap = 8;
    const int right = mainFrame.right() + 1 + kGap;
    if (right + windowFrame.width() <= screen.right() + 1)
        return {right, mainFrame.top()};
    const int left = mainFrame.left() - kGap - windowFrame.width();
    if (left >= screen.left())
        return {left, mainFrame.top()};
    return {std::max(mainFrame.left(), screen.left()), mainFrame.bottom() + 1 + kGap};
}

TDecodificacionIR::TDecodificacionIR(QWidget *parent)
    : QWidget(parent, SecondaryWindowFlags(Qt::Window))
{
    setObjectName(QStringLiteral("DecodificacionIR"));
    SetUpSecondaryWindow(this, QStringLiteral("Decodificación IR"), QSize(320, 124), QPoint(439, 310));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(8, 8, 304, 108);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setWordWrap(true);
    // The codes are what a user copies into notes or a configuration.
    Label1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Label1->setTextFormat(Qt::PlainText);
}

void TDecodificacionIR::showResult(const QString &text)
{
    Label1->setText(text);
    // A long reason (a file's capture has an infrared one and a radio one) and a signal's analysis
    // (its decoder lines) need more room than a decoded code: the window grows to show all of it,
    // wider for the analysis's long lines, and goes back to its size for a decoding.
    constexpr int kMinWidth = 320;
    constexpr int kMaxWidth = 760;
    constexpr int kLabelHeight = 108;
    constexpr int kMargins = 16;
    const QFontMetrics metrics(Label1->font());
    int longest = 0;
    const bool analysis = text.contains(analysisHeading());
    if (analysis)
        for (const QString &line : text.split(u'\n'))
            longest = std::max(longest, metrics.horizontalAdvance(line));
    const int width = std::clamp(longest + kMargins + 8, kMinWidth, kMaxWidth);
    const int labelWidth = width - kMargins;
    const int height = std::max(kLabelHeight, Label1->heightForWidth(labelWidth));
    Label1->resize(labelWidth, height);
    setFixedSize(width, height + kMargins);
}

QString TDecodificacionIR::resultText() const
{
    return Label1->text();
}

const analyser::Capture CaptureTools::kNoCapture;

CaptureTools::CaptureTools(analyser::ZoomControl zoom, TImage *plot, QScrollBar *scroll, QWidget *table,
                           QWidget *dialogParent)
    : QObject(dialogParent)
    , m_zoom(std::move(zoom))
    , m_plot(plot)
    , m_scroll(scroll)
    , m_dialogParent(dialogParent)
{
    const auto action = [this](const QString &text, const QKeySequence &keys, void (CaptureTools::*slot)()) {
        auto *a = new QAction(text, this);
        a->setShortcut(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        a->setShortcutVisibleInContextMenu(true);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    ExportAction = action(QStringLiteral("Exportar captura\u2026"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E),
                          &CaptureTools::ExportCapture);
    DecodeAction = action(QStringLiteral("Decodificar"), QKeySequence(Qt::CTRL | Qt::Key_D),
                          &CaptureTools::DecodeIr);
    DecodeRfAction = action(QStringLiteral("Decodificar RF 433 MHz"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D),
                            &CaptureTools::DecodeRf);
    // Ctrl+C stays with the text fields and the table's own copy of a cell.
    SaveImageAction = action(QStringLiteral("Guardar imagen\u2026"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
                             &CaptureTools::SaveImage);
    CopyImageAction = action(QStringLiteral("Copiar imagen"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
                             &CaptureTools::CopyImage);
    LearnAction = action(QStringLiteral("Aprender mando\u2026"), QKeySequence(Qt::CTRL | Qt::Key_L),
                         &CaptureTools::LearnRemote);

    // A shortcut works while its widget shows in the active window: the plot only on the
    // analyser page, the table in the timing window.
    for (QWidget *w : {static_cast<QWidget *>(plot), table}) {
        w->addActions({ExportAction, DecodeAction, SaveImageAction, CopyImageAction, DecodeRfAction, LearnAction});
        w->setContextMenuPolicy(Qt::ActionsContextMenu);
    }
    plot->installEventFilter(this);
}

CaptureTools::~CaptureTools()
{
    delete DecodeWindow;
    delete LearnWindow;
}

void CaptureTools::showCapture(const analyser::Capture &capture)
{
    m_capture = &capture;
    if (DecodeWindow && DecodeWindow->isVisible())
        showDecoding();
    if (LearnWindow)
        LearnWindow->captureArrived(capture);
}

void CaptureTools::ExportCapture()
{
    const QList<analyser::Pulse> pulses = analyser::ListPulses(m_capture->durations);
    const QString refusal = analyser::ExportRefusal(pulses);
    if (!refusal.isEmpty()) {
        ui::beep();
        ui::showBox(m_dialogParent, ui::Box::Warning, QStringLiteral("No se puede exportar la captura"), refusal);
        return;
    }
    std::optional<std::pair<QString, analyser::ExportFormat>> choice;
    if (exportChooser) {
        choice = exportChooser();
    } else {
        const ui::SaveChoice chosen = ui::ChooseSaveFile(
            m_dialogParent, {QStringLiteral("Exportar captura"), QStringLiteral("captura"), analyser::ExportFilters()});
        if (!chosen.path.isEmpty())
            choice.emplace(chosen.path, analyser::ExportFormat(chosen.filter));
    }
    if (!choice || choice->first.isEmpty())
        return;
    const QString &path = choice->first;
    const analyser::ExportFormat format = analyser::ExportFormatFor(path, choice->second);
    // The carrier and the code's name come from what the capture decodes as.
    const analyser::IrResult decoded = decoding();
    const QString tooLong = analyser::FormatRefusal(format, pulses, decoded);
    if (!tooLong.isEmpty()) {
        ui::beep();
        ui::showBox(m_dialogParent, ui::Box::Warning, QStringLiteral("No se puede exportar la captura"), tooLong);
        return;
    }
    const fileio::WriteResult written
        = analyser::WriteFileContents(path, analyser::FormatExport(format, pulses, decoded));
    if (!written.ok)
        ui::showBox(m_dialogParent, ui::Box::Error, QStringLiteral("No se ha podido exportar la captura a %1").arg(path),
                    written.error);
}

analyser::IrResult CaptureTools::decoding() const
{
    return analyser::DecodeRemote(*m_capture, m_rfAsked);
}

void CaptureTools::showDecoding()
{
    const analyser::IrResult result = decoding();
    const bool rf = result.protocol == analyser::IrProtocol::Ev1527 || result.protocol == analyser::IrProtocol::Pt2262
        || (!result.recognised() && (m_rfAsked || m_capture->fromRf()));
    DecodeWindow->setWindowTitle(rf ? QStringLiteral("Decodificación RF 433 MHz") : QStringLiteral("Decodificación IR"));
    QString text = analyser::IrResultText(result);
    // What no decoder knows is still described: its widths, modulation, bits and decoder lines.
    if (!result.recognised()) {
        QList<qint32> durations;
        for (const analyser::Pulse &p : analyser::ListPulses(m_capture->durations))
            durations << p.durationUs;
        text += analysisHeading()
            + analyser::AnalysisTextFor(analyser::AnalyseSignal(durations, m_capture->tailUs), result, rf);
    }
    DecodeWindow->showResult(text);
}

void CaptureTools::DecodeIr()
{
    m_rfAsked = false;
    openDecodeWindow();
}

void CaptureTools::DecodeRf()
{
    m_rfAsked = true;
    openDecodeWindow();
}

void CaptureTools::openDecodeWindow()
{
    if (!DecodeWindow) {
        DecodeWindow = new TDecodificacionIR;
        DecodeWindow->setAttribute(Qt::WA_QuitOnClose, false);
    }
    showDecoding();
    if (DecodeWindow->isVisible()) {
        DecodeWindow->raise();
        return;
    }
    placeBeside(DecodeWindow);
    DecodeWindow->show();
}

void CaptureTools::placeBeside(QWidget *window)
{
    // Set explicitly: without a window manager nothing else moves it off the waveform.
    const QWidget *main = m_dialogParent->window();
    const QRect mainFrame = main->frameGeometry();
    const QSize frameExtra = main->frameGeometry().size() - main->geometry().size();
    const QScreen *screen = main->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), QSize(1 << 20, 1 << 20));
    window->move(analyser::DecodeWindowPlace(mainFrame, window->size() + frameExtra, available));
}

void CaptureTools::LearnRemote()
{
    if (!LearnWindow) {
        LearnWindow = new TAprenderMando;
        LearnWindow->setAttribute(Qt::WA_QuitOnClose, false);
        LearnWindow->requestIrCapture = [this] { return requestIrCapture ? requestIrCapture() : QString(); };
        LearnWindow->lastFrequencyHz = [this] { return lastFrequencyHz ? lastFrequencyHz() : std::nullopt; };
    }
    if (LearnWindow->isVisible()) {
        LearnWindow->raise();
        LearnWindow->activateWindow();
        return;
    }
    placeBeside(LearnWindow);
    LearnWindow->show();
}

void CaptureTools::SaveImage()
{
    const QString path = imageChooser ? imageChooser()
                                      : ui::ChooseSaveFile(m_dialogParent, {QStringLiteral("Guardar imagen"),
                                                                            QStringLiteral("onda"),
                                                                            {QStringLiteral("Imagen PNG (*.png)")}})
                                            .path;
    if (path.isEmpty())
        return;
    QByteArray png;
    QBuffer buffer(&png);
    const bool encoded = buffer.open(QIODevice::WriteOnly) && m_plot->picture().save(&buffer, "PNG");
    const fileio::WriteResult written = encoded
        ? analyser::WriteFileContents(path, png)
        : fileio::WriteResult {false, QStringLiteral("No se ha podido codificar la imagen como PNG.")};
    if (!written.ok)
        ui::showBox(m_dialogParent, ui::Box::Error, QStringLiteral("No se ha podido guardar la imagen en %1").arg(path),
                    written.error);
}

void CaptureTools::CopyImage()
{
    QGuiApplication::clipboard()->setImage(m_plot->picture());
}

void CaptureTools::hideWindows()
{
    if (DecodeWindow)
        DecodeWindow->hide();
    if (LearnWindow)
        LearnWindow->hide();
}

QString CaptureTools::readoutAt(int x) const
{
    const analyser::WaveformGeometry *shown = m_plot->shownGeometry();
    if (!shown)
        return {};
    const int number = analyser::PulseAtX(*shown, x);
    const QList<analyser::Pulse> pulses = analyser::ListPulses(m_capture->durations);
    if (number < 1 || number > pulses.size())
        return {};
    return analyser::PulseReadout(pulses.at(number - 1));
}

bool CaptureTools::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_plot) {
        if (event->type() == QEvent::Wheel) {
            wheel(static_cast<QWheelEvent *>(event));
            return true;
        }
        if (event->type() == QEvent::ToolTip) {
            toolTip(static_cast<QHelpEvent *>(event));
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void CaptureTools::wheel(QWheelEvent *event)
{
    event->accept();
    const QPoint delta = event->angleDelta();
    if (event->modifiers() & Qt::ControlModifier) {
        m_zoomAngle += delta.y();
        while (std::abs(m_zoomAngle) >= kWheelStep) {
            const int direction = m_zoomAngle > 0 ? 1 : -1;
            m_zoomAngle -= direction * kWheelStep;
            zoomAt(direction, int(event->position().x()));
        }
        return;
    }
    // Turning the wheel towards the user, or a swipe to the left, goes on in time.
    m_scrollAngle += delta.y() != 0 ? delta.y() : delta.x();
    int steps = 0;
    while (std::abs(m_scrollAngle) >= kWheelStep) {
        const int direction = m_scrollAngle > 0 ? 1 : -1;
        m_scrollAngle -= direction * kWheelStep;
        steps -= direction;
    }
    if (steps != 0)
        m_scroll->setValue(m_scroll->value() + steps);
}

// The time under the mouse stays under it, to within the one division a scroll step moves, so
// zooming in on a spot of a long capture lands there.
void CaptureTools::zoomAt(int direction, int x)
{
    const qint64 time = analyser::TimeAtX(m_zoom.level(), m_scroll->value(), x);
    m_zoom.step(direction);
    m_scroll->setValue(analyser::PositionShowing(time, x, m_zoom.level()));
}

void CaptureTools::toolTip(QHelpEvent *event)
{
    const int x = event->pos().x();
    const QString text = readoutAt(x);
    if (text.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return;
    }
    // The tip goes when the mouse leaves the pulse, so the next one gets its own.
    const analyser::WaveformGeometry *shown = m_plot->shownGeometry();
    const analyser::WaveLine &level = shown->trace.at(2 * (analyser::PulseAtX(*shown, x) - 1));
    QToolTip::showText(event->globalPos(), text, m_plot, QRect(level.x1, 0, level.x2 - level.x1, m_plot->height()));
}
