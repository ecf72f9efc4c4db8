#pragma once

#include "analyser/capture.h"
#include "app/settingsfile.h"
#include "instrument/session.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QSpinBox;
class CaptureTools;
class TImage;
class TSpinButton;
class Ttiempos;

// The notebook's analyser page: the shown capture, the plot with its zoom and scroll bar, the
// timing table, the sample period, starting captures and the capture files. It asks the session
// for captures and shows what the session brings; the plot, its scroll bar and position box lie
// on the main window, above the notebook, and are lent to it.
class TAnalyserPage : public QWidget
{
    Q_OBJECT

public:
    TAnalyserPage(instrument::Session &session, TImage *plot, QScrollBar *scroll, QLabel *position);
    ~TAnalyserPage() override;

    // The timing table's window and the capture tools, made after the page with the secondary
    // windows.
    void attachWindows(Ttiempos *timings, CaptureTools *tools);

    // The capture on show, the one value its plot, table and tools show; Durations and RawCapture
    // are its durations and frame (empty for a file) under the page's own names.
    analyser::Capture ShownCapture;
    analyser::DurationArray &Durations = ShownCapture.durations;
    QByteArray &RawCapture = ShownCapture.raw;
    // The period the next capture is requested with (the settings file keeps it).
    quint8 SamplePeriodUs = kDefaultSettings.SamplePeriodUs;
    int ZoomLevel = kDefaultSettings.ZoomLevel;
    int ZoomScale = 200;

    // The frequency page's last reading in hertz: a learned remote's carrier, measured.
    std::optional<double> LastFrequencyHz;

    // From the settings file, and back.
    void setSamplePeriod(quint8 us);
    void setZoomLevel(int level);

    // Fills the plot with the display colour, which the window keeps.
    std::function<QColor()> plotBackground;
    void ClearPlot();

    void FillTimingTable();
    void ClearTimingTable();
    void BitBtn27Click();
    void DrawWaveform();
    void ScrollBar3Change(int position);
    void SpinButton2DownClick();
    void SpinButton2UpClick();
    void SpinButton1DownClick();
    void SpinButton1UpClick();
    void BitBtn12Click();
    void BitBtn18Click();
    // The IR button's capture; false when the session did not take it (not in its reading cycle).
    bool CaptureIr();
    void BitBtn29Click();
    void BitBtn26Click();
    void BitBtn4Click();

    // Takes the capture and shows it in the plot, the timing table and the capture tools.
    void PresentCapture(analyser::Capture capture);

    // The file dialogs of save (true) and load (false); replaceable so tests need no modal dialog.
    std::function<QString(bool save)> fileChooser;

    QPushButton *BitBtn4 = nullptr;
    QPushButton *BitBtn26 = nullptr;
    QPushButton *BitBtn27 = nullptr;
    QFrame *Bevel7 = nullptr;
    QLabel *StaticText12 = nullptr;
    QSpinBox *SpinEdit1 = nullptr;
    QFrame *Bevel6 = nullptr;
    QLabel *StaticText8 = nullptr;
    QLineEdit *Edit2 = nullptr;
    TSpinButton *SpinButton2 = nullptr;
    QFrame *Bevel5 = nullptr;
    QLabel *StaticText9 = nullptr;
    QLineEdit *Edit1 = nullptr;
    TSpinButton *SpinButton1 = nullptr;
    QFrame *Bevel4 = nullptr;
    QLabel *StaticText10 = nullptr;
    QPushButton *BitBtn12 = nullptr;
    QPushButton *BitBtn18 = nullptr;
    QPushButton *BitBtn29 = nullptr;

private:
    void buildControls();
    void RedrawFromStart();
    void StepZoomLevel(int step);
    bool StartCapture(char letter, bool clearTable);
    qint32 SaltosNumber();
    void FollowCaptureControls();

    instrument::Session &m_session;
    TImage *Image1;
    QScrollBar *ScrollBar3;
    QLabel *StaticText11;
    Ttiempos *tiempos = nullptr;
    CaptureTools *captureTools = nullptr;
};
