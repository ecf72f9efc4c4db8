#include "analyser/irdecode.h"

#include <QStringList>

#include <cmath>
#include <optional>

namespace analyser {

namespace {

// Nominal timings in microseconds.
constexpr double kNecLeaderMark = 9000;
constexpr double kNecLeaderSpace = 4500;
constexpr double kNecRepeatSpace = 2250;
constexpr double kNecUnit = 562.5;
constexpr double kNecOneSpace = 1687.5;
constexpr double kRc5Half = 889;
constexpr double kRc5Full = 1778;
constexpr double kSircLeader = 2400;
constexpr double kSircUnit = 600;
constexpr double kSircOne = 1200;
constexpr int kRc5Halves = 28;

bool near(qint64 v, double nominal)
{
    return std::abs(double(v) - nominal) * 100.0 <= nominal * kIrTolerancePercent;
}

QString hex(quint32 v, int digits)
{
    return QString::number(v, 16).toUpper().rightJustified(digits, u'0');
}

QString us(double nominal)
{
    return QString::number(nominal, 'f', nominal == std::floor(nominal) ? 0 : 1).replace(u'.', u',');
}

// The pulses of one capture, read from any place on; beyond the last pulse only an open space
// that is long enough to end a frame is known.
struct Train
{
    const QList<qint32> &d;
    qint64 tail = 0;

    qsizetype size() const { return d.size(); }
    bool silence() const { return tail >= kIrGapUs; }
    std::optional<qint64> at(qsizetype k) const
    {
        if (k < d.size())
            return d[k];
        if (k == d.size() && k % 2 == 1 && silence())
            return tail;
        return std::nullopt;
    }
    // The start of the next frame, when a gap follows the one that ended before index gap.
    qsizetype after(qsizetype gap) const
    {
        return gap < d.size() && d[gap] >= kIrGapUs ? gap + 1 : d.size();
    }
};

struct Attempt
{
    IrResult result;
    qsizetype reached = 0; // how far it matched, for choosing the most telling reason
    qsizetype next = 0;    // on success, where a following frame would start
};

Attempt failure(qsizetype k, const QString &reason)
{
    Attempt a;
    a.reached = k;
    a.result.reason = reason;
    return a;
}

QString levelText(qsizetype k)
{
    return k % 2 == 0 ? QStringLiteral("nivel alto") : QStringLiteral("nivel bajo");
}

Attempt outOfTolerance(const Train &t, const char *name, qsizetype k, const QString &expected)
{
    return failure(k, QStringLiteral("%1: el pulso %2 (%3, %4 \u00B5s) está fuera de tolerancia; "
                                     "se esperaba%5 %6 \u00B5s \u00B1%7 %.")
                          .arg(QLatin1String(name))
                          .arg(k + 1)
                          .arg(levelText(k))
                          .arg(t.d[k])
                          .arg(expected.contains(QLatin1String(" o ")) ? QStringLiteral("n") : QString())
                          .arg(expected)
                          .arg(kIrTolerancePercent));
}

Attempt ended(const Train &t, const char *name, qsizetype k)
{
    if (t.silence())
        return failure(k, QStringLiteral("%1: demasiado pocos pulsos; la trama se interrumpe tras el "
                                         "pulso %2.")
                              .arg(QLatin1String(name))
                              .arg(t.size()));
    return failure(k, QStringLiteral("%1: la captura se llenó en el pulso %2, antes del final de la "
                                     "trama (con un periodo de muestreo mayor cabe entera).")
                          .arg(QLatin1String(name))
                          .arg(t.size()));
}

// Address and its inverse, command and its inverse, 8 bits each, least significant bit first.
Attempt matchNec(const Train &t, qsizetype s)
{
    const char *name = "NEC";
    const auto leader = t.at(s);
    if (!leader)
        return ended(t, name, s);
    if (!near(*leader, kNecLeaderMark))
        return outOfTolerance(t, name, s, us(kNecLeaderMark));
    const auto space = t.at(s + 1);
    if (!space)
        return ended(t, name, s + 1);

    const auto unitMark = [&](qsizetype k) -> std::optional<Attempt> {
        const auto m = t.at(k);
        if (!m)
            return ended(t, name, k);
        if (!near(*m, kNecUnit))
            return outOfTolerance(t, name, k, us(kNecUnit));
        return std::nullopt;
    };

    Attempt a;
    if (near(*space, kNecRepeatSpace)) {
        if (auto bad = unitMark(s + 2))
            return *bad;
        a.result.protocol = IrProtocol::NecRepeat;
        a.result.firstPulse = int(s + 1);
        a.result.lastPulse = int(s + 3);
        a.next = t.after(s + 3);
        return a;
    }
    if (!near(*space, kNecLeaderSpace))
        return outOfTolerance(t, name, s + 1,
                              QStringLiteral("%1 o %2").arg(us(kNecLeaderSpace), us(kNecRepeatSpace)));

    quint32 value = 0;
    for (int bit = 0; bit < 32; ++bit) {
        const qsizetype k = s + 2 + 2 * bit;
        if (auto bad = unitMark(k))
            return *bad;
        const auto gap = t.at(k + 1);
        if (!gap)
            return ended(t, name, k + 1);
        if (near(*gap, kNecOneSpace))
            value |= 1u << bit;
        else if (!near(*gap, kNecUnit))
            return outOfTolerance(t, name, k + 1, QStringLiteral("%1 o %2").arg(us(kNecUnit), us(kNecOneSpace)));
    }
    const qsizetype stop = s + 66;
    if (auto bad = unitMark(stop))
        return *bad;

    const quint32 a0 = value & 0xFF, a1 = (value >> 8) & 0xFF;
    const quint32 c = (value >> 16) & 0xFF, ci = value >> 24;
    if ((c ^ ci) != 0xFF)
        return failure(stop, QStringLiteral("NEC: el comando 0x%1 no va seguido de su inverso (llega 0x%2).")
                                 .arg(hex(c, 2), hex(ci, 2)));
    // An address byte that is not followed by its inverse makes a 16-bit address.
    const bool extended = (a0 ^ a1) != 0xFF;
    a.result.protocol = extended ? IrProtocol::NecExtended : IrProtocol::Nec;
    a.result.bits = 32;
    a.result.address = extended ? a0 | (a1 << 8) : a0;
    a.result.command = c;
    a.result.firstPulse = int(s + 1);
    a.result.lastPulse = int(stop + 1);
    a.next = t.after(stop + 1);
    return a;
}

// Manchester code of 889 us halves, most significant bit first: start bit, field bit (cleared
// for commands 64..127), toggle, 5 address bits, 6 command bits. A one is a space then a mark, so
// the first half of the first start bit lies in the idle line before the capture.
Attempt matchRc5(const Train &t, qsizetype s)
{
    const char *name = "RC-5";
    QList<bool> halves { false };
    qsizetype k = s;
    qsizetype lastMark = s;
    for (;; ++k) {
        const bool mark = (k - s) % 2 == 0;
        const auto v = t.at(k);
        if (!v) {
            // A frame of fixed length that is complete needs nothing after it.
            if (halves.size() >= kRc5Halves - 1)
                break;
            return ended(t, name, k);
        }
        const int units = near(*v, kRc5Half) ? 1 : near(*v, kRc5Full) ? 2 : 0;
        if (units == 0) {
            if (!mark && *v >= kIrGapUs)
                break;
            return outOfTolerance(t, name, k, QStringLiteral("%1 o %2").arg(us(kRc5Half), us(kRc5Full)));
        }
        for (int u = 0; u < units; ++u)
            halves.append(mark);
        if (halves.size() > kRc5Halves)
            return failure(k, QStringLiteral("RC-5: la trama sigue tras sus 14 bits en el pulso %1.").arg(k + 1));
        if (mark)
            lastMark = k;
    }
    // The second half of a final zero is a space that runs into the idle line.
    if (halves.size() == kRc5Halves - 1)
        halves.append(false);
    if (halves.size() < kRc5Halves)
        return failure(k, QStringLiteral("RC-5: la trama se acaba tras %1 de sus 14 bits.")
                              .arg(halves.size() / 2));

    quint32 bits = 0;
    for (int i = 0; i < kRc5Halves / 2; ++i) {
        const bool first = halves[2 * i], second = halves[2 * i + 1];
        if (first == second)
            return failure(k, QStringLiteral("RC-5: el bit %1 no cambia de nivel en su mitad.").arg(i + 1));
        bits = (bits << 1) | (second ? 1u : 0u);
    }
    Attempt a;
    a.result.protocol = IrProtocol::Rc5;
    a.result.bits = 14;
    a.result.toggle = int((bits >> 11) & 1);
    a.result.address = (bits >> 6) & 0x1F;
    a.result.command = (bits & 0x3F) | ((bits >> 12) & 1 ? 0 : 0x40);
    a.result.firstPulse = int(s + 1);
    a.result.lastPulse = int(lastMark + 1);
    a.next = t.after(lastMark + 1);
    return a;
}

// A 2400 us leader, then bits least significant first as 1200 us (one) or 600 us (zero) marks
// with 600 us spaces: 7 command bits, 5 or 8 address bits, and 8 extended bits in the 20-bit form.
Attempt matchSirc(const Train &t, qsizetype s)
{
    const char *name = "SIRC";
    const auto leader = t.at(s);
    if (!leader)
        return ended(t, name, s);
    if (!near(*leader, kSircLeader))
        return outOfTolerance(t, name, s, us(kSircLeader));
    const auto leaderSpace = t.at(s + 1);
    if (!leaderSpace)
        return ended(t, name, s + 1);
    if (!near(*leaderSpace, kSircUnit))
        return outOfTolerance(t, name, s + 1, us(kSircUnit));

    quint32 value = 0;
    int bits = 0;
    qsizetype k = s + 2;
    for (;; k += 2) {
        const auto m = t.at(k);
        if (!m)
            return ended(t, name, k);
        if (near(*m, kSircOne))
            value |= 1u << bits;
        else if (!near(*m, kSircUnit))
            return outOfTolerance(t, name, k, QStringLiteral("%1 o %2").arg(us(kSircUnit), us(kSircOne)));
        ++bits;
        const auto space = t.at(k + 1);
        if (!space) {
            if (bits == 20)
                break;
            return ended(t, name, k + 1);
        }
        if (*space >= kIrGapUs)
            break;
        if (!near(*space, kSircUnit))
            return outOfTolerance(t, name, k + 1, us(kSircUnit));
        if (bits == 20)
            return failure(k + 1, QStringLiteral("SIRC: la trama sigue tras 20 bits en el pulso %1.").arg(k + 3));
    }
    if (bits != 12 && bits != 15 && bits != 20)
        return failure(k, QStringLiteral("SIRC: la trama tiene %1 bits; las de Sony tienen 12, 15 o 20.").arg(bits));

    Attempt a;
    a.result.protocol = IrProtocol::Sirc;
    a.result.bits = bits;
    a.result.command = value & 0x7F;
    a.result.address = (value >> 7) & (bits == 15 ? 0xFF : 0x1F);
    a.result.extended = bits == 20 ? (value >> 12) & 0xFF : 0;
    a.result.firstPulse = int(s + 1);
    a.result.lastPulse = int(k + 1);
    a.next = t.after(k + 1);
    return a;
}

Attempt matchProtocol(IrProtocol p, const Train &t, qsizetype s)
{
    switch (p) {
    case IrProtocol::Rc5:
        return matchRc5(t, s);
    case IrProtocol::Sirc:
        return matchSirc(t, s);
    default:
        return matchNec(t, s);
    }
}

bool sameFrame(const IrResult &first, const IrResult &again)
{
    const bool nec = first.protocol == IrProtocol::Nec || first.protocol == IrProtocol::NecExtended
        || first.protocol == IrProtocol::NecRepeat;
    if (nec && again.protocol == IrProtocol::NecRepeat)
        return true;
    return first.protocol == again.protocol && first.bits == again.bits && first.address == again.address
        && first.command == again.command && first.extended == again.extended && first.toggle == again.toggle;
}

} // namespace

IrResult DecodeIr(const QList<qint32> &durationsUs, qint64 tailUs)
{
    IrResult none;
    if (durationsUs.isEmpty()) {
        none.reason = QStringLiteral("No hay ningún pulso.");
        return none;
    }
    // The shortest frame of all, the NEC repeat code, has three.
    if (durationsUs.size() < 3) {
        none.reason = QStringLiteral("Demasiado pocos pulsos (%1): ninguna trama tiene menos de 3.")
                          .arg(durationsUs.size());
        return none;
    }

    const Train t { durationsUs, tailUs };
    Attempt best;
    best.reached = -1;
    for (IrProtocol p : { IrProtocol::Nec, IrProtocol::Rc5, IrProtocol::Sirc }) {
        Attempt a = matchProtocol(p, t, 0);
        if (a.result.recognised()) {
            for (qsizetype s = a.next; s < t.size(); ++a.result.repeats) {
                const Attempt again = matchProtocol(p, t, s);
                if (!again.result.recognised() || !sameFrame(a.result, again.result))
                    break;
                s = again.next;
            }
            return a.result;
        }
        if (a.reached > best.reached)
            best = a;
    }
    if (best.reached == 0) {
        best.result.reason = QStringLiteral("El pulso 1 (%1 \u00B5s) no abre ninguna trama: NEC empieza con "
                                            "%2 \u00B5s, RC-5 con %3 o %4 \u00B5s y SIRC con %5 \u00B5s "
                                            "(\u00B1%6 %).")
                                 .arg(durationsUs.first())
                                 .arg(us(kNecLeaderMark), us(kRc5Half), us(kRc5Full), us(kSircLeader))
                                 .arg(kIrTolerancePercent);
    }
    return best.result;
}

qint64 CaptureTailUs(const QByteArray &raw96, int samplePeriodUs)
{
    qsizetype closed = 0;
    qsizetype open = 0;
    for (char byte : raw96) {
        if (byte == 0) {
            ++open;
        } else {
            ++closed;
            open = 0;
        }
    }
    // The open run continues the level after the last closed pulse: a space when that one is a mark.
    if (closed % 2 == 0)
        return 0;
    return qint64(open) * 256 * samplePeriodUs;
}

QString IrResultText(const IrResult &r)
{
    if (!r.recognised())
        return QStringLiteral("Protocolo: no reconocido\nMotivo: %1").arg(r.reason);
    const auto number = [](quint32 v, int digits) {
        return QStringLiteral("%1 (0x%2)").arg(v).arg(hex(v, digits));
    };
    QStringList lines;
    switch (r.protocol) {
    case IrProtocol::NecRepeat:
        lines << QStringLiteral("Protocolo: NEC, código de repetición");
        break;
    case IrProtocol::Nec:
    case IrProtocol::NecExtended:
        lines << (r.protocol == IrProtocol::Nec ? QStringLiteral("Protocolo: NEC")
                                                : QStringLiteral("Protocolo: NEC extendido"))
              << QStringLiteral("Dirección: ") + number(r.address, r.protocol == IrProtocol::Nec ? 2 : 4)
              << QStringLiteral("Comando: ") + number(r.command, 2);
        break;
    case IrProtocol::Rc5:
        lines << QStringLiteral("Protocolo: RC-5") << QStringLiteral("Dirección: ") + number(r.address, 2)
              << QStringLiteral("Comando: ") + number(r.command, 2)
              << QStringLiteral("Conmutación: %1").arg(r.toggle);
        break;
    case IrProtocol::Sirc:
        lines << QStringLiteral("Protocolo: Sony SIRC de %1 bits").arg(r.bits)
              << QStringLiteral("Dirección: ") + number(r.address, 2)
              << QStringLiteral("Comando: ") + number(r.command, 2);
        if (r.bits == 20)
            lines << QStringLiteral("Extensión: ") + number(r.extended, 2);
        break;
    case IrProtocol::None:
        break;
    }
    if (r.repeats > 0)
        lines << QStringLiteral("Repeticiones: %1").arg(r.repeats);
    lines << QStringLiteral("Pulsos: %1 a %2").arg(r.firstPulse).arg(r.lastPulse);
    return lines.join(u'\n');
}

} // namespace analyser
