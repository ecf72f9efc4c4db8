#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <limits>

namespace analyser {

enum class IrProtocol { None, Nec, NecExtended, NecRepeat, Rc5, Sirc, Rc6, Samsung, Jvc, Sharp, Ev1527, Pt2262 };

struct IrResult
{
    IrProtocol protocol = IrProtocol::None;
    int bits = 0;         // 32 for NEC and Samsung, 14 for RC-5, 12, 15 or 20 for SIRC, 16 for RC-6 mode
                          // 0 and JVC, 32 for RC-6 mode 6A, 15 for Sharp, 24 for the 433 MHz codes
    quint32 address = 0;  // 16 bits for extended NEC; the 20-bit code of EV1527
    quint32 command = 0;  // RC-5 commands 64..127 have their field bit cleared; EV1527's 4 data bits
    quint32 extended = 0; // the third field of 20-bit SIRC; RC-6 mode 6A's customer code
    int toggle = -1;      // RC-5 and RC-6 only
    int offPercent = 0;   // a NEC-family frame off its timings, decoded by its structure: how far, else 0
    QString offTimings;   // and the widths it was sent with
    int repeats = 0;      // NEC repeat codes, or the same frame again, after the first frame
    int cutRepeats = 0;   // of the repeats, those the edges of a 433 MHz capture cut short
    int periodUs = 0;     // the 433 MHz codes' time unit T, as measured
    QString digits;       // PT2262's twelve tri-state digits 0, 1 and F
    int firstPulse = 0;   // pulse numbers of the first frame, from its leader to its last mark
    int lastPulse = 0;
    QString reason;       // why nothing was recognised

    bool recognised() const { return protocol != IrProtocol::None; }
};

// Usual decoding tolerance of every nominal timing, in percent either way.
inline constexpr int kIrTolerancePercent = 25;
// A space this long ends a frame: longer than any space inside a frame of these protocols.
inline constexpr qint64 kIrGapUs = 8000;
// For data known to end in the idle line (a file holds no record of how the capture ended).
inline constexpr qint64 kIrEndsInSilence = std::numeric_limits<qint32>::max();

// Durations in microseconds, marks (carrier on) at odd pulse numbers, as the plot's high level.
// tailUs is how long the level after the last pulse is known to have lasted: a frame that runs
// into the end of the data counts as cut off unless that level is a space of at least kIrGapUs.
// The first frame is looked for anywhere in the capture: at its start or after any gap.
IrResult DecodeIr(const QList<qint32> &durationsUs, qint64 tailUs);

// The fixed codes of 433 MHz remotes (EV1527, PT2262): a sync of 1 and 31 time units, then 24
// bits of 1 and 3 units (a zero) or 3 and 1 (a one), found anywhere in the capture.
IrResult DecodeRf(const QList<qint32> &durationsUs, qint64 tailUs);

// A capture whose input is not known (a file): every family, infrared and 433 MHz. When none fits,
// the reason gives the infrared decoding's and the radio one's.
IrResult DecodeAny(const QList<qint32> &durationsUs, qint64 tailUs);

// How long the line is known to have stayed in the level after the last closed pulse of a capture
// frame: its run of unclosed zero bytes. Only an open space counts: an open mark (or a frame that
// filled up at an edge) means the capture ended in the middle of the train, 0.
qint64 CaptureTailUs(const QByteArray &raw96, int samplePeriodUs);

// "Protocolo: ..." and the fields, one per line; "Protocolo: no reconocido" and "Motivo: ...".
QString IrResultText(const IrResult &result);

// A short name for files and configurations: "NEC", "RC6", "SIRC12", "EV1527" and so on.
QString IrProtocolTag(const IrResult &result);

} // namespace analyser
