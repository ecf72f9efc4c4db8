#pragma once

#include "measure/plaindata.h"
#include "measure/readingstats.h"
#include "measure/stability.h"

#include <QString>
#include <QStringList>

#include <cstdio>

// What --stats and --analyse print after the moments: the four deviations, each with its
// confidence interval, equivalent degrees of freedom and noise type, as CSV-like rows.
namespace meterlog {

struct StabilityRequest
{
    bool removeDrift = false;
    bool wide = false;      // 95 % instead of 68 %
    bool deadTime = false;  // the Allan rows with their dead-time correction
    double gateTime = 0;    // seconds; 0: from the resolution
    int modeCode = 0;       // --analyse: the mode to analyse; 0: the one with the most readings
    double planTau = 0;     // --plan: the record length for planWidth at this tau
    double planWidth = 0;   // relative half width, 0.1 for +-10 %
    // --analyse --phase / --frequency: plain data of another tool instead of a recording.
    bool plain = false;
    measure::PlainKind plainKind = measure::PlainKind::Frequency;
    double tau0 = 1;
    int column = 1;
    double divisor = 0;     // set for fractional data
};

// The figures of stats, the moments first (the lines --stats has always begun with).
QStringList StatisticsLines(const measure::ReadingStats &stats, const QString &unit, const StabilityRequest &request,
                            const QString &leftOut = {});

// meter-log --analyse: reads path, prints the statistics to out; messages to err. The exit code:
// 0, or 2 for a file that cannot be read (the message names the line) or that lacks the mode
// asked for. The readings of one mode are analysed (request.modeCode, or the mode with the most
// readings), and a line says how many of other modes were left out; the deviations keep the
// latest measure::ReadingStats::kRecordingCapacity readings.
int AnalyseRecording(const QString &path, const StabilityRequest &request, FILE *out, FILE *err);

} // namespace meterlog
