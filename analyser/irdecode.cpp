#include "analyser/irdecode.h"

#include <QStringList>

#include <algorithm>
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
constexpr double kSamsungLeader = 4500;
constexpr double kSamsungUnit = 560;
constexpr double kSamsungOneSpace = 1690;
constexpr double kJvcLeaderMark = 8400;
constexpr double kJvcLeaderSpace = 4200;
constexpr double kJvcUnit = 526;
constexpr double kJvcOneSpace = 1574;
constexpr double kKaseikyoLeaderMark = 3456;
constexpr double kKaseikyoLeaderSpace = 1728;
constexpr double kKaseikyoUnit = 432;
constexpr double kKaseikyoOneSpace = 1296;
constexpr double kSharpMark = 320;
constexpr double kSharpZeroSpace = 680; // bit periods of 1 and 2 ms
constexpr double kSharpOneSpace = 1680;
constexpr double kRc5Half = 889;
constexpr double kRc5Full = 1778;
constexpr double kRc6Unit = 444;
constexpr double kSircLeader = 2400;
constexpr double kSircUnit = 600;
constexpr double kSircOne = 1200;
constexpr int kRc5Halves = 28;
// Start bit, 3 mode bits, the double-width toggle bit and 16 bits, in units of 444 us.
constexpr int kRc6Halves = 2 + 6 + 4 + 32;
// Mode 6A of media-centre remotes: 32 bits after the trailer bit.
constexpr int kRc6AHalves = 2 + 6 + 4 + 64;
constexpr int kKaseikyoBits = 48;
constexpr int kCaptureEntries = 96;

// 433 MHz fixed codes, in units of T.
constexpr double kRfSyncSpace = 31;
constexpr double kRfMinT = 250;
constexpr double kRfMaxT = 600;
constexpr int kRfBits = 24;
constexpr int kRfFramePulses = 2 * kRfBits + 2; // the bits and the sync that separates two frames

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
    bool gapBefore(qsizetype s) const { return s == 0 || (s <= d.size() && d[s - 1] >= kIrGapUs); }
};

// How far the timings of a matched frame lie from the nominal ones: where the windows of two
// protocols overlap and both match, the closer fit is the frame's own protocol.
struct Fit
{
    double sum = 0;
    int count = 0;

    bool near(qint64 v, double nominal)
    {
        if (!analyser::near(v, nominal))
            return false;
        sum += std::abs(double(v) - nominal) / nominal;
        ++count;
        return true;
    }
    double misfit() const { return count == 0 ? 1.0 : sum / count; }
};

struct Attempt
{
    IrResult result;
    qsizetype reached = 0; // how far it matched, for choosing the most telling reason
    qsizetype next = 0;    // on success, where a following frame would start
    double misfit = 0;
    double leaderMark = 0; // a frame decoded by its structure: its own widths, for its repeats
    double leaderSpace = 0;
    double mark = 0;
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

QString filledText(const char *name, qsizetype size)
{
    return QStringLiteral("%1: la captura se llenó en el pulso %2, antes del final de la trama")
        .arg(QLatin1String(name))
        .arg(size);
}

Attempt ended(const Train &t, const char *name, qsizetype k)
{
    if (t.silence())
        return failure(k, QStringLiteral("%1: demasiado pocos pulsos; la trama se interrumpe tras el "
                                         "pulso %2.")
                              .arg(QLatin1String(name))
                              .arg(t.size()));
    return failure(k, filledText(name, t.size()) + QStringLiteral(" (con un periodo de muestreo mayor cabe entera)."));
}

Attempt outOfTolerance(const Train &t, const char *name, qsizetype k, const QString &expected)
{
    // The idle line after the last pulse ends a frame early; it has no pulse number of its own.
    if (k >= t.size())
        return ended(t, name, k);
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

// A code of pulse distance: a leader (when it has one), bits least significant first as a unit
// mark and a short (zero) or long (one) space, a stop mark, then the idle line.
struct DistanceCode
{
    const char *name;
    double leaderMark; // 0: no leader
    double leaderSpace;
    double mark;
    double zero;
    double one;
    int bits;
};

constexpr DistanceCode kNec { "NEC", kNecLeaderMark, kNecLeaderSpace, kNecUnit, kNecUnit, kNecOneSpace, 32 };
constexpr DistanceCode kSamsung { "Samsung", kSamsungLeader, kSamsungLeader, kSamsungUnit, kSamsungUnit,
                                  kSamsungOneSpace, 32 };
constexpr DistanceCode kJvc { "JVC", kJvcLeaderMark, kJvcLeaderSpace, kJvcUnit, kJvcUnit, kJvcOneSpace, 16 };
constexpr DistanceCode kJvcRepeat { "JVC", 0, 0, kJvcUnit, kJvcUnit, kJvcOneSpace, 16 };
constexpr DistanceCode kKaseikyo { "Panasonic (Kaseikyo)", kKaseikyoLeaderMark, kKaseikyoLeaderSpace,
                                   kKaseikyoUnit, kKaseikyoUnit, kKaseikyoOneSpace, kKaseikyoBits };
constexpr DistanceCode kSharp { "Sharp", 0, 0, kSharpMark, kSharpZeroSpace, kSharpOneSpace, 15 };

// On success the value is in *value, the stop mark's index in a.result.lastPulse - 1.
Attempt matchDistance(const Train &t, qsizetype s, const DistanceCode &c, Fit &fit, quint64 *value)
{
    const char *name = c.name;
    qsizetype k = s;
    if (c.leaderMark > 0) {
        const auto leader = t.at(s);
        if (!leader)
            return ended(t, name, s);
        if (!fit.near(*leader, c.leaderMark))
            return outOfTolerance(t, name, s, us(c.leaderMark));
        const auto space = t.at(s + 1);
        if (!space)
            return ended(t, name, s + 1);
        if (!fit.near(*space, c.leaderSpace))
            return outOfTolerance(t, name, s + 1, us(c.leaderSpace));
        k = s + 2;
    }
    const auto unitMark = [&](qsizetype i) -> std::optional<Attempt> {
        const auto m = t.at(i);
        if (!m)
            return ended(t, name, i);
        if (!fit.near(*m, c.mark))
            return outOfTolerance(t, name, i, us(c.mark));
        return std::nullopt;
    };
    const QString spaces = QStringLiteral("%1 o %2").arg(us(c.zero), us(c.one));
    quint64 v = 0;
    for (int bit = 0; bit < c.bits; ++bit, k += 2) {
        if (auto bad = unitMark(k))
            return *bad;
        const auto gap = t.at(k + 1);
        if (!gap)
            return ended(t, name, k + 1);
        if (fit.near(*gap, c.one))
            v |= quint64(1) << bit;
        else if (!fit.near(*gap, c.zero))
            return outOfTolerance(t, name, k + 1, spaces);
    }
    if (auto bad = unitMark(k))
        return *bad;
    // A frame of fixed length: more pulses before a gap make it another protocol's.
    if (k + 1 < t.size() && t.d[k + 1] < kIrGapUs)
        return failure(k + 1, QStringLiteral("%1: la trama sigue tras sus %2 bits en el pulso %3.")
                                  .arg(QLatin1String(name))
                                  .arg(c.bits)
                                  .arg(k + 2));
    *value = v;
    Attempt a;
    a.result.firstPulse = int(s + 1);
    a.result.lastPulse = int(k + 1);
    a.next = t.after(k + 1);
    a.reached = k + 1;
    return a;
}

// Address and its inverse, command and its inverse, 8 bits each, least significant bit first.
Attempt matchNec(const Train &t, qsizetype s, Fit &fit)
{
    // The repeat code: the leader mark, a half-length space and a stop mark.
    if (const auto leader = t.at(s), space = t.at(s + 1); leader && space && near(*leader, kNecLeaderMark)
        && near(*space, kNecRepeatSpace)) {
        fit.near(*leader, kNecLeaderMark);
        fit.near(*space, kNecRepeatSpace);
        const auto stop = t.at(s + 2);
        if (!stop)
            return ended(t, "NEC", s + 2);
        if (!fit.near(*stop, kNecUnit))
            return outOfTolerance(t, "NEC", s + 2, us(kNecUnit));
        Attempt a;
        a.result.protocol = IrProtocol::NecRepeat;
        a.result.firstPulse = int(s + 1);
        a.result.lastPulse = int(s + 3);
        a.next = t.after(s + 3);
        return a;
    }
    if (const auto leader = t.at(s), space = t.at(s + 1); leader && space && near(*leader, kNecLeaderMark)
        && !near(*space, kNecLeaderSpace))
        return outOfTolerance(t, "NEC", s + 1, QStringLiteral("%1 o %2").arg(us(kNecLeaderSpace), us(kNecRepeatSpace)));

    quint64 value = 0;
    Attempt a = matchDistance(t, s, kNec, fit, &value);
    if (!a.result.reason.isEmpty())
        return a;
    const quint32 a0 = value & 0xFF, a1 = (value >> 8) & 0xFF;
    const quint32 c = (value >> 16) & 0xFF, ci = (value >> 24) & 0xFF;
    if ((c ^ ci) != 0xFF)
        return failure(a.reached - 1, QStringLiteral("NEC: el comando 0x%1 no va seguido de su inverso (llega 0x%2).")
                                          .arg(hex(c, 2), hex(ci, 2)));
    // An address byte that is not followed by its inverse makes a 16-bit address.
    const bool extended = (a0 ^ a1) != 0xFF;
    a.result.protocol = extended ? IrProtocol::NecExtended : IrProtocol::Nec;
    a.result.bits = 32;
    a.result.address = extended ? a0 | (a1 << 8) : a0;
    a.result.command = c;
    return a;
}

// The address twice, the command and its inverse, least significant bit first, after a leader of
// two equal halves.
Attempt matchSamsung(const Train &t, qsizetype s, Fit &fit)
{
    quint64 value = 0;
    Attempt a = matchDistance(t, s, kSamsung, fit, &value);
    if (!a.result.reason.isEmpty())
        return a;
    const quint32 a0 = value & 0xFF, a1 = (value >> 8) & 0xFF;
    const quint32 c = (value >> 16) & 0xFF, ci = (value >> 24) & 0xFF;
    if (a0 != a1)
        return failure(a.reached - 1, QStringLiteral("Samsung: la dirección 0x%1 no se repite (llega 0x%2).")
                                          .arg(hex(a0, 2), hex(a1, 2)));
    if ((c ^ ci) != 0xFF)
        return failure(a.reached - 1, QStringLiteral("Samsung: el comando 0x%1 no va seguido de su inverso (llega 0x%2).")
                                          .arg(hex(c, 2), hex(ci, 2)));
    a.result.protocol = IrProtocol::Samsung;
    a.result.bits = 32;
    a.result.address = a0;
    a.result.command = c;
    return a;
}

// 8 address and 8 command bits, least significant first; a held key repeats the frame without
// its leader.
Attempt matchJvc(const Train &t, qsizetype s, Fit &fit, bool leader)
{
    quint64 value = 0;
    Attempt a = matchDistance(t, s, leader ? kJvc : kJvcRepeat, fit, &value);
    if (!a.result.reason.isEmpty())
        return a;
    a.result.protocol = IrProtocol::Jvc;
    a.result.bits = 16;
    a.result.address = value & 0xFF;
    a.result.command = (value >> 8) & 0xFF;
    return a;
}

// 48 bits need 99 pulses, more than a capture holds: the leader is enough to say what it is.
Attempt matchKaseikyo(const Train &t, qsizetype s, Fit &fit)
{
    quint64 value = 0;
    Attempt a = matchDistance(t, s, kKaseikyo, fit, &value);
    if (a.result.reason.isEmpty() || (a.reached >= t.size() && (t.size() >= kCaptureEntries || !t.silence()))) {
        return failure(t.size(), filledText(kKaseikyo.name, t.size())
                                     + QStringLiteral(": sus %1 bits ocupan %2 pulsos y una captura guarda %3.")
                                           .arg(kKaseikyoBits)
                                           .arg(2 * kKaseikyoBits + 3)
                                           .arg(kCaptureEntries));
    }
    return a;
}

// 5 address bits, 8 command bits, the expansion bit and the check bit, least significant first;
// 40 ms later the same frame with all but the address inverted.
Attempt matchSharp(const Train &t, qsizetype s, Fit &fit)
{
    const auto one = [&](qsizetype at, Fit &f, bool *inverted) -> Attempt {
        quint64 value = 0;
        Attempt a = matchDistance(t, at, kSharp, f, &value);
        if (!a.result.reason.isEmpty())
            return a;
        const int expansion = int((value >> 13) & 1), check = int((value >> 14) & 1);
        if (expansion == check)
            return failure(a.reached - 1, QStringLiteral("Sharp: el bit de expansión y el de comprobación valen "
                                                         "los dos %1; uno de ellos debe ser 1 y el otro 0.")
                                              .arg(expansion));
        *inverted = expansion == 0;
        a.result.protocol = IrProtocol::Sharp;
        a.result.bits = 15;
        a.result.address = value & 0x1F;
        a.result.command = quint32((value >> 5) & 0xFF) ^ (*inverted ? 0xFF : 0);
        return a;
    };
    bool inverted = false;
    Attempt a = one(s, fit, &inverted);
    if (!a.result.recognised())
        return a;
    // The twin belongs to the same key press: it is no repeat.
    if (a.next < t.size()) {
        Fit twinFit;
        bool twinInverted = false;
        const Attempt twin = one(a.next, twinFit, &twinInverted);
        if (twin.result.recognised() && twinInverted != inverted && twin.result.address == a.result.address
            && twin.result.command == a.result.command) {
            a.result.lastPulse = twin.result.lastPulse;
            a.next = twin.next;
        }
    }
    return a;
}

// Manchester code of 889 us halves, most significant bit first: start bit, field bit (cleared
// for commands 64..127), toggle, 5 address bits, 6 command bits. A one is a space then a mark, so
// the first half of the first start bit lies in the idle line before the frame.
Attempt matchRc5(const Train &t, qsizetype s, Fit &fit)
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
        if (!mark && *v >= kIrGapUs)
            break;
        const int units = fit.near(*v, kRc5Half) ? 1 : fit.near(*v, kRc5Full) ? 2 : 0;
        if (units == 0)
            return outOfTolerance(t, name, k, QStringLiteral("%1 o %2").arg(us(kRc5Half), us(kRc5Full)));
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

// A leader of 6 and 2 units of 444 us, then Manchester halves of one unit, most significant bit
// first, a one as a mark then a space (the other way round from RC-5): the start bit (a one), 3
// mode bits, the toggle bit at double width, 8 address and 8 command bits.
Attempt matchRc6(const Train &t, qsizetype s, Fit &fit)
{
    const char *name = "RC-6";
    const auto leader = t.at(s);
    if (!leader)
        return ended(t, name, s);
    if (!fit.near(*leader, 6 * kRc6Unit))
        return outOfTolerance(t, name, s, us(6 * kRc6Unit));
    const auto leaderSpace = t.at(s + 1);
    if (!leaderSpace)
        return ended(t, name, s + 1);
    if (!fit.near(*leaderSpace, 2 * kRc6Unit))
        return outOfTolerance(t, name, s + 1, us(2 * kRc6Unit));

    QList<bool> halves;
    qsizetype k = s + 2;
    qsizetype lastMark = s;
    for (;; ++k) {
        const bool mark = (k - s) % 2 == 0;
        const auto v = t.at(k);
        if (!v)
            break;
        if (!mark && *v >= kIrGapUs)
            break;
        // Runs of one to three units; where the windows of two and three meet, the nearer counts.
        int units = int(std::lround(double(*v) / kRc6Unit));
        if (units < 1 || units > 3 || !fit.near(*v, units * kRc6Unit))
            return outOfTolerance(t, name, k,
                                  QStringLiteral("%1, %2 o %3").arg(us(kRc6Unit), us(2 * kRc6Unit), us(3 * kRc6Unit)));
        for (int u = 0; u < units; ++u)
            halves.append(mark);
        if (halves.size() > kRc6AHalves)
            return failure(k, QStringLiteral("RC-6: la trama sigue tras sus 37 bits en el pulso %1.").arg(k + 1));
        if (mark)
            lastMark = k;
    }
    // The mode decides the length: 16 bits of data in mode 0, 32 in the form 6A of media centres.
    int mode = -1;
    if (halves.size() >= 8) {
        mode = 0;
        for (int i = 0; i < 3; ++i) {
            if (halves[2 + 2 * i] == halves[3 + 2 * i])
                return failure(k, QStringLiteral("RC-6: el bit %1 no cambia de nivel en su mitad.").arg(i + 2));
            mode = mode << 1 | (halves[2 + 2 * i] ? 1 : 0);
        }
        if (mode != 0 && mode != 6)
            return failure(k, QStringLiteral("RC-6: modo %1; se decodifican el modo 0 y el 6A.").arg(mode));
    }
    const int expected = mode == 6 ? kRc6AHalves : kRc6Halves;
    if (!t.at(k) && halves.size() < expected - 1)
        return ended(t, name, k);
    if (halves.size() > expected)
        return failure(k, QStringLiteral("RC-6: la trama sigue tras sus %1 bits.").arg(mode == 6 ? 37 : 21));
    // The second half of a final one is a space that runs into the idle line.
    if (halves.size() == expected - 1)
        halves.append(false);
    if (halves.size() < expected)
        return failure(k, QStringLiteral("RC-6: la trama se acaba tras %1 de sus %2 medios bits.")
                              .arg(halves.size())
                              .arg(expected));

    const auto bitAt = [&](int half, int width) -> std::optional<int> {
        for (int i = 1; i < width; ++i)
            if (halves[half + i] != halves[half])
                return std::nullopt;
        for (int i = 1; i < width; ++i)
            if (halves[half + width + i] != halves[half + width])
                return std::nullopt;
        if (halves[half] == halves[half + width])
            return std::nullopt;
        return halves[half] ? 1 : 0;
    };
    const auto noChange = [&](int number) {
        return failure(k, QStringLiteral("RC-6: el bit %1 no cambia de nivel en su mitad.").arg(number));
    };
    const int dataBits = mode == 6 ? 32 : 16;
    quint64 bits = 0;
    int half = 0;
    for (int number = 1; number <= 5 + dataBits; ++number) {
        const int width = number == 5 ? 2 : 1;
        const auto bit = bitAt(half, width);
        if (!bit)
            return noChange(number);
        bits = (bits << 1) | quint64(*bit);
        half += 2 * width;
    }
    if (!((bits >> (4 + dataBits)) & 1))
        return failure(k, QStringLiteral("RC-6: el bit de arranque es 0."));

    Attempt a;
    a.result.protocol = IrProtocol::Rc6;
    a.result.bits = dataBits;
    if (mode == 6) {
        // Customer code, then the toggle, 7 bits of system and 8 of command; the trailer bit that
        // carries mode 0's toggle is no part of it.
        a.result.extended = quint32(bits >> 16) & 0xFFFF;
        a.result.toggle = int((bits >> 15) & 1);
        a.result.address = (bits >> 8) & 0x7F;
    } else {
        a.result.toggle = int((bits >> 16) & 1);
        a.result.address = (bits >> 8) & 0xFF;
    }
    a.result.command = bits & 0xFF;
    a.result.firstPulse = int(s + 1);
    a.result.lastPulse = int(lastMark + 1);
    a.next = t.after(lastMark + 1);
    return a;
}

// A 2400 us leader, then bits least significant first as 1200 us (one) or 600 us (zero) marks
// with 600 us spaces: 7 command bits, 5 or 8 address bits, and 8 extended bits in the 20-bit form.
Attempt matchSirc(const Train &t, qsizetype s, Fit &fit)
{
    const char *name = "SIRC";
    const auto leader = t.at(s);
    if (!leader)
        return ended(t, name, s);
    if (!fit.near(*leader, kSircLeader))
        return outOfTolerance(t, name, s, us(kSircLeader));
    const auto leaderSpace = t.at(s + 1);
    if (!leaderSpace)
        return ended(t, name, s + 1);
    if (!fit.near(*leaderSpace, kSircUnit))
        return outOfTolerance(t, name, s + 1, us(kSircUnit));

    quint32 value = 0;
    int bits = 0;
    qsizetype k = s + 2;
    for (;; k += 2) {
        const auto m = t.at(k);
        if (!m)
            return ended(t, name, k);
        if (fit.near(*m, kSircOne))
            value |= 1u << bits;
        else if (!fit.near(*m, kSircUnit))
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
        if (!fit.near(*space, kSircUnit))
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

// A NEC-family frame far off its nominal timings (a remote with a slow clock, a receiver that
// stretches its marks) is still unmistakable by its structure: a leader, 32 cells of a mark and a
// space in two clearly separated widths, one twice the other, and a stop mark. Its own widths
// decode it; the inverse bytes of the family must still check.
constexpr double kStructureSpread = 0.35; // how far one mark may lie from the frame's others
constexpr double kCellTolerance = 0.25;   // a cell against 2 or 4 of the frame's own units

Attempt matchNecByStructure(const Train &t, qsizetype s)
{
    constexpr int kBits = 32;
    const qsizetype stop = s + 2 + 2 * kBits;
    const auto notNec = [&] { return failure(s, QString()); };
    if (stop >= t.size() || (stop + 1 < t.size() && t.d[stop + 1] < kIrGapUs))
        return notNec();
    QList<double> marks, spaces;
    for (int i = 0; i <= kBits; ++i)
        marks << t.d[s + 2 + 2 * i];
    for (int i = 0; i < kBits; ++i)
        spaces << t.d[s + 3 + 2 * i];
    QList<double> sortedMarks = marks;
    std::sort(sortedMarks.begin(), sortedMarks.end());
    const double markMedian = sortedMarks.at(kBits / 2);
    if (!(markMedian > 0))
        return notNec();
    for (double m : marks) {
        if (std::abs(m - markMedian) > kStructureSpread * markMedian)
            return notNec();
    }
    // The two space widths: split where the sorted spaces jump the most.
    QList<double> sorted = spaces;
    std::sort(sorted.begin(), sorted.end());
    if (!(sorted.first() > 0))
        return notNec();
    qsizetype split = 0;
    for (qsizetype i = 1; i < sorted.size(); ++i) {
        if (sorted.at(i) / sorted.at(i - 1) > sorted.at(split + 1) / sorted.at(split))
            split = i - 1;
    }
    const double shortMax = sorted.at(split), longMin = sorted.at(split + 1);
    if (longMin < 1.8 * shortMax)
        return notNec();
    // Cells of 2 units (a zero) and 4 (a one), in the frame's own unit.
    double sum = 0;
    int units = 0;
    for (int i = 0; i < kBits; ++i) {
        sum += marks.at(i) + spaces.at(i);
        units += spaces.at(i) >= longMin ? 4 : 2;
    }
    const double unit = sum / units;
    double shortSum = 0, longSum = 0;
    int shorts = 0, longs = 0;
    quint64 value = 0;
    for (int i = 0; i < kBits; ++i) {
        const bool one = spaces.at(i) >= longMin;
        const double cell = marks.at(i) + spaces.at(i);
        const double nominal = (one ? 4 : 2) * unit;
        if (std::abs(cell - nominal) > kCellTolerance * nominal)
            return notNec();
        if (one) {
            value |= quint64(1) << i;
            longSum += spaces.at(i);
            ++longs;
        } else {
            shortSum += spaces.at(i);
            ++shorts;
        }
    }
    const double leaderMark = t.d[s], leaderSpace = t.d[s + 1];
    const auto inUnits = [&](double v, double n) { return std::abs(v / unit - n) <= kCellTolerance * n; };
    const bool necLeader = inUnits(leaderMark, 16) && inUnits(leaderSpace, 8);
    const bool samsungLeader = inUnits(leaderMark, 8) && inUnits(leaderSpace, 8);
    if (!necLeader && !samsungLeader)
        return notNec();

    const quint32 a0 = value & 0xFF, a1 = (value >> 8) & 0xFF;
    const quint32 c = (value >> 16) & 0xFF, ci = (value >> 24) & 0xFF;
    const char *name = necLeader ? "NEC" : "Samsung";
    if ((c ^ ci) != 0xFF)
        return failure(stop, QStringLiteral("%1 (reconocido por su estructura, fuera de tolerancia): el comando 0x%2 "
                                            "no va seguido de su inverso (llega 0x%3).")
                                 .arg(QLatin1String(name), hex(c, 2), hex(ci, 2)));
    if (samsungLeader && a0 != a1)
        return failure(stop, QStringLiteral("Samsung (reconocido por su estructura, fuera de tolerancia): la "
                                            "dirección 0x%1 no se repite (llega 0x%2).")
                                 .arg(hex(a0, 2), hex(a1, 2)));
    Attempt a;
    IrResult &r = a.result;
    const bool extended = necLeader && (a0 ^ a1) != 0xFF;
    r.protocol = samsungLeader ? IrProtocol::Samsung : extended ? IrProtocol::NecExtended : IrProtocol::Nec;
    r.bits = kBits;
    r.address = extended ? a0 | (a1 << 8) : a0;
    r.command = c;
    r.firstPulse = int(s + 1);
    r.lastPulse = int(stop + 1);
    // How far off: the width furthest from its nominal one.
    const double unitNominal = necLeader ? kNecUnit : kSamsungUnit;
    const double oneNominal = necLeader ? kNecOneSpace : kSamsungOneSpace;
    double worst = 0;
    const auto consider = [&worst](double measured, double nominal) {
        const double off = (measured - nominal) / nominal * 100.0;
        if (std::abs(off) > std::abs(worst))
            worst = off;
    };
    consider(leaderMark, necLeader ? kNecLeaderMark : kSamsungLeader);
    consider(leaderSpace, necLeader ? kNecLeaderSpace : kSamsungLeader);
    double markMean = 0;
    for (double m : marks) {
        consider(m, unitNominal);
        markMean += m;
    }
    markMean /= marks.size();
    for (int i = 0; i < kBits; ++i)
        consider(spaces.at(i), (value >> i) & 1 ? oneNominal : unitNominal);
    const double shortMean = shortSum / std::max(shorts, 1), longMean = longSum / std::max(longs, 1);
    r.offPercent = int(std::lround(worst));
    r.offTimings = QStringLiteral("guía %1 y %2 \u00B5s, marcas %3 \u00B5s, espacios %4 y %5 \u00B5s")
                       .arg(std::lround(leaderMark))
                       .arg(std::lround(leaderSpace))
                       .arg(std::lround(markMean))
                       .arg(std::lround(shortMean))
                       .arg(std::lround(longMean));
    a.next = t.after(stop + 1);
    a.reached = stop + 1;
    a.leaderMark = leaderMark;
    a.leaderSpace = leaderSpace;
    a.mark = markMean;
    return a;
}

// A repeat code of a frame decoded by its structure: its leader mark, half its leader space and a
// stop mark, as that remote sends them.
Attempt matchRepeatLike(const Train &t, qsizetype s, const Attempt &frame)
{
    const auto leader = t.at(s), space = t.at(s + 1), stop = t.at(s + 2);
    const auto close = [](qint64 v, double to, double tolerance) { return std::abs(double(v) - to) <= tolerance * to; };
    if (!leader || !space || !stop || !close(*leader, frame.leaderMark, kCellTolerance)
        || !close(*space, frame.leaderSpace / 2, kCellTolerance) || !close(*stop, frame.mark, kStructureSpread))
        return failure(s, QString());
    Attempt a;
    a.result.protocol = IrProtocol::NecRepeat;
    a.result.firstPulse = int(s + 1);
    a.result.lastPulse = int(s + 3);
    a.next = t.after(s + 3);
    return a;
}

// The order decides only between failures of equal length (the reason shown); a frame that
// matches two protocols is decided by its fit.
// NecByStructure comes last, only where no family fits within its tolerance.
enum class Matcher { Nec, Samsung, Jvc, Rc5, Rc6, Sirc, Sharp, Kaseikyo, JvcRepeat, NecByStructure };
constexpr Matcher kMatchers[] = { Matcher::Nec,  Matcher::Samsung, Matcher::Jvc,      Matcher::Rc5,      Matcher::Rc6,
                                  Matcher::Sirc, Matcher::Sharp,   Matcher::Kaseikyo, Matcher::JvcRepeat };

Attempt match(Matcher m, const Train &t, qsizetype s)
{
    Fit fit;
    Attempt a;
    switch (m) {
    case Matcher::Nec:
        a = matchNec(t, s, fit);
        break;
    case Matcher::Samsung:
        a = matchSamsung(t, s, fit);
        break;
    case Matcher::Jvc:
        a = matchJvc(t, s, fit, true);
        break;
    case Matcher::JvcRepeat:
        a = matchJvc(t, s, fit, false);
        break;
    case Matcher::Rc5:
        a = matchRc5(t, s, fit);
        break;
    case Matcher::Rc6:
        a = matchRc6(t, s, fit);
        break;
    case Matcher::Sirc:
        a = matchSirc(t, s, fit);
        break;
    case Matcher::Sharp:
        a = matchSharp(t, s, fit);
        break;
    case Matcher::Kaseikyo:
        a = matchKaseikyo(t, s, fit);
        break;
    case Matcher::NecByStructure:
        a = matchNecByStructure(t, s);
        break;
    }
    a.misfit = fit.misfit();
    return a;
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
    qsizetype bestLength = -1;
    // A leader is looked for at every mark, a frame without one only after the idle line.
    for (qsizetype s = 0; s < t.size(); s += 2) {
        const bool afterIdle = t.gapBefore(s);
        std::optional<Attempt> found;
        Matcher foundBy {};
        for (Matcher m : kMatchers) {
            const bool leaderless = m == Matcher::Rc5 || m == Matcher::Sharp || m == Matcher::JvcRepeat;
            if (leaderless && !afterIdle)
                continue;
            // A leaderless JVC repeat only when nothing else fits.
            if (m == Matcher::JvcRepeat && found)
                break;
            Attempt a = match(m, t, s);
            if (a.result.recognised()) {
                if (!found || a.misfit < found->misfit) {
                    found = a;
                    foundBy = m;
                }
            } else if (a.reached - s > bestLength) {
                best = a;
                bestLength = a.reached - s;
            }
        }
        if (!found) {
            Attempt a = match(Matcher::NecByStructure, t, s);
            if (a.result.recognised()) {
                found = a;
                foundBy = Matcher::NecByStructure;
            } else if (!a.result.reason.isEmpty() && a.reached - s > bestLength) {
                best = a;
                bestLength = a.reached - s;
            }
        }
        if (!found)
            continue;
        Attempt a = *found;
        // A held JVC key repeats its frame without the leader.
        const Matcher again = foundBy == Matcher::Jvc ? Matcher::JvcRepeat : foundBy;
        for (qsizetype r = a.next; r < t.size(); ++a.result.repeats) {
            Attempt next = match(again, t, r);
            if (!next.result.recognised() && foundBy == Matcher::NecByStructure)
                next = matchRepeatLike(t, r, a);
            if (!next.result.recognised() && again != foundBy)
                next = match(foundBy, t, r);
            if (!next.result.recognised() || !sameFrame(a.result, next.result))
                break;
            r = next.next;
        }
        return a.result;
    }
    if (bestLength <= 0) {
        const QString leaders = QStringLiteral("NEC empieza con %1 \u00B5s, JVC con %2, Samsung con %3, "
                                               "Panasonic con %4, RC-6 con %5, SIRC con %6, RC-5 con %7 o %8 "
                                               "y Sharp con %9 \u00B5s")
                                    .arg(us(kNecLeaderMark), us(kJvcLeaderMark), us(kSamsungLeader),
                                         us(kKaseikyoLeaderMark), us(6 * kRc6Unit), us(kSircLeader), us(kRc5Half),
                                         us(kRc5Full), us(kSharpMark));
        best.result.reason = QStringLiteral("Ningún pulso abre una trama (el pulso 1 dura %1 \u00B5s): %2 (\u00B1%3 %).")
                                 .arg(durationsUs.first())
                                 .arg(leaders)
                                 .arg(kIrTolerancePercent);
    }
    return best.result;
}

namespace {

// The 24 bits of a 433 MHz frame starting at pulse index f: on success their value and the time
// unit they were sent with.
struct RfBits
{
    bool ok = false;
    quint32 value = 0;
    double unitUs = 0;
    qsizetype badPulse = -1; // where it failed, -1 for too few pulses
};

RfBits rfBits(const Train &t, qsizetype f)
{
    RfBits b;
    // The last space may run into the sync or the end of the capture: the marks decide the bits.
    const bool lastSpace = f + 2 * kRfBits <= t.size();
    const qsizetype end = lastSpace ? f + 2 * kRfBits : f + 2 * kRfBits - 1;
    if (end > t.size())
        return b;
    // The unit from whole bits of four units each, so one bit's jitter hardly moves it.
    const qsizetype whole = lastSpace ? end : end - 1;
    double sum = 0;
    for (qsizetype k = f; k < whole; ++k)
        sum += t.d[k];
    const double unit = sum / double((whole - f) / 2 * 4);
    if (!(unit > 0))
        return b;
    b.unitUs = unit;
    for (int bit = 0; bit < kRfBits; ++bit) {
        const qsizetype k = f + 2 * bit;
        const qint64 mark = t.d[k];
        const bool shortMark = near(mark, unit), longMark = near(mark, 3 * unit);
        if (!shortMark && !longMark) {
            b.badPulse = k;
            return b;
        }
        if (k + 1 < end) {
            const qint64 space = t.d[k + 1];
            if (!near(space, shortMark ? 3 * unit : unit)) {
                b.badPulse = k + 1;
                return b;
            }
        }
        b.value = (b.value << 1) | (longMark ? 1u : 0u);
    }
    b.ok = true;
    return b;
}

// The sync's space of the last frame sent runs into the idle line.
bool rfSync(const Train &t, qsizetype k, double unit)
{
    if (k < 0 || k >= t.size() || !near(t.d[k], unit))
        return false;
    return k + 1 < t.size() ? near(t.d[k + 1], kRfSyncSpace * unit) : t.silence();
}

// The bits of a copy at g that lie inside the capture agree with the frame's; the copy is cut
// when some lie outside.
std::optional<bool> rfCopy(const Train &t, qsizetype g, const RfBits &frame)
{
    int seen = 0;
    bool cut = false;
    for (int bit = 0; bit < kRfBits; ++bit) {
        const qsizetype k = g + 2 * bit;
        if (k < 0 || k >= t.size()) {
            cut = true;
            continue;
        }
        const qint64 mark = t.d[k];
        const bool one = (frame.value >> (kRfBits - 1 - bit)) & 1;
        if (!near(mark, one ? 3 * frame.unitUs : frame.unitUs))
            return std::nullopt;
        if (k + 1 < t.size() && bit + 1 < kRfBits && !near(t.d[k + 1], one ? frame.unitUs : 3 * frame.unitUs))
            return std::nullopt;
        ++seen;
    }
    if (seen == 0)
        return std::nullopt;
    return cut;
}

// Bytes of a capture frame that a pulse takes at a sample period: 256 samples a zero byte, and
// the closing byte.
int captureBytes(double us, int periodUs)
{
    const qint64 samples = std::max<qint64>(1, std::llround(us / periodUs));
    return int(samples / 256) + 1;
}

// A capture that filled up before 24 bits: when what it holds is a 433 MHz frame's beginning
// (every pulse T, 3T or the sync's 31T), the smallest sample period at which a whole frame, its
// sync included, fits the 96 bytes; 0 otherwise.
int rfFittingPeriodUs(const Train &t)
{
    if (t.silence() || t.size() < 2)
        return 0;
    const double shortest = *std::min_element(t.d.begin(), t.d.end());
    double sum = 0;
    int count = 0;
    for (qint64 v : t.d) {
        if (v <= 2 * shortest) {
            sum += double(v);
            ++count;
        }
    }
    const double unit = sum / count;
    const double tolerance = kIrTolerancePercent / 100.0;
    if (unit < kRfMinT * (1 - tolerance) || unit > kRfMaxT * (1 + tolerance))
        return 0;
    // The first and the last pulse may be cut by the capture's edges.
    for (qsizetype k = 1; k + 1 < t.size(); ++k) {
        if (!near(t.d[k], unit) && !near(t.d[k], 3 * unit) && !near(t.d[k], kRfSyncSpace * unit))
            return 0;
    }
    for (int period = 2; period <= 64; period *= 2) {
        // The sync, 24 bits of T and 3T, and the next sync's mark that closes the last space.
        const int bytes = 2 * captureBytes(unit, period) + captureBytes(kRfSyncSpace * unit, period)
            + kRfBits * (captureBytes(unit, period) + captureBytes(3 * unit, period));
        if (bytes <= kCaptureEntries)
            return period;
    }
    return 0;
}

} // namespace

IrResult DecodeRf(const QList<qint32> &durationsUs, qint64 tailUs)
{
    IrResult none;
    if (durationsUs.size() < 2 * kRfBits) {
        none.reason = QStringLiteral("Demasiado pocos pulsos (%1) para un código fijo de 433 MHz: sus 24 bits "
                                     "ocupan %2.")
                          .arg(durationsUs.size())
                          .arg(2 * kRfBits);
        if (const int period = rfFittingPeriodUs(Train {durationsUs, tailUs})) {
            none.reason.chop(1);
            none.reason += QStringLiteral("; la captura se llenó antes (con un periodo de muestreo de %1 \u00B5S "
                                          "o mayor cabe entera).")
                               .arg(period);
        }
        return none;
    }
    const Train t { durationsUs, tailUs };
    const double tolerance = kIrTolerancePercent / 100.0;
    QString reason;
    for (qsizetype f = 0; f + 2 * kRfBits - 1 <= t.size(); f += 2) {
        const RfBits b = rfBits(t, f);
        // The sync before the frame, or the one after it where the capture starts inside a frame.
        const bool syncBefore = b.ok && rfSync(t, f - 2, b.unitUs);
        const bool syncAfter = b.ok && rfSync(t, f + 2 * kRfBits, b.unitUs);
        if (!b.ok || !(syncBefore || syncAfter))
            continue;
        if (b.unitUs < kRfMinT * (1 - tolerance) || b.unitUs > kRfMaxT * (1 + tolerance)) {
            if (reason.isEmpty())
                reason = QStringLiteral("Los pulsos %1 a %2 forman 24 bits de 433 MHz, pero con T = %3 \u00B5s, "
                                        "fuera de %4 a %5 \u00B5s.")
                             .arg(f + 1)
                             .arg(f + 2 * kRfBits)
                             .arg(std::lround(b.unitUs))
                             .arg(kRfMinT)
                             .arg(kRfMaxT);
            continue;
        }
        IrResult r;
        r.bits = kRfBits;
        r.periodUs = int(std::lround(b.unitUs));
        r.firstPulse = int(syncBefore ? f - 1 : f + 1);
        r.lastPulse = int(std::min<qsizetype>(f + 2 * kRfBits - 1, t.size()));
        if (r.lastPulse % 2 == 0)
            --r.lastPulse;
        // Pairs of bits make PT2262's digits: 00 is 0, 11 is 1, 01 floats (F); 10 is none of them.
        QString digits;
        for (int i = 0; i < kRfBits / 2; ++i) {
            const int pair = (b.value >> (kRfBits - 2 - 2 * i)) & 3;
            digits += pair == 0 ? u'0' : pair == 3 ? u'1' : pair == 1 ? u'F' : u'?';
        }
        // Without a floating digit the code is an EV1527 one as much as a PT2262 one; EV1527 is the
        // commoner chip of the two today.
        if (!digits.contains(u'?') && digits.contains(u'F')) {
            r.protocol = IrProtocol::Pt2262;
            r.digits = digits;
        } else {
            r.protocol = IrProtocol::Ev1527;
            r.address = b.value >> 4;
            r.command = b.value & 0xF;
        }
        for (int dir : { -1, 1 }) {
            for (qsizetype g = f + dir * kRfFramePulses;; g += dir * kRfFramePulses) {
                // Copies are separated by syncs.
                if (!rfSync(t, dir > 0 ? g - 2 : g + 2 * kRfBits, b.unitUs))
                    break;
                const auto cut = rfCopy(t, g, b);
                if (!cut)
                    break;
                ++r.repeats;
                if (*cut) {
                    ++r.cutRepeats;
                    break;
                }
            }
        }
        return r;
    }
    none.reason = reason.isEmpty()
        ? QStringLiteral("Ninguna trama de 433 MHz: no hay 24 bits de 1 y 3 o de 3 y 1 periodos junto a una "
                         "sincronización de 1 y 31 (T de %1 a %2 \u00B5s, \u00B1%3 %).")
              .arg(kRfMinT)
              .arg(kRfMaxT)
              .arg(kIrTolerancePercent)
        : reason;
    return none;
}

IrResult DecodeAny(const QList<qint32> &durationsUs, qint64 tailUs)
{
    IrResult ir = DecodeIr(durationsUs, tailUs);
    if (ir.recognised())
        return ir;
    const IrResult rf = DecodeRf(durationsUs, tailUs);
    if (rf.recognised())
        return rf;
    ir.reason += QStringLiteral("\nRF 433 MHz: ") + rf.reason;
    return ir;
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
    const auto addressCommand = [&](QStringList &lines, int addressDigits) {
        lines << QStringLiteral("Dirección: ") + number(r.address, addressDigits)
              << QStringLiteral("Comando: ") + number(r.command, 2);
    };
    QStringList lines;
    switch (r.protocol) {
    case IrProtocol::NecRepeat:
        lines << QStringLiteral("Protocolo: NEC, código de repetición");
        break;
    case IrProtocol::Nec:
    case IrProtocol::NecExtended:
        lines << (r.protocol == IrProtocol::Nec ? QStringLiteral("Protocolo: NEC")
                                                : QStringLiteral("Protocolo: NEC extendido"));
        addressCommand(lines, r.protocol == IrProtocol::Nec ? 2 : 4);
        break;
    case IrProtocol::Rc5:
    case IrProtocol::Rc6:
        if (r.protocol == IrProtocol::Rc6 && r.bits == 32) {
            lines << QStringLiteral("Protocolo: RC-6, modo 6A de 32 bits")
                  << QStringLiteral("Cliente: ") + number(r.extended, 4);
        } else {
            lines << (r.protocol == IrProtocol::Rc5 ? QStringLiteral("Protocolo: RC-5")
                                                    : QStringLiteral("Protocolo: RC-6, modo 0"));
        }
        addressCommand(lines, 2);
        lines << QStringLiteral("Conmutación: %1").arg(r.toggle);
        break;
    case IrProtocol::Sirc:
        lines << QStringLiteral("Protocolo: Sony SIRC de %1 bits").arg(r.bits);
        addressCommand(lines, 2);
        if (r.bits == 20)
            lines << QStringLiteral("Extensión: ") + number(r.extended, 2);
        break;
    case IrProtocol::Samsung:
        lines << QStringLiteral("Protocolo: Samsung");
        addressCommand(lines, 2);
        break;
    case IrProtocol::Jvc:
        lines << QStringLiteral("Protocolo: JVC");
        addressCommand(lines, 2);
        break;
    case IrProtocol::Sharp:
        lines << QStringLiteral("Protocolo: Sharp");
        addressCommand(lines, 2);
        break;
    case IrProtocol::Ev1527:
        lines << QStringLiteral("Protocolo: EV1527 (433 MHz, código fijo)")
              << QStringLiteral("Código: ") + number(r.address, 5)
              << QStringLiteral("Datos: ") + number(r.command, 1)
              << QStringLiteral("Periodo T: %1 \u00B5s").arg(r.periodUs);
        break;
    case IrProtocol::Pt2262:
        lines << QStringLiteral("Protocolo: PT2262 (433 MHz, código fijo)") << QStringLiteral("Código: ") + r.digits
              << QStringLiteral("Periodo T: %1 \u00B5s").arg(r.periodUs);
        break;
    case IrProtocol::None:
        break;
    }
    if (r.offPercent != 0)
        lines << QStringLiteral("Tiempos: hasta un %1 % fuera de los nominales (%2); reconocida por su estructura")
                     .arg(std::abs(r.offPercent))
                     .arg(r.offTimings);
    if (r.repeats > 0) {
        QString line = QStringLiteral("Repeticiones: %1").arg(r.repeats);
        if (r.cutRepeats > 0)
            line += QStringLiteral(" (%1 cortada%2 por el borde de la captura)")
                        .arg(r.cutRepeats)
                        .arg(r.cutRepeats == 1 ? QString() : QStringLiteral("s"));
        lines << line;
    }
    lines << QStringLiteral("Pulsos: %1 a %2").arg(r.firstPulse).arg(r.lastPulse);
    return lines.join(u'\n');
}

QString IrProtocolTag(const IrResult &r)
{
    switch (r.protocol) {
    case IrProtocol::Nec:
    case IrProtocol::NecRepeat:
        return QStringLiteral("NEC");
    case IrProtocol::NecExtended:
        return QStringLiteral("NECext");
    case IrProtocol::Rc5:
        return QStringLiteral("RC5");
    case IrProtocol::Rc6:
        return r.bits == 32 ? QStringLiteral("RC6A") : QStringLiteral("RC6");
    case IrProtocol::Sirc:
        return QStringLiteral("SIRC%1").arg(r.bits);
    case IrProtocol::Samsung:
        return QStringLiteral("Samsung32");
    case IrProtocol::Jvc:
        return QStringLiteral("JVC");
    case IrProtocol::Sharp:
        return QStringLiteral("Sharp");
    case IrProtocol::Ev1527:
        return QStringLiteral("EV1527");
    case IrProtocol::Pt2262:
        return QStringLiteral("PT2262");
    case IrProtocol::None:
        break;
    }
    return QStringLiteral("captura");
}

} // namespace analyser
