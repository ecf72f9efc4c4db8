#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace sim {

// The settings the front-end can change with "V" and reads back with "C".
struct InstrumentConfig
{
    int resolution = 1; // 1, 2, 4, 8: 1 Hz to 1 kHz
    int mode = 1;       // 1, 2, 4, ..., 128
    int input = 2;      // 1 prescaler, 2 "0 - 50 MHz", 4 TTL, 8 tachometer
    quint32 ifOffsetHz = 10700000;
    bool ifPlus = false;    // the offset is added (else subtracted)
    bool ifApplied = false; // the offset is applied to frequency readings
    quint8 generator = 255;
    quint8 pwmDuty = 50;

    bool operator==(const InstrumentConfig &) const = default;
};

// One served poll slot, as seen by the instrument.
struct SlotRecord
{
    char status = 0;
    char letter = 0;
    QByteArray received; // bytes from the front-end after the letter
    QByteArray sent;     // bytes the instrument sent after the letter
};

// The instrument's side of the wire protocol, as a deterministic state machine without I/O or
// clock. Whoever drives it decides when the instrument speaks on its own (wake byte, status byte,
// capture frame) and feeds it every byte the front-end sends; each call returns the bytes the
// instrument answers. Everything it did not expect goes to problems().
class Instrument
{
public:
    enum class Phase {
        Handshake,           // the instrument sends a wake byte next
        AwaitProbe,          // wake byte sent, "O" expected
        Ready,               // between slots: the instrument sends a status byte next
        AwaitCommand,        // status byte sent, a command letter expected
        AwaitAck,            // data or configuration frame sent, "x" expected
        AwaitSettings,       // "V": settings byte settingsIndex() expected
        AwaitValue,          // "F" or "P": the value byte expected
        AwaitCaptureRequest, // "i", "r", "t": request byte captureIndex() expected
        Capturing,           // the capture frame follows once a signal has been seen
    };

    static constexpr char kWakeByte = 0x00;
    static constexpr char kStatusByte = 'S';
    static constexpr int kCaptureFrameSize = 96;
    // From this period on readings go out in microseconds with status "L".
    static constexpr qint64 kLongRangeNs = 100'000'000;

    Instrument();

    Phase phase() const { return m_phase; }
    // True when the next step is the instrument's own (wake, status byte or capture frame).
    bool speaksNext() const;

    QByteArray wake();          // Handshake or AwaitProbe (a repeat): the wake byte
    QByteArray nextStatus();    // Ready: the status byte that opens a slot
    QByteArray finishCapture(); // Capturing: the 96-byte capture frame
    QByteArray receive(char byte);
    QByteArray receive(const QByteArray &bytes);
    // The awaited byte never came: back to the handshake. Reported as a problem only inside a
    // fixed-length sequence, which the front-end sends without pausing.
    void timeout();
    // The instrument lost its place (a reply it could not finish): it drops the slot and starts
    // its handshake again with a wake byte.
    void restartHandshake();

    // Scripting.
    void setHandshakeAnswers(const QList<char> &answers) { m_handshakeAnswers = answers; }
    void queueStatusBytes(const QByteArray &bytes) { m_statusQueue += bytes; }
    void setLcReply(char c) { m_lcReply = c; } // 0: confirm with the letter received

    // Instrument state. setConfig() presets silently; changeConfig() is a change made at the
    // instrument itself, announced to the front-end with status "$".
    InstrumentConfig config() const { return m_config; }
    void setConfig(const InstrumentConfig &config) { m_config = config; }
    void changeConfig(const InstrumentConfig &config);
    quint32 counter() const { return m_counter; }
    void setCounter(quint32 value) { m_counter = value; }
    char lcFunction() const { return m_lcFunction; } // 'L' or 'C'
    void setLcFunction(char function) { m_lcFunction = function; }
    bool lcCalibrated() const { return m_lcCalibrated; }
    void setLcCalibrated(bool calibrated) { m_lcCalibrated = calibrated; }
    // The L/C meter's eight display bytes as given (a garbled display); empty: its own.
    void setLcText(const QByteArray &text) { m_lcTextGiven = text; }
    int samplePeriodCode() const { return m_samplePeriodCode; } // of the last capture request
    int saltos() const { return m_saltos; }                     // of the last capture request
    char captureInput() const { return m_captureInput; }        // 'i', 'r' or 't'

    // The signals at the inputs.
    void setSignalHz(quint32 hz) { m_signalHz = hz; }
    void setPeriodNs(qint64 ns) { m_periodNs = ns; }

    int settingsIndex() const { return m_index; }
    int captureIndex() const { return m_index; }

    QStringList problems() const { return m_problems; }
    const QList<SlotRecord> &slotLog() const { return m_log; }
    int slotsServed() const { return int(m_log.size()); }
    int resyncs() const { return m_resyncs; }
    // The value of every data frame the instrument answered with, cut ones included.
    const QList<quint32> &readingsSent() const { return m_readingsSent; }

    // The infrared remote whose frame a capture sees.
    enum class Remote { Nec, NecExtended, Rc5, Sirc12, Sirc15, Sirc20, Rc6, Samsung, Jvc, Sharp };
    void setRemote(Remote remote) { m_remote = remote; }
    Remote remote() const { return m_remote; }
    // "nec", "nec-ext", "rc5", "sirc12", "sirc15", "sirc20", "rc6", "samsung", "jvc", "sharp".
    static bool remoteFromName(const QString &name, Remote *remote);

    // The pulse train of an infrared remote in microseconds, first duration a mark.
    static QList<int> remoteFrameUs(Remote remote = Remote::Nec);

    // The 433 MHz remote an RF capture sees; none: the infrared remote's train, as on the other inputs.
    enum class RfRemote { None, Ev1527, Pt2262 };
    void setRfRemote(RfRemote remote) { m_rfRemote = remote; }
    RfRemote rfRemote() const { return m_rfRemote; }
    // "ev1527", "pt2262".
    static bool rfRemoteFromName(const QString &name, RfRemote *remote);
    // A fixed-code burst: the frame again and again while the button is held.
    static QList<int> rfFrameUs(RfRemote remote);
    // A TTL capture sees a steady pulse train instead of the infrared remote's frame.
    void setTtlTrain(bool on) { m_ttlTrain = on; }
    bool ttlTrain() const { return m_ttlTrain; }
    static QList<int> ttlTrainUs();
    static QByteArray encodeCapture(const QList<int> &durationsUs, int periodUs);

    // Every reading differs from the one before (the drift alone repeats values now and then).
    void setChangingReadings(bool on) { m_changingReadings = on; }

private:
    QByteArray probe();
    QByteArray command(char letter);
    QByteArray settingsByte(quint8 byte);
    QByteArray valueByte(quint8 byte);
    QByteArray captureRequestByte(quint8 byte);
    QByteArray reply(const QByteArray &bytes);
    void finishSlot();
    void abandonSlot(Phase next);
    void problem(const QString &text);
    QString where() const;

    void prepareReading();
    QByteArray dataFrame() const;
    QByteArray configFrame() const;
    QByteArray lcText() const;
    int jitter(int amplitude);

    Phase m_phase = Phase::Handshake;
    InstrumentConfig m_config;
    bool m_configDirty = false;
    quint32 m_counter = 0;
    char m_lcFunction = 'C';
    bool m_lcCalibrated = false;
    int m_samplePeriodCode = 0;
    int m_saltos = 0;
    char m_captureInput = 0;
    Remote m_remote = Remote::Nec;
    RfRemote m_rfRemote = RfRemote::None;
    bool m_ttlTrain = false;

    quint32 m_signalHz = 10700000;
    qint64 m_periodNs = 20'000'000; // mains
    quint32 m_rpm = 2400;
    quint32 m_seed = 20240611;
    int m_wander = 0;

    // The reading taken when the status byte went out, so both agree on the range.
    quint32 m_readingValue = 0;
    bool m_readingLong = false;
    QByteArray m_readingText;
    bool m_changingReadings = false;
    QByteArray m_lcTextGiven;

    QList<char> m_handshakeAnswers;
    QByteArray m_statusQueue;
    char m_lcReply = 0;

    bool m_inSlot = false;
    SlotRecord m_current;
    char m_valueFor = 0;
    int m_index = 0;
    QByteArray m_sequence;
    quint32 m_invalidSettings = 0;

    QList<SlotRecord> m_log;
    QList<quint32> m_readingsSent;
    QStringList m_problems;
    int m_resyncs = 0;
};

} // namespace sim
