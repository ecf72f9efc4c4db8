#pragma once

#include "cli/networkoptions.h"
#include "cli/outletoptions.h"
#include "cli/stabilityreport.h"
#include "link/wirecodec.h"

#include <QString>
#include <QStringList>

// meter-log's command line, and the instrument settings it asks for, as plain values.
namespace meterlog {

enum ExitCode { ExitOk = 0, ExitFailure = 1, ExitUsage = 2 };

// Settings to send before logging; 0 leaves the instrument's own.
struct SettingsRequest
{
    int mode = 0;
    int resolution = 0;
    int input = 0;
    bool isEmpty() const { return mode == 0 && resolution == 0 && input == 0; }
};

struct LoggerOptions
{
    QString port;       // as given
    int portNumber = 0; // n of a COMn name; 0 when a device path was given
    QString devicePath; // a path given instead of a COMn name
    qint64 count = 0;   // 0: no limit
    qint64 durationMs = 0; // 0: no limit
    qint64 timeoutMs = 10000; // for the first answer and between readings; 0: none
    QString outputPath;    // empty: standard output
    bool header = true;
    bool stats = false;
    StabilityRequest stability; // --drift, --ci95
    QString analysePath;        // --analyse: a recording instead of an instrument
    QString decodePath;         // --decode: a capture file instead of an instrument
    QString exportPath;         // --export, with --decode
    QString analyseCapturePath; // --analyse-capture: a capture file's signal, no decoder needed
    SettingsRequest settings;
    OutletOptions outlet;
    NetworkOptions network;
};

struct ParsedCommandLine
{
    enum Outcome { Run, Help, Version, UsageError };
    Outcome outcome = UsageError;
    LoggerOptions options;
    QString text; // the help or version text, or the usage error in one line
};

// arguments include the program name first, as QCoreApplication::arguments() gives them.
ParsedCommandLine ParseCommandLine(const QStringList &arguments, const QString &version);

// The code of a caption as the window shows it; case, blanks, dots and accents do not count
// ("T T L", "ttl"). 0 when no caption matches.
int CodeOfMode(const QString &name);
int CodeOfResolution(const QString &name);
int CodeOfInput(const QString &name);

struct InstrumentCodes
{
    int mode = wire::kModeFrequency;
    int resolution = 0;
    int input = 0;
};

// Applies a request the way a user of the window would: mode page first, then the input button,
// then the resolution button, each with the window's own rules. Returns what the window would
// refuse (an input outside the measuring modes, a resolution outside frequency mode, "1 Hz" with
// the prescaler) as a message; codes are then unchanged.
QString ApplySettingsRequest(InstrumentCodes &codes, const SettingsRequest &request);

} // namespace meterlog
