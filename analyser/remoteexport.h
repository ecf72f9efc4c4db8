#pragma once

#include "analyser/capture.h"
#include "analyser/captureexport.h"
#include "analyser/pulseanalysis.h"
#include "analyser/remote.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace analyser {

// The formats of the tools and devices that send learned codes.
enum class RemoteFormat {
    Lirc,      // lircd.conf: the family's timings and one code per button; raw codes for the rest
    Flipper,   // Flipper Zero .ir: parsed where the firmware knows the protocol, raw otherwise
    Pronto,    // a list of Pronto Hex codes, one per button
    Broadlink, // base64 of the Broadlink IR packet (Home Assistant's remote.send_command)
    Esphome,   // remote_transmitter.transmit_raw lists for template buttons
};

// The button's capture as a transmitter sends it: marks and spaces alternating, the first and the
// last a mark, entries of no length gone and their neighbours joined.
QList<qint32> MarksAndSpaces(const QList<qint32> &durationsUs);
// A button learned from a capture: its marks and spaces, the idle line after them as its tail.
RemoteButton ButtonFromCapture(const QString &name, const Capture &capture);

// A name the tools take: ASCII letters, digits and _ + - . only (accents dropped, the rest _).
QString ToolName(const QString &name);

// The whole remote in one file; every format that carries a frequency uses RemoteCarrierHz and
// says which carrier it is where the format takes a comment.
QByteArray FormatRemote(RemoteFormat format, const Remote &remote);
// Why the remote cannot be written in that format, or an empty text.
QString RemoteExportRefusal(RemoteFormat format, const Remote &remote);

// One button's Broadlink packet, base64, and its LIRC code where its family has a LIRC form.
QByteArray BroadlinkBase64(const QList<qint32> &marksAndSpaces);
QByteArray BroadlinkPacket(const QList<qint32> &marksAndSpaces);
std::optional<quint64> LircCode(const IrResult &decoded);

// One capture in the device formats: a remote of one button named after its code, at the carrier
// of its family. A Broadlink file of one capture is the bare base64 line.
QByteArray FormatCodeAs(RemoteFormat format, const QList<Pulse> &pulses, const IrResult &decoded);
QString CodeRefusal(RemoteFormat format, const QList<Pulse> &pulses, const IrResult &decoded);
// rtl_433's pulse data file of the capture, idle long enough after it to end its message.
QByteArray FormatRtlPulses(const QList<Pulse> &pulses);

// The signal analysis as shown beside a decoding: the IRP sketch at the carrier of the decoded
// family, none for a 433 MHz signal.
QString AnalysisTextFor(const SignalAnalysis &analysis, const IrResult &decoded, bool rf);

// The window's save filters, in the order of RemoteFormat, and the format a name's suffix picks:
// ".lircd.conf", ".ir", ".pronto", ".broadlink" or ".json", ".esphome.yaml" or ".yaml".
QStringList RemoteExportFilters();
std::optional<RemoteFormat> RemoteFormatFor(const QString &path);

} // namespace analyser
