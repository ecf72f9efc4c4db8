#include "analyser/captureexport.h"

#include <QFileInfo>

namespace analyser {

QList<Pulse> ListPulses(const DurationArray &durations)
{
    std::size_t last = durations.size() - 1;
    while (last > 0 && durations[last] == 0)
        --last;
    QList<Pulse> pulses;
    pulses.reserve(qsizetype(last));
    qint64 start = 0;
    for (std::size_t i = 1; i <= last; ++i) {
        pulses.append({int(i), i % 2 == 1, start, durations[i]});
        start += durations[i];
    }
    return pulses;
}

QString ExportRefusal(const QList<Pulse> &pulses)
{
    if (pulses.isEmpty())
        return QStringLiteral("La captura no tiene ningún pulso.");
    for (const Pulse &p : pulses) {
        if (p.durationUs < 0)
            return QStringLiteral("La duración %1 es negativa (%2 \u00B5s): el tiempo no puede ir "
                                  "hacia atrás.")
                .arg(p.number)
                .arg(p.durationUs);
    }
    return {};
}

QByteArray FormatCsv(const QList<Pulse> &pulses)
{
    QByteArray out = "indice,nivel,inicio_us,duracion_us\r\n";
    for (const Pulse &p : pulses) {
        out += QByteArray::number(p.number) + ',' + (p.high ? '1' : '0') + ','
            + QByteArray::number(p.startUs) + ',' + QByteArray::number(p.durationUs) + "\r\n";
    }
    return out;
}

QByteArray FormatVcd(const QList<Pulse> &pulses)
{
    QByteArray out = "$version Frecuencimetro $end\n"
                     "$timescale 1 us $end\n"
                     "$scope module captura $end\n"
                     "$var wire 1 ! senal $end\n"
                     "$upscope $end\n"
                     "$enddefinitions $end\n";
    if (pulses.isEmpty())
        return out;

    // Entries that share a start time leave only the level of the last of them.
    struct Change
    {
        qint64 time;
        bool high;
    };
    QList<Change> changes;
    const auto at = [&changes](qint64 time, bool high) {
        if (!changes.isEmpty() && changes.last().time == time)
            changes.last().high = high;
        else
            changes.append({time, high});
    };
    for (const Pulse &p : pulses)
        at(p.startUs, p.high);
    const Pulse &last = pulses.last();
    at(last.startUs + last.durationUs, !last.high);

    const auto bit = [](bool high) { return high ? QByteArray("1!\n") : QByteArray("0!\n"); };
    out += "#0\n$dumpvars\n" + bit(changes.first().high) + "$end\n";
    bool level = changes.first().high;
    for (qsizetype i = 1; i < changes.size(); ++i) {
        if (changes.at(i).high == level)
            continue;
        level = changes.at(i).high;
        out += '#' + QByteArray::number(changes.at(i).time) + '\n' + bit(level);
    }
    return out;
}

QByteArray FormatPulseSpace(const QList<Pulse> &pulses)
{
    QByteArray out;
    qint64 run = 0;
    bool runHigh = true;
    const auto flush = [&] {
        if (run > 0)
            out += (runHigh ? "pulse " : "space ") + QByteArray::number(run) + '\n';
    };
    for (const Pulse &p : pulses) {
        if (p.durationUs == 0)
            continue;
        if (run > 0 && p.high != runHigh) {
            flush();
            run = 0;
        }
        runHigh = p.high;
        run += p.durationUs;
    }
    flush();
    return out;
}

QByteArray FormatExport(ExportFormat format, const QList<Pulse> &pulses)
{
    switch (format) {
    case ExportFormat::Csv:
        return FormatCsv(pulses);
    case ExportFormat::Vcd:
        return FormatVcd(pulses);
    case ExportFormat::PulseSpace:
        break;
    }
    return FormatPulseSpace(pulses);
}

QStringList ExportFilters()
{
    return {
        QStringLiteral("Tabla CSV (*.csv)"),
        QStringLiteral("Volcado de cambios VCD (*.vcd)"),
        QStringLiteral("Pulsos y espacios de infrarrojos (*.txt)"),
    };
}

ExportFormat ExportFormatFor(const QString &path, ExportFormat chosenFilter)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("csv"))
        return ExportFormat::Csv;
    if (suffix == QLatin1String("vcd"))
        return ExportFormat::Vcd;
    if (suffix == QLatin1String("txt"))
        return ExportFormat::PulseSpace;
    return chosenFilter;
}

} // namespace analyser
