#include "app/mainform.h"

#include "analyser/capture.h"
#include "analyser/view/tiempos.h"
#include "analyser/view/waveformview.h"
#include "app/analyserpage.h"
#include "app/colors.h"
#include "app/controls.h"
#include "app/confpuerto.h"
#include "app/formconex.h"
#include "app/pictures.h"
#include "app/settingsfile.h"
#include "measure/modeselect.h"
#include "measure/readingformat.h"
#include "measure/view/conffi.h"
#include "measure/view/formlog.h"
#include "measure/view/readingsout.h"
#include "widgets/fonts.h"
#include "widgets/led.h"
#include "widgets/messages.h"
#include "widgets/richedit.h"
#include "widgets/spinbutton.h"
#include "widgets/statusbar.h"
#include "widgets/tabbednotebook.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDir>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QScrollBar>
#include <QSpinBox>
#include <QTextEdit>
#include <QThread>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace {

constexpr int ClientWidth = 520;
constexpr int ClientHeight = 335;

QFont windowFont()
{
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(11);
    return f;
}

} // namespace

using namespace controls;

// ---------------------------------------------------------------------------------------------

// ---------------------------------------------------------------------------------------------

// Until the secondary windows are made: makes them after the main window's first paint, or at
// once when input comes first. It sees every event of the application, for that short while.
class StartFinisher : public QObject
{
public:
    explicit StartFinisher(TMainForm *form)
        : QObject(form)
        , m_form(form)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Paint:
            if (watched == m_form && !m_posted) {
                m_posted = true;
                // Queued behind the paint and the flush of the window to the screen.
                QMetaObject::invokeMethod(m_form, &TMainForm::FinishStart, Qt::QueuedConnection);
            }
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::Close:
            m_form->FinishStart(); // the event goes on as usual
            break;
        default:
            break;
        }
        return false;
    }

private:
    TMainForm *m_form;
    bool m_posted = false;
};

TMainForm::TMainForm(const QString &settingsFolder, QWidget *parent, HiddenWindows hidden)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowCloseButtonHint)
    , SettingsFolder(settingsFolder)
{
    startPortProbe();
    m_session.link().CommPortDriver.setWorkingDirectory(SettingsFolder);
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Frecuencímetro"));
    setWindowIcon(pictures::AppIcon());
    setFont(windowFont());
    setFixedSize(ClientWidth, ClientHeight);

    buildWindowControls();
    buildPages();
    createShortcuts();

    colorPicker = [this](QColor initial) -> std::optional<QColor> {
        QColorDialog *dialog = colorDialog();
        dialog->setCurrentColor(initial);
        if (dialog->exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog->selectedColor();
    };

    FormCreate();
    if (hidden == HiddenWindows::AtOnce) {
        createSecondaryWindows();
    } else {
        m_startFinisher = new StartFinisher(this);
    }
}

void TMainForm::FinishStart()
{
    if (!m_startFinisher)
        return;
    // Off at once: the events that making the windows sends must not come back here.
    QCoreApplication::instance()->removeEventFilter(m_startFinisher);
    std::exchange(m_startFinisher, nullptr)->deleteLater();
    createSecondaryWindows();
}

TMainForm::~TMainForm()
{
    m_portProbe.reset();
    // The secondary windows outlive everything that could touch them; their owning members then
    // free them in the reverse order of their creation.
    delete Readings;
    delete captureTools;
}

void TMainForm::buildWindowControls()
{
    Bevel1 = makeBevel(this, "Bevel1", BevelKind::LoweredBox, QRect(8, 10, 505, 135));

    RichEdit1 = new TRichEdit(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setGeometry(17, 18, 488, 82);
    RichEdit1->setReadOnly(true);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    RichEdit1->setAcceptRichText(false);
    RichEdit1->setFocusPolicy(Qt::NoFocus);
    {
        QFont big(QStringLiteral("Arial"));
        big.setPixelSize(64);
        RichEdit1->setFont(big);
        // A default text option survives every setPlainText: each new reading stays
        // right-aligned.
        QTextOption option = RichEdit1->document()->defaultTextOption();
        option.setAlignment(Qt::AlignRight);
        RichEdit1->document()->setDefaultTextOption(option);
        RichEdit1->document()->setDocumentMargin(2);
    }
    RichEdit1->setPlainText(QStringLiteral("- - - - "));

    Image1 = new TImage(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(17, 18, 488, 82);
    Image1->hide();

    Bevel3 = makeBevel(this, "Bevel3", BevelKind::EtchedFrame, QRect(16, 108, 73, 27));

    LEDLabel1 = new TLEDLabel(this);
    LEDLabel1->setObjectName(QStringLiteral("LEDLabel1"));
    LEDLabel1->setColor(lcGreen);
    LEDLabel1->setAlignment(caRight);
    LEDLabel1->setCaption(QStringLiteral("  COM1"));
    LEDLabel1->setGeometry(26, 113, 58, 17);

    BitBtn28 = makeButton(this, "BitBtn28", QStringLiteral("Log."), QRect(110, 110, 59, 26),
                          QStringLiteral("Visualiza los valores leidos"));

    StaticText11 = makeLabel(this, "StaticText11", QStringLiteral("1"), QRect(160, 113, 33, 20),
                             LabelLook::SingleBorder, Qt::AlignRight | Qt::AlignVCenter,
                             QColor(Qt::white));
    StaticText11->hide();

    ScrollBar3 = makeScrollBar(this, "ScrollBar3", 1, 50, 1, QRect(200, 113, 185, 20));
    ScrollBar3->hide();

    Edit3 = makeReadOnlyEdit(this, "Edit3", QRect(408, 108, 96, 27));
    {
        QFont unitFont(QStringLiteral("MS Sans Serif"));
        unitFont.setPixelSize(16);
        Edit3->setFont(unitFont);
        Edit3->setFocusPolicy(Qt::NoFocus);
    }

    TabbedNotebook1 = new TTabbedNotebook(this);
    TabbedNotebook1->setObjectName(QStringLiteral("TabbedNotebook1"));
    TabbedNotebook1->setGeometry(8, 154, 505, 103);

    BitBtn3 = makePictureButton(this, "BitBtn3", pictures::Connect(), QRect(8, 264, 60, 41),
                                QStringLiteral("Conectar con el frecuencímetro"), 28);
    BitBtn10 = makePictureButton(this, "BitBtn10", pictures::Disconnect(), QRect(76, 264, 60, 41),
                                 QStringLiteral("Desconectar del frecuencímetro"), 28);

    Bevel2 = makeBevel(this, "Bevel2", BevelKind::LoweredBox, QRect(152, 264, 361, 41));
    BitBtn16 = makeButton(this, "BitBtn16", measure::InputCaptions()[0].caption, QRect(165, 273, 70, 23),
                          QStringLiteral("Entrada 1"));
    BitBtn17 = makeButton(this, "BitBtn17", measure::InputCaptions()[1].caption, QRect(253, 273, 70, 23),
                          QStringLiteral("Entrada 2"));
    BitBtn21 = makeButton(this, "BitBtn21", measure::InputCaptions()[2].caption, QRect(341, 273, 70, 23),
                          QStringLiteral("Entrada 3"));
    BitBtn22 = makeButton(this, "BitBtn22", measure::InputCaptions()[3].caption, QRect(429, 273, 70, 23),
                          QStringLiteral("Entrada 4"));

    StatusBar = new TStatusBar(this, {50, 130, 120});
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setGeometry(8, 312, 505, 18);
    StatusBar->setPanelText(0, QStringLiteral("COM1"));
    StatusBar->setPanelText(1, QStringLiteral("Desconectado"));
    StatusBar->setPanelText(2, QString());

    // Never seen: both lie outside the client area.
    BitBtn2 = makeButton(this, "BitBtn2", QStringLiteral("Salir"), QRect(1180, 192, 59, 30));
    BitBtn2->setIcon(pictures::Exit());
    BitBtn1 = makeButton(this, "BitBtn1", QStringLiteral("BitBtn1"), QRect(193, 345, 75, 25));
}

void TMainForm::buildPages()
{
    QStringList captions;
    for (const measure::CodeCaption &mode : measure::ModeCaptions())
        captions << mode.caption;
    captions << QStringLiteral("Config.");
    for (int i = 0; i < PageCount; ++i) {
        QWidget *page = nullptr;
        if (i == measure::kAnalyserPage)
            page = Analyser = new TAnalyserPage(m_session, Image1, ScrollBar3, StaticText11);
        else
            page = new QWidget;
        page->setObjectName(QStringLiteral("Page%1").arg(i));
        // The page takes the window's face colour, as the group captions over bevels expect.
        page->setAutoFillBackground(true);
        page->setBackgroundRole(QPalette::Window);
        TabbedNotebook1->addTab(page, captions.at(i));
        Pages[size_t(i)] = page;
    }
    TabbedNotebook1->setCurrentIndex(0);
    Analyser->plotBackground = [this] { return ColorFromBgr(DisplayColor); };

    // Page 0: frequency
    QWidget *p = Pages[0];
    LED1 = new TLED(p);
    LED1->setObjectName(QStringLiteral("LED1"));
    LED1->setColor(lcGreen);
    LED1->setLit(false);
    LED1->setGeometry(32, 13, 12, 13);
    StaticText5 = makeLabel(p, "StaticText5", QStringLiteral(" Offset:"), QRect(51, 11, 110, 17),
                            LabelLook::Sunken, Qt::AlignLeft | Qt::AlignVCenter,
                            QColor(255, 255, 0));
    BitBtn11 = makeButton(p, "BitBtn11", QStringLiteral("Validar Offset"), QRect(51, 38, 110, 25),
                          QStringLiteral("Suma o resta la frecuencia de desplazamiento"));
    StaticText4 = makeLabel(p, "StaticText4", QStringLiteral("Resolución"),
                            QRect(205, 11, 220, 17),
                            LabelLook::Sunken, Qt::AlignCenter, threeDLight(p));
    BitBtn13 = makeButton(p, "BitBtn13", measure::ResolutionCaptions()[0].caption, QRect(205, 38, 52, 25),
                          QStringLiteral("Resolución de 1 Hz"));
    BitBtn14 = makeButton(p, "BitBtn14", measure::ResolutionCaptions()[1].caption, QRect(261, 38, 52, 25),
                          QStringLiteral("Resolución de 10 Hz"));
    BitBtn15 = makeButton(p, "BitBtn15", measure::ResolutionCaptions()[2].caption, QRect(317, 38, 52, 25),
                          QStringLiteral("Resolución de 100 Hz"));
    BitBtn19 = makeButton(p, "BitBtn19", measure::ResolutionCaptions()[3].caption, QRect(373, 38, 52, 25),
                          QStringLiteral("Resolución de 1000 Hz"));

    // Page 2: counter
    BitBtn24 = makeButton(Pages[2], "BitBtn24", QStringLiteral("Reset"), QRect(345, 25, 75, 25));

    // Page 4: frequency generator
    p = Pages[4];
    StaticText2 = makeLabel(p, "StaticText2", QStringLiteral(" 976"), QRect(40, 29, 64, 17),
                            LabelLook::Sunken, Qt::AlignLeft | Qt::AlignVCenter, threeDLight(p));
    ScrollBar2 = makeScrollBar(p, "ScrollBar2", 0, 254, 0, QRect(116, 29, 200, 17));
    BitBtn25 = makeButton(p, "BitBtn25", QStringLiteral("Enviar"), QRect(345, 25, 75, 25));

    // Page 5: PWM generator
    p = Pages[5];
    StaticText1 = makeLabel(p, "StaticText1", QStringLiteral("  0 %"), QRect(40, 29, 64, 17),
                            LabelLook::Sunken, Qt::AlignLeft | Qt::AlignVCenter, threeDLight(p));
    ScrollBar1 = makeScrollBar(p, "ScrollBar1", 0, 100, 0, QRect(116, 29, 200, 17));
    BitBtn23 = makeButton(p, "BitBtn23", QStringLiteral("Enviar"), QRect(345, 25, 75, 25));

    // Page 6: L/C meter
    p = Pages[6];
    Bevel8 = makeBevel(p, "Bevel8", BevelKind::LoweredBox, QRect(168, 12, 305, 50));
    BitBtn30 = makeButton(p, "BitBtn30", QStringLiteral("Calibrate"), QRect(187, 25, 75, 25));
    BitBtn31 = makeButton(p, "BitBtn31", QStringLiteral("C meter"), QRect(283, 25, 75, 25));
    BitBtn32 = makeButton(p, "BitBtn32", QStringLiteral("L meter"), QRect(379, 25, 75, 25));

    // Page 8: configuration
    p = Pages[8];
    StaticText3 = makeLabel(p, "StaticText3", QStringLiteral("Configuración de los colores"),
                            QRect(11, 11, 166, 17), LabelLook::Sunken, Qt::AlignCenter,
                            threeDLight(p));
    BitBtn7 = makeButton(p, "BitBtn7", QStringLiteral("Display"), QRect(11, 36, 55, 25));
    BitBtn8 = makeButton(p, "BitBtn8", QStringLiteral("Números"), QRect(67, 36, 55, 25));
    BitBtn9 = makeButton(p, "BitBtn9", QStringLiteral("Botones"), QRect(123, 36, 55, 25));
    BitBtn5 = makeButton(p, "BitBtn5", QStringLiteral("Config. puerto"), QRect(250, 36, 77, 25));
    BitBtn6 = makeButton(p, "BitBtn6", QStringLiteral("Config. F.I."), QRect(338, 36, 77, 25));
    BitBtn20 = makeButton(p, "BitBtn20", QStringLiteral("Test com."), QRect(282, 4, 75, 25));
    BitBtn20->hide();

    connect(BitBtn7, &QPushButton::clicked, this, &TMainForm::BitBtn7Click);
    connect(BitBtn8, &QPushButton::clicked, this, &TMainForm::BitBtn8Click);
    connect(BitBtn9, &QPushButton::clicked, this, &TMainForm::BitBtn9Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TMainForm::BitBtn5Click);
    connect(BitBtn6, &QPushButton::clicked, this, &TMainForm::BitBtn6Click);

    // Every button of a marking group starts unmarked.
    for (QPushButton *b : {BitBtn13, BitBtn14, BitBtn15, BitBtn19, BitBtn16, BitBtn17, BitBtn21,
                           BitBtn22, BitBtn30, BitBtn31, BitBtn32, BitBtn5, BitBtn6})
        MarkButton(b, 0);
}

void TMainForm::createSecondaryWindows()
{
    // Each creation step runs before the next window exists: the later ones read the state
    // that FormCreate filled in.
    FormConex = std::make_unique<TFormConex>();
    FormLog = std::make_unique<TFormLog>();
    Conf_FI = std::make_unique<TConf_FI>();
    Conf_FI->FormCreate({IfPreset1, IfPreset2, IfPreset3, IfPreset4}, IfPresetIndex);
    Conf_Puerto = std::make_unique<TConf_Puerto>();
    ConfPuertoFormCreate();
    tiempos = std::make_unique<Ttiempos>();
    // The durations start at zero, and the table shows them until the first capture or load.
    tiempos->FillTimingTable(Analyser->Durations);
    Readings = new ReadingsOut(this, RichEdit1, FormLog.get());
    const analyser::ZoomControl zoom {[this] { return Analyser->ZoomLevel; },
                                      [this](int direction) {
                                          if (direction > 0)
                                              Analyser->SpinButton2UpClick();
                                          else
                                              Analyser->SpinButton2DownClick();
                                      }};
    captureTools = new CaptureTools(zoom, Image1, ScrollBar3, tiempos->StringGrid1, this);
    captureTools->showCapture(Analyser->ShownCapture);
    Analyser->attachWindows(tiempos.get(), captureTools);
    // The learning window captures as the IR button does, on the analyser page only, where the
    // instrument is in its analyser mode.
    captureTools->requestIrCapture = [this]() -> QString {
        if (TabbedNotebook1->currentIndex() != measure::kAnalyserPage)
            return QStringLiteral("Las capturas se hacen en la página «Analiz.»: vuelva a ella para capturar.");
        if (!Analyser->CaptureIr())
            return QStringLiteral("No se puede capturar ahora: conecte el frecuencímetro y espere a que lea.");
        return {};
    };
    captureTools->lastFrequencyHz = [this] { return Analyser->LastFrequencyHz; };
    WireMeterHandlers();
}

// ---------------------------------------------------------------------------------------------

void TMainForm::FormCreate()
{
    StatusBar->setPanelText(1, QStringLiteral("Desconectado"));
    StatusBar->setPanelText(2, QString());

    const Settings s = ReadSettingsFile(SettingsFilePath());
    m_session.setPortNumber(s.PortNumber);
    IfPreset1 = s.IfPresets[0];
    IfPreset2 = s.IfPresets[1];
    IfPreset3 = s.IfPresets[2];
    IfPreset4 = s.IfPresets[3];
    IfPresetIndex = s.IfPresetIndex;

    PortName = QStringLiteral("COM") + QString::number(s.PortNumber);
    StatusBar->setPanelText(0, PortName);
    LEDLabel1->setCaption(QStringLiteral(" ") + PortName);

    DisplayColor = s.DisplayColor;
    DigitColor = s.DigitColor;
    HighlightColor = s.HighlightColor;
    ApplyDisplayColors();

    m_session.followGenerator(measure::GeneratorCodeFor(ScrollBar2->value()));

    Analyser->setSamplePeriod(s.SamplePeriodUs);
    Analyser->setZoomLevel(s.ZoomLevel);

    SelectModeFromPage();
}

void TMainForm::FormClose()
{
    RequestStop();

    Settings s;
    s.PortNumber = m_session.state().PortNumber;
    for (int i = 0; i < 4; ++i)
        s.IfPresets[size_t(i)] = Conf_FI->maskText(i + 1);
    const int checked = Conf_FI->checkedIndex();
    s.IfPresetIndex = checked ? QString::number(checked) : QString();
    s.DisplayColor = DisplayColor;
    s.DigitColor = DigitColor;
    s.HighlightColor = HighlightColor;
    s.SamplePeriodUs = Analyser->SamplePeriodUs;
    s.ZoomLevel = Analyser->ZoomLevel;

    const fileio::WriteResult written = WriteSettingsFile(SettingsFilePath(), s);
    if (!written.ok) {
        const QString path =
            QDir::toNativeSeparators(QDir::current().absoluteFilePath(SettingsFilePath()));
        ui::beep();
        ui::showBox(this, ui::Box::Warning,
                    QStringLiteral("No se ha podido guardar la configuración en el archivo "
                                   "\"%1\".")
                        .arg(path),
                    written.error);
    }
}

QString TMainForm::SettingsFilePath() const
{
    return SettingsFolder.isEmpty() ? SettingsFileName : QDir(SettingsFolder).filePath(SettingsFileName);
}

QString TMainForm::PortFolder() const
{
    return SettingsFolder.isEmpty() ? QDir::currentPath() : SettingsFolder;
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // The close handler reads the IF dialog's edits.
    FinishStart();
    FormClose();
    event->accept();
    // The program ends with its main window: no secondary window may keep it alive.
    for (QWidget *w : std::initializer_list<QWidget *> {FormConex.get(), FormLog.get(), Conf_FI.get(),
                                                        Conf_Puerto.get(), tiempos.get()}) {
        if (w)
            w->hide();
    }
    if (captureTools)
        captureTools->hideWindows();
}

void TMainForm::showEvent(QShowEvent *event)
{
    // Before the window reaches the screen: the message for no ports comes before the window,
    // as when the port dialog is made at once. The controls are laid out by now.
    awaitPortProbe();
    if (!m_centred) {
        m_centred = true;
        if (QScreen *s = screen()) {
            const QRect avail = s->availableGeometry();
            const QRect frame = frameGeometry();
            move(avail.center() - QPoint(frame.width() / 2, frame.height() / 2));
        }
    }
    QWidget::showEvent(event);
}

// ---------------------------------------------------------------------------------------------

void TMainForm::ApplyDisplayColors()
{
    const QColor background = ColorFromBgr(DisplayColor);
    const QColor text = ColorFromBgr(DigitColor);
    for (QWidget *w : std::initializer_list<QWidget *> {RichEdit1, Edit3}) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Base, background);
        pal.setColor(QPalette::Text, text);
        w->setPalette(pal);
    }
}

QColorDialog *TMainForm::colorDialog()
{
    if (!ColorDialog1) {
        ColorDialog1 = new QColorDialog(this);
        ColorDialog1->setObjectName(QStringLiteral("ColorDialog1"));
    }
    return ColorDialog1;
}

std::optional<quint32> TMainForm::pickColor()
{
    const std::optional<QColor> chosen = colorPicker(ColorFromBgr(ColorDialogColor));
    if (!chosen || !chosen->isValid())
        return std::nullopt;
    ColorDialogColor = BgrFromColor(*chosen);
    return ColorDialogColor;
}

void TMainForm::BitBtn7Click()
{
    if (const auto c = pickColor()) {
        DisplayColor = *c;
        ApplyDisplayColors();
    }
}

void TMainForm::BitBtn8Click()
{
    if (const auto c = pickColor()) {
        DigitColor = *c;
        ApplyDisplayColors();
    }
}

void TMainForm::BitBtn9Click()
{
    // Marked buttons keep their colour: the new one applies from the next marking on.
    if (const auto c = pickColor())
        HighlightColor = *c;
}

void TMainForm::toggleDialog(QWidget *dialog, QPushButton *button)
{
    if (dialog->isVisible()) {
        dialog->hide();
        MarkButton(button, 0);
    } else {
        dialog->show();
        MarkButton(button, HighlightColor);
    }
}

void TMainForm::BitBtn5Click()
{
    toggleDialog(Conf_Puerto.get(), BitBtn5);
}

void TMainForm::BitBtn6Click()
{
    toggleDialog(Conf_FI.get(), BitBtn6);
}

void TMainForm::QuitBtnClick()
{
    close();
}

void TMainForm::MarkButton(QPushButton *button, quint32 bgrColor)
{
    if (!button)
        return;
    const QColor c = ColorFromBgr(bgrColor);
    QPalette pal = button->palette();
    // A disabled button keeps the greyed caption of its style.
    pal.setColor(QPalette::Active, QPalette::ButtonText, c);
    pal.setColor(QPalette::Inactive, QPalette::ButtonText, c);
    button->setPalette(pal);
}

quint32 TMainForm::ButtonMark(const QPushButton *button)
{
    if (!button)
        return 0;
    return BgrFromColor(button->palette().color(QPalette::Active, QPalette::ButtonText));
}
