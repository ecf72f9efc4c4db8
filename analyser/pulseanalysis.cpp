#include "analyser/pulseanalysis.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace analyser {

namespace {

// Widths within 30 % of a cluster's mean belong to it: a remote's own jitter and the sampling
// stay well inside, and the codes' two widths differ by a factor of two or more.
constexpr double kClusterSpread = 1.3;
// A space this many times the shortest one separates frames, unless it is a leader's.
constexpr double kFrameGapFactor = 5;
// A leader is at least this many times the longest data mark.
constexpr double kLeaderFactor = 1.8;
constexpr int kFewestPulses = 8;

struct Clustering
{
    QList<WidthCluster> clusters; // by width
    QList<int> of;                // the cluster of each value, in the values' order
};

Clustering cluster(const QList<qint32> &values)
{
    Clustering c;
    c.of.resize(values.size());
    QList<qsizetype> order(values.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return values[a] < values[b]; });
    double sum = 0;
    for (qsizetype i : order) {
        const qint32 v = values[i];
        if (c.clusters.isEmpty() || v > sum / c.clusters.last().count * kClusterSpread) {
            if (!c.clusters.isEmpty())
                c.clusters.last().meanUs = qint32(std::lround(sum / c.clusters.last().count));
            c.clusters.append({v, v, v, 0});
            sum = 0;
        }
        WidthCluster &w = c.clusters.last();
        ++w.count;
        w.maxUs = v;
        sum += v;
        c.of[i] = int(c.clusters.size() - 1);
    }
    if (!c.clusters.isEmpty())
        c.clusters.last().meanUs = qint32(std::lround(sum / c.clusters.last().count));
    return c;
}

QList<WidthCluster> clustersOf(const QList<qint32> &values)
{
    return cluster(values).clusters;
}

QString rowText(const QList<bool> &bits)
{
    QString hex;
    for (qsizetype i = 0; i < bits.size(); i += 4) {
        int nibble = 0;
        for (qsizetype b = i; b < i + 4; ++b)
            nibble = (nibble << 1) | (b < bits.size() && bits[b] ? 1 : 0);
        hex += QString::number(nibble, 16);
    }
    return QStringLiteral("{%1}%2").arg(bits.size()).arg(hex);
}

// The slicers of rtl_433's flex decoder, on pulse and gap pairs; the last gap ends the message.
struct Pair
{
    qint32 pulse;
    qint64 gap;
};

class Rows
{
public:
    void add(bool bit) { m_current << bit; }
    void next()
    {
        if (!m_current.isEmpty())
            m_rows << rowText(m_current);
        m_current.clear();
    }
    bool currentEmpty() const { return m_current.isEmpty(); }
    QList<QString> done()
    {
        next();
        return m_rows;
    }

private:
    QList<bool> m_current;
    QList<QString> m_rows;
};

QList<QString> slicePwm(const QList<Pair> &pairs, const SignalAnalysis &a)
{
    Rows rows;
    const double t = a.toleranceUs;
    for (qsizetype n = 0; n < pairs.size(); ++n) {
        const double p = pairs[n].pulse;
        if (p > a.shortUs - t && p < a.shortUs + t)
            rows.add(true);
        else if (p > a.longUs - t && p < a.longUs + t)
            rows.add(false);
        else if (p > a.shortUs - t)
            rows.next(); // a pulse out of both widths (a leader) breaks the row; a spike is ignored
        const bool last = n + 1 == pairs.size();
        if (last || pairs[n].gap > a.resetUs)
            rows.next();
        else if (a.gapLimitUs > 0 && pairs[n].gap > a.gapLimitUs && !rows.currentEmpty())
            rows.next();
    }
    return rows.done();
}

QList<QString> slicePpm(const QList<Pair> &pairs, const SignalAnalysis &a)
{
    Rows rows;
    const double zeroAbove = (double(a.shortUs) + a.longUs) / 2.0;
    for (qsizetype n = 0; n < pairs.size(); ++n) {
        const qint64 g = pairs[n].gap;
        const bool last = n + 1 == pairs.size();
        if (!last && g < zeroAbove)
            rows.add(false);
        else if (!last && g < a.gapLimitUs)
            rows.add(true);
        else
            rows.next();
    }
    return rows.done();
}

// Zero-bit Manchester: the first edge counts as a 0, then an edge in a bit's middle is a 1 when
// falling (a mark then a space) and a 0 when rising.
QList<QString> sliceManchester(const QList<Pair> &pairs, const SignalAnalysis &a)
{
    Rows rows;
    const double halfAndHalf = a.shortUs * 1.5;
    qint64 since = 0;
    rows.add(false);
    for (qsizetype n = 0; n < pairs.size(); ++n) {
        if (pairs[n].pulse + since > halfAndHalf) {
            rows.add(true);
            since = 0;
        } else {
            since += pairs[n].pulse;
        }
        const bool last = n + 1 == pairs.size();
        if (last || pairs[n].gap > a.resetUs) {
            rows.next();
            if (!last)
                rows.add(false);
            since = 0;
        } else if (pairs[n].gap + since > halfAndHalf) {
            rows.add(false);
            since = 0;
        } else {
            since += pairs[n].gap;
        }
    }
    QList<QString> all = rows.done();
    // A message that is nothing but its opening 0 is no data.
    all.removeIf([](const QString &r) { return r == QLatin1String("{1}0"); });
    return all;
}

// A file may hold durations up to 2^31 us; the limits derived from them stay in an int.
int saturated(qint64 v)
{
    return int(std::clamp<qint64>(v, 0, std::numeric_limits<int>::max()));
}

bool near(double v, double nominal, double spread)
{
    return std::abs(v - nominal) <= nominal * spread;
}

qint32 meanOf(const QList<qint32> &v)
{
    if (v.isEmpty())
        return 0;
    return qint32(std::llround(std::accumulate(v.begin(), v.end(), 0.0) / double(v.size())));
}

QString widthsText(const QList<WidthCluster> &cs)
{
    QStringList parts;
    for (const WidthCluster &c : cs) {
        QString t = QStringLiteral("%1 \u00B5s \u00D7%2").arg(c.meanUs).arg(c.count);
        if (c.minUs != c.maxUs)
            t += QStringLiteral(" (%1\u2013%2)").arg(c.minUs).arg(c.maxUs);
        parts << t;
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace

SignalAnalysis AnalyseSignal(const QList<qint32> &d, qint64 tailUs)
{
    SignalAnalysis a;
    if (d.size() < kFewestPulses) {
        a.reason = QStringLiteral("Demasiado pocos pulsos (%1) para analizar: hacen falta %2.")
                       .arg(d.size())
                       .arg(kFewestPulses);
        return a;
    }
    for (qsizetype i = 0; i < d.size(); ++i) {
        if (d[i] <= 0) {
            a.reason = QStringLiteral("La duración %1 vale %2 \u00B5s: solo se analizan duraciones positivas.")
                           .arg(i + 1)
                           .arg(d[i]);
            return a;
        }
    }
    QList<Pair> pairs;
    for (qsizetype i = 0; i < d.size(); i += 2) {
        const qint64 end = std::max<qint64>(tailUs, 0);
        pairs.append({d[i], i + 1 < d.size() ? (i + 2 == d.size() ? d[i + 1] + end : d[i + 1]) : end});
    }
    // The last gap is the end of the signal, not one of its widths.
    QList<qint32> allSpaces;
    for (qsizetype n = 0; n + 1 < pairs.size(); ++n)
        allSpaces << qint32(pairs[n].gap);
    const QList<WidthCluster> spaceClusters = clustersOf(allSpaces);
    const double frameGap = spaceClusters.isEmpty() ? 0 : spaceClusters.first().meanUs * kFrameGapFactor;

    // A leader: the longest marks, well apart from the others and opening frames only. Which
    // marks open frames depends on which spaces separate them, and a leader's own space may be
    // long: candidates first, then the frames they would open.
    QList<qint32> marks;
    for (const Pair &p : pairs)
        marks << p.pulse;
    const Clustering markClusters = cluster(marks);
    QList<bool> leader(pairs.size(), false);
    const int top = int(markClusters.clusters.size() - 1);
    if (top >= 1 && markClusters.clusters[top].minUs >= markClusters.clusters[top - 1].maxUs * kLeaderFactor)
        for (qsizetype n = 0; n < pairs.size(); ++n)
            leader[n] = markClusters.of[n] == top;
    QList<bool> opens(pairs.size(), false);
    QList<bool> separator(pairs.size(), false);
    const auto splitFrames = [&] {
        std::fill(opens.begin(), opens.end(), false);
        std::fill(separator.begin(), separator.end(), false);
        opens[0] = true;
        for (qsizetype n = 0; n + 1 < pairs.size(); ++n) {
            if (pairs[n].gap >= frameGap && !leader[n]) {
                separator[n] = true;
                opens[n + 1] = true;
            }
        }
    };
    splitFrames();
    for (qsizetype n = 0; n < pairs.size(); ++n) {
        if (leader[n] && !opens[n]) {
            std::fill(leader.begin(), leader.end(), false);
            splitFrames();
            break;
        }
    }
    QList<qint32> gaps;
    for (qsizetype n = 0; n < pairs.size(); ++n)
        if (separator[n])
            gaps << qint32(pairs[n].gap);
    a.frames = int(gaps.size()) + 1;
    a.frameGaps = clustersOf(gaps);

    // Its space, when that width follows leaders only.
    QList<qint32> inner;
    QList<qsizetype> innerAt;
    for (qsizetype n = 0; n + 1 < pairs.size(); ++n) {
        if (!separator[n]) {
            inner << qint32(pairs[n].gap);
            innerAt << n;
        }
    }
    const Clustering innerClusters = cluster(inner);
    QList<bool> leaderSpace(pairs.size(), false);
    for (int c = 0; c < innerClusters.clusters.size(); ++c) {
        bool onlyAfterLeader = true;
        for (qsizetype i = 0; i < inner.size(); ++i)
            onlyAfterLeader = onlyAfterLeader && (innerClusters.of[i] != c || leader[innerAt[i]]);
        if (onlyAfterLeader)
            for (qsizetype i = 0; i < inner.size(); ++i)
                if (innerClusters.of[i] == c)
                    leaderSpace[innerAt[i]] = true;
    }

    QList<qint32> bodyMarks, bodySpaces, leaderMarks, leaderSpaces;
    for (qsizetype n = 0; n < pairs.size(); ++n) {
        (leader[n] ? leaderMarks : bodyMarks) << pairs[n].pulse;
        if (n + 1 == pairs.size() || separator[n])
            continue;
        (leaderSpace[n] ? leaderSpaces : bodySpaces) << qint32(pairs[n].gap);
    }
    a.marks = clustersOf(bodyMarks);
    a.spaces = clustersOf(bodySpaces);
    a.leaderMarks = clustersOf(leaderMarks);
    a.leaderSpaces = clustersOf(leaderSpaces);

    // Spaces above the data's: where a row ends, and beyond all of them where the message does.
    const qint32 bodySpaceMax = a.spaces.isEmpty() ? 0 : a.spaces.last().maxUs;
    qint32 aboveMin = 0, aboveMax = 0;
    for (const QList<WidthCluster> *cs : {&a.leaderSpaces, &a.frameGaps}) {
        for (const WidthCluster &c : *cs) {
            if (c.minUs > bodySpaceMax && (aboveMin == 0 || c.minUs < aboveMin))
                aboveMin = c.minUs;
            aboveMax = std::max(aboveMax, c.maxUs);
        }
    }
    const int limitAboveData = aboveMin > 0 ? saturated((bodySpaceMax + qint64(aboveMin)) / 2) : 0;
    const int allAbove = saturated(std::llround(std::max(aboveMax, bodySpaceMax) * 1.25) + 1);

    const int mk = int(a.marks.size()), sk = int(a.spaces.size());
    if (mk == 1 && sk == 2) {
        a.modulation = Modulation::PulsePosition;
        a.shortUs = a.spaces[0].meanUs;
        a.longUs = a.spaces[1].meanUs;
        a.gapLimitUs = limitAboveData > 0 ? limitAboveData : saturated(std::llround(a.spaces[1].maxUs * 1.25) + 1);
        a.resetUs = saturated(std::max<qint64>(allAbove, qint64(a.gapLimitUs) + 1));
    } else if (mk == 2 && (sk == 1 || sk == 2)) {
        // Pulse width when every bit lasts as long (or the space is fixed); Manchester when both
        // levels come in a half and a whole bit of one width.
        bool fixedPeriod = sk == 1;
        if (!fixedPeriod) {
            QList<qint32> periods;
            for (qsizetype n = 0; n + 1 < pairs.size(); ++n)
                if (!leader[n] && !separator[n] && !leaderSpace[n])
                    periods << qint32(std::min<qint64>(pairs[n].pulse + pairs[n].gap, std::numeric_limits<qint32>::max()));
            fixedPeriod = clustersOf(periods).size() == 1;
        }
        const bool halves = near(a.marks[1].meanUs, 2.0 * a.marks[0].meanUs, 0.25)
            && near(a.spaces[sk - 1].meanUs, 2.0 * a.spaces[0].meanUs, 0.25)
            && near(a.spaces[0].meanUs, a.marks[0].meanUs, 0.3);
        if (fixedPeriod) {
            a.modulation = Modulation::PulseWidth;
            a.shortUs = a.marks[0].meanUs;
            a.longUs = a.marks[1].meanUs;
            a.toleranceUs = saturated(std::llround((double(a.longUs) - a.shortUs) * 0.4));
            a.gapLimitUs = limitAboveData;
            a.resetUs = allAbove;
        } else if (sk == 2 && halves && a.leaderMarks.isEmpty()) {
            a.modulation = Modulation::Manchester;
            a.shortUs = meanOf({a.marks[0].meanUs, a.spaces[0].meanUs});
            // Each frame its own message: the slicer restarts at the frame's first edge.
            a.resetUs = limitAboveData > 0 ? limitAboveData : saturated(std::llround(bodySpaceMax * 1.25) + 1);
        } else {
            a.reason = QStringLiteral("Dos anchuras de marca y dos de espacio, pero ni cada bit dura lo mismo "
                                      "(anchura de pulsos) ni son medio bit y uno entero (Manchester).");
        }
    } else if (mk == 1 && sk <= 1) {
        a.reason = QStringLiteral("Una sola anchura de marca y de espacio: un preámbulo o una portadora sin datos.");
    } else {
        a.reason = QStringLiteral("%1 anchuras de marca y %2 de espacio: no es ni anchura de pulsos, ni posición "
                                  "de pulsos, ni Manchester.")
                       .arg(mk)
                       .arg(sk);
    }
    switch (a.modulation) {
    case Modulation::PulseWidth:
        a.rows = slicePwm(pairs, a);
        break;
    case Modulation::PulsePosition:
        a.rows = slicePpm(pairs, a);
        break;
    case Modulation::Manchester:
        a.rows = sliceManchester(pairs, a);
        break;
    case Modulation::Unknown:
        break;
    }
    return a;
}

QString FlexModulationName(Modulation m)
{
    switch (m) {
    case Modulation::PulseWidth:
        return QStringLiteral("OOK_PWM");
    case Modulation::PulsePosition:
        return QStringLiteral("OOK_PPM");
    case Modulation::Manchester:
        return QStringLiteral("OOK_MC_ZEROBIT");
    case Modulation::Unknown:
        break;
    }
    return {};
}

QString FlexDecoderLine(const SignalAnalysis &a, const QString &name)
{
    QString line = QStringLiteral("n=%1,m=%2,s=%3").arg(name, FlexModulationName(a.modulation)).arg(a.shortUs);
    switch (a.modulation) {
    case Modulation::PulseWidth:
        line += QStringLiteral(",l=%1,r=%2").arg(a.longUs).arg(a.resetUs);
        if (a.gapLimitUs > 0)
            line += QStringLiteral(",g=%1").arg(a.gapLimitUs);
        return line + QStringLiteral(",t=%1").arg(a.toleranceUs);
    case Modulation::PulsePosition:
        return line + QStringLiteral(",l=%1,g=%2,r=%3").arg(a.longUs).arg(a.gapLimitUs).arg(a.resetUs);
    case Modulation::Manchester:
        return line + QStringLiteral(",l=0,r=%1").arg(a.resetUs);
    case Modulation::Unknown:
        break;
    }
    return {};
}

QString IrpSketch(const SignalAnalysis &a, int carrierHz)
{
    if (!a.recognised() || a.rows.isEmpty())
        return {};
    const double unit = a.modulation == Modulation::Manchester ? a.shortUs : a.marks.first().meanUs;
    const auto units = [unit](double us) { return QString::number(std::max<qint64>(1, std::llround(us / unit))); };
    QString bitspec;
    QString stop;
    switch (a.modulation) {
    case Modulation::PulsePosition:
        bitspec = QStringLiteral("<1,-%1|1,-%2>").arg(units(a.shortUs), units(a.longUs));
        stop = QStringLiteral(",1");
        break;
    case Modulation::PulseWidth: {
        // A 1 is the short mark, as the flex decoder reads it.
        const QString space0 = units(a.spaces.size() > 1 ? a.spaces.first().meanUs : a.spaces.value(0).meanUs);
        const QString space1 = units(a.spaces.size() > 1 ? a.spaces.last().meanUs : a.spaces.value(0).meanUs);
        bitspec = QStringLiteral("<%1,-%2|%3,-%4>").arg(units(a.longUs), space0, units(a.shortUs), space1);
        break;
    }
    case Modulation::Manchester:
        bitspec = QStringLiteral("<-1,1|1,-1>");
        break;
    case Modulation::Unknown:
        break;
    }
    QString frame;
    if (!a.leaderMarks.isEmpty()) {
        frame += units(a.leaderMarks.first().meanUs) + u',';
        if (!a.leaderSpaces.isEmpty())
            frame += u'-' + units(a.leaderSpaces.last().meanUs) + u',';
    }
    // The first row's bits as literals of at most 32 bits each, first bit most significant.
    const QString &row = a.rows.first();
    const int bits = row.mid(1, row.indexOf(u'}') - 1).toInt();
    const QString hex = row.mid(row.indexOf(u'}') + 1);
    QStringList fields;
    for (int done = 0; done < bits; done += 32) {
        const int n = std::min(32, bits - done);
        quint64 v = 0;
        for (int b = done; b < done + n; ++b) {
            const int nibble = hex.mid(b / 4, 1).toInt(nullptr, 16);
            v = (v << 1) | quint64((nibble >> (3 - b % 4)) & 1);
        }
        fields << QStringLiteral("0x%1:%2").arg(QString::number(v, 16).toUpper()).arg(n);
    }
    frame += fields.join(u',') + stop;
    if (!a.frameGaps.isEmpty())
        frame += QStringLiteral(",-%1m").arg(std::lround(a.frameGaps.first().meanUs / 1000.0));
    const QString k = carrierHz % 1000 == 0 ? QString::number(carrierHz / 1000)
                                            : QString::number(carrierHz / 1000.0, 'f', 1);
    return QStringLiteral("{%1k,%2,msb}%3(%4)").arg(k).arg(std::lround(unit)).arg(bitspec, frame);
}

QString SignalAnalysisText(const SignalAnalysis &a, int carrierHz, const QString &carrierOrigin)
{
    QStringList lines;
    switch (a.modulation) {
    case Modulation::PulseWidth:
        lines << QStringLiteral("Modulación: anchura de pulsos (PWM)");
        break;
    case Modulation::PulsePosition:
        lines << QStringLiteral("Modulación: posición de pulsos (PPM)");
        break;
    case Modulation::Manchester:
        lines << QStringLiteral("Modulación: Manchester");
        break;
    case Modulation::Unknown:
        lines << QStringLiteral("Modulación: desconocida");
        if (!a.reason.isEmpty())
            lines << QStringLiteral("Motivo: ") + a.reason;
        break;
    }
    if (!a.marks.isEmpty())
        lines << QStringLiteral("Marcas: ") + widthsText(a.marks);
    if (!a.spaces.isEmpty())
        lines << QStringLiteral("Espacios: ") + widthsText(a.spaces);
    if (!a.leaderMarks.isEmpty()) {
        QString t = QStringLiteral("Cabecera: marca ") + widthsText(a.leaderMarks);
        if (!a.leaderSpaces.isEmpty())
            t += QStringLiteral("; espacio ") + widthsText(a.leaderSpaces);
        lines << t;
    }
    if (!a.frameGaps.isEmpty())
        lines << QStringLiteral("Separación entre tramas: ") + widthsText(a.frameGaps);
    if (!a.recognised())
        return lines.join(u'\n');
    lines << QStringLiteral("Tramas: %1").arg(a.frames);
    for (qsizetype i = 0; i < a.rows.size(); ++i)
        lines << QStringLiteral("Bits %1: %2").arg(i + 1).arg(a.rows.at(i));
    lines << QStringLiteral("rtl_433: -X '%1'").arg(FlexDecoderLine(a, QStringLiteral("captura")));
    const QString irp = carrierHz > 0 ? IrpSketch(a, carrierHz) : QString();
    if (!irp.isEmpty())
        lines << QStringLiteral("IRP (portadora %1): %2").arg(carrierOrigin, irp);
    return lines.join(u'\n');
}

QByteArray FormatOokPulses(const QList<qint32> &d, qint64 tailUs, int resetUs)
{
    constexpr qint64 kLongestIdle = 10'000'000;
    const qint64 idle = std::max<qint64>(std::min(std::max<qint64>(tailUs, 0), kLongestIdle), qint64(resetUs) + 1);
    QByteArray body;
    int count = 0;
    for (qsizetype i = 0; i < d.size(); i += 2) {
        const qint64 gap = i + 1 < d.size() ? (i + 2 == d.size() ? d[i + 1] + idle : d[i + 1]) : idle;
        body += QByteArray::number(d[i]) + ' ' + QByteArray::number(gap) + '\n';
        ++count;
    }
    return ";pulse data\n;version 1\n;timescale 1us\n;ook " + QByteArray::number(count)
        + " pulses\n" + body + ";end\n";
}

} // namespace analyser
