#pragma once

#include "analyser/capture.h"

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

// Why the pulses cannot be written to a file of timings, or an empty text when they can: there
// must be at least one, and time never runs backwards.
QString ExportRefusal(const QList<Pulse> &pulses);

enum class ExportFormat { Csv, Vcd, PulseSpace };

// Index, level (1 high, 0 low), start and duration in microseconds, one row per pulse after a
// heading row; CR LF line ends.
QByteArray FormatCsv(const QList<Pulse> &pulses);
// Value change dump: one one-bit signal, 1 us timescale, the high level as 1. The level changes
// again where the last pulse ends, as the plot draws it; entries of no length change nothing.
QByteArray FormatVcd(const QList<Pulse> &pulses);
// "pulse N" for the high level and "space N" for the low one, in microseconds, LF line ends.
// Entries of no length vanish and their neighbours of one level join.
QByteArray FormatPulseSpace(const QList<Pulse> &pulses);
QByteArray FormatExport(ExportFormat format, const QList<Pulse> &pulses);

// The save dialog's filters, in the order of ExportFormat.
QStringList ExportFilters();
// A name that ends in one of the formats' suffixes decides the format; otherwise the filter does.
ExportFormat ExportFormatFor(const QString &path, ExportFormat chosenFilter);

} // namespace analyser
