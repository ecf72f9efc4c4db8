#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <array>

// The instrument's wire format: value bytes, frame layouts, command letters and code tables.
// Qt Core only, so the polling loop, tools and tests share it without a port or a window.
namespace wire {

// Handshake and command letters.
inline constexpr char kProbe = 'O';
inline constexpr char kProbeAccepted = 'K';
inline constexpr char kReadData = 'D';
inline constexpr char kReadConfig = 'C';
inline constexpr char kAck = 'x';
inline constexpr char kSettings = 'V';
inline constexpr char kGenerator = 'F';
inline constexpr char kPwm = 'P';
inline constexpr char kResetCounter = 'R';
inline constexpr char kCalibrate = 'A';
inline constexpr char kCMeter = 'c';
inline constexpr char kLMeter = 'l';
inline constexpr char kCaptureRf = 'r';
inline constexpr char kCaptureIr = 'i';
inline constexpr char kCaptureTtl = 't';

// A letter as PendingCommand holds it and the wire carries it.
inline QByteArray Command(char letter)
{
    return QByteArray(1, letter);
}

// Status bytes that open a poll slot.
inline constexpr quint8 kStatusConfigChanged = '$';
inline constexpr quint8 kStatusLongRange = 'L';
// A status byte below this opens no slot and sends the front-end back to the handshake.
inline constexpr quint8 kLowestSlotStatus = 15;

// A status byte that opens a poll slot (an empty one, left by a stopped wait, opens none).
bool OpensSlot(const QByteArray &status);

inline constexpr int kDataFrameSize = 8;
inline constexpr int kConfigFrameSize = 10;
inline constexpr int kSettingsSequenceSize = 10;
// Byte positions in the configuration frame and the settings sequence, which share one layout;
// the IF offset takes four bytes from kIfOffsetByte on.
inline constexpr int kResolutionByte = 0;
inline constexpr int kModeByte = 1;
inline constexpr int kInputByte = 2;
inline constexpr int kIfOffsetByte = 3;
inline constexpr int kIfFlagsByte = 7;
inline constexpr int kGeneratorByte = 8;
inline constexpr int kPwmByte = 9;
inline constexpr int kCaptureRequestSize = 3;
inline constexpr int kCaptureFrameSize = 96;

// Bits of the IF flags byte.
inline constexpr quint8 kIfNotApplied = 128;
inline constexpr quint8 kIfPlus = 64;

// First four bytes, least significant first; a fourth byte of 128 or more counts as 127, so the
// result is never negative. Missing bytes count as 0.
qint32 DecodeWireValue(const QByteArray &bytes);

// Bytes in sending order; a negative value gives four zeros.
std::array<quint8, 4> EncodeWireValue(qint32 value);

// The instrument's settings: what the configuration frame (the reply to "C") reports and the
// settings sequence (the ten bytes after "V") sets, in the same layout. Codes go out as their
// low bytes.
struct InstrumentSettings
{
    int resolution = 0, mode = 0, input = 0;
    qint32 ifOffsetHz = 0;
    bool ifApplied = false;
    bool ifPlus = false;
    quint8 generator = 0, pwm = 0;
};

// Missing bytes count as 0; bytes beyond the tenth are ignored.
InstrumentSettings DecodeConfigFrame(const QByteArray &tenBytes);

struct IfFlags
{
    bool applied = false;
    bool plus = false;
};
quint8 EncodeIfFlags(bool applied, bool plus);
IfFlags DecodeIfFlags(quint8 flags);

// Byte index (0..9) of the sequence: the sender takes each byte from the settings as they stand
// when it goes out, so a change made during the exchange is sent.
quint8 SettingsSequenceByte(const InstrumentSettings &settings, int index);
QByteArray EncodeSettingsSequence(const InstrumentSettings &settings);

// log2 of the period plus 1 for 2, 4, ..., 64 us. Other periods (only a hand-edited settings file
// gives them) take the code of the largest table period not above them, clamped to 2..64.
quint8 SamplePeriodCode(int samplePeriodUs);

// The three bytes that follow "r", "i" or "t": the two low bytes of the " Saltos " number, then
// the sample-period code. The per-byte form lets the sender read the period when its byte goes out.
quint8 CaptureRequestByte(qint32 saltos, int samplePeriodUs, int index);
QByteArray EncodeCaptureRequest(qint32 saltos, int samplePeriodUs);

// Mode codes, one bit per mode. Frequency is the only one with resolutions, the L/C meter's frame
// carries text and the analyser captures instead of reading.
inline constexpr int kModeFrequency = 1;
inline constexpr int kModePeriod = 2;
inline constexpr int kModeCounter = 4;
inline constexpr int kModeTachometer = 8;
inline constexpr int kModeGenerator = 16;
inline constexpr int kModePwm = 32;
inline constexpr int kModeLcMeter = 64;
inline constexpr int kModeAnalyser = 128;

// A mode byte above 128 counts as that value minus 128.
constexpr int ReducedModeCode(int modeCode)
{
    return modeCode > kModeAnalyser ? modeCode - kModeAnalyser : modeCode;
}

} // namespace wire
