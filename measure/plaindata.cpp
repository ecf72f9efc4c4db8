/*
 * Turns text columns into evenly spaced frequency readings and writes readings back out as text.
 * ReadPlainFile opens the file and hands it to ReadPlainData, which first collects one number a
 * line and only then builds times and values from the complete list. A refusal inside
 * ReadPlainData leaves through one lambda that empties the series, so a caller needs to test only
 * ok. PlainExport goes the other way and can sum frequency into time error.
 */
#include "measure/plaindata.h"

#include <QFile>
#include <QRegularExpression>

#include <cmath>

namespace measure {

namespace {

constexpr qint64 kPlainLineLimit = 4096;

} // namespace

PlainSeries ReadPlainData(QIODevice &device, const PlainRequest &request)
{
    PlainSeries s;
    const auto failure = [&](const QString &what) {
        s.ok = false;
        s.error = QStringLiteral("línea %1: %2").arg(s.line).arg(what);
        s.times.clear();
        s.values.clear();
        return s;
    };
    // Written as a negation so that NaN, for which the comparison is false, is refused too.
    if (!(request.tau0 > 0) || !std::isfinite(request.tau0))
        return failure(QStringLiteral("tau0 debe ser un tiempo mayor que cero"));
    if (request.column < 1)
        return failure(QStringLiteral("la columna cuenta desde 1"));
    static const QRegularExpression separators(QStringLiteral("[\\s,;]+"));
    std::vector<double> points;
    while (!device.atEnd()) {
        // The extra byte lets 4096 bytes plus a line feed pass while a longer line shows itself by
        // lacking the line feed. It also bounds the memory that a file without line breaks can
        // take.
        QByteArray bytes = device.readLine(kPlainLineLimit + 1);
        ++s.line;
        if (bytes.size() > kPlainLineLimit && !bytes.endsWith('\n'))
            return failure(QStringLiteral("más de %1 bytes; no es una línea de datos").arg(kPlainLineLimit));
        const qsizetype comment = [&] {
            const qsizetype hash = bytes.indexOf('#'), percent = bytes.indexOf('%');
            return hash < 0 ? percent : percent < 0 ? hash : std::min(hash, percent);
        }();
        if (comment >= 0)
            bytes.truncate(comment);
        const QString text = QString::fromLatin1(bytes).trimmed();
        if (text.isEmpty())
            continue;
        // A comma separates, so "1,5" is the two columns 1 and 5. Empty parts are dropped, so in
        // "1;;3" the 3 is column 2.
        const QStringList fields = text.split(separators, Qt::SkipEmptyParts);
        if (fields.size() < request.column)
            return failure(QStringLiteral("no tiene columna %1 (tiene %2)").arg(request.column).arg(fields.size()));
        bool ok = false;
        const QString &field = fields.at(request.column - 1);
        const double v = field.toDouble(&ok);
        if (!ok || !std::isfinite(v))
            return failure(QStringLiteral("«%1» no es un número").arg(field.left(40)));
        points.push_back(v);
    }
    // Too few points are reported one line past the last one read.
    ++s.line;
    if (request.kind == PlainKind::Phase) {
        if (points.size() < 2)
            return failure(QStringLiteral("hacen falta al menos dos puntos de fase"));
        // Phase 0, 1e-9, 3e-9 with tau0 = 1 gives 1e-9 and 2e-9 at times 0 and 1: one reading
        // fewer than points.
        for (size_t k = 0; k + 1 < points.size(); ++k) {
            s.times.push_back(double(k) * request.tau0);
            s.values.push_back((points[k + 1] - points[k]) / request.tau0);
        }
        s.fractional = true;
    } else {
        if (points.empty())
            return failure(QStringLiteral("no hay datos"));
        // A single value of 0.01 or more in size makes the whole series hertz.
        bool small = true;
        for (size_t k = 0; k < points.size(); ++k) {
            s.times.push_back(double(k) * request.tau0);
            s.values.push_back(points[k]);
            small = small && std::fabs(points[k]) < 0.01;
        }
        s.fractional = small;
        if (!small)
            s.unit = QStringLiteral("Hz");
    }
    s.line = 0;
    s.ok = true;
    return s;
}

PlainSeries ReadPlainFile(const QString &path, const PlainRequest &request)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        PlainSeries s;
        s.error = QStringLiteral("no se puede abrir: %1").arg(file.errorString());
        return s;
    }
    PlainSeries s = ReadPlainData(file, request);
    // A read error can end the loop as the end of the file does, so the readings got until then
    // are dropped.
    if (s.ok && file.error() != QFileDevice::NoError) {
        s = PlainSeries {};
        s.error = QStringLiteral("no se puede leer: %1").arg(file.errorString());
    }
    return s;
}

QByteArray PlainExport(const std::vector<double> &times, const std::vector<double> &values, PlainKind kind, bool fractional)
{
    const size_t n = std::min(times.size(), values.size());
    QByteArray out = kind == PlainKind::Phase ? "# t_s\tx_s\n" : "# t_s\ty\n";
    // Seventeen significant digits bring back the same double when read.
    const auto number = [](double v) { return QByteArray::number(v, 'g', 17); };
    if (kind == PlainKind::Frequency) {
        for (size_t k = 0; k < n; ++k)
            out += number(times[k] - times[0]) + '\t' + number(values[k]) + '\n';
        return out;
    }
    long double mean = 0;
    for (size_t k = 0; k < n; ++k)
        mean += values[k];
    mean = n > 0 ? mean / n : 0;
    // n readings span n + 1 phase points; the last interval is taken as long as the one before.
    long double x = 0;
    // Hertz readings 9 and 11 at times 0 and 1 have mean 10 and give x = 0, -0.1, 0 at times 0, 1,
    // 2. A single reading has no interval to borrow, so both its points fall at time 0.
    for (size_t k = 0; k <= n && n > 0; ++k) {
        const double t = k < n ? times[k] : times[n - 1] + (n > 1 ? times[n - 1] - times[n - 2] : 0);
        out += number(t - times[0]) + '\t' + number(double(x)) + '\n';
        if (k == n)
            break;
        const double dt = k + 1 < n ? times[k + 1] - times[k] : (n > 1 ? times[n - 1] - times[n - 2] : 0);
        if (fractional)
            x += values[k] * dt;
        else if (mean != 0)
            x += (values[k] / mean - 1) * dt;
    }
    return out;
}

} // namespace measure
