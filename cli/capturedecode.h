#pragma once

#include <QString>

#include <cstdio>

namespace meterlog {

// meter-log --decode: reads the capture file at path (of any input, so every family is tried),
// prints its decoding to out and, when exportPath is given, writes the capture there in the format
// its suffix names. Messages go to err. The exit code: 0 when a code was recognised, 1 when
// nothing was or the export failed, 2 for a file that is no capture file.
int DecodeCaptureFile(const QString &path, const QString &exportPath, FILE *out, FILE *err);

// meter-log --analyse-capture: the signal analysis of the capture file at path, after its decoding.
// The exit code: 0 when the modulation was recognised, 1 when not, 2 for a file that is no capture.
int AnalyseCaptureFile(const QString &path, FILE *out, FILE *err);

// The suffixes --export takes, for the usage message: ".csv, .vcd, …".
QString ExportSuffixList();

} // namespace meterlog
