#pragma once

#include "analyser/capture.h"
#include "analyser/captureexport.h"
#include "analyser/irdecode.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QAction;
class QHelpEvent;
class QLabel;
class QScrollBar;
class QWheelEvent;
class TAprenderMando;
class TImage;

namespace analyser {

// The page's zoom, which the wheel goes through so that the zoom buttons' handler stays its one
// record: the level shown, and what the buttons do (+1 zooms in, -1 out).
struct ZoomControl
{
    std::function<int()> level;
    std::function<void(int direction)> step;
};

// Where the decoding window goes: beside the main window's frame, to its right, or to its left
// when the right side runs off the screen, below it when neither side has room; never over it.
QPoint DecodeWindowPlace(const QRect &mainFrame, const QSize &windowFrame, const QRect &screen);

} // namespace analyser

// The decoding of the last capture, in a small window of its own that follows new captures.
class TDecodificacionIR : public QWidget
{
    Q_OBJECT

public:
    explicit TDecodificacionIR(QWidget *parent = nullptr);
    void showResult(const QString &text);
    QString resultText() const;

    QLabel *Label1 = nullptr;
};

// Takes a capture further than the page does: the right-click menus of the plot and of the
// timing table (export, infrared decoding, the plot as a picture), the readout under the mouse
// and the wheel over the plot. Scrolling and zooming go through the scroll bar and the zoom
// buttons' handlers, so those stay the one record of where the plot is.
class CaptureTools : public QObject
{
    Q_OBJECT

public:
    CaptureTools(analyser::ZoomControl zoom, TImage *plot, QScrollBar *scroll, QWidget *table,
                 QWidget *dialogParent);
    ~CaptureTools() override;

    // The capture shown from now on (one from the 433 MHz input decodes as a remote first). The
    // value stays its holder's: the tools read it where it is, until the next one is handed in.
    void showCapture(const analyser::Capture &capture);

    void ExportCapture();
    void DecodeIr();
    void DecodeRf();
    void SaveImage();
    void CopyImage();
    void LearnRemote();
    void hideWindows();

    // The tool tip over column x of the plot as it is drawn; empty where no pulse is.
    QString readoutAt(int x) const;

    QAction *ExportAction = nullptr;
    QAction *DecodeAction = nullptr;
    QAction *DecodeRfAction = nullptr;
    QAction *SaveImageAction = nullptr;
    QAction *CopyImageAction = nullptr;
    QAction *LearnAction = nullptr;
    TDecodificacionIR *DecodeWindow = nullptr; // made at the first decoding
    TAprenderMando *LearnWindow = nullptr;     // made when first asked for

    // What the learning window needs of the program: the IR capture queued as the page's IR
    // button queues it (the reason when it cannot be), and the frequency page's last reading.
    std::function<QString()> requestIrCapture;
    std::function<std::optional<double>()> lastFrequencyHz;

    // Replaceable so tests need no modal dialog: the export file with its dialog filter's format,
    // and the picture's file.
    std::function<std::optional<std::pair<QString, analyser::ExportFormat>>()> exportChooser;
    std::function<QString()> imageChooser;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showDecoding();
    void openDecodeWindow();
    void placeBeside(QWidget *window);
    analyser::IrResult decoding() const;
    void wheel(QWheelEvent *event);
    void toolTip(QHelpEvent *event);
    void zoomAt(int direction, int x);

    static const analyser::Capture kNoCapture;
    const analyser::Capture *m_capture = &kNoCapture;
    analyser::ZoomControl m_zoom;
    TImage *m_plot = nullptr;
    QScrollBar *m_scroll = nullptr;
    QWidget *m_dialogParent = nullptr;
    int m_scrollAngle = 0; // wheel turns not yet worth a whole step (fine-grained wheels)
    int m_zoomAngle = 0;
    bool m_rfAsked = false;   // the window shows the 433 MHz decoding because it was asked for
};
