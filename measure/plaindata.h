#pragma once

#include <QIODevice>
#include <QString>

#include <vector>

// Time-error and frequency data of other tools: plain text, one number a line or columns apart
// by blanks, tabs, commas or semicolons; "#" and "%" begin a comment, blank lines are passed over.
// Qt Core only (library measurecore).
//
//   PlainSeries s = ReadPlainData(device, {PlainKind::Phase, tau0, column});
//
// Phase is in seconds, one point every tau0; it becomes the fractional frequency of each interval,
// (x[k+1] - x[k]) / tau0. Frequency is in hertz, or fractional where every value is below 0.01 in
// size (no frequency in hertz is; every fractional one is). A line that is not a number in the
// column asked for stops the reading with its number: nothing is half loaded.
namespace measure {

enum class PlainKind { Phase, Frequency };

struct PlainRequest
{
    PlainKind kind = PlainKind::Frequency;
    double tau0 = 1; // seconds between points
    int column = 1;  // from 1
};

struct PlainSeries
{
    bool ok = false;
    QString error; // with the line number
    qint64 line = 0;
    std::vector<double> times, values; // the frequency readings, tau0 apart
    bool fractional = false;           // values are fractional frequency (no unit)
    QString unit;                      // "Hz" or empty
};

PlainSeries ReadPlainData(QIODevice &device, const PlainRequest &request);
PlainSeries ReadPlainFile(const QString &path, const PlainRequest &request);

// The other way: time in seconds and the reading, or the time error in seconds against the mean
// frequency (x[0] = 0, x[k+1] = x[k] + (y[k] / mean - 1) dt; fractional readings: + y[k] dt; n
// readings give n + 1 points, the last interval as long as the one before), tab-separated with
// "." decimals, one line a point, a "#" header line first.
QByteArray PlainExport(const std::vector<double> &times, const std::vector<double> &values, PlainKind kind, bool fractional = false);

} // namespace measure
