#pragma once

#include "analyser/capture.h"
#include "instrument/meterstate.h"
#include "link/seriallink.h"
#include "link/wirecodec.h"
#include "measure/reading.h"

#include <QObject>
#include <QString>

// One instrument on one port: the link, the polling loop and the loop's state. Clients (the
// window, meter-log, a remote-control server) send it typed requests and listen to its signals;
// none of them is asked anything while the loop runs. Qt Core only.
namespace instrument {

// A capture as requested: the input, the " Saltos " number and the sample period that go out
// with it. The capture that comes back is decoded with this period, whatever the client has
// chosen since.
struct CaptureRequest
{
    char input = wire::kCaptureRf; // wire::kCaptureRf, kCaptureIr or kCaptureTtl
    qint32 skipCount = 0;
    int samplePeriodUs = kDefaultSamplePeriodUs;
};

enum class LcMeter { Capacitance, Inductance };

class Session : public QObject
{
    Q_OBJECT
public:
    explicit Session(QObject *parent = nullptr);
    ~Session() override;

    // The loop's state, under the names the loop gives its fields.
    const MeterState &state() const { return m_state; }
    // For tests that stand in for an exchange they do not run.
    MeterState &stateForTest() { return m_state; }

    // The byte pipe: the device, its runs and their waits (reconnecting clients follow a run).
    meterlink::SerialLink &link() { return m_link; }
    const meterlink::SerialLink &link() const { return m_link; }
    bool isActive() const { return m_link.LoopActive; }
    // Replies whose deadline passed since the link was made, and frames dropped as misaligned.
    int missedReplies() const { return m_link.missedDeadlines(); }
    int misalignedFrames() const { return m_link.misalignedFrames(); }
    int droppedFrames() const { return m_link.droppedFrames(); }

    // COMn for the next connection.
    void setPortNumber(int number);

    // The polling loop: the handshake, then poll slots until it is stopped or the link fails. A
    // second start while one runs is refused.
    void start();
    // Disconnect: the port closes at once and the loop ends at its next wait.
    void stop();
    // Ends a running loop at its next wait, the port left to it.
    void requestStop();
    // One handshake, then the port closes again.
    void testLink();

    // Requests. Each queues its command as the one pending: the last one made is the one sent
    // at the next slot. The settings go out as they stand when their bytes are sent.
    void requestMode(int modeCode);
    void requestResolution(int resolutionCode);
    void requestInput(int inputCode);
    void requestSettings(int modeCode, int resolutionCode, int inputCode);
    // The offset and its sign are sent, then the configuration is read back.
    void requestIfOffset(qint32 offsetHz, const QString &sign);
    void requestIfApplied(bool applied);
    void requestGenerator(quint8 code);
    void requestPwm(quint8 duty);
    void requestCounterReset();
    void requestCalibration();
    void requestLcMeter(LcMeter meter);
    // Taken only while the loop is in its reading cycle ("D" pending); false otherwise. A
    // capture AsRequested goes out with its own values, whatever followCapture says meanwhile
    // (a remote client's); one that follows takes the controls' values until its bytes go out.
    enum class CaptureValues { FollowControls, AsRequested };
    bool requestCapture(const CaptureRequest &request, CaptureValues values = CaptureValues::FollowControls);
    // Nothing but readings queued: a client with requests of its own may queue one now.
    bool inReadingCycle() const { return m_state.PendingCommand == wire::Command(wire::kReadData); }

    // What later exchanges take, nothing queued: the mode readings are read under (a client that
    // shows a page of no mode keeps one), the generator code the next settings sequence carries,
    // and the duty and capture values of a request not sent yet (they follow the controls until
    // their bytes go out).
    void followMode(int modeCode);
    void followResolution(int resolutionCode);
    void followGenerator(quint8 code);
    void followPwm(quint8 duty);
    void followCapture(qint32 skipCount, int samplePeriodUs);
    // What a queued "P" or capture sends if nothing changes them before their bytes go out.
    quint8 pendingPwm() const { return m_pwmToSend; }
    const CaptureRequest &pendingCapture() const { return m_capture; }

Q_SIGNALS:
    // The connection's status text: "Esperando respuesta...", "Conectando... n", "Conectado  ",
    // "Desconectado".
    void linkStatus(const QString &text);
    // The port lamp: lit while a command's exchange runs.
    void lampChanged(bool lit);
    // A start while the loop runs.
    void refused();
    // The port would not open; detail says why, in the user's terms.
    void openFailed(const QString &detail);
    // The device vanished while open (told from the event loop).
    void portLost(const QString &reason);
    // A data frame that stands (acknowledged, and nothing behind it where the instrument cannot
    // be speaking), decoded once with the settings it was measured under: shown, then logged.
    void readingReceived(const measure::ShownReading &reading);
    void readingAcknowledged(const measure::ShownReading &reading);
    // A configuration frame; the state holds its codes by now.
    void configurationReceived(const wire::InstrumentSettings &settings);
    // The L/C meter switched: its letter, wire::kCMeter or wire::kLMeter.
    void lcMeterConfirmed(char letter);
    // A capture request went out and its frame is awaited: "Esperando señal de RF..." and the like.
    void captureAwaited(const QString &text);
    // The wait for a capture frame is over, with or without one.
    void captureWaitOver();
    // A capture frame, decoded with the period of its own request.
    void captureReceived(const analyser::Capture &capture);
    // The link test's handshake was answered.
    void linkTestPassed();
    // A reply missed its deadline, or a frame was misaligned, and was dropped: no reading is live
    // until the next one.
    void replyMissed();
    // The loop has ended (stopped, failed or not started).
    void loopEnded();
    // A slot is open and the pending command goes out next: the exchange before it has ended, and
    // a request made now is the one sent.
    void slotOpening();

private:
    friend struct Run;

    MeterState m_state;
    meterlink::SerialLink m_link;
    // The unit of the reading before: a mode that sets none keeps it.
    QString m_unitText;
    // The capture queued with the pending letter; the loop takes a copy when it sends it.
    CaptureRequest m_capture;
    bool m_captureFixed = false; // m_capture is a request's own until the loop takes it
    quint8 m_pwmToSend = 0;
};

} // namespace instrument
