#pragma once

#include "analyser/capture.h"
#include "analyser/view/capturetools.h"
#include "app/analyserpage.h"
#include "app/settingsfile.h"
#include "app/startup.h"
#include "instrument/session.h"
#include "link/portnames.h"
#include "widgets/richedit.h"
#include "widgets/tabbednotebook.h"

#include <QColor>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QCloseEvent;
class QColorDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QShowEvent;
class QSpinBox;
class QTextEdit;
class QThread;
class QListWidgetItem;

class TConf_FI;
class TConf_Puerto;
class TFormConex;
class TFormLog;
class ReadingsOut;
class AutoReconnect;
class ScpiAction;
class TImage;
class TLED;
class TLEDLabel;
class TSpinButton;
class TStatusBar;
class Ttiempos;

class StartFinisher;

// The port dialog's probe on a thread of its own: it mostly waits on the devices' files.
struct PortProbeRun
{
    explicit PortProbeRun(const QString &folder);
    ~PortProbeRun(); // waits for the thread
    // The probe's list, once the thread is done.
    QList<meterlink::ProbedPort> takePorts();

    const QString folder;
    std::unique_ptr<QThread> thread;
    QList<meterlink::ProbedPort> ports;
};

// The main window: every control under its own name. It shows the instrument's session: its
// handlers turn clicks into the session's requests, its slots turn the session's signals into
// controls.
class TMainForm : public QWidget
{
    Q_OBJECT

public:
    static constexpr int PageCount = 9;

    // Builds the layout, runs FormCreate, then creates the secondary windows in their order, at
    // once or after the first paint (HiddenWindows). The settings file and the COMn links are in settingsFolder; when it is empty, in the
    // working directory.
    explicit TMainForm(const QString &settingsFolder = QString(), QWidget *parent = nullptr,
                       HiddenWindows hidden = HiddenWindows::AtOnce);
    ~TMainForm() override;

    // Makes the secondary windows now if the start left them for after the first paint.
    void FinishStart();

    // Start-up state from the settings file, ending in SelectModeFromPage.
    void FormCreate();
    // Stops a running loop first, then writes the settings file from the dialogs' controls. A
    // failed write is reported; the close goes ahead.
    void FormClose();

    // Where Frecs1.cfg and the COMn links are: the working directory when empty.
    const QString SettingsFolder;
    QString SettingsFilePath() const;
    QString PortFolder() const;

    // The instrument: the link, the polling loop and its state.
    instrument::Session &session() { return m_session; }

private:
    // Made before the secondary windows and gone after them, as the link always was.
    instrument::Session m_session;

public:
    QString PortName = QStringLiteral("COM%1").arg(kDefaultPortNumber);
    QString IfPreset1 = kDefaultSettings.IfPresets[0];
    QString IfPreset2 = kDefaultSettings.IfPresets[1];
    QString IfPreset3 = kDefaultSettings.IfPresets[2];
    QString IfPreset4 = kDefaultSettings.IfPresets[3];
    QString IfPresetIndex = kDefaultSettings.IfPresetIndex;
    QString ReadingText;
    QString UnitText;
    QString IfText;
    // Colours, 0x00BBGGRR
    quint32 DisplayColor = kDefaultSettings.DisplayColor;
    quint32 DigitColor = kDefaultSettings.DigitColor;
    quint32 HighlightColor = kDefaultSettings.HighlightColor;

    // Link (app/mainform_meter.cpp)
    void BitBtn3Click();  // Connect: starts the polling loop
    void BitBtn1Click();  // Disconnect
    void BitBtn20Click(); // the hidden link test
    // Ends a running polling loop at its next wait.
    void RequestStop();
    void PortLost(const QString &reason);

    // Mode, resolution and input
    void TabbedNotebook1Click();
    void SelectModeFromPage();
    void ShowModeName();
    void ApplyMeterConfig();
    void ClearPlot();
    void BitBtn13Click();
    void BitBtn14Click();
    void BitBtn15Click();
    void BitBtn19Click();
    void BitBtn16Click();
    void BitBtn17Click();
    void BitBtn21Click();
    void BitBtn22Click();

    // IF offset
    void ConfFiAceptar();
    void ConfFiCancelar();
    void BitBtn11Click();

    // Generators, counter reset, L/C meter
    void BitBtn24Click();
    void ScrollBar2Change();
    void BitBtn25Click();
    void ScrollBar1Change();
    void BitBtn23Click();
    void BitBtn30Click();
    void BitBtn31Click();
    void BitBtn32Click();

    // Data log
    void BitBtn28Click();

    // Port dialog
    void ConfPuertoFormCreate();
    void ConfPuertoListBox1Click(QListWidgetItem *item);
    void ConfPuertoAceptar();
    void ConfPuertoCancelar();

    // The big display, right-aligned.
    void ShowDisplay(const QString &text);
    QString DisplayText() const;

    void BitBtn7Click(); // "Display"
    void BitBtn8Click(); // "Números"
    void BitBtn9Click(); // "Botones"
    void BitBtn5Click(); // "Config. puerto"
    void BitBtn6Click(); // "Config. F.I."
    void QuitBtnClick();
    void HelpClick(); // F1: the user manual

    // Keys of the main window (F1 and Ctrl+Q work in every window of the program).
    QAction *ConnectAction = nullptr;      // F5, as BitBtn3
    QAction *DisconnectAction = nullptr;   // Mayús+F5, as BitBtn10
    QAction *QuitAction = nullptr;         // Ctrl+Q, as QuitBtnClick
    QAction *HelpAction = nullptr;         // F1
    QAction *NextPageAction = nullptr;     // Ctrl+AvPág
    QAction *PreviousPageAction = nullptr; // Ctrl+RePág
    std::array<QAction *, 9> PageActions {}; // Alt+1 to Alt+9

    // Marking: a button's caption colour, 0x00BBGGRR (black = 0).
    static void MarkButton(QPushButton *button, quint32 bgrColor);
    static quint32 ButtonMark(const QPushButton *button);

    // The display and the unit box take DisplayColor as background and DigitColor as text.
    void ApplyDisplayColors();

    QWidget *page(int index) const { return Pages[size_t(index)]; }

    // Opens the colour dialog with the given colour preselected; nothing when cancelled.
    // Replaceable so that tests need no modal dialog.
    std::function<std::optional<QColor>(QColor initial)> colorPicker;
    // The colour last accepted in the colour dialog: the next opening preselects it.
    quint32 ColorDialogColor = 0;

    // Controls on the window
    QFrame *Bevel1 = nullptr;
    TRichEdit *RichEdit1 = nullptr;
    TImage *Image1 = nullptr;
    QFrame *Bevel3 = nullptr;
    TLEDLabel *LEDLabel1 = nullptr;
    QPushButton *BitBtn28 = nullptr;
    QLabel *StaticText11 = nullptr;
    QScrollBar *ScrollBar3 = nullptr;
    QLineEdit *Edit3 = nullptr;
    TTabbedNotebook *TabbedNotebook1 = nullptr;
    QPushButton *BitBtn3 = nullptr;
    QPushButton *BitBtn10 = nullptr;
    QFrame *Bevel2 = nullptr;
    QPushButton *BitBtn16 = nullptr;
    QPushButton *BitBtn17 = nullptr;
    QPushButton *BitBtn21 = nullptr;
    QPushButton *BitBtn22 = nullptr;
    TStatusBar *StatusBar = nullptr;
    // Outside the client area, never seen
    QPushButton *BitBtn2 = nullptr;
    QPushButton *BitBtn1 = nullptr;

    std::array<QWidget *, PageCount> Pages {};

    // Page 0 "Frecuenc."
    TLED *LED1 = nullptr;
    QLabel *StaticText5 = nullptr;
    QPushButton *BitBtn11 = nullptr;
    QLabel *StaticText4 = nullptr;
    QPushButton *BitBtn13 = nullptr;
    QPushButton *BitBtn14 = nullptr;
    QPushButton *BitBtn15 = nullptr;
    QPushButton *BitBtn19 = nullptr;
    // Page 2 "Contador"
    QPushButton *BitBtn24 = nullptr;
    // Page 4 "Gen. frec."
    QLabel *StaticText2 = nullptr;
    QScrollBar *ScrollBar2 = nullptr;
    QPushButton *BitBtn25 = nullptr;
    // Page 5 "Gen. PWM"
    QLabel *StaticText1 = nullptr;
    QScrollBar *ScrollBar1 = nullptr;
    QPushButton *BitBtn23 = nullptr;
    // Page 6 "L/C meter"
    QFrame *Bevel8 = nullptr;
    QPushButton *BitBtn30 = nullptr;
    QPushButton *BitBtn31 = nullptr;
    QPushButton *BitBtn32 = nullptr;
    // Page 7 "Analiz.": a page of its own, with the shown capture and its controls
    TAnalyserPage *Analyser = nullptr;
    // Page 8 "Config."
    QLabel *StaticText3 = nullptr;
    QPushButton *BitBtn7 = nullptr;
    QPushButton *BitBtn8 = nullptr;
    QPushButton *BitBtn9 = nullptr;
    QPushButton *BitBtn5 = nullptr;
    QPushButton *BitBtn6 = nullptr;
    QPushButton *BitBtn20 = nullptr;

    // Made when a colour button first opens it (its button icons cost a read of the icon
    // theme), then kept: the same dialog for the three buttons.
    QColorDialog *ColorDialog1 = nullptr;
    QColorDialog *colorDialog();

    // Secondary windows: created hidden after FormCreate, in this order, and kept until the
    // main window is destroyed; they go in the reverse order, after the link.
    std::unique_ptr<TFormConex> FormConex;
    std::unique_ptr<TFormLog> FormLog;
    std::unique_ptr<TConf_FI> Conf_FI;
    std::unique_ptr<TConf_Puerto> Conf_Puerto;
    std::unique_ptr<Ttiempos> tiempos;
    ReadingsOut *Readings = nullptr; // recording, statistics, trend chart
    AutoReconnect *Reconnect = nullptr; // "Reconectar automáticamente", on the port lamp's menu
    ScpiAction *Scpi = nullptr;         // "Servidor SCPI", on the port lamp's menu
    // Export, decoding and pictures of the capture, from the plot's and the table's menus.
    CaptureTools *captureTools = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // What the session's signals do to the window.
    void ListenToSession();
    void ReportOpenFailure(const QString &detail);
    void ShowReading(const measure::ShownReading &reading);
    void LogReading();
    void ApplyConfiguration(const wire::InstrumentSettings &settings);
    // The port lamp's tool tip and the statistics' summary: frames no reading came from.
    void ShowDroppedFrames();

    void startPortProbe();
    void awaitPortProbe();
    void buildWindowControls();
    void buildPages();
    void createShortcuts();
    void createSecondaryWindows();
    std::optional<quint32> pickColor();
    void toggleDialog(QWidget *dialog, QPushButton *button);

    void WireMeterHandlers();
    void ShowPlotArea(bool plot);
    std::array<std::pair<QPushButton *, int>, 4> ResolutionButtons() const;
    std::array<std::pair<QPushButton *, int>, 4> InputButtons() const;
    void MarkGroup(const std::array<std::pair<QPushButton *, int>, 4> &group, int code);
    void PressResolution(int code);
    void PressInput(int code);
    void PressInputButton(int code);

    bool m_centred = false;
    bool m_programTurnsPage = false;
    // The port dialog's probe, begun with the main window's construction: it waits on the
    // devices' files while the windows are built. The port dialog's creation, or the main
    // window's first show when the dialog is made after it, takes its list.
    std::unique_ptr<PortProbeRun> m_portProbe;
    std::optional<QList<meterlink::ProbedPort>> m_probedPorts;
    // Watches for the first paint and for input while the secondary windows are still to make.
    StartFinisher *m_startFinisher = nullptr;
};
