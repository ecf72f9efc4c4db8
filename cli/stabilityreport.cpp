#include "cli/stabilityreport.h"

#include "measure/modeselect.h"
#include "measure/recordingreader.h"
#include "measure/recordingstats.h"

#include <cmath>

namespace meterlog {

namespace {

// Ten significant digits with "." like the CSV values; an undefined figure reads "-".
QString Figure(double v, int digits = 10)
{
    if (!std::isfinite(v))
        return QStringLiteral("-");
    return QString::number(v, 'g', digits);
}

QString Column(const QString &unit)
{
    return unit.isEmpty() ? QString() : u'_' + unit;
}

} // namespace

QStringList StatisticsLines(const measure::ReadingStats &stats, const QString &unitName, const StabilityRequest &request,
                            const QString &leftOut)
{
    const QString unit = unitName.isEmpty() ? QString() : u' ' + unitName;
    const double mean = stats.mean();
    const double fraction = mean != 0 ? stats.standardDeviation() / std::abs(mean) : NAN;
    QStringList lines;
    lines << QStringLiteral("lecturas: %1").arg(stats.count());
    if (stats.count() > 0) {
        if (request.plain)
            lines << QStringLiteral("datos: %1, tau0 %2 s, columna %3")
                         .arg(request.plainKind == measure::PlainKind::Phase
                                  ? QStringLiteral("fase en segundos (frecuencia fraccional de cada intervalo)")
                                  : request.divisor > 0 ? QStringLiteral("frecuencia fraccional") : QStringLiteral("frecuencia en Hz"),
                              Figure(request.tau0))
                         .arg(request.column);
        else
            lines << QStringLiteral("modo: %1").arg(measure::ModeName(stats.mode()));
        if (!leftOut.isEmpty())
            lines << QStringLiteral("fuera: %1").arg(leftOut);
        lines << QStringLiteral("media: %1%2").arg(Figure(mean), unit)
              << QStringLiteral("desviación típica: %1%2 (%3 de la media)")
                     .arg(Figure(stats.standardDeviation()), unit, Figure(fraction))
              << QStringLiteral("mínimo: %1%2").arg(Figure(stats.minimum()), unit)
              << QStringLiteral("máximo: %1%2").arg(Figure(stats.maximum()), unit);
    }
    if (stats.skipped() > 0)
        lines << QStringLiteral("descartadas: %1 (no finitas o de más de %2 en valor absoluto)")
                     .arg(stats.skipped())
                     .arg(Figure(measure::ReadingStats::kLargestValue));
    if (stats.count() == 0)
        return lines;

    measure::StabilityOptions options;
    options.removeDrift = request.removeDrift;
    options.confidence = request.wide ? measure::kWideConfidence : measure::kOneSigmaConfidence;
    options.divisor = request.divisor;
    // Other tools' data come from no counter this program knows.
    if (!request.plain)
        measure::SetCounterOptions(options, stats, unitName, request.gateTime);
    const measure::StabilityAnalysis a = stats.stability(options);
    if (a.allan.isEmpty())
        return lines;
    lines << QStringLiteral("tau0: %1 s (mediana de los intervalos), %2 lecturas, %3")
                 .arg(Figure(a.tau0))
                 .arg(a.readings)
                 .arg(a.segments == 1 ? QStringLiteral("sin huecos") : QStringLiteral("%1 tramos entre huecos").arg(a.segments));
    if (request.removeDrift)
        lines << QStringLiteral("deriva quitada: %1%2/día (%3 de la media por día)")
                     .arg(Figure(a.driftPerDay), unit, Figure(a.driftFractionPerDay));
    if (request.deadTime) {
        lines << (a.deadTimeRefusal.isEmpty()
                      ? QStringLiteral("tiempo muerto: puerta %1 s, intervalo/puerta %2; la columna corregida quita el sesgo de Barnes")
                            .arg(Figure(options.gateTime, 6), Figure(a.deadTimeRatio, 6))
                      : QStringLiteral("tiempo muerto: sin corregir, %1").arg(a.deadTimeRefusal));
    }
    const QString level = request.wide ? QStringLiteral("95 %") : QStringLiteral("68 %");
    for (measure::Deviation kind : measure::kAllDeviations) {
        const QList<measure::StabilityPoint> &points = a.of(kind);
        if (points.isEmpty())
            continue;
        const bool time = measure::IsTimeDeviation(kind);
        const bool corrected = kind == measure::Deviation::Allan && request.deadTime;
        QString title = measure::DeviationTitle(kind);
        if (title.at(1).isLower())
            title[0] = title.at(0).toLower();
        if (kind == measure::Deviation::Theo1)
            title = a.theo1BiasRemoved ? QStringLiteral("Theo1 sin sesgo") : QStringLiteral("Theo1 (serie corta: con sesgo)");
        lines << QStringLiteral("%1 (%2), intervalo del %3:").arg(title, measure::DeviationName(kind), level);
        // The time deviations are times: from the fractional frequency, in seconds.
        const QString u = time ? QStringLiteral("_s") : Column(unitName);
        lines << (time ? QStringLiteral("  tau_s,desviacion_s,minimo_s,maximo_s,gdl,ruido")
                       : QStringLiteral("  tau_s,desviacion%1,fraccion,minimo%1,maximo%1,gdl,ruido%2")
                             .arg(u, corrected ? QStringLiteral(",corregida%1").arg(u) : QString()));
        for (const measure::StabilityPoint &p : points) {
            if (time)
                lines << QStringLiteral("  %1,%2,%3,%4,%5,%6")
                             .arg(Figure(p.tau), Figure(p.fraction), Figure(p.lowFraction), Figure(p.highFraction),
                                  Figure(p.edf, 4), measure::NoiseName(p.alpha));
            else
                lines << QStringLiteral("  %1,%2,%3,%4,%5,%6,%7").arg(Figure(p.tau), Figure(p.deviation), Figure(p.fraction), Figure(p.low),
                                                                  Figure(p.high), Figure(p.edf, 4), measure::NoiseName(p.alpha))
                        + (corrected ? u',' + Figure(p.corrected) : QString());
        }
    }
    if (a.quantum > 0) {
        lines << QStringLiteral("suelo del contador (±1 cuenta de %1%2, lecturas %3):")
                     .arg(Figure(a.quantum), unit,
                          std::isfinite(a.deadTimeRatio) && std::abs(a.deadTimeRatio - 1) < 0.01
                              ? QStringLiteral("seguidas")
                              : QStringLiteral("con tiempo muerto"))
              << QStringLiteral("  tau_s,suelo%1,adev%1,nota").arg(Column(unitName));
        for (const measure::StabilityPoint &p : a.allan)
            lines << QStringLiteral("  %1,%2,%3,%4").arg(Figure(p.tau), Figure(p.floor), Figure(p.deviation),
                                                        p.counterLimited ? QStringLiteral("limitado por el contador") : QString());
    }
    if (request.planTau > 0) {
        // The noise found nearest below the tau asked for (the longest one where none is).
        int alpha = a.allan.constFirst().alpha;
        for (const measure::StabilityPoint &p : a.allan) {
            if (p.tau <= request.planTau * 1.0001)
                alpha = p.alpha;
        }
        const qint64 n = measure::ReadingsForWidth(alpha, request.planTau, a.tau0, request.planWidth, options.confidence);
        const QString what = QStringLiteral("plan: ±%1 % en tau = %2 s (%3, intervalo del %4)")
                                 .arg(Figure(request.planWidth * 100, 4), Figure(request.planTau), measure::NoiseName(alpha), level);
        lines << (n > 0 ? QStringLiteral("%1: %2 lecturas, %3 s (%4 h) de grabación")
                              .arg(what).arg(n).arg(Figure(double(n) * a.tau0, 6), Figure(double(n) * a.tau0 / 3600, 4))
                        : QStringLiteral("%1: no hay longitud que lo dé con este ruido").arg(what));
    }
    return lines;
}

int AnalyseRecording(const QString &path, const StabilityRequest &request, FILE *out, FILE *err)
{
    if (request.plain) {
        const measure::PlainSeries data = measure::ReadPlainFile(path, {request.plainKind, request.tau0, request.column});
        if (!data.ok) {
            std::fputs(QStringLiteral("meter-log: %1: %2\n").arg(path, data.error).toLocal8Bit().constData(), err);
            return 2;
        }
        measure::ReadingStats stats(measure::ReadingStats::kRecordingCapacity);
        for (size_t i = 0; i < data.values.size(); ++i)
            stats.add(data.times[i], data.values[i]);
        StabilityRequest plain = request;
        plain.divisor = data.fractional ? 1 : 0;
        for (const QString &line : StatisticsLines(stats, data.unit, plain)) {
            std::fputs(line.toLocal8Bit().constData(), out);
            std::fputc('\n', out);
        }
        std::fflush(out);
        return 0;
    }
    measure::StatsReadings readings {measure::ReadingStats(measure::ReadingStats::kRecordingCapacity), {}};
    const measure::RecordingSelection read = measure::LoadRecordingMode(path, request.modeCode, readings);
    if (!read.read.ok) {
        std::fputs(QStringLiteral("meter-log: %1: %2\n").arg(path, read.read.error).toLocal8Bit().constData(), err);
        return 2;
    }
    for (const QString &line : StatisticsLines(readings.stats, readings.unit, request, measure::LeftOutText(read))) {
        std::fputs(line.toLocal8Bit().constData(), out);
        std::fputc('\n', out);
    }
    std::fflush(out);
    return 0;
}

} // namespace meterlog
