/*
 * Runs a window that learns a remote control one button at a time, keeps it in m_remote, and
 * opens, saves and exports it as a file. Learning takes two steps: Capture asks the program for an
 * infrared capture and notes the button's name in m_awaiting, and captureArrived later turns the
 * capture into a button under that name. The handlers change m_remote first and then call refresh,
 * which redraws the list, the carrier fields and the decoding from it, so the widgets hold no
 * second copy of the buttons. Results and input refusals go to the status line, while failures to
 * read, write or export a file open a message box.
 */
#include "analyser/view/learnremote.h"

#include "analyser/capturefile.h"
#include "widgets/messages.h"
#include "widgets/savedialog.h"
#include "widgets/secondarywindow.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The text of one row in the button list, by how far its code could be decoded: raw, a bare NEC
// repeat, or protocol with address and command.
QString summary(const analyser::RemoteButton &b)
{
    const analyser::IrResult d = b.decoded();
    if (!d.recognised())
        return QStringLiteral("%1 \u2014 en bruto").arg(b.name);
    // A NEC repeat frame carries no address or command, so it is named as a repeat instead of
    // being shown with two numbers that mean nothing.
    if (d.protocol == analyser::IrProtocol::NecRepeat)
        return QStringLiteral("%1 \u2014 NEC, solo repetición").arg(b.name);
    // Only the digits are upper-cased, so the prefix stays a small 0x. There is no padding:
    // address 4 and command 26 come out as 0x4 0x1A.
    return QStringLiteral("%1 \u2014 %2 0x%3 0x%4")
        .arg(b.name, analyser::IrProtocolTag(d))
        .arg(QString::number(d.address, 16).toUpper())
        .arg(QString::number(d.command, 16).toUpper());
}

} // namespace

TAprenderMando::TAprenderMando(QWidget *parent)
    : QWidget(parent, SecondaryWindowFlags(Qt::Window))
{
    setObjectName(QStringLiteral("AprenderMando"));
    SetUpSecondaryWindow(this, QStringLiteral("Aprender mando"), QSize(560, 392), QPoint(439, 111));

    // The slot is connected with this window as receiver, which lets Capture ask sender() whether
    // the button was what called it.
    const auto button = [this](const QString &name, const QString &text, void (TAprenderMando::*slot)()) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    NameEdit = new QLineEdit(m_remote.name, this);
    NameEdit->setObjectName(QStringLiteral("NameEdit"));
    NameEdit->setMaxLength(analyser::kMaxButtonNameLength);
    // A name that is refused never reaches m_remote: the field is set back to the stored name,
    // which also shows an accepted name without its outer spaces. Setting the text from code does
    // not emit editingFinished, so this does not call itself again.
    connect(NameEdit, &QLineEdit::editingFinished, this, [this] {
        const QString name = NameEdit->text().trimmed();
        if (analyser::ButtonNameRefusal(name).isEmpty())
            m_remote.name = name;
        NameEdit->setText(m_remote.name);
    });
    ButtonList = new QListWidget(this);
    ButtonList->setObjectName(QStringLiteral("ButtonList"));
    connect(ButtonList, &QListWidget::currentRowChanged, this, &TAprenderMando::selectionChanged);
    ButtonEdit = new QLineEdit(this);
    ButtonEdit->setObjectName(QStringLiteral("ButtonEdit"));
    ButtonEdit->setMaxLength(analyser::kMaxButtonNameLength);
    ButtonEdit->setPlaceholderText(QStringLiteral("nombre del botón"));
    // Return in the name field starts a capture too, but with the field as sender, so it can never
    // act as the cancel that the button turns into.
    connect(ButtonEdit, &QLineEdit::returnPressed, this, &TAprenderMando::Capture);
    CaptureButton = button(QStringLiteral("CaptureButton"), QStringLiteral("Capturar"), &TAprenderMando::Capture);
    RemoveButton = button(QStringLiteral("RemoveButton"), QStringLiteral("Quitar"), &TAprenderMando::Remove);
    DecodingLabel = new QLabel(this);
    DecodingLabel->setObjectName(QStringLiteral("DecodingLabel"));
    DecodingLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    DecodingLabel->setWordWrap(true);
    // Plain text keeps Qt from reading anything that looks like markup as rich text; the status
    // line needs this as well, since it shows typed names and file paths.
    DecodingLabel->setTextFormat(Qt::PlainText);
    DecodingLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    DecodingLabel->setFrameShape(QFrame::StyledPanel);
    CarrierEdit = new QLineEdit(this);
    CarrierEdit->setObjectName(QStringLiteral("CarrierEdit"));
    CarrierEdit->setMaxLength(7);
    connect(CarrierEdit, &QLineEdit::editingFinished, this, &TAprenderMando::carrierEdited);
    MeasureCarrierButton = button(QStringLiteral("MeasureCarrierButton"), QStringLiteral("Leer del frecuencímetro"),
                                  &TAprenderMando::MeasureCarrier);
    FamilyCarrierButton = button(QStringLiteral("FamilyCarrierButton"), QStringLiteral("La de la familia"),
                                 &TAprenderMando::FamilyCarrier);
    CarrierLabel = new QLabel(this);
    CarrierLabel->setObjectName(QStringLiteral("CarrierLabel"));
    OpenButton = button(QStringLiteral("OpenButton"), QStringLiteral("Abrir\u2026"), &TAprenderMando::Open);
    SaveButton = button(QStringLiteral("SaveButton"), QStringLiteral("Guardar\u2026"), &TAprenderMando::Save);
    ExportButton = button(QStringLiteral("ExportButton"), QStringLiteral("Exportar\u2026"), &TAprenderMando::Export);
    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    StatusLabel->setWordWrap(true);
    StatusLabel->setTextFormat(Qt::PlainText);
    StatusLabel->setMinimumHeight(40);
    StatusLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setSpacing(6);
    grid->addWidget(new QLabel(QStringLiteral("Mando:"), this), 0, 0);
    grid->addWidget(NameEdit, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Decodificación del botón:"), this), 0, 2);
    grid->addWidget(ButtonList, 1, 0, 1, 2);
    grid->addWidget(DecodingLabel, 1, 2);
    auto *learn = new QHBoxLayout;
    learn->addWidget(new QLabel(QStringLiteral("Botón:"), this));
    learn->addWidget(ButtonEdit, 1);
    learn->addWidget(CaptureButton);
    learn->addWidget(RemoveButton);
    grid->addLayout(learn, 2, 0, 1, 3);
    auto *carrier = new QHBoxLayout;
    carrier->addWidget(new QLabel(QStringLiteral("Portadora (Hz):"), this));
    carrier->addWidget(CarrierEdit);
    carrier->addWidget(MeasureCarrierButton);
    carrier->addWidget(FamilyCarrierButton);
    carrier->addWidget(CarrierLabel, 1);
    grid->addLayout(carrier, 3, 0, 1, 3);
    auto *files = new QHBoxLayout;
    files->addWidget(OpenButton);
    files->addWidget(SaveButton);
    files->addWidget(ExportButton);
    files->addStretch(1);
    grid->addLayout(files, 4, 0, 1, 3);
    grid->addWidget(StatusLabel, 5, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(1, 1);

    // Has to come after all the widgets are made, because refresh and status write to them without
    // testing for null.
    refresh({});
    status(QStringLiteral("Escriba el nombre de un botón y pulse «Capturar»; luego pulse ese botón del mando ante el "
                          "receptor de infrarrojos."));
}

// Shows a message on the status line, in dark red when it is a warning. The colour starts from the
// window's own palette each time, so an ordinary message after a warning loses the red.
void TAprenderMando::status(const QString &text, bool warning)
{
    StatusLabel->setText(text);
    // The palette's own colours: red for what needs the user's eye.
    QPalette p = palette();
    if (warning)
        p.setColor(QPalette::WindowText, Qt::darkRed);
    StatusLabel->setPalette(p);
}

// Rebuilds everything drawn from m_remote and selects the button named by select; with no match
// nothing is selected, the decoding is empty and removal is disabled. Rows are added in the order
// of m_remote.buttons, so a list row is also an index into it, which the other methods rely on.
void TAprenderMando::refresh(const QString &select)
{
    // Clearing and refilling the list would otherwise run selectionChanged on the way, which
    // overwrites what the user has in ButtonEdit. With the signals held back, the remove button
    // and the decoding have to be set here by hand.
    const QSignalBlocker block(ButtonList);
    ButtonList->clear();
    int row = -1;
    for (qsizetype i = 0; i < m_remote.buttons.size(); ++i) {
        ButtonList->addItem(summary(m_remote.buttons[i]));
        if (m_remote.buttons[i].name == select)
            row = int(i);
    }
    ButtonList->setCurrentRow(row);
    RemoveButton->setEnabled(row >= 0);
    // Zero means that no carrier was measured. The field is then left empty and the carrier in use
    // appears only as its placeholder, so leaving the field untouched does not turn that value
    // into a measured one.
    const bool measured = m_remote.measuredCarrierHz > 0;
    CarrierEdit->setText(measured ? QString::number(m_remote.measuredCarrierHz) : QString());
    CarrierEdit->setPlaceholderText(QString::number(analyser::RemoteCarrierHz(m_remote)));
    CarrierLabel->setText(analyser::RemoteCarrierText(m_remote));
    DecodingLabel->setText(row >= 0 ? analyser::IrResultText(m_remote.buttons[row].decoded()) : QString());
}

// Follows the user's choice in the list; changes made by refresh do not come through here.
void TAprenderMando::selectionChanged()
{
    const int row = ButtonList->currentRow();
    RemoveButton->setEnabled(row >= 0);
    // The row is -1 when nothing is selected.
    if (row < 0 || row >= m_remote.buttons.size()) {
        DecodingLabel->clear();
        return;
    }
    const analyser::RemoteButton &b = m_remote.buttons[row];
    // Capturing again for the selected name replaces its code.
    ButtonEdit->setText(b.name);
    DecodingLabel->setText(analyser::IrResultText(b.decoded()));
}

// Starts waiting for a button's capture, or stops waiting when the button reads as cancel. Return
// pressed while one is awaited makes a new request, and the name now in the field replaces the
// awaited one.
void TAprenderMando::Capture()
{
    // Cancelling only forgets the name; the request already made is not withdrawn. A capture that
    // still comes is ignored by captureArrived because m_awaiting is empty.
    if (!m_awaiting.isEmpty() && sender() == CaptureButton && CaptureButton->text() == QLatin1String("Cancelar")) {
        status(QStringLiteral("Ya no se espera la captura de «%1».").arg(m_awaiting));
        m_awaiting.clear();
        CaptureButton->setText(QStringLiteral("Capturar"));
        return;
    }
    const QString name = ButtonEdit->text().trimmed();
    const QString refusal = analyser::ButtonNameRefusal(name);
    if (!refusal.isEmpty()) {
        ui::beep();
        status(refusal, true);
        return;
    }
    // An empty answer means that the capture was queued. Without a connected requestIrCapture the
    // reason is supplied here, since calling an empty std::function would throw.
    const QString cannot = requestIrCapture ? requestIrCapture() : QStringLiteral("No hay analizador.");
    if (!cannot.isEmpty()) {
        ui::beep();
        status(cannot, true);
        return;
    }
    // Set only once the request is accepted, so a refused name or request leaves an earlier wait
    // as it was.
    m_awaiting = name;
    CaptureButton->setText(QStringLiteral("Cancelar"));
    status(QStringLiteral("Esperando la captura de «%1»: pulse ese botón del mando ante el receptor de infrarrojos.")
               .arg(name));
}

void TAprenderMando::captureArrived(const analyser::Capture &capture)
{
    // Only a capture the instrument has just made from its IR input: not a file, not RF or TTL.
    if (m_awaiting.isEmpty() || capture.raw.isEmpty() || capture.input != wire::kCaptureIr)
        return;
    // Taking the name out ends the wait before the capture is examined, so one request teaches at
    // most one button, and a capture without marks has to be asked for again.
    const QString name = std::exchange(m_awaiting, QString());
    CaptureButton->setText(QStringLiteral("Capturar"));
    const analyser::RemoteButton b = analyser::ButtonFromCapture(name, capture);
    if (b.durationsUs.isEmpty()) {
        ui::beep();
        status(QStringLiteral("La captura de «%1» no tiene ninguna marca: no se guarda.").arg(name), true);
        return;
    }
    const analyser::IrResult decoded = b.decoded();
    // The warnings are worked out while m_remote is still as it was before this capture; after
    // PutButton the new button would be among those it is compared with.
    const QStringList warnings = analyser::LearnWarnings(m_remote, name, decoded);
    analyser::PutButton(m_remote, b);
    refresh(name);
    // Ready for the next name to be typed. This holds because refresh selected the new button
    // without selectionChanged putting its name back in the field.
    ButtonEdit->clear();
    ButtonEdit->setFocus();
    const QString learned = QStringLiteral("«%1» aprendido.").arg(name);
    if (warnings.isEmpty()) {
        status(learned);
        return;
    }
    // Warnings do not undo the learning: the button is already stored, and the user decides
    // whether to capture it again.
    ui::beep();
    status(learned + u' ' + warnings.join(u' '), true);
}

void TAprenderMando::Remove()
{
    const int row = ButtonList->currentRow();
    if (row < 0 || row >= m_remote.buttons.size())
        return;
    // The name is taken along with the button because the message needs it after the entry is
    // gone.
    const QString name = m_remote.buttons.takeAt(row).name;
    refresh({});
    status(QStringLiteral("«%1» quitado.").arg(name));
}

// Takes a carrier typed by hand. An empty field means going back to the family's carrier; anything
// that is not a whole number within the limits leaves the stored value alone.
void TAprenderMando::carrierEdited()
{
    const QString text = CarrierEdit->text().trimmed();
    if (text.isEmpty()) {
        FamilyCarrier();
        return;
    }
    bool ok = false;
    const int hz = text.toInt(&ok);
    if (!ok || hz < analyser::kMinCarrierHz || hz > analyser::kMaxCarrierHz) {
        ui::beep();
        status(QStringLiteral("La portadora es un número de hercios de %1 a %2.")
                   .arg(analyser::kMinCarrierHz)
                   .arg(analyser::kMaxCarrierHz),
               true);
        refresh(m_awaiting);
        return;
    }
    m_remote.measuredCarrierHz = hz;
    // The selection is carried over by name, read before refresh clears the list. Rows match
    // m_remote.buttons one to one, so only -1 needs testing.
    const int row = ButtonList->currentRow();
    refresh(row >= 0 ? m_remote.buttons[row].name : QString());
}

void TAprenderMando::MeasureCarrier()
{
    // Both a lastFrequencyHz that was never connected and one with no reading yet end up as an
    // empty optional.
    const std::optional<double> hz = lastFrequencyHz ? lastFrequencyHz() : std::nullopt;
    if (!hz) {
        ui::beep();
        status(QStringLiteral("Aún no hay ninguna lectura en la página de frecuencia: mida allí la portadora y vuelva."),
               true);
        return;
    }
    // Rounded before the limits are tested, so the value tested is the value stored: 37999.6
    // becomes 38000. It stays a long long until it has passed, so a reading far too large for an
    // int is refused before the conversion.
    const long long rounded = std::llround(*hz);
    if (rounded < analyser::kMinCarrierHz || rounded > analyser::kMaxCarrierHz) {
        ui::beep();
        status(QStringLiteral("La última lectura de frecuencia, %1 Hz, no es una portadora de infrarrojos (de %2 a %3 Hz).")
                   .arg(rounded)
                   .arg(analyser::kMinCarrierHz)
                   .arg(analyser::kMaxCarrierHz),
               true);
        return;
    }
    m_remote.measuredCarrierHz = int(rounded);
    const int row = ButtonList->currentRow();
    refresh(row >= 0 ? m_remote.buttons[row].name : QString());
    status(QStringLiteral("Portadora tomada de la última lectura de frecuencia: %1 Hz.").arg(rounded));
}

// Drops the measured carrier: with zero stored, refresh shows the one RemoteCarrierHz gives for
// the remote.
void TAprenderMando::FamilyCarrier()
{
    m_remote.measuredCarrierHz = 0;
    const int row = ButtonList->currentRow();
    refresh(row >= 0 ? m_remote.buttons[row].name : QString());
}

// The path to write and the index of the filter picked, or nothing when the dialog is cancelled. A
// saveChooser, when set, replaces the dialog and is not given the suggested file name.
std::optional<std::pair<QString, int>> TAprenderMando::chooseSave(const QString &caption, const QString &stem,
                                                                 const QStringList &filters)
{
    if (saveChooser)
        return saveChooser(caption, filters);
    const ui::SaveChoice chosen = ui::ChooseSaveFile(this, {caption, stem, filters});
    if (chosen.path.isEmpty())
        return std::nullopt;
    return std::make_pair(chosen.path, chosen.filter);
}

void TAprenderMando::Open()
{
    QString path;
    if (openChooser) {
        path = openChooser();
    } else {
        path = QFileDialog::getOpenFileName(this, QStringLiteral("Abrir mando"), QString(),
                                            QStringLiteral("Mando aprendido (*.mando);;Todos los archivos (*)"));
    }
    if (path.isEmpty())
        return;
    // Read into a value of its own, so a file that cannot be read leaves the current remote and
    // any awaited capture untouched.
    const analyser::RemoteFileResult read = analyser::ReadRemoteFile(path);
    if (!read.ok) {
        ui::showBox(this, ui::Box::Warning, QStringLiteral("No se puede abrir el mando %1").arg(path), read.error);
        return;
    }
    m_remote = read.remote;
    // A wait begun for the previous remote must end here, or the next capture would be put into
    // the one just opened.
    m_awaiting.clear();
    CaptureButton->setText(QStringLiteral("Capturar"));
    NameEdit->setText(m_remote.name);
    refresh(m_remote.buttons.isEmpty() ? QString() : m_remote.buttons.first().name);
    status(QStringLiteral("Mando «%1» abierto: %2 botones.").arg(m_remote.name).arg(m_remote.buttons.size()));
}

void TAprenderMando::Save()
{
    // With a single filter the index says nothing, so only the path is used below.
    const auto choice = chooseSave(QStringLiteral("Guardar mando"), m_remote.name,
                                   {QStringLiteral("Mando aprendido (*.mando)")});
    if (!choice)
        return;
    const fileio::WriteResult written = analyser::WriteFileContents(choice->first, analyser::FormatRemoteFile(m_remote));
    if (!written.ok) {
        ui::showBox(this, ui::Box::Error, QStringLiteral("No se ha podido guardar el mando en %1").arg(choice->first),
                    written.error);
        return;
    }
    status(QStringLiteral("Mando guardado en %1.").arg(choice->first));
}

void TAprenderMando::Export()
{
    const QStringList filters = analyser::RemoteExportFilters();
    const auto choice = chooseSave(QStringLiteral("Exportar mando"), m_remote.name, filters);
    if (!choice)
        return;
    // The format told by the file's path wins over the filter picked in the dialog. Otherwise the
    // index is clamped to the list, so with three filters 5 becomes 2 and -1 becomes 0. This needs
    // the filters in the same order as the values of RemoteFormat, and at least one of them.
    const analyser::RemoteFormat format = analyser::RemoteFormatFor(choice->first)
                                              .value_or(analyser::RemoteFormat(std::clamp(choice->second, 0, int(filters.size()) - 1)));
    // Asked before anything is written, so a remote that the format cannot hold leaves the chosen
    // file as it was.
    const QString refusal = analyser::RemoteExportRefusal(format, m_remote);
    if (!refusal.isEmpty()) {
        ui::beep();
        ui::showBox(this, ui::Box::Warning, QStringLiteral("No se puede exportar el mando"), refusal);
        return;
    }
    const fileio::WriteResult written
        = analyser::WriteFileContents(choice->first, analyser::FormatRemote(format, m_remote));
    if (!written.ok) {
        ui::showBox(this, ui::Box::Error, QStringLiteral("No se ha podido exportar el mando a %1").arg(choice->first),
                    written.error);
        return;
    }
    status(QStringLiteral("Mando exportado a %1 (portadora %2).").arg(choice->first, analyser::RemoteCarrierText(m_remote)));
}
