#pragma once

// Pulse trains built from the published timings of common remotes, marks first, in microseconds.

#include <QList>
#include <QtGlobal>

namespace testsignals {

using Train = QList<qint32>;

inline Train necBits(quint32 bits, qint32 unit = 563)
{
    Train t { 9000, 4500 };
    for (int i = 0; i < 32; ++i)
        t << unit << ((bits >> i) & 1 ? 3 * unit : unit);
    t << unit;
    return t;
}

inline Train nec(quint8 address, quint8 command)
{
    return necBits(address | quint32(quint8(~address)) << 8 | quint32(command) << 16
                   | quint32(quint8(~command)) << 24);
}

// Samsung32: a 4.5/4.5 ms leader, the address twice, the command and its inverse, least
// significant bit first, 560 us marks and 560/1690 us spaces.
inline Train samsung(quint8 address, quint8 command)
{
    const quint32 bits = address | quint32(address) << 8 | quint32(command) << 16 | quint32(quint8(~command)) << 24;
    Train t { 4500, 4500 };
    for (int i = 0; i < 32; ++i)
        t << 560 << ((bits >> i) & 1 ? 1690 : 560);
    t << 560;
    return t;
}

// Manchester halves of 889 us, most significant bit first; a one is a space then a mark, and the
// space that opens the frame lies in the idle line.
inline Train rc5(bool toggle, int address, int command)
{
    const quint32 bits = 1u << 13 | quint32(command < 64) << 12 | quint32(toggle) << 11 | quint32(address) << 6
        | quint32(command & 63);
    QList<bool> halves;
    for (int i = 13; i >= 0; --i) {
        const bool one = (bits >> i) & 1;
        halves << !one << one;
    }
    Train t;
    bool level = true;
    qint32 run = 0;
    for (qsizetype i = 1; i < halves.size(); ++i) {
        if (halves[i] != level) {
            t << run;
            run = 0;
            level = halves[i];
        }
        run += 889;
    }
    if (level)
        t << run;
    return t;
}

// 433 MHz fixed code: 24 bits of 1 and 3 units (0) or 3 and 1 (1), first bit first, then the
// sync of 1 and 31 units.
inline Train ev1527(quint32 code, qint32 unit = 350)
{
    Train t;
    for (int b = 23; b >= 0; --b) {
        const bool one = (code >> b) & 1;
        t << (one ? 3 : 1) * unit << (one ? 1 : 3) * unit;
    }
    t << unit << 31 * unit;
    return t;
}

// Pulse position without a leader: a fixed mark, a space of 2 (0) or 4 (1) units.
inline Train ppm(quint32 code, int bits, qint32 unit = 500)
{
    Train t;
    for (int b = bits - 1; b >= 0; --b)
        t << unit << ((code >> b) & 1 ? 4 : 2) * unit;
    t << unit;
    return t;
}

// Sony SIRC-12: a 2400 us leader, then 7 command and 5 address bits, least significant first, as
// marks of 600 (0) or 1200 (1) us after 600 us spaces.
inline Train sirc12(int address, int command)
{
    Train t { 2400 };
    const quint32 bits = quint32(command & 0x7F) | quint32(address & 0x1F) << 7;
    for (int i = 0; i < 12; ++i)
        t << 600 << ((bits >> i) & 1 ? 1200 : 600);
    return t;
}

// Frames one after another, a gap of gapUs between two.
inline Train repeated(const Train &frame, int times, qint32 gapUs)
{
    Train t;
    for (int i = 0; i < times; ++i) {
        Train f = frame;
        if (i + 1 < times) {
            if (f.size() % 2 == 0)
                f.last() += gapUs;
            else
                f << gapUs;
        } else if (f.size() % 2 == 0) {
            f.removeLast();
        }
        t << f;
    }
    return t;
}

// Every width moved by up to percent either way, the same way on every run.
inline Train jittered(Train t, int percent)
{
    quint32 seed = 12345;
    for (qint32 &v : t) {
        seed = seed * 1103515245u + 12345u;
        const int offset = int((seed >> 16) % (2 * percent + 1)) - percent;
        v = qint32(v + qint64(v) * offset / 100);
    }
    return t;
}

} // namespace testsignals
