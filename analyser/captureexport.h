#pragma once

#include "analyser/capture.h"
#include "analyser/irdecode.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace analyser {

// One entry of a capture as the timing table numbers it and the plot draws it: odd numbers at
// the high level, each starting where the one before it ends.
struct Pulse
{
    int number = 0;
    bool high = true;
    qint64 startUs = 0;
    qint32 durationUs = 0;
};

// Entries 1 up to the last non-zero one; the zeros after it are no pulses, zeros before it (a
// hand-edited file) stay, since the plot draws them as edges.
QList<Pulse> ListPulses(const DurationArray &durations);

// The durations of those pulses, in microseconds.
QList<qint32> PulseDurations(const DurationArray &durations);

// The remote's code in a capture, as the decoding window reads it: one from the 433 MHz input
// (or asked for as RF) as a fixed code first, and as an infrared remote when that finds nothing
// and RF was not asked for.
IrResult DecodeRemote(const Capture &capture, bool asRf = false);

// Why the pulses cannot be written to a file of timings, or an empty text when they can: there
// must be at least one, and time never runs backwards.
QString ExportRefusal(const QList<Pulse> &pulses);

enum class ExportFormat { Csv, Vcd, PulseSpace, Pronto, Lirc, Flipper, Broadlink, Esphome, RtlPulses };

// Idle line before the first mark in the formats that show the line over time (VCD, pulse/space):
// decoders such as LIRC's and sigrok's look for a frame after the idle line, not at time 0.
inline constexpr qint32 kLeadInUs = 20000;
// The idle line after the last mark when the code's family has no frame period of its own.
inline constexpr qint32 kLeadOutUs = 45000;

// The idle line after the last mark: for a family that sends its frames at a fixed period (NEC,
// extended NEC and Samsung 108 ms, RC-5 113.778 ms, RC-6 107 ms, SIRC 45 ms) what is left of that
// period after the last frame of the capture, at least kIrGapUs; otherwise kLeadOutUs.
qint32 LeadOutUs(const QList<Pulse> &pulses, const IrResult &decoded);

// Index, level (1 high, 0 low), start and duration in microseconds, one row per pulse after a
// heading row; CR LF line ends.
QByteArray FormatCsv(const QList<Pulse> &pulses);
// Value change dump: one one-bit signal, 1 us timescale, the high level as 1. The line is low for
// kLeadInUs before the capture (whose times shift by that much), and stays low after its last mark
// for at least leadOutUs; entries of no length change nothing.
QByteArray FormatVcd(const QList<Pulse> &pulses, qint32 leadOutUs = kLeadOutUs);
// LIRC's mode2 text: "pulse N" for the high level and "space N" for the low one, in microseconds,
// LF line ends. It opens with the idle line ("space", kLeadInUs more than any space before the
// first mark) and ends with a space of at least leadOutUs. Entries of no length vanish and their
// neighbours of one level join.
QByteArray FormatPulseSpace(const QList<Pulse> &pulses, qint32 leadOutUs = kLeadOutUs);
QByteArray FormatExport(ExportFormat format, const QList<Pulse> &pulses);
// The formats that name a carrier, a code or a lead-out take them from the capture's decoding.
QByteArray FormatExport(ExportFormat format, const QList<Pulse> &pulses, const IrResult &decoded);
// Why the pulses cannot be written in that format (beyond ExportRefusal), or an empty text.
QString FormatRefusal(ExportFormat format, const QList<Pulse> &pulses, const IrResult &decoded);

// The carrier of the decoded protocol's remotes: 36 kHz for RC-5 and RC-6, 40 kHz for SIRC, 38 kHz
// for the others and for what is not recognised.
int CarrierHzFor(const IrResult &decoded);

// Pronto Hex of a learned code: "0000", the carrier word (frequency = 1000000 / (word x 0.241246)),
// the number of burst pairs sent once, of those repeated while the key is held, then each mark and
// space in carrier periods; four hex digits each, blank-separated, one line. As the families'
// published codes: NEC and extended NEC send their first frame once, filled up to 108 ms, and
// repeat the repeat burst; RC-5, RC-6 and SIRC repeat their first frame, filled up to its period;
// anything else is the whole capture sent once, with its lead-out.
QByteArray FormatPronto(const QList<Pulse> &pulses, int carrierHz, const IrResult &decoded = {});
// Why the pulses do not fit Pronto's 16-bit words at that carrier, or an empty text.
QString ProntoRefusal(const QList<Pulse> &pulses, int carrierHz);
// A LIRC remote of raw codes holding one code of that name: marks and spaces in microseconds,
// starting and ending with a mark; gapUs is the remote's gap.
QByteArray FormatLirc(const QList<Pulse> &pulses, const QString &codeName, int carrierHz,
                      qint32 gapUs = kLeadOutUs);
// Why the pulses do not fit LIRC's durations (24 bits of microseconds), or an empty text.
QString LircRefusal(const QList<Pulse> &pulses);
// "<protocol>_<command>" for the decoded code: "NEC_0x5A", "PT2262_0F0F0F0F1100", "captura".
QString LircCodeName(const IrResult &decoded);

// Marks and spaces read back from the two formats, in microseconds (Pronto's to the carrier
// period), the first a mark; nothing when the text is not one of them.
struct ReadCode
{
    bool ok = false;
    QString error;
    QString name;           // LIRC's code name
    int carrierHz = 0;
    QList<qint32> durationsUs;
    qsizetype repeatFrom = 0; // Pronto: where the repeated part starts in durationsUs
};
// Only what Pronto writes: blank-separated words of exactly four hex digits, pair counts that
// add up to the words that follow.
ReadCode ReadPronto(const QByteArray &text);
ReadCode ReadLirc(const QByteArray &text);

// Every export format, one row each, in the order of ExportFormat (the save dialog's filter
// index): a new format is one row here.
struct ExportWriter
{
    ExportFormat format;
    QLatin1String suffix; // with its dot; the longest suffix that a name ends in wins
    QString filter;       // the save dialog's filter
    QByteArray (*write)(const QList<Pulse> &pulses, const IrResult &decoded);
    QString (*refusal)(const QList<Pulse> &pulses, const IrResult &decoded); // null: none beyond ExportRefusal
};
const QList<ExportWriter> &ExportWriters();
// The writer whose suffix the name ends in (case aside), or null.
const ExportWriter *ExportWriterForName(const QString &path);

// The save dialog's filters, in the order of ExportFormat.
QStringList ExportFilters();
// A name that ends in one of the formats' suffixes decides the format (".lircd.conf" whole);
// otherwise the filter does.
ExportFormat ExportFormatFor(const QString &path, ExportFormat chosenFilter);

} // namespace analyser
