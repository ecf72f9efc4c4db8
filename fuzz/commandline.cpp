// meter-log's command line: whatever the arguments, a run starts only with options the logger can
// act on, and every refusal is one line.
#include "cli/loggeroptions.h"
#include "fuzz/fuzzcheck.h"
#include "measure/modeselect.h"

#include <QCoreApplication>

#include <cstdint>

namespace {

bool isCode(const QList<measure::CodeCaption> &captions, int code)
{
    for (const measure::CodeCaption &c : captions) {
        if (c.code == code)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The parser's help text names the program from the application's arguments.
    static int argc = 1;
    static char name[] = "meter-log";
    static char *argv[] = { name, nullptr };
    static QCoreApplication app(argc, argv);

    // Arguments are separated by NUL bytes.
    QStringList args { QStringLiteral("meter-log") };
    for (const QByteArray &a : QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)).split('\0'))
        args << QString::fromUtf8(a);
    const meterlog::ParsedCommandLine cmd = meterlog::ParseCommandLine(args, QStringLiteral("1.0"));
    const QString all = args.join(u' ');
    switch (cmd.outcome) {
    case meterlog::ParsedCommandLine::UsageError:
        FUZZ_CHECK_SAY(cmd.text.startsWith(QStringLiteral("meter-log: ")), all);
        FUZZ_CHECK_SAY(!cmd.text.contains(u'\n'), cmd.text);
        break;
    case meterlog::ParsedCommandLine::Help:
    case meterlog::ParsedCommandLine::Version:
        FUZZ_CHECK_SAY(cmd.text.endsWith(u'\n'), all);
        break;
    case meterlog::ParsedCommandLine::Run: {
        const meterlog::LoggerOptions &o = cmd.options;
        FUZZ_CHECK_SAY((o.portNumber > 0) != !o.devicePath.isEmpty(), all);
        FUZZ_CHECK_SAY(o.count >= 0 && o.durationMs >= 0, all);
        const meterlog::SettingsRequest &s = o.settings;
        FUZZ_CHECK_SAY(s.mode == 0 || (isCode(measure::ModeCaptions(), s.mode) && s.mode != 128), all);
        FUZZ_CHECK_SAY(s.resolution == 0 || isCode(measure::ResolutionCaptions(), s.resolution), all);
        FUZZ_CHECK_SAY(s.input == 0 || isCode(measure::InputCaptions(), s.input), all);
        // What was accepted is accepted again by a frequency-mode instrument of no settings yet.
        meterlog::InstrumentCodes codes;
        if (s.mode != 0)
            codes.mode = s.mode;
        FUZZ_CHECK_SAY(meterlog::ApplySettingsRequest(codes, s).isEmpty(), all);
        break;
    }
    }
    return 0;
}
