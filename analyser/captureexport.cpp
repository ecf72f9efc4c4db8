#include "analyser/captureexport.h"

#include <QFileInfo>

#include <cmath>
#include <utility>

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

QList<qint32> PulseDurations(const DurationArray &durations)
{
    QList<qint32> out;
    for (const Pulse &p : ListPulses(durations))
        out << p.durationUs;
    return out;
}

IrResult DecodeRemote(const Capture &capture, bool asRf)
{
    const QList<qint32> durations = PulseDurations(capture.durations);
    if (!asRf && !capture.fromRf())
        return DecodeIr(durations, capture.tailUs);
    // An RF receiver may still have seen an infrared remote's code on its input.
    const IrResult rf = DecodeRf(durations, capture.tailUs);
    if (rf.recognised() || asRf)
        return rf;
    const IrResult ir = DecodeIr(durations, capture.tailUs);
    return ir.recognised() ? ir : rf;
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
    return FormatExport(format, pulses, IrResult {});
}

QByteArray FormatExport(ExportFormat format, const QList<Pulse> &pulses, const IrResult &decoded)
{
    switch (format) {
    case ExportFormat::Pronto:
        return FormatPronto(pulses, CarrierHzFor(decoded));
    case ExportFormat::Lirc:
        return FormatLirc(pulses, LircCodeName(decoded), CarrierHzFor(decoded));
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
        QStringLiteral("Código Pronto Hex (*.pronto)"),
        QStringLiteral("Mando LIRC en bruto (*.lircd.conf)"),
    };
}

ExportFormat ExportFormatFor(const QString &path, ExportFormat chosenFilter)
{
    if (path.endsWith(QLatin1String(".lircd.conf"), Qt::CaseInsensitive))
        return ExportFormat::Lirc;
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("pronto"))
        return ExportFormat::Pronto;
    if (suffix == QLatin1String("csv"))
        return ExportFormat::Csv;
    if (suffix == QLatin1String("vcd"))
        return ExportFormat::Vcd;
    if (suffix == QLatin1String("txt"))
        return ExportFormat::PulseSpace;
    return chosenFilter;
}

namespace {

struct Run
{
    bool high;
    qint64 us;
};

// Marks and spaces as a remote sends them: entries of no length vanish, neighbours of one level
// join, and a space before the first mark is idle line.
QList<Run> joinedRuns(const QList<Pulse> &pulses)
{
    QList<Run> runs;
    for (const Pulse &p : pulses) {
        if (p.durationUs <= 0)
            continue;
        if (runs.isEmpty() && !p.high)
            continue;
        if (!runs.isEmpty() && runs.last().high == p.high)
            runs.last().us += p.durationUs;
        else
            runs.append({p.high, p.durationUs});
    }
    return runs;
}

constexpr double kProntoUnit = 0.241246; // microseconds per unit of the carrier word

int carrierWord(int carrierHz)
{
    return int(std::lround(1000000.0 / (carrierHz * kProntoUnit)));
}

QList<qint64> prontoPeriods(const QList<Pulse> &pulses, int carrierHz)
{
    QList<Run> runs = joinedRuns(pulses);
    if (!runs.isEmpty() && runs.last().high)
        runs.append({false, kLeadOutUs});
    const double period = carrierWord(carrierHz) * kProntoUnit;
    QList<qint64> out;
    for (const Run &r : runs)
        out << std::max<qint64>(1, std::llround(double(r.us) / period));
    return out;
}

QByteArray word(qint64 v)
{
    return QByteArray::number(v, 16).toUpper().rightJustified(4, '0');
}

ReadCode readError(const QString &error)
{
    ReadCode r;
    r.error = error;
    return r;
}

} // namespace

int CarrierHzFor(const IrResult &decoded)
{
    switch (decoded.protocol) {
    case IrProtocol::Rc5:
    case IrProtocol::Rc6:
        return 36000;
    case IrProtocol::Sirc:
        return 40000;
    default:
        return 38000;
    }
}

QString ProntoRefusal(const QList<Pulse> &pulses, int carrierHz)
{
    const double period = carrierWord(carrierHz) * kProntoUnit;
    for (const Run &r : joinedRuns(pulses)) {
        if (std::llround(double(r.us) / period) > 0xFFFF)
            return QStringLiteral("Una duración de %1 µs no cabe en Pronto Hex: son más de 65535 periodos de la "
                                  "portadora de %2 kHz.")
                .arg(r.us)
                .arg(carrierHz / 1000);
    }
    if (joinedRuns(pulses).isEmpty())
        return QStringLiteral("La captura no tiene ningún pulso.");
    return {};
}

QByteArray FormatPronto(const QList<Pulse> &pulses, int carrierHz)
{
    const QList<qint64> periods = prontoPeriods(pulses, carrierHz);
    QByteArrayList words { "0000", word(carrierWord(carrierHz)), word(periods.size() / 2), "0000" };
    for (qint64 p : periods)
        words << word(std::min<qint64>(p, 0xFFFF));
    return words.join(' ') + '\n';
}

QString LircRefusal(const QList<Pulse> &pulses)
{
    constexpr qint64 kLircLongest = 0xFFFFFF; // a duration shares its word with the level bit
    for (const Run &r : joinedRuns(pulses)) {
        if (r.us > kLircLongest)
            return QStringLiteral("Una duración de %1 µs no cabe en un código de LIRC: el máximo es %2 µs.")
                .arg(r.us)
                .arg(kLircLongest);
    }
    if (joinedRuns(pulses).isEmpty())
        return QStringLiteral("La captura no tiene ningún pulso.");
    return {};
}

QByteArray FormatLirc(const QList<Pulse> &pulses, const QString &codeName, int carrierHz)
{
    QList<Run> runs = joinedRuns(pulses);
    // A raw code ends with a mark: the idle line after it is the remote's gap.
    if (!runs.isEmpty() && !runs.last().high)
        runs.removeLast();
    QByteArray out = "begin remote\n\n"
                     "  name  captura\n"
                     "  flags RAW_CODES\n"
                     "  eps            30\n"
                     "  aeps          100\n"
                     "  frequency    "
        + QByteArray::number(carrierHz) + "\n  gap          " + QByteArray::number(kLeadOutUs)
        + "\n\n      begin raw_codes\n\n          name " + codeName.toUtf8() + '\n';
    for (qsizetype i = 0; i < runs.size(); ++i) {
        if (i % 6 == 0)
            out += "            ";
        // Always a blank between two durations, however long they are.
        out += ' ' + QByteArray::number(runs.at(i).us).rightJustified(7, ' ');
        if (i % 6 == 5 || i + 1 == runs.size())
            out += '\n';
    }
    out += "\n      end raw_codes\n\nend remote\n";
    return out;
}

QString LircCodeName(const IrResult &decoded)
{
    const QString tag = IrProtocolTag(decoded);
    const auto hexText = [](quint32 v, int digits) {
        return QStringLiteral("0x") + QString::number(v, 16).toUpper().rightJustified(digits, u'0');
    };
    switch (decoded.protocol) {
    case IrProtocol::None:
        return tag;
    case IrProtocol::NecRepeat:
        return tag + QStringLiteral("_repeticion");
    case IrProtocol::Ev1527:
        return tag + u'_' + hexText(decoded.address, 5) + u'_' + hexText(decoded.command, 1);
    case IrProtocol::Pt2262:
        return tag + u'_' + decoded.digits;
    default:
        return tag + u'_' + hexText(decoded.command, 2);
    }
}

ReadCode ReadPronto(const QByteArray &text)
{
    const QList<QByteArray> words = text.simplified().split(' ');
    if (words.size() < 4)
        return readError(QStringLiteral("Demasiado pocas palabras para un código Pronto."));
    QList<int> v;
    for (const QByteArray &w : words) {
        bool ok = false;
        const int x = w.toInt(&ok, 16);
        if (w.size() != 4 || !ok)
            return readError(QStringLiteral("«%1» no es una palabra de cuatro cifras hexadecimales.")
                                 .arg(QString::fromLatin1(w.left(16))));
        v << x;
    }
    if (v.at(0) != 0 || v.at(1) == 0)
        return readError(QStringLiteral("No es un código aprendido (0000) con su portadora."));
    if (words.size() != 4 + 2 * (v.at(2) + v.at(3)))
        return readError(QStringLiteral("El número de pares no cuadra con las palabras que siguen."));
    ReadCode r;
    r.ok = true;
    const double period = v.at(1) * kProntoUnit;
    r.carrierHz = int(std::lround(1000000.0 / period));
    for (qsizetype i = 4; i < v.size(); ++i)
        r.durationsUs << qint32(std::lround(v.at(i) * period));
    return r;
}

ReadCode ReadLirc(const QByteArray &text)
{
    enum { Outside, Remote, Codes, Code, Done } state = Outside;
    bool raw = false;
    ReadCode r;
    for (QByteArray line : text.split('\n')) {
        if (const qsizetype hash = line.indexOf('#'); hash >= 0)
            line.truncate(hash);
        const QList<QByteArray> t = line.simplified().split(' ');
        if (t.constFirst().isEmpty())
            continue;
        const QByteArray key = t.constFirst().toLower();
        if (state == Outside) {
            if (t.size() == 2 && key == "begin" && t.at(1) == "remote")
                state = Remote;
            continue;
        }
        if (key == "end" && t.size() == 2 && t.at(1) == "raw_codes") {
            if (state == Remote)
                return readError(QStringLiteral("«end raw_codes» sin «begin raw_codes»."));
            state = Done;
            continue;
        }
        if (key == "end" && t.size() == 2 && t.at(1) == "remote")
            break;
        if (state == Remote) {
            if (key == "flags" && line.contains("RAW_CODES"))
                raw = true;
            else if (key == "frequency" && t.size() == 2)
                r.carrierHz = t.at(1).toInt();
            else if (key == "begin" && t.size() == 2 && t.at(1) == "raw_codes")
                state = Codes;
            continue;
        }
        if (state == Codes || state == Code) {
            if (key == "name" && t.size() == 2) {
                if (state == Code) {
                    state = Done; // one code is all this program writes
                    break;
                }
                r.name = QString::fromUtf8(t.at(1));
                state = Code;
                continue;
            }
            if (state != Code)
                return readError(QStringLiteral("Duraciones antes del nombre del código."));
            for (const QByteArray &n : t) {
                bool ok = false;
                const qint32 us = n.toInt(&ok);
                if (!ok || us <= 0)
                    return readError(QStringLiteral("«%1» no es una duración.").arg(QString::fromLatin1(n.left(16))));
                r.durationsUs << us;
            }
        }
    }
    if (!raw)
        return readError(QStringLiteral("No es un mando de códigos en bruto (flags RAW_CODES)."));
    if (r.name.isEmpty() || r.durationsUs.isEmpty() || r.durationsUs.size() % 2 == 0)
        return readError(QStringLiteral("Falta un código con nombre, marcas y espacios, que acabe en marca."));
    if (state != Done)
        return readError(QStringLiteral("Falta «end raw_codes»."));
    r.ok = true;
    return r;
}

} // namespace analyser
