#include "cli/capturedecode.h"

#include "analyser/captureexport.h"
#include "analyser/capturefile.h"
#include "analyser/irdecode.h"
#include "analyser/pulseanalysis.h"
#include "analyser/remoteexport.h"

#include <QStringList>

namespace meterlog {

namespace {

void say(FILE *to, const QString &text)
{
    std::fputs((text + u'\n').toLocal8Bit().constData(), to);
}

} // namespace

QString ExportSuffixList()
{
    QStringList suffixes;
    for (const analyser::ExportWriter &w : analyser::ExportWriters())
        suffixes << QString(w.suffix);
    return suffixes.join(QStringLiteral(", "));
}

int DecodeCaptureFile(const QString &path, const QString &exportPath, FILE *out, FILE *err)
{
    const analyser::CaptureFileResult read = analyser::ReadCaptureFile(path);
    if (read.status != analyser::CaptureLoad::Ok) {
        say(err, QStringLiteral("meter-log: %1: %2").arg(path, read.error));
        return 2;
    }
    const QList<analyser::Pulse> pulses = analyser::ListPulses(read.durations);
    QList<qint32> durations;
    for (const analyser::Pulse &p : pulses)
        durations << p.durationUs;
    // A file keeps no record of how the capture ended, nor of its input.
    const analyser::Capture capture = analyser::CaptureFromFile(read.durations);
    const analyser::IrResult decoded = analyser::DecodeAny(durations, capture.tailUs);
    say(out, analyser::IrResultText(decoded));
    std::fflush(out);

    int code = decoded.recognised() ? 0 : 1;
    if (exportPath.isEmpty())
        return code;
    const analyser::ExportWriter *writer = analyser::ExportWriterForName(exportPath);
    QString refusal = analyser::ExportRefusal(pulses);
    if (refusal.isEmpty() && writer)
        refusal = writer->refusal ? writer->refusal(pulses, decoded) : QString();
    if (!writer)
        refusal = QStringLiteral("el nombre no acaba en ninguna de las extensiones %1").arg(ExportSuffixList());
    if (!refusal.isEmpty()) {
        say(err, QStringLiteral("meter-log: no se exporta a %1: %2").arg(exportPath, refusal));
        return 1;
    }
    const fileio::WriteResult written = analyser::WriteFileContents(exportPath, writer->write(pulses, decoded));
    if (!written.ok) {
        say(err, QStringLiteral("meter-log: no se ha podido exportar a %1: %2").arg(exportPath, written.error));
        return 1;
    }
    return code;
}

int AnalyseCaptureFile(const QString &path, FILE *out, FILE *err)
{
    const analyser::CaptureFileResult read = analyser::ReadCaptureFile(path);
    if (read.status != analyser::CaptureLoad::Ok) {
        say(err, QStringLiteral("meter-log: %1: %2").arg(path, read.error));
        return 2;
    }
    QList<qint32> durations;
    for (const analyser::Pulse &p : analyser::ListPulses(read.durations))
        durations << p.durationUs;
    const analyser::IrResult decoded = analyser::DecodeAny(durations, analyser::kIrEndsInSilence);
    const analyser::SignalAnalysis a = analyser::AnalyseSignal(durations, analyser::kIrEndsInSilence);
    say(out, analyser::IrResultText(decoded) + u'\n' + analyser::AnalysisTextFor(a, decoded, false));
    return a.recognised() ? 0 : 1;
}

} // namespace meterlog
