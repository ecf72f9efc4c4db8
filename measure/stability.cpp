#include "measure/stability.h"

#include "measure/deviationkernels.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>

namespace measure {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The lag-1 autocorrelation needs this many averages to tell one noise from the next.
constexpr qint64 kNoiseIdMinimum = 30;

// ---- Greenhall's EDF (Greenhall and Riley, "Uncertainty of stability variances based on finite
// differences", 35th PTTI, 2003/2004): eqs. (7) to (10), (13), tables 1 to 3.

double sw(double t, int alpha)
{
    const double a = std::fabs(t);
    switch (alpha) {
    case 2: return -a;
    case 1: return t == 0 ? 0 : t * t * std::log(a);
    case 0: return a * a * a;
    case -1: return t == 0 ? 0 : std::pow(t, 4) * std::log(a);
    case -2: return std::pow(a, 5);
    case -3: return t == 0 ? 0 : std::pow(t, 6) * std::log(a);
    default: return std::pow(a, 7); // -4
    }
}

double sx(double t, double f, int alpha)
{
    if (std::isinf(f))
        return sw(t, alpha + 2);
    return f * f * (2 * sw(t, alpha) - sw(t - 1 / f, alpha) - sw(t + 1 / f, alpha));
}

double sz(double t, double f, int alpha, int d)
{
    // The binomial weights of the d-th difference, applied twice.
    static const double weights[4][4] = {{}, {2, -1}, {6, -4, 1}, {20, -15, 6, -1}};
    double sum = weights[d][0] * sx(t, f, alpha);
    for (int k = 1; k <= d; ++k)
        sum += weights[d][k] * (sx(t - k, f, alpha) + sx(t + k, f, alpha));
    return sum;
}

double basicSum(double j, double mm, double s, double f, int alpha, int d)
{
    const double z0 = sz(0, f, alpha, d);
    double sum = z0 * z0;
    const double zj = sz(j / s, f, alpha, d);
    sum += (1 - j / mm) * zj * zj;
    for (int i = 1; i < int(j); ++i) {
        const double zi = sz(i / s, f, alpha, d);
        sum += 2 * (1 - i / mm) * zi * zi;
    }
    return sum;
}

struct Pair
{
    double a, b;
};

// Rows alpha = 2 ... -4, columns d = 1 ... 3; {0, 0} where alpha + 2d <= 1.
const Pair kTable1[7][3] = {{{2.0 / 3, 1.0 / 3}, {7.0 / 9, 1.0 / 2}, {22.0 / 25, 2.0 / 3}},
                            {{0.840, 0.345}, {0.997, 0.616}, {1.141, 0.843}},
                            {{1.079, 0.368}, {1.033, 0.607}, {1.184, 0.848}},
                            {{0, 0}, {1.048, 0.534}, {1.180, 0.816}},
                            {{0, 0}, {1.302, 0.535}, {1.175, 0.777}},
                            {{0, 0}, {0, 0}, {1.194, 0.703}},
                            {{0, 0}, {0, 0}, {1.489, 0.702}}};
const Pair kTable2[7][3] = {{{3.0 / 2, 1.0 / 2}, {35.0 / 18, 1.0}, {231.0 / 100, 3.0 / 2}},
                            {{78.6, 25.2}, {790.0, 410.0}, {9950.0, 6520.0}},
                            {{2.0 / 3, 1.0 / 6}, {2.0 / 3, 1.0 / 3}, {7.0 / 9, 1.0 / 2}},
                            {{0, 0}, {0.852, 0.375}, {0.997, 0.617}},
                            {{0, 0}, {1.079, 0.368}, {1.033, 0.607}},
                            {{0, 0}, {0, 0}, {1.053, 0.553}},
                            {{0, 0}, {0, 0}, {1.302, 0.535}}};
const Pair kTable3[3] = {{6.0, 4.0}, {15.23, 12.0}, {47.8, 40.0}};

double binomial(int n, int k)
{
    double r = 1;
    for (int i = 1; i <= k; ++i)
        r = r * (n - k + i) / i;
    return r;
}

// ---- Chi-squared through the regularised incomplete gamma function.

double lowerGammaRegularised(double a, double x)
{
    if (x <= 0)
        return 0;
    const double logPrefix = a * std::log(x) - x - std::lgamma(a);
    if (x < a + 1) {
        double term = 1 / a, sum = term;
        for (int n = 1; n < 100000; ++n) {
            term *= x / (a + n);
            sum += term;
            if (std::fabs(term) < std::fabs(sum) * 1e-16)
                break;
        }
        return std::min(1.0, sum * std::exp(logPrefix));
    }
    // Continued fraction for the upper part (modified Lentz).
    constexpr double tiny = 1e-300;
    double b = x + 1 - a, c = 1 / tiny, d = 1 / b, h = d;
    for (int i = 1; i < 100000; ++i) {
        const double an = -i * (i - a);
        b += 2;
        d = an * d + b;
        if (std::fabs(d) < tiny)
            d = tiny;
        c = b + an / c;
        if (std::fabs(c) < tiny)
            c = tiny;
        d = 1 / d;
        const double delta = d * c;
        h *= delta;
        if (std::fabs(delta - 1) < 1e-16)
            break;
    }
    return std::max(0.0, 1 - std::exp(logPrefix) * h);
}

double normalQuantile(double p)
{
    // Newton on the normal distribution, from 0; only the starting point of the chi-squared
    // search depends on it.
    double z = 0;
    for (int i = 0; i < 60; ++i) {
        const double f = 0.5 * std::erfc(-z / std::sqrt(2.0)) - p;
        const double pdf = std::exp(-z * z / 2) / std::sqrt(2 * M_PI);
        if (pdf < 1e-300)
            break;
        const double step = f / pdf;
        z -= std::clamp(step, -2.0, 2.0);
        if (std::fabs(step) < 1e-14)
            break;
    }
    return z;
}

// ---- Noise identification (Riley and Greenhall, "Power law noise identification using the lag 1
// autocorrelation", 18th EFTF, 2004).

double lag1Autocorrelation(const std::vector<double> &z)
{
    long double mean = 0;
    for (double v : z)
        mean += v;
    mean /= z.size();
    long double num = 0, den = 0;
    for (size_t i = 0; i < z.size(); ++i) {
        const long double a = z[i] - mean;
        den += a * a;
        if (i + 1 < z.size())
            num += a * (z[i + 1] - mean);
    }
    return den > 0 ? double(num / den) : kNaN;
}

void removeLine(std::vector<double> &z)
{
    const size_t n = z.size();
    const long double tm = (n - 1) / 2.0L;
    long double zm = 0;
    for (double v : z)
        zm += v;
    zm /= n;
    long double stz = 0, stt = 0;
    for (size_t i = 0; i < n; ++i) {
        stz += (i - tm) * (z[i] - zm);
        stt += (i - tm) * (i - tm);
    }
    const long double b = stt > 0 ? stz / stt : 0;
    for (size_t i = 0; i < n; ++i)
        z[i] = double(z[i] - zm - b * (i - tm));
}

int identifyAveraged(std::vector<double> z, int dmax)
{
    removeLine(z);
    for (int d = 0;; ++d) {
        const double r1 = lag1Autocorrelation(z);
        if (std::isnan(r1))
            return 0 - 2 * d; // nothing varies: no evidence against the white noise at this depth
        const double rho = r1 > -1 ? r1 / (1 + r1) : -kInf;
        if (rho < 0.25 || d >= dmax) {
            const double a = std::isinf(rho) ? 2 : -std::round(2 * rho) - 2 * d;
            return int(std::clamp(a, -4.0, 2.0));
        }
        for (size_t i = 0; i + 1 < z.size(); ++i)
            z[i] = z[i + 1] - z[i];
        z.pop_back();
        if (z.size() < 3)
            return -2 * (d + 1);
    }
}

std::vector<double> blockAverages(const double *y, qint64 n, int m)
{
    std::vector<double> out;
    out.reserve(size_t(n / m));
    for (qint64 j = 0; j + m <= n; j += m) {
        long double s = 0;
        for (int i = 0; i < m; ++i)
            s += y[j + i];
        out.push_back(double(s / m));
    }
    return out;
}

// NIST SP 1065, table 5: the EDF of the overlapping Allan variance, n phase points (Howe, Allan
// and Barnes' fits to simulated noise; on sampled data they hold where Greenhall's continuous-
// time model is off by a fifth at m = 1).
double allanEdf(int alpha, double m, double n)
{
    switch (alpha) {
    case 2: return (n + 1) * (n - 2 * m) / (2 * (n - m));
    case 1: {
        const double a = (n - 1) / (2 * m), b = (2 * m + 1) * (n - 1) / 4;
        return a > 1 ? std::exp(std::sqrt(std::log(a) * std::log(b))) : kNaN;
    }
    case 0: return (3 * (n - 1) / (2 * m) - 2 * (n - 2) / n) * 4 * m * m / (4 * m * m + 5);
    case -1: return m == 1 ? 2 * (n - 2) * (n - 2) / (2.3 * n - 4.9) : 5 * n * n / (4 * m * (n + 3 * m));
    default: return (n - 2) / (m * (n - 3) * (n - 3)) * ((n - 1) * (n - 1) - 3 * m * (n - 1) + 4 * m * m);
    }
}

// NIST SP 1065 table 11: the total deviation's EDF b T/tau - c for the FM noises; PM as Allan.
double totalEdf(int alpha, double m, double n)
{
    switch (alpha) {
    case 0: return 1.50 * (n - 1) / m;
    case -1: return 1.168 * (n - 1) / m - 0.222;
    case -2: return 0.927 * (n - 1) / m - 0.358;
    default: return alpha > 0 ? allanEdf(alpha, m, n) : kNaN;
    }
}

// NIST SP 1065 table 12: Theo1's EDF for the FM noises, n phase points, r = tau / tau0 = 0.75 m.
double theo1Edf(int alpha, double r, double n)
{
    switch (alpha) {
    case 0: return ((4.1 * n + 0.8) / r - (3.1 * n + 6.5) / n) * std::pow(r, 1.5) / (std::pow(r, 1.5) + 5.2);
    case -1: return (2 * n * n - 1.3 * n * r - 3.5 * r) / (n * r) * std::pow(r, 3) / (std::pow(r, 3) + 2.3);
    case -2: {
        const double a = 4.4 * n - 1;
        return (4.4 * n - 2) / (2.9 * r) * (a * a - 8.6 * r * a + 11.4 * r * r) / std::pow(4.4 * n - 3, 2);
    }
    default: return kNaN;
    }
}

// The phase structure function of the power law tau^mu, up to a factor.
long double structure(long double t, int mu)
{
    const long double a = std::fabs(t);
    if (a < 1e-12L)
        return 0;
    switch (mu) {
    case -2: return 1;
    case -1: return a;
    case 0: return a * a * std::log(a);
    default: return a * a * a; // 1
    }
}

// The Allan variance of m-averages of readings 'period' apart, each over a gate of one, up to the
// structure function's factor: half the variance of the difference of two averages, from the
// covariance of readings l periods apart, K(l) = [D(lT + 1) + D(lT - 1) - 2 D(lT)] / 2, and the
// weight W(l) of the lag in the difference.
long double averagedAllan(qint64 m, double period, int mu)
{
    const auto k = [&](qint64 l) {
        const long double t = l * (long double)period;
        return (structure(t + 1, mu) + structure(t - 1, mu) - 2 * structure(t, mu)) / 2;
    };
    const long double mm = (long double)m * m;
    long double sum = 2 * m / mm * k(0);
    for (qint64 l = 1; l < 2 * m; ++l) {
        const qint64 same = 2 * std::max<qint64>(m - l, 0);
        const qint64 across = std::min(m - 1, 2 * m - 1 - l) - std::max<qint64>(0, m - l) + 1;
        sum += 2 * (same - across) / mm * k(l);
    }
    return sum / 2;
}

constexpr qint64 kTheo1Budget = 20'000'000;
constexpr qint64 kThreadedSegment = 65536;
constexpr int kTheoBrRatios = 8;

struct Level
{
    // Allan, modified, Hadamard, total, time error.
    long double sum[5] = {0, 0, 0, 0, 0};
    qint64 terms[5] = {0, 0, 0, 0, 0};
    double edf[5] = {0, 0, 0, 0, 0};
    long double widest = 0; // MTIE
};

} // namespace

bool IsTimeDeviation(Deviation d)
{
    return d == Deviation::Time || d == Deviation::MaxTimeError || d == Deviation::TimeErrorRms;
}

const QList<StabilityPoint> &StabilityAnalysis::of(Deviation d) const
{
    switch (d) {
    case Deviation::Modified: return modified;
    case Deviation::Time: return time;
    case Deviation::Hadamard: return hadamard;
    case Deviation::Total: return total;
    case Deviation::Theo1: return theo1;
    case Deviation::MaxTimeError: return maxTimeError;
    case Deviation::TimeErrorRms: return timeErrorRms;
    case Deviation::Allan: break;
    }
    return allan;
}

int AllanExponent(int alpha)
{
    switch (alpha) {
    case 2:
    case 1: return -2;
    case 0: return -1;
    case -1: return 0;
    case -2: return 1;
    default: return 99;
    }
}

double BarnesB2(double r, int mu)
{
    if (!(r >= 1) || !std::isfinite(r) || mu < -2 || mu > 1)
        return kNaN;
    return double(averagedAllan(1, r, mu) / averagedAllan(1, 1, mu));
}

double DeadTimeBias(qint64 m, double r, int mu)
{
    if (m < 1 || !(r >= 1) || !std::isfinite(r) || mu < -2 || mu > 1)
        return kNaN;
    // Back-to-back gates as long as the interval: the gate's law scaled by r^mu.
    return double(averagedAllan(m, r, mu) / (averagedAllan(m, 1, mu) * std::pow((long double)r, mu)));
}

qint64 ReadingsForWidth(int alpha, double tau, double tau0, double width, double confidence)
{
    if (!(tau0 > 0) || !(tau >= tau0) || !(width > 0) || !(width < 1) || alpha < -2 || alpha > 2)
        return 0;
    const double m = std::round(tau / tau0);
    const double pLow = (1 - confidence) / 2;
    const auto fits = [&](qint64 readings) {
        const double edf = allanEdf(alpha, m, double(readings + 1));
        if (!(edf > 0) || !std::isfinite(edf))
            return false;
        const double low = std::sqrt(edf / ChiSquaredQuantile(1 - pLow, edf));
        const double high = std::sqrt(edf / ChiSquaredQuantile(pLow, edf));
        return 1 - low <= width && high - 1 <= width;
    };
    // The EDF grows with the length: double until it fits, then halve the bracket.
    qint64 hi = qint64(3 * m);
    while (!fits(hi)) {
        if (hi > (qint64(1) << 50))
            return 0;
        hi *= 2;
    }
    qint64 lo = hi / 2;
    while (hi - lo > 1) {
        const qint64 mid = lo + (hi - lo) / 2;
        (fits(mid) ? hi : lo) = mid;
    }
    return hi;
}

double ValueQuantum(const std::vector<double> &values)
{
    // The greatest common step of the readings' distances from the first one: a counter's
    // readings are whole counts apart. Euclid's algorithm on reals, to the text's rounding
    // (a billionth of the value); a continuous value has no such step.
    double first = kNaN, tolerance = 0, step = 0;
    for (double x : values) {
        if (!std::isfinite(x))
            continue;
        tolerance = std::max(tolerance, 1e-9 * std::fabs(x));
        if (std::isnan(first)) {
            first = x;
            continue;
        }
        double b = std::fabs(x - first);
        if (b <= tolerance)
            continue;
        if (step == 0) {
            step = b;
            continue;
        }
        double a = step;
        while (b > tolerance) {
            double r = std::fmod(a, b);
            if (b - r <= tolerance)
                r = 0;
            a = b;
            b = r;
        }
        step = a;
        if (step <= 10 * tolerance)
            return 0;
    }
    if (!(step > 0))
        return 0;
    const double decade = std::pow(10.0, std::round(std::log10(step)));
    if (std::fabs(step - decade) <= 1e-6 * decade)
        step = decade;
    // Euclid stops at the tolerance: every reading must still be a whole number of steps.
    for (double x : values) {
        if (!std::isfinite(x))
            continue;
        const double k = (x - first) / step;
        if (std::fabs(k - std::round(k)) > 1e-3)
            return 0;
    }
    return step;
}

double MedianInterval(const std::vector<double> &times)
{
    if (times.size() < 2)
        return kNaN;
    std::vector<double> dt(times.size() - 1);
    for (size_t i = 0; i + 1 < times.size(); ++i)
        dt[i] = times[i + 1] - times[i];
    const auto mid = dt.begin() + qsizetype(dt.size() / 2);
    std::nth_element(dt.begin(), mid, dt.end());
    if (dt.size() % 2)
        return *mid;
    // An even count: the mean of the two middle intervals.
    const double upper = *mid;
    const double lower = *std::max_element(dt.begin(), mid);
    return (lower + upper) / 2;
}

int IdentifyNoise(const double *y, qint64 n, int m, int dmax, bool *ok)
{
    const std::vector<double> z = blockAverages(y, n, m);
    if (ok)
        *ok = qint64(z.size()) >= kNoiseIdMinimum;
    if (qint64(z.size()) < 3)
        return 0;
    return identifyAveraged(z, dmax);
}

double GreenhallEdf(int alpha, int d, int m, qint64 n, bool overlapping, bool modified)
{
    if (d < 1 || d > 3 || alpha + 2 * d <= 1 || alpha > 2 || m < 1)
        return kNaN;
    const double f = modified ? 1 : m; // filter factor
    const double s = overlapping ? m : 1; // stride factor
    const double l = m / f + double(m) * d;
    const double mm = 1 + std::floor(s * (double(n) - l) / m);
    if (mm < 1)
        return kNaN;
    const double j = std::min(mm, (d + 1) * s);
    constexpr double jMax = 100;
    const double r = mm / s;
    const int row = 2 - alpha;
    const int col = d - 1;
    double inverse = kNaN;
    if (modified) {
        if (j <= jMax) {
            inverse = basicSum(j, mm, s, 1, alpha, d) / (std::pow(sz(0, 1, alpha, d), 2) * mm);
        } else if (r > d + 1) {
            const Pair t = kTable1[row][col];
            inverse = (t.a - t.b / r) / r;
        } else {
            const double mp = jMax / r;
            inverse = basicSum(jMax, jMax, mp, 1, alpha, d) / (std::pow(sz(0, 1, alpha, d), 2) * jMax);
        }
    } else if (alpha <= 0) {
        if (j <= jMax) {
            const double mp = m * (d + 1) <= jMax ? double(m) : kInf;
            inverse = basicSum(j, mm, s, mp, alpha, d) / (std::pow(sz(0, mp, alpha, d), 2) * mm);
        } else if (r > d + 1) {
            const Pair t = kTable2[row][col];
            inverse = (t.a - t.b / r) / r;
        } else {
            const double mp = jMax / r;
            inverse = basicSum(jMax, jMax, mp, kInf, alpha, d) / (std::pow(sz(0, kInf, alpha, d), 2) * jMax);
        }
    } else if (alpha == 1) {
        if (j <= jMax) {
            inverse = basicSum(j, mm, s, m, 1, d) / (std::pow(sz(0, m, 1, d), 2) * mm);
        } else if (r > d + 1) {
            const Pair t = kTable2[row][col];
            const Pair b = kTable3[col];
            inverse = (t.a - t.b / r) / (std::pow(b.a + b.b * std::log(double(m)), 2) * r);
        } else {
            const double mp = jMax / r;
            const Pair b = kTable3[col];
            inverse = basicSum(jMax, jMax, mp, mp, 1, d) / (std::pow(b.a + b.b * std::log(double(m)), 2) * jMax);
        }
    } else { // alpha == 2, unmodified
        if (std::ceil(r) > d) {
            const double a0 = binomial(4 * d, 2 * d) / std::pow(binomial(2 * d, d), 2);
            inverse = (a0 - (d / 2.0) / r) / mm;
        } else {
            // Too few strides for the asymptotic form: the basic sum itself (eq. 13).
            inverse = basicSum(j, mm, s, f, alpha, d) / (std::pow(sz(0, f, alpha, d), 2) * mm);
        }
    }
    return inverse > 0 ? 1 / inverse : kNaN;
}

double ChiSquaredCdf(double x, double dof)
{
    return lowerGammaRegularised(dof / 2, x / 2);
}

double ChiSquaredQuantile(double p, double dof)
{
    if (!(dof > 0) || !(p > 0) || !(p < 1))
        return p == 0 ? 0 : (p == 1 ? kInf : kNaN);
    // Wilson-Hilferty's cube-root normal approximation to start, then Newton's steps on the exact
    // distribution kept inside a bracket that bisection narrows when a step would leave it.
    const double z = normalQuantile(p);
    const double h = 2 / (9 * dof);
    double x = dof * std::pow(std::max(1 - h + z * std::sqrt(h), 1e-3), 3);
    double lo = 0, hi = kInf;
    const double logNorm = (dof / 2) * std::log(2.0) + std::lgamma(dof / 2);
    for (int i = 0; i < 200; ++i) {
        const double f = ChiSquaredCdf(x, dof) - p;
        if (f < 0)
            lo = x;
        else
            hi = x;
        const double pdf = std::exp((dof / 2 - 1) * std::log(x) - x / 2 - logNorm);
        double next = pdf > 0 ? x - f / pdf : kNaN;
        if (!(next > lo && next < hi))
            next = std::isinf(hi) ? 2 * x + 1 : (lo + hi) / 2;
        if (std::fabs(next - x) <= 1e-14 * x || (std::isfinite(hi) && hi - lo <= 1e-15 * hi))
            return next;
        x = next;
    }
    return x;
}

StabilityAnalysis AnalyseStability(const std::vector<double> &times, const std::vector<double> &values,
                                   const StabilityOptions &options)
{
    StabilityAnalysis a;
    a.confidence = options.confidence;
    a.driftPerDay = a.driftFractionPerDay = kNaN;
    a.tau0 = kNaN;
    a.mean = kNaN;
    a.deadTimeRatio = kNaN;
    const size_t n = std::min(times.size(), values.size());
    a.readings = qint64(n);
    if (n == 0)
        return a;

    // Offsets from the first reading, scaled by a power of two to at most 1: no square of a
    // huge value overflows, and the scaling itself loses no digit.
    const double origin = values[0];
    double largest = 0;
    for (size_t i = 0; i < n; ++i)
        largest = std::max(largest, std::fabs(values[i] - origin));
    const double scale = largest > 0 && std::isfinite(largest) ? std::ldexp(1.0, std::ilogb(largest) + 1) : 1;
    std::vector<double> z(n);
    long double zSum = 0;
    for (size_t i = 0; i < n; ++i) {
        z[i] = (values[i] - origin) / scale;
        zSum += z[i];
    }
    const double zMean = double(zSum / n);
    a.mean = origin + zMean * scale;
    const double divisor = options.divisor > 0 ? options.divisor : a.mean != 0 ? std::fabs(a.mean) : kNaN;
    // Deviations do not see a constant; without it the running sums stay small.
    for (double &v : z)
        v -= zMean;
    a.segments = 1;
    if (n < 2)
        return a;

    a.tau0 = MedianInterval(std::vector<double>(times.begin(), times.begin() + qsizetype(n)));
    if (!(a.tau0 > 0) || !std::isfinite(a.tau0)) {
        a.tau0 = kNaN;
        return a;
    }

    if (options.removeDrift && n >= 3) {
        long double tm = 0;
        for (size_t i = 0; i < n; ++i)
            tm += times[i];
        tm /= n;
        long double stz = 0, stt = 0;
        for (size_t i = 0; i < n; ++i) {
            stz += (times[i] - tm) * z[i];
            stt += (times[i] - tm) * (times[i] - tm);
        }
        const long double b = stt > 0 ? stz / stt : 0;
        for (size_t i = 0; i < n; ++i)
            z[i] = double(z[i] - b * (times[i] - tm));
        a.driftPerDay = double(b * 86400) * scale;
        a.driftFractionPerDay = a.driftPerDay / divisor;
    }

    // Segments between gaps.
    std::vector<std::pair<size_t, size_t>> segments; // [begin, end)
    size_t begin = 0;
    for (size_t i = 0; i + 1 < n; ++i) {
        const double dt = times[i + 1] - times[i];
        if (!(dt >= 0 && dt <= 2 * a.tau0)) {
            segments.emplace_back(begin, i + 1);
            begin = i + 1;
        }
    }
    segments.emplace_back(begin, n);
    a.segments = int(segments.size());
    qint64 longest = 0;
    size_t longestBegin = 0;
    for (const auto &s : segments) {
        if (qint64(s.second - s.first) > longest) {
            longest = qint64(s.second - s.first);
            longestBegin = s.first;
        }
    }

    // Octaves up to half the longest segment (the Allan family stops at a third); Theo1 from
    // m = 10 over octaves of 16 to the whole segment.
    std::vector<int> factors, theoFactors;
    if (options.factors.empty()) {
        for (qint64 m = 1; 3 * m <= longest || (m > 1 && 2 * m <= longest); m *= 2)
            factors.push_back(int(m));
        if (longest >= 10)
            theoFactors.push_back(10);
        for (qint64 m = 16; m <= longest; m *= 2)
            theoFactors.push_back(int(m));
        const int whole = int(longest - longest % 2);
        if (whole >= 10 && whole != theoFactors.back())
            theoFactors.push_back(whole);
    } else {
        for (int m : options.factors) {
            if (m >= 1 && 2 * qint64(m) <= longest)
                factors.push_back(m);
            if (m >= 10 && m % 2 == 0 && m <= longest)
                theoFactors.push_back(m);
        }
        for (std::vector<int> *f : {&factors, &theoFactors}) {
            std::sort(f->begin(), f->end());
            f->erase(std::unique(f->begin(), f->end()), f->end());
        }
    }
    if (!options.theo1)
        theoFactors.clear();
    std::vector<Level> levels(factors.size());

    // TheoBR's ratio needs the Allan variance at 9 + 3i and Theo1 at 12 + 4i.
    const int theoBrLast = int(std::floor(0.1 * double(longest + 1) / 3 - 3));
    const int ratios = options.theo1 ? std::min(theoBrLast + 1, kTheoBrRatios) : 0;
    std::vector<long double> ratioAllan(size_t(std::max(ratios, 0)), 0), ratioTheo(ratioAllan.size(), 0);
    std::vector<qint64> ratioAllanTerms(ratioAllan.size(), 0), ratioTheoTerms(ratioAllan.size(), 0);
    std::vector<long double> theoSum(theoFactors.size(), 0);
    std::vector<qint64> theoTerms(theoFactors.size(), 0);
    std::vector<double> theoEdf(theoFactors.size(), 0);

    // The noise of each level from the longest segment's averages, beside the kernels: it needs
    // only the readings. {alpha for the Allan family, alpha for Hadamard}; found: 30 averages.
    struct Noise
    {
        int allan = 0, hadamard = 0;
        bool found = false;
    };
    const auto identifyLevels = [&] {
        std::vector<Noise> out(factors.size());
        for (size_t k = 0; k < factors.size(); ++k) {
            const std::vector<double> averages = blockAverages(z.data() + longestBegin, longest, factors[k]);
            if (qint64(averages.size()) >= kNoiseIdMinimum)
                out[k] = {std::max(identifyAveraged(averages, 2), -2), identifyAveraged(averages, 3), true};
        }
        return out;
    };
    std::future<std::vector<Noise>> noises = std::async(longest >= kThreadedSegment ? std::launch::async : std::launch::deferred, identifyLevels);

    std::vector<long double> x;
    std::vector<double> xd, decimated;
    for (const auto &s : segments) {
        const qint64 len = qint64(s.second - s.first);
        if (len < 3)
            continue;
        const qint64 nx = len + 1;
        x.assign(size_t(nx), 0);
        for (qint64 i = 0; i < len; ++i)
            x[size_t(i + 1)] = x[size_t(i)] + z[s.first + size_t(i)];
        // The Allan family on a second thread while this one does the rest: a long segment's
        // kernels are independent passes over the same phase.
        const auto allanFamily = [&] {
            std::vector<kernel::Squares> out(levels.size() * 2);
            for (size_t k = 0; k < levels.size() && 3 * qint64(factors[k]) <= len; ++k) {
                out[2 * k] = kernel::Allan(x.data(), nx, factors[k]);
                out[2 * k + 1] = kernel::Modified(x.data(), nx, factors[k]);
            }
            return out;
        };
        std::future<std::vector<kernel::Squares>> family;
        if (len >= kThreadedSegment)
            family = std::async(std::launch::async, allanFamily);
        std::vector<qint64> mtieFactors;
        for (int m : factors) {
            if (2 * qint64(m) <= len)
                mtieFactors.push_back(m);
        }
        std::vector<long double> widest(mtieFactors.size());
        kernel::MaxTimeErrors(x.data(), nx, mtieFactors.data(), int(mtieFactors.size()), widest.data());
        for (size_t k = 0; k < levels.size(); ++k) {
            const qint64 m = factors[k];
            if (2 * m > len)
                break;
            Level &lv = levels[k];
            lv.widest = std::max(lv.widest, widest[k]);
            const kernel::Squares parts[3] = {kernel::Hadamard(x.data(), nx, m), kernel::Total(x.data(), nx, m),
                                              kernel::TimeError(x.data(), nx, m)};
            for (int i = 0; i < 3; ++i) {
                lv.sum[i + 2] += parts[i].sum;
                lv.terms[i + 2] += parts[i].terms;
            }
        }
        const std::vector<kernel::Squares> allan = family.valid() ? family.get() : allanFamily();
        for (size_t k = 0; k < levels.size(); ++k) {
            for (int i = 0; i < 2; ++i) {
                levels[k].sum[i] += allan[2 * k + i].sum;
                levels[k].terms[i] += allan[2 * k + i].terms;
            }
        }
        if (theoFactors.empty() || len < 10)
            continue;
        // Theo1's four points cancel a line: off it, the phase fits a double.
        xd.resize(size_t(nx));
        const long double slope = x[size_t(len)] / len;
        for (qint64 i = 0; i < nx; ++i)
            xd[size_t(i)] = double(x[size_t(i)] - slope * i);
        for (size_t k = 0; k < theoFactors.size(); ++k) {
            const qint64 m = theoFactors[k];
            if (m > len)
                break;
            qint64 every = 1;
            while (every < m / 2 && (nx - m) / every * (m / every / 2) > kTheo1Budget && (m / (2 * every)) % 2 == 0)
                every *= 2;
            kernel::Squares t;
            if (every == 1) {
                t = kernel::Theo1(xd.data(), nx, m);
            } else {
                decimated.clear();
                for (qint64 i = 0; i < nx; i += every)
                    decimated.push_back(xd[size_t(i)] / double(every));
                t = kernel::Theo1(decimated.data(), qint64(decimated.size()), m / every);
                // In units of the coarser tau0: the norm below uses m, so scale the sum back.
                t.sum *= (long double)every * every;
            }
            if (t.terms > 0) {
                const double share = double(nx - m) / double(t.terms);
                theoSum[k] += t.sum * share;
                theoTerms[k] += nx - m;
            }
        }
        for (int i = 0; i < ratios; ++i) {
            const qint64 ma = 9 + 3 * i, mt = 12 + 4 * i;
            if (mt > len || 3 * ma > len)
                break;
            const kernel::Squares av = kernel::Allan(x.data(), nx, ma);
            const kernel::Squares th = kernel::Theo1(xd.data(), nx, mt);
            ratioAllan[size_t(i)] += av.sum;
            ratioAllanTerms[size_t(i)] += av.terms;
            ratioTheo[size_t(i)] += th.sum;
            ratioTheoTerms[size_t(i)] += th.terms;
        }
    }

    // The counter's quantum: one count of variance q^2 p (1 - p) per reading, p the fraction of
    // a count in the mean, while the readings keep to two neighbouring counts (a steady source);
    // a wandering source sees every fraction, 1/6 on average. Readings whose gates share no edge (r > 1) have independent
    // counts (white noise, sigma^2 / m); back-to-back gates share them (white PM, q / 2m).
    const double q = options.quantum > 0 && std::isfinite(options.quantum) ? options.quantum : 0;
    const bool knownGate = options.gateTime > 0 && std::isfinite(options.gateTime);
    if (knownGate)
        a.deadTimeRatio = a.tau0 / options.gateTime;
    const bool backToBack = knownGate && std::fabs(a.deadTimeRatio - 1) < 0.01;
    double perReading = 0;
    if (q > 0) {
        a.quantum = q;
        const auto [zLow, zHigh] = std::minmax_element(z.begin(), z.end());
        const bool steady = (*zHigh - *zLow) * scale <= q * 1.0001; // two neighbouring counts at most
        const double count = a.mean / q;
        const double p = count - std::floor(count);
        perReading = steady ? q * q * p * (1 - p) : q * q / 6;
    }
    const auto floorAt = [&](double m) {
        if (!(q > 0))
            return kNaN;
        return backToBack ? q / (2 * m) : std::sqrt(perReading / m);
    };
    if (!knownGate)
        a.deadTimeRefusal = QStringLiteral("sin tiempo de puerta (la resolución no se conoce)");
    else if (a.deadTimeRatio < 0.99)
        a.deadTimeRefusal = QStringLiteral("la puerta es más larga que el intervalo entre lecturas");

    // Noise per level from the longest segment; a level with too few averages keeps the last
    // type found below it, and white FM until one is.
    int alphaA = 0, alphaH = 0;
    bool identified = false;
    const double pLow = (1 - options.confidence) / 2;
    const double pHigh = 1 - pLow;
    const auto interval = [&](StabilityPoint &p) {
        p.low = p.deviation * std::sqrt(p.edf / ChiSquaredQuantile(pHigh, p.edf));
        p.high = p.deviation * std::sqrt(p.edf / ChiSquaredQuantile(pLow, p.edf));
        p.lowFraction = p.low / divisor;
        p.highFraction = p.high / divisor;
    };
    const std::vector<Noise> noise = noises.get();
    std::vector<std::pair<double, int>> alphaAtTau; // what Theo1's points take
    for (size_t k = 0; k < levels.size(); ++k) {
        const int m = factors[k];
        if (noise[k].found) {
            alphaA = noise[k].allan;
            alphaH = noise[k].hadamard;
            identified = true;
        }
        alphaAtTau.emplace_back(m * a.tau0, alphaA);
        Level &lv = levels[k];
        for (const auto &s : segments) {
            const qint64 len = qint64(s.second - s.first);
            if (2 * qint64(m) > len)
                continue;
            const double e[4] = {3 * qint64(m) <= len ? allanEdf(alphaA, m, double(len + 1)) : kNaN,
                                 3 * qint64(m) <= len ? GreenhallEdf(alphaA, 2, m, len + 1, true, true) : kNaN,
                                 GreenhallEdf(alphaH, 3, m, len + 1, true, false),
                                 totalEdf(alphaA, m, double(len + 1))};
            for (int i = 0; i < 4; ++i) {
                if (std::isfinite(e[i]) && e[i] > 0)
                    lv.edf[i] += e[i];
            }
        }

        const auto point = [&](int which, long double norm, int alpha, double factor) {
            StabilityPoint p;
            p.m = m;
            p.tau = m * a.tau0;
            p.terms = lv.terms[which];
            p.deviation = double(std::sqrt(lv.sum[which] / (norm * lv.terms[which]))) * scale * factor;
            p.fraction = p.deviation / divisor;
            p.edf = lv.edf[which] > 0 ? lv.edf[which] : kNaN;
            p.alpha = alpha;
            interval(p);
            p.corrected = kNaN;
            p.floor = kNaN;
            return p;
        };
        const auto withFloor = [&](StabilityPoint p) {
            p.floor = floorAt(m);
            p.counterLimited = p.floor > 0 && p.deviation <= 2 * p.floor;
            return p;
        };
        const long double mm = m;
        if (lv.terms[0] > 0) {
            StabilityPoint p = withFloor(point(0, 2 * mm * mm, alphaA, 1));
            if (a.deadTimeRefusal.isEmpty()) {
                if (!identified) {
                    a.deadTimeRefusal = QStringLiteral("ruido sin identificar (menos de %1 promedios)").arg(kNoiseIdMinimum);
                } else {
                    const double bias = DeadTimeBias(m, std::max(a.deadTimeRatio, 1.0), AllanExponent(alphaA));
                    p.corrected = bias > 0 ? p.deviation / std::sqrt(bias) : kNaN;
                }
            }
            a.allan.append(p);
        }
        if (lv.terms[1] > 0) {
            a.modified.append(point(1, 2 * mm * mm * mm * mm, alphaA, 1));
            a.time.append(point(1, 2 * mm * mm * mm * mm, alphaA, m * a.tau0 / std::sqrt(3.0)));
        }
        if (lv.terms[2] > 0 && 4 * qint64(m) <= longest)
            a.hadamard.append(withFloor(point(2, 6 * mm * mm, alphaH, 1)));
        if (lv.terms[3] > 0)
            a.total.append(withFloor(point(3, 2 * mm * mm, alphaA, 1)));
        if (lv.terms[4] > 0) {
            // Time errors: the phase in seconds, X tau0.
            StabilityPoint p = point(4, 1, alphaA, a.tau0);
            p.edf = p.low = p.high = p.lowFraction = p.highFraction = kNaN;
            a.timeErrorRms.append(p);
            StabilityPoint w = p;
            w.deviation = double(lv.widest) * scale * a.tau0;
            w.fraction = w.deviation / divisor;
            a.maxTimeError.append(w);
        }
    }

    // TheoBR: Theo1 scaled by the mean ratio of the Allan variance to it at equal tau.
    long double ratioSum = 0;
    int ratioCount = 0;
    for (size_t i = 0; i < ratioAllan.size(); ++i) {
        if (ratioAllanTerms[i] == 0 || ratioTheoTerms[i] == 0 || ratioTheo[i] <= 0)
            break;
        const long double ma = 9 + 3 * qint64(i), mt = 12 + 4 * qint64(i);
        const long double avar = ratioAllan[i] / (2 * ma * ma * ratioAllanTerms[i]);
        const long double theo = ratioTheo[i] / (0.75L * mt * mt * ratioTheoTerms[i]);
        ratioSum += avar / theo;
        ++ratioCount;
    }
    a.theo1BiasRemoved = ratioCount > 0;
    const double bias = ratioCount > 0 ? double(ratioSum / ratioCount) : 1;
    for (size_t k = 0; k < theoFactors.size(); ++k) {
        if (theoTerms[k] == 0)
            continue;
        const qint64 m = theoFactors[k];
        const double r = 0.75 * double(m);
        // The noise of the octave at or below Theo1's tau, found above.
        for (const auto &[tau, alpha] : alphaAtTau) {
            if (tau <= r * a.tau0 * 1.0001)
                alphaA = alpha;
        }
        StabilityPoint p;
        p.m = int(m);
        p.tau = r * a.tau0;
        p.terms = theoTerms[k];
        const long double mm = (long double)m;
        p.deviation = double(std::sqrt(theoSum[k] * bias / (0.75L * mm * mm * theoTerms[k]))) * scale;
        p.fraction = p.deviation / divisor;
        double edf = 0;
        for (const auto &s : segments) {
            const qint64 len = qint64(s.second - s.first);
            const double e = m <= len ? theo1Edf(alphaA, r, double(len + 1)) : kNaN;
            if (std::isfinite(e) && e > 0)
                edf += e;
        }
        // Table 12's fits hold where they leave a degree of freedom or more.
        p.edf = edf >= 1 ? edf : kNaN;
        p.alpha = alphaA;
        interval(p);
        p.corrected = kNaN;
        p.floor = floorAt(r);
        p.counterLimited = p.floor > 0 && p.deviation <= 2 * p.floor;
        a.theo1.append(p);
    }
    return a;
}

QString DeviationName(Deviation d)
{
    switch (d) {
    case Deviation::Modified: return QStringLiteral("MDEV");
    case Deviation::Time: return QStringLiteral("TDEV");
    case Deviation::Hadamard: return QStringLiteral("HDEV");
    case Deviation::Total: return QStringLiteral("TOTDEV");
    case Deviation::Theo1: return QStringLiteral("Theo1");
    case Deviation::MaxTimeError: return QStringLiteral("MTIE");
    case Deviation::TimeErrorRms: return QStringLiteral("TIE rms");
    case Deviation::Allan: break;
    }
    return QStringLiteral("ADEV");
}

QString DeviationTitle(Deviation d)
{
    switch (d) {
    case Deviation::Modified: return QStringLiteral("Desviación de Allan modificada");
    case Deviation::Time: return QStringLiteral("Desviación de tiempo");
    case Deviation::Hadamard: return QStringLiteral("Desviación de Hadamard");
    case Deviation::Total: return QStringLiteral("Desviación total");
    case Deviation::Theo1: return QStringLiteral("Theo1");
    case Deviation::MaxTimeError: return QStringLiteral("Error de tiempo máximo");
    case Deviation::TimeErrorRms: return QStringLiteral("Error de tiempo eficaz");
    case Deviation::Allan: break;
    }
    return QStringLiteral("Desviación de Allan");
}

QString NoiseName(int alpha)
{
    switch (alpha) {
    case 2: return QStringLiteral("PM blanco");
    case 1: return QStringLiteral("PM de parpadeo");
    case 0: return QStringLiteral("FM blanco");
    case -1: return QStringLiteral("FM de parpadeo");
    case -2: return QStringLiteral("FM de paseo aleatorio");
    case -3: return QStringLiteral("FM de paseo de parpadeo");
    case -4: return QStringLiteral("FM de carrera aleatoria");
    default: return QStringLiteral("—");
    }
}

} // namespace measure
