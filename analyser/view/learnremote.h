#pragma once

#include "analyser/capture.h"
#include "analyser/remote.h"
#include "analyser/remoteexport.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// "Aprender mando": a whole remote learned button by button from the IR captures, saved as one
// file and exported whole for the tools and devices that send it.
class TAprenderMando : public QWidget
{
    Q_OBJECT

public:
    explicit TAprenderMando(QWidget *parent = nullptr);

    // Every capture the analyser shows comes through here; while a button waits for its capture
    // the next one from the IR input becomes that button.
    void captureArrived(const analyser::Capture &capture);

    const analyser::Remote &remote() const { return m_remote; }
    bool awaitingCapture() const { return !m_awaiting.isEmpty(); }

    // The seams to the rest of the program. requestIrCapture queues the capture as the page's IR
    // button does and returns why it could not, or an empty text; lastFrequencyHz is the
    // frequency page's last reading.
    std::function<QString()> requestIrCapture;
    std::function<std::optional<double>()> lastFrequencyHz;
    // Replaceable so tests need no modal dialog: a file to open, and a file to save with the index
    // of the dialog's filter.
    std::function<QString()> openChooser;
    std::function<std::optional<std::pair<QString, int>>(const QString &caption, const QStringList &filters)> saveChooser;

    QLineEdit *NameEdit = nullptr;
    QListWidget *ButtonList = nullptr;
    QLineEdit *ButtonEdit = nullptr;
    QPushButton *CaptureButton = nullptr;
    QPushButton *RemoveButton = nullptr;
    QLabel *DecodingLabel = nullptr;
    QLineEdit *CarrierEdit = nullptr;
    QPushButton *MeasureCarrierButton = nullptr;
    QPushButton *FamilyCarrierButton = nullptr;
    QLabel *CarrierLabel = nullptr;
    QPushButton *OpenButton = nullptr;
    QPushButton *SaveButton = nullptr;
    QPushButton *ExportButton = nullptr;
    QLabel *StatusLabel = nullptr;

    void Capture();
    void Remove();
    void MeasureCarrier();
    void FamilyCarrier();
    void Open();
    void Save();
    void Export();

private:
    void carrierEdited();
    void selectionChanged();
    void refresh(const QString &select);
    void status(const QString &text, bool warning = false);
    std::optional<std::pair<QString, int>> chooseSave(const QString &caption, const QString &stem,
                                                      const QStringList &filters);

    analyser::Remote m_remote;
    QString m_awaiting; // the button whose capture is awaited
};
