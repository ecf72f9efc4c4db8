#include "analyser/captureexport.h"

#include "analyser/remoteexport.h"


#include <algorithm>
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
    // A file does not say which input it came from: every family is tried.
    if (!asRf && capture.input == 0)
        return DecodeAny(durations, capture.tailUs);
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

namespace {

struct Run
{
    bool high;
    qint64 us;
};

// The line's levels: entries of no length vanish and neighbours of one level join.
QList<Run> levelRuns(const QList<Pulse> &pulses)
{
    QList<Run> runs;
    for (const Pulse &p : pulses) {
        if (p.durationUs <= 0)
            continue;
        if (!runs.isEmpty() && runs.last().high == p.high)
            runs.last().us += p.durationUs;
        else
            runs.append({p.high, p.durationUs});
    }
    return runs;
}

// Marks and spaces as a remote sends them: a space before the first mark is idle line.
QList<Run> joinedRuns(const QList<Pulse> &pulses)
{
    QList<Run> runs = levelRuns(pulses);
    if (!runs.isEmpty() && !runs.first().high)
        runs.removeFirst();
    return runs;
}

// The first frame that the decoding found, from its leader to its last mark.
QList<Run> frameRuns(const QList<Pulse> &pulses, const IrResult &decoded)
{
    QList<Pulse> frame;
    for (const Pulse &p : pulses) {
        if (p.number >= decoded.firstPulse && p.number <= decoded.lastPulse)
            frame << p;
    }
    return joinedRuns(frame);
}

qint64 lengthOf(const QList<Run> &runs)
{
    qint64 sum = 0;
    for (const Run &r : runs)
        sum += r.us;
    return sum;
}

// How often a held key sends the family's frame, from its published definition; 0 for none.
qint64 framePeriodUs(const IrResult &decoded)
{
    switch (decoded.protocol) {
    case IrProtocol::Nec:
    case IrProtocol::NecExtended:
    case IrProtocol::NecRepeat:
    case IrProtocol::Samsung:
        return 108000;
    case IrProtocol::Rc5:
        return 113778; // 64 bit times of 1.778 ms
    case IrProtocol::Rc6:
        return 107000;
    case IrProtocol::Sirc:
        return 45000;
    default:
        return 0;
    }
}

// What is left of the period after a frame; a frame longer than its period (a remote far off
// its timings) still gets a gap that ends it.
qint64 fillUp(qint64 periodUs, qint64 frameUs)
{
    return std::max<qint64>(periodUs - frameUs, kIrGapUs);
}

constexpr double kProntoUnit = 0.241246; // microseconds per unit of the carrier word

int carrierWord(int carrierHz)
{
    return int(std::lround(1000000.0 / (carrierHz * kProntoUnit)));
}

QList<qint64> prontoPeriods(const QList<Run> &runs, int carrierHz)
{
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

QByteArray FormatPronto(const QList<Pulse> &pulses, int carrierHz, const IrResult &decoded)
{
    QList<Run> once, repeated;
    const qint64 period = framePeriodUs(decoded);
    switch (decoded.protocol) {
    case IrProtocol::Nec:
    case IrProtocol::NecExtended: {
        // The repeat burst: the leader's mark, a half space and a stop mark, every 108 ms.
        once = frameRuns(pulses, decoded);
        once.append({false, fillUp(period, lengthOf(once))});
        repeated = {{true, 9000}, {false, 2250}, {true, 560}};
        repeated.append({false, fillUp(period, lengthOf(repeated))});
        break;
    }
    case IrProtocol::Rc5:
    case IrProtocol::Rc6:
    case IrProtocol::Sirc:
        repeated = frameRuns(pulses, decoded);
        repeated.append({false, fillUp(period, lengthOf(repeated))});
        break;
    default:
        once = joinedRuns(pulses);
        if (!once.isEmpty() && once.last().high)
            once.append({false, LeadOutUs(pulses, decoded)});
        break;
    }
    const QList<qint64> first = prontoPeriods(once, carrierHz), again = prontoPeriods(repeated, carrierHz);
    QByteArrayList words {"0000", word(carrierWord(carrierHz)), word(first.size() / 2), word(again.size() / 2)};
    for (const QList<qint64> &part : {first, again}) {
        for (qint64 p : part)
            words << word(std::min<qint64>(p, 0xFFFF));
    }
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

QByteArray FormatLirc(const QList<Pulse> &pulses, const QString &codeName, int carrierHz, qint32 gapUs)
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
        + QByteArray::number(carrierHz) + "\n  gap          " + QByteArray::number(gapUs)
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
        const bool hexDigits = w.size() == 4 && std::all_of(w.begin(), w.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        });
        if (!hexDigits)
            return readError(QStringLiteral("«%1» no es una palabra de cuatro cifras hexadecimales.")
                                 .arg(QString::fromLatin1(w.left(16))));
        v << w.toInt(nullptr, 16);
    }
    if (v.at(0) != 0 || v.at(1) == 0)
        return readError(QStringLiteral("No es un código aprendido (0000) con su portadora."));
    if (v.at(2) + v.at(3) == 0 || words.size() != 4 + 2 * (v.at(2) + v.at(3)))
        return readError(QStringLiteral("El número de pares no cuadra con las palabras que siguen."));
    ReadCode r;
    r.ok = true;
    const double period = v.at(1) * kProntoUnit;
    r.carrierHz = int(std::lround(1000000.0 / period));
    for (qsizetype i = 4; i < v.size(); ++i)
        r.durationsUs << qint32(std::lround(v.at(i) * period));
    r.repeatFrom = 2 * v.at(2);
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

qint32 LeadOutUs(const QList<Pulse> &pulses, const IrResult &decoded)
{
    const qint64 period = framePeriodUs(decoded);
    if (period == 0)
        return kLeadOutUs;
    // The last frame starts after the last gap inside the capture.
    QList<Run> runs = joinedRuns(pulses);
    if (!runs.isEmpty() && !runs.last().high)
        runs.removeLast();
    qsizetype start = 0;
    for (qsizetype i = 0; i < runs.size(); ++i) {
        if (!runs.at(i).high && runs.at(i).us >= kIrGapUs)
            start = i + 1;
    }
    return qint32(fillUp(period, lengthOf(runs.mid(start))));
}

QByteArray FormatVcd(const QList<Pulse> &pulses, qint32 leadOutUs)
{
    QByteArray out = "$version Frecuencimetro $end\n"
                     "$timescale 1 us $end\n"
                     "$scope module captura $end\n"
                     "$var wire 1 ! senal $end\n"
                     "$upscope $end\n"
                     "$enddefinitions $end\n";
    const QList<Run> runs = levelRuns(pulses);
    if (runs.isEmpty())
        return out;
    out += "#0\n$dumpvars\n0!\n$end\n";
    qint64 time = kLeadInUs;
    qint64 lastMarkEnd = 0;
    for (const Run &r : runs) {
        if (r.high)
            out += '#' + QByteArray::number(time) + "\n1!\n";
        else if (time > kLeadInUs)
            out += '#' + QByteArray::number(time) + "\n0!\n";
        time += r.us;
        if (r.high)
            lastMarkEnd = time;
    }
    if (runs.last().high)
        out += '#' + QByteArray::number(time) + "\n0!\n";
    // A last time stamp with no change: the idle line lasts until it.
    out += '#' + QByteArray::number(std::max(time + (runs.last().high ? leadOutUs : 0), lastMarkEnd + leadOutUs))
        + '\n';
    return out;
}

QByteArray FormatPulseSpace(const QList<Pulse> &pulses, qint32 leadOutUs)
{
    QList<Run> runs = levelRuns(pulses);
    if (runs.isEmpty())
        return {};
    if (runs.first().high)
        runs.prepend({false, kLeadInUs});
    else
        runs.first().us += kLeadInUs;
    if (runs.last().high)
        runs.append({false, leadOutUs});
    else
        runs.last().us = std::max<qint64>(runs.last().us, leadOutUs);
    QByteArray out;
    for (const Run &r : runs)
        out += (r.high ? "pulse " : "space ") + QByteArray::number(r.us) + '\n';
    return out;
}

const QList<ExportWriter> &ExportWriters()
{
    static const QList<ExportWriter> writers {
        {ExportFormat::Csv, QLatin1String(".csv"), QStringLiteral("Tabla CSV (*.csv)"),
         [](const QList<Pulse> &p, const IrResult &) { return FormatCsv(p); }, nullptr},
        {ExportFormat::Vcd, QLatin1String(".vcd"), QStringLiteral("Volcado de cambios VCD (*.vcd)"),
         [](const QList<Pulse> &p, const IrResult &d) { return FormatVcd(p, LeadOutUs(p, d)); }, nullptr},
        {ExportFormat::PulseSpace, QLatin1String(".txt"), QStringLiteral("Pulsos y espacios de infrarrojos (*.txt)"),
         [](const QList<Pulse> &p, const IrResult &d) { return FormatPulseSpace(p, LeadOutUs(p, d)); }, nullptr},
        {ExportFormat::Pronto, QLatin1String(".pronto"), QStringLiteral("Código Pronto Hex (*.pronto)"),
         [](const QList<Pulse> &p, const IrResult &d) { return FormatPronto(p, CarrierHzFor(d), d); },
         [](const QList<Pulse> &p, const IrResult &d) { return ProntoRefusal(p, CarrierHzFor(d)); }},
        {ExportFormat::Lirc, QLatin1String(".lircd.conf"), QStringLiteral("Mando LIRC en bruto (*.lircd.conf)"),
         [](const QList<Pulse> &p, const IrResult &d) {
             return FormatLirc(p, LircCodeName(d), CarrierHzFor(d), LeadOutUs(p, d));
         },
         [](const QList<Pulse> &p, const IrResult &) { return LircRefusal(p); }},
        // The devices' own formats (remoteexport.h) and rtl_433's pulse data.
        {ExportFormat::Flipper, QLatin1String(".ir"), QStringLiteral("Flipper Zero (*.ir)"),
         [](const QList<Pulse> &p, const IrResult &d) { return FormatCodeAs(RemoteFormat::Flipper, p, d); }, nullptr},
        {ExportFormat::Broadlink, QLatin1String(".broadlink"), QStringLiteral("Broadlink en base64 (*.broadlink)"),
         [](const QList<Pulse> &p, const IrResult &d) { return FormatCodeAs(RemoteFormat::Broadlink, p, d); },
         [](const QList<Pulse> &p, const IrResult &d) { return CodeRefusal(RemoteFormat::Broadlink, p, d); }},
        {ExportFormat::Esphome, QLatin1String(".esphome.yaml"), QStringLiteral("ESPHome remote_transmitter (*.esphome.yaml)"),
         [](const QList<Pulse> &p, const IrResult &d) { return FormatCodeAs(RemoteFormat::Esphome, p, d); }, nullptr},
        {ExportFormat::RtlPulses, QLatin1String(".ook"), QStringLiteral("Pulsos para rtl_433 (*.ook)"),
         [](const QList<Pulse> &p, const IrResult &) { return FormatRtlPulses(p); }, nullptr},
    };
    return writers;
}

const ExportWriter *ExportWriterForName(const QString &path)
{
    const ExportWriter *found = nullptr;
    for (const ExportWriter &w : ExportWriters()) {
        if (path.endsWith(w.suffix, Qt::CaseInsensitive) && (!found || w.suffix.size() > found->suffix.size()))
            found = &w;
    }
    return found;
}

namespace {

const ExportWriter &writerOf(ExportFormat format)
{
    for (const ExportWriter &w : ExportWriters()) {
        if (w.format == format)
            return w;
    }
    return ExportWriters().constFirst();
}

} // namespace

QByteArray FormatExport(ExportFormat format, const QList<Pulse> &pulses)
{
    return FormatExport(format, pulses, IrResult {});
}

QByteArray FormatExport(ExportFormat format, const QList<Pulse> &pulses, const IrResult &decoded)
{
    return writerOf(format).write(pulses, decoded);
}

QString FormatRefusal(ExportFormat format, const QList<Pulse> &pulses, const IrResult &decoded)
{
    const ExportWriter &w = writerOf(format);
    return w.refusal ? w.refusal(pulses, decoded) : QString();
}

QStringList ExportFilters()
{
    QStringList filters;
    for (const ExportWriter &w : ExportWriters())
        filters << w.filter;
    return filters;
}

ExportFormat ExportFormatFor(const QString &path, ExportFormat chosenFilter)
{
    const ExportWriter *w = ExportWriterForName(path);
    return w ? w->format : chosenFilter;
}

} // namespace analyser
