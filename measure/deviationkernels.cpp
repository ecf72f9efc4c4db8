#include "measure/deviationkernels.h"

#include <algorithm>
#include <vector>

namespace measure::kernel {

Squares Allan(const long double *x, qint64 nx, qint64 m)
{
    Squares s;
    for (qint64 j = 0; j + 2 * m < nx; ++j) {
        const long double v = x[j + 2 * m] - 2 * x[j + m] + x[j];
        s.sum += v * v;
        ++s.terms;
    }
    return s;
}

Squares Modified(const long double *x, qint64 nx, qint64 m)
{
    Squares s;
    if (3 * m >= nx + 1)
        return s;
    const auto d2 = [&](qint64 i) { return x[i + 2 * m] - 2 * x[i + m] + x[i]; };
    // A window of m second differences slides along: one in, one out.
    long double window = 0;
    for (qint64 i = 0; i < m; ++i)
        window += d2(i);
    for (qint64 j = 0; j + 3 * m <= nx; ++j) {
        if (j > 0)
            window += d2(j + m - 1) - d2(j - 1);
        s.sum += window * window;
        ++s.terms;
    }
    return s;
}

Squares Hadamard(const long double *x, qint64 nx, qint64 m)
{
    Squares s;
    for (qint64 j = 0; j + 3 * m < nx; ++j) {
        const long double v = x[j + 3 * m] - 3 * x[j + 2 * m] + 3 * x[j + m] - x[j];
        s.sum += v * v;
        ++s.terms;
    }
    return s;
}

Squares Total(const long double *x, qint64 nx, qint64 m)
{
    Squares s;
    if (nx < 3 || m > nx - 1)
        return s;
    const qint64 last = nx - 1;
    const auto at = [&](qint64 k) {
        if (k < 0)
            return 2 * x[0] - x[-k];
        if (k > last)
            return 2 * x[last] - x[2 * last - k];
        return x[k];
    };
    for (qint64 i = 1; i <= nx - 2; ++i) {
        const long double v = at(i - m) - 2 * x[i] + at(i + m);
        s.sum += v * v;
        ++s.terms;
    }
    return s;
}

Squares TimeError(const long double *x, qint64 nx, qint64 m)
{
    Squares s;
    for (qint64 j = 0; j + m < nx; ++j) {
        const long double v = x[j + m] - x[j];
        s.sum += v * v;
        ++s.terms;
    }
    return s;
}

long double MaxTimeError(const long double *x, qint64 nx, qint64 m)
{
    if (m < 1 || m >= nx)
        return 0;
    // Indices whose values fall (for the maximum) or rise (for the minimum) along the queue.
    std::vector<qint64> high(static_cast<size_t>(nx)), low(static_cast<size_t>(nx));
    size_t hb = 0, he = 0, lb = 0, le = 0;
    long double widest = 0;
    for (qint64 i = 0; i < nx; ++i) {
        while (he > hb && x[high[he - 1]] <= x[i])
            --he;
        high[he++] = i;
        while (le > lb && x[low[le - 1]] >= x[i])
            --le;
        low[le++] = i;
        if (high[hb] <= i - m - 1)
            ++hb;
        if (low[lb] <= i - m - 1)
            ++lb;
        if (i >= m)
            widest = std::max(widest, x[high[hb]] - x[low[lb]]);
    }
    return widest;
}

void MaxTimeErrors(const long double *x, qint64 nx, const qint64 *ms, int count, long double *widest)
{
    // Doubles: a range of phase needs no more digits than the phase has, and they vectorise.
    std::vector<double> high(x, x + nx), low(x, x + nx);
    qint64 span = 1; // high[i], low[i]: the extremes of x[i .. i + span - 1]
    for (int c = 0; c < count; ++c) {
        const qint64 w = ms[c] + 1;
        widest[c] = 0;
        if (ms[c] < 1 || w > nx)
            continue;
        while (2 * span <= w) {
            double *h = high.data(), *l = low.data();
            for (qint64 i = 0; i + 2 * span <= nx; ++i) {
                h[i] = std::max(h[i], h[i + span]);
                l[i] = std::min(l[i], l[i + span]);
            }
            span *= 2;
        }
        const qint64 shift = w - span;
        double best = 0;
        const double *h = high.data(), *l = low.data();
        for (qint64 i = 0; i + w <= nx; ++i) {
            const double range = std::max(h[i], h[i + shift]) - std::min(l[i], l[i + shift]);
            best = std::max(best, range);
        }
        widest[c] = best;
    }
}

Squares Theo1(const double *x, qint64 nx, qint64 m)
{
    Squares s;
    if (m < 2 || m % 2 || m > nx - 1)
        return s;
    const qint64 n = nx - m;
    for (qint64 k = 1; k <= m / 2; ++k) {
        const double *a = x, *b = x + k, *c = x + m, *d = x + m - k;
        // Four sums of positive squares: no cancellation, and the loop vectorises.
        double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        qint64 i = 0;
        for (; i + 4 <= n; i += 4) {
            const double v0 = a[i] - b[i] + c[i] - d[i];
            const double v1 = a[i + 1] - b[i + 1] + c[i + 1] - d[i + 1];
            const double v2 = a[i + 2] - b[i + 2] + c[i + 2] - d[i + 2];
            const double v3 = a[i + 3] - b[i + 3] + c[i + 3] - d[i + 3];
            s0 += v0 * v0;
            s1 += v1 * v1;
            s2 += v2 * v2;
            s3 += v3 * v3;
        }
        for (; i < n; ++i) {
            const double v = a[i] - b[i] + c[i] - d[i];
            s0 += v * v;
        }
        s.sum += ((long double)s0 + s1 + s2 + s3) / k;
    }
    s.terms = n;
    return s;
}

} // namespace measure::kernel
