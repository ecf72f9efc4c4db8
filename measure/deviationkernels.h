#pragma once

#include <QtGlobal>

// One small function per deviation, on one gap-free segment. stability.cpp's front chooses the
// averaging factors, cuts the series at its gaps, pools what these return over the segments and
// puts the confidence intervals on.
//
// Input is the phase X of the segment in units of reading x tau0: X[0] = 0, X[k+1] = X[k] + y[k],
// nx = readings + 1 points. Every kernel returns the sum of its squared terms and their count;
// the variance is sum / (norm x terms) with the norm beside each kernel. References: NIST SP 1065
// (Riley 2008), section 5.2.
namespace measure::kernel {

struct Squares
{
    long double sum = 0;
    qint64 terms = 0;
};

// Overlapping Allan (SP 1065 eq. 11):   sum_j (X[j+2m] - 2X[j+m] + X[j])^2,  norm 2 m^2.
Squares Allan(const long double *x, qint64 nx, qint64 m);

// Modified Allan (eq. 14):   sum_j (sum_{i=j}^{j+m-1} X[i+2m] - 2X[i+m] + X[i])^2,  norm 2 m^4.
// The time deviation is tau / sqrt(3) x its root.
Squares Modified(const long double *x, qint64 nx, qint64 m);

// Overlapping Hadamard (eq. 19):   sum_j (X[j+3m] - 3X[j+2m] + 3X[j+m] - X[j])^2,  norm 6 m^2.
Squares Hadamard(const long double *x, qint64 nx, qint64 m);

// Total (eq. 25): the Allan sum over i = 1 ... nx-2 on the phase extended by reflection at both
// ends, X*[-j] = 2X[0] - X[j] and X*[nx-1+j] = 2X[nx-1] - X[nx-1-j];  norm 2 m^2, nx - 2 terms.
Squares Total(const long double *x, qint64 nx, qint64 m);

// Time interval error over m tau0 (eq. 40):   sum_j (X[j+m] - X[j])^2;  TIE rms = sqrt(sum / terms).
Squares TimeError(const long double *x, qint64 nx, qint64 m);

// Maximum time interval error (eq. 38): the largest peak-to-peak X in any window of m + 1 points.
// Monotone queues of the window's candidates: O(nx) for every m.
long double MaxTimeError(const long double *x, qint64 nx, qint64 m);
// The same for the ascending factors ms at once, into widest[]: the extremes of windows of 2^k
// points, doubled from one factor to the next, cover a window of m + 1 points with two of them
// (a sparse table built as it is needed): a branch-free pass per factor.
void MaxTimeErrors(const long double *x, qint64 nx, const qint64 *ms, int count, long double *widest);

// Theo1 (eq. 29), m even, 10 <= m <= nx - 1, tau = 0.75 m tau0:
//   sum_{i=0}^{nx-m-1} sum_{k=1}^{m/2} (X[i] - X[i+k] + X[i+m] - X[i+m-k])^2 / k,  norm 0.75 m^2,
// terms nx - m. The double X (which needs only the segment's own mean off, since the four points'
// weights cancel any line) lets the inner sum run four wide.
Squares Theo1(const double *x, qint64 nx, qint64 m);

} // namespace measure::kernel
