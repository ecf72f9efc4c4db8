// The remote-file reader takes any bytes; what it accepts writes back to the same remote, and every
// export of it is made without a crash. The same bytes as durations go through the signal analysis.
#include "analyser/pulseanalysis.h"
#include "analyser/remote.h"
#include "analyser/remoteexport.h"
#include "fuzz/fuzzcheck.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    const analyser::RemoteFileResult read = analyser::ParseRemoteFile(text);
    FUZZ_CHECK(read.ok == read.error.isEmpty());
    if (read.ok) {
        const analyser::RemoteFileResult again = analyser::ParseRemoteFile(analyser::FormatRemoteFile(read.remote));
        FUZZ_CHECK(again.ok);
        FUZZ_CHECK(again.remote.name == read.remote.name);
        FUZZ_CHECK(again.remote.measuredCarrierHz == read.remote.measuredCarrierHz);
        FUZZ_CHECK(again.remote.buttons.size() == read.remote.buttons.size());
        for (qsizetype i = 0; i < read.remote.buttons.size(); ++i) {
            FUZZ_CHECK(again.remote.buttons[i].name == read.remote.buttons[i].name);
            FUZZ_CHECK(again.remote.buttons[i].durationsUs == read.remote.buttons[i].durationsUs);
            FUZZ_CHECK(again.remote.buttons[i].tailUs == read.remote.buttons[i].tailUs);
        }
        for (analyser::RemoteFormat f : {analyser::RemoteFormat::Lirc, analyser::RemoteFormat::Flipper,
                                         analyser::RemoteFormat::Pronto, analyser::RemoteFormat::Broadlink,
                                         analyser::RemoteFormat::Esphome}) {
            if (analyser::RemoteExportRefusal(f, read.remote).isEmpty())
                FUZZ_CHECK(!analyser::FormatRemote(f, read.remote).isEmpty());
        }
    }

    QList<qint32> durations;
    for (std::size_t i = 0; i + 4 <= size && durations.size() < 96; i += 4) {
        qint32 v;
        std::memcpy(&v, data + i, 4);
        durations << v;
    }
    const analyser::SignalAnalysis a = analyser::AnalyseSignal(durations, 100000);
    FUZZ_CHECK(a.recognised() == a.reason.isEmpty());
    if (a.recognised()) {
        FUZZ_CHECK(!analyser::FlexDecoderLine(a, QStringLiteral("x")).isEmpty());
        FUZZ_CHECK(a.resetUs > 0);
    }
    analyser::SignalAnalysisText(a, 38000, QStringLiteral("38 kHz"));
    analyser::FormatOokPulses(durations, 100000, a.resetUs);
    return 0;
}
