#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <vector>

// Frequency stability of a series of readings. Qt Core only (library measurecore); used by the
// statistics window and by meter-log alike.
//
//   measure::StabilityOptions options;         // drift removal, confidence level
//   measure::StabilityAnalysis a = measure::AnalyseStability(times, values, options);
//   a.of(measure::Deviation::Allan)             // one StabilityPoint per tau = 1, 2, 4, ... x tau0
//
// Readings are taken as frequency-like values y (any unit). tau0 is the median interval between
// readings; an interval longer than twice tau0 (or a step back in time) is a gap, and the series
// falls into segments that no difference spans. Each sum of squares is pooled over the segments;
// the formulas are the kernels' of deviationkernels.h. Averaging factors go as far as m <= N/3
// (Hadamard: N/4) of the longest segment, N/2 for the total deviation and the time errors, and
// the whole segment for Theo1. Values are in the readings' unit; fraction divides by |mean| (so
// the time deviation's and the time errors' fractions are in seconds when y is a frequency; the
// time errors are taken against the mean frequency).
//
// Each point has a chi-squared confidence interval on the equivalent degrees of freedom of the
// power-law noise that the lag-1 autocorrelation of the m-averaged readings identifies (Riley
// and Greenhall 2004): NIST SP 1065 table 5 for the Allan deviation, Greenhall's algorithm
// (Greenhall and Riley 2004) for the modified Allan, time and Hadamard deviations, SP 1065's
// fits for the total deviation (table 11: b T/tau - c for the FM noises, table 5 for PM) and for
// Theo1 (table 12, FM noises). MTIE and TIE rms have no published EDF: no interval. Values are
// scaled to at most 1 before any square is taken, so huge finite readings keep every figure finite.
//
// Theo1 costs m/2 terms per phase point; where a factor's exact sum would pass kTheo1Budget
// terms it runs on the phase taken every A-th point (A a power of two, the estimate of the same
// variance from fewer terms). Its bias removal (TheoBR, SP 1065 eq. 30) averages Avar / Theo1
// over the first 8 of its n + 1 factors, where the remaining ones would cost as much again.
namespace measure {

// Allan to Hadamard and Total are frequency deviations in the readings' unit; Time, MaxTimeError
// and TimeErrorRms are times (their fraction is in seconds); Theo1's tau is 0.75 m tau0.
enum class Deviation { Allan, Modified, Time, Hadamard, Total, Theo1, MaxTimeError, TimeErrorRms };
inline constexpr Deviation kAllDeviations[] = {Deviation::Allan, Deviation::Modified, Deviation::Time,
                                               Deviation::Hadamard, Deviation::Total, Deviation::Theo1,
                                               Deviation::MaxTimeError, Deviation::TimeErrorRms};
// True for the deviations whose figures are times (shown in seconds, from the fraction).
bool IsTimeDeviation(Deviation d);

// The 68.27 % (one sigma) and 95 % levels the window and meter-log offer.
constexpr double kOneSigmaConfidence = 0.682689492137086;
constexpr double kWideConfidence = 0.95;

struct StabilityOptions
{
    bool removeDrift = false;              // a least-squares line through the readings first
    double confidence = kOneSigmaConfidence;
    std::vector<int> factors;              // averaging factors; empty: 1, 2, 4, ...
    // The counter behind frequency readings, for the dead-time correction and the floor: the
    // gate time in seconds and the quantum of a reading (one count over the gate, in the
    // readings' unit); 0 where unknown.
    double gateTime = 0;
    double quantum = 0;
    bool theo1 = true; // Theo1 costs the most: a window that does not show it leaves it out
    double divisor = 0; // what fraction divides by: 0 for |mean|, 1 for readings already fractional
};

struct StabilityPoint
{
    int m = 1;           // averaging factor
    double tau = 0;      // m x tau0, seconds
    double deviation = 0;
    double fraction = 0; // deviation / |mean|; NaN for a zero mean
    double low = 0, high = 0;                 // confidence interval of deviation
    double lowFraction = 0, highFraction = 0; // the same as fractions
    double edf = 0;      // equivalent degrees of freedom
    int alpha = 0;       // noise: S_y(f) ~ f^alpha (2 white PM ... -4 random run FM)
    qint64 terms = 0;    // differences summed over all segments
    // Allan only: the deviation of back-to-back readings, corrected for the dead time with the
    // bias of the identified noise; NaN where it is refused (deadTimeRefusal says why).
    double corrected = 0;
    // What a perfect source would show through the counter's +-1 count; NaN where unknown or
    // not defined for this deviation. counterLimited: the deviation is within twice of it.
    double floor = 0;
    bool counterLimited = false;
};

struct StabilityAnalysis
{
    qint64 readings = 0;
    double mean = 0;
    double tau0 = 0;     // NaN with fewer than two readings
    int segments = 0;    // gaps + 1
    double driftPerDay = 0;         // removed drift, unit per day; NaN when not asked for
    double driftFractionPerDay = 0; // the same over |mean|
    double confidence = kOneSigmaConfidence;
    QList<StabilityPoint> allan, modified, time, hadamard, total, theo1, maxTimeError, timeErrorRms;
    // The interval over the gate time (r of Barnes' bias functions); NaN without a gate time.
    double deadTimeRatio = 0;
    QString deadTimeRefusal; // why "corrected" is NaN, or empty
    double quantum = 0;      // the counter's quantum the floor came from; 0 without a floor
    bool theo1BiasRemoved = false; // Theo1's points are TheoBR (too short a series: plain Theo1)

    const QList<StabilityPoint> &of(Deviation d) const;
};

StabilityAnalysis AnalyseStability(const std::vector<double> &times, const std::vector<double> &values,
                                   const StabilityOptions &options = {});

// The parts, for the tests and for tools that need one figure.
double MedianInterval(const std::vector<double> &times);
// Power-law exponent alpha of frequency data y at averaging factor m; dmax = 2 for the Allan
// family, 3 for Hadamard. 'ok' is false when fewer than 30 averages remain.
int IdentifyNoise(const double *y, qint64 n, int m, int dmax, bool *ok = nullptr);
// Greenhall's EDF: d = 2 Allan, 3 Hadamard; n phase points (readings + 1).
double GreenhallEdf(int alpha, int d, int m, qint64 n, bool overlapping, bool modified);
// Inverse of the chi-squared distribution: x with P(chi2_dof <= x) = p.
double ChiSquaredQuantile(double p, double dof);
double ChiSquaredCdf(double x, double dof);

// Barnes' bias functions (NIST TN 1318, SP 1065 section 5.15), r = interval / gate, mu the power
// of tau in the Allan variance: -2 (white and flicker PM), -1 (white FM), 0 (flicker FM), 1
// (random walk FM). B2(r, mu): readings with dead time against back-to-back ones over the gate.
// DeadTimeBias(m, r, mu): the Allan variance of m-averages of readings with dead time against
// the one of back-to-back readings over the whole interval, the truth at tau = m x interval
// (B2 r^-mu at m = 1; Barnes' B3 beyond). Both from the phase structure function |t|^(mu+2)
// (t^2 ln|t| for mu = 0): each average is a sum of covariances of readings a lag apart, O(m).
double BarnesB2(double r, int mu);
double DeadTimeBias(qint64 m, double r, int mu);
// mu of a noise alpha, or 99 where the Allan variance has no power law for it.
int AllanExponent(int alpha);

// The record length for a relative half width of the interval at tau: the readings needed (at
// tau0 apart) so that both ends of the Allan deviation's interval lie within 'width' (0.1 for
// +-10 %) of it, for noise alpha and the confidence level; 0 where no length will do.
qint64 ReadingsForWidth(int alpha, double tau, double tau0, double width, double confidence);

// The quantum of a series of readings: the greatest step that every reading is a whole number of
// from the first, taken to the nearest power of ten when it is one within a millionth; 0 for
// fewer than two values or readings of no quantum (continuous values).
double ValueQuantum(const std::vector<double> &values);

QString DeviationName(Deviation d);  // "ADEV", "MDEV", "TDEV", "HDEV", "TOTDEV", "Theo1", "MTIE", "TIE rms"
QString DeviationTitle(Deviation d); // "Desviación de Allan", ...
QString NoiseName(int alpha);        // "FM blanco", ...

} // namespace measure
