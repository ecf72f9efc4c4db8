#pragma once

// Infrared and 433 MHz trains built from each protocol's published timing, marks first, for the
// decoder's tables and the round trips through outside tools.

#include "analyser/capture.h"
#include "analyser/captureexport.h"
#include "analyser/irdecode.h"

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <cmath>
#include <utility>

namespace irframes {

using Train = QList<qint32>;

// Frames built from each protocol's published timing, marks first.

inline Train necBits(quint32 bits)
{
    Train t { 9000, 4500 };
    for (int i = 0; i < 32; ++i)
        t << 563 << ((bits >> i) & 1 ? 1688 : 563);
    t << 563;
    return t;
}

inline Train nec(quint8 address, quint8 command)
{
    return necBits(address | quint32(quint8(~address)) << 8 | quint32(command) << 16
                   | quint32(quint8(~command)) << 24);
}

inline Train necRepeat()
{
    return { 9000, 2250, 563 };
}

// Manchester halves of 889 us, most significant bit first; a one is space then mark. The space
// that opens the frame lies in the idle line, the one that may close it runs into the gap.
inline Train rc5(bool field, bool toggle, int address, int command)
{
    const quint32 bits = 1u << 13 | quint32(field) << 12 | quint32(toggle) << 11 | quint32(address) << 6
        | quint32(command);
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

// Least significant bit first: 7 command bits, then address (and extended) bits.
inline Train sirc(int bits, quint32 value)
{
    Train t { 2400, 600 };
    for (int i = 0; i < bits; ++i)
        t << ((value >> i) & 1 ? 1200 : 600) << 600;
    t.removeLast();
    return t;
}

inline Train gap(qint32 us)
{
    return { us };
}

// Levels and lengths in units, joined where one level goes on, the trailing space dropped (it
// runs into the idle line).
inline Train runs(const QList<std::pair<bool, int>> &halves, double unitUs)
{
    Train t;
    bool level = true;
    int units = 0;
    for (const auto &[high, n] : halves) {
        if (high != level && units > 0) {
            t << qint32(std::lround(units * unitUs));
            units = 0;
        }
        level = high;
        units += n;
    }
    if (level)
        t << qint32(std::lround(units * unitUs));
    return t;
}

// Leader of 6 and 2 units of 444 us; a one is a mark then a space: start bit, mode 0, the
// toggle at double width, address and command most significant bit first.
inline Train rc6(bool toggle, int address, int command, int mode = 0)
{
    QList<std::pair<bool, int>> h { { true, 6 }, { false, 2 }, { true, 1 }, { false, 1 } };
    for (int i = 2; i >= 0; --i) {
        const bool one = (mode >> i) & 1;
        h << std::pair { one, 1 } << std::pair { !one, 1 };
    }
    h << std::pair { toggle, 2 } << std::pair { !toggle, 2 };
    const int bits = address << 8 | command;
    for (int i = 15; i >= 0; --i) {
        const bool one = (bits >> i) & 1;
        h << std::pair { one, 1 } << std::pair { !one, 1 };
    }
    return runs(h, 444);
}

// Mode 6A, the 32-bit form of media-centre remotes: mode 6, the trailer bit a zero at double width,
// then customer code, toggle, 7 bits of system and the command, most significant bit first.
inline Train rc6a(bool toggle, int customer, int system, int command)
{
    QList<std::pair<bool, int>> h {{true, 6}, {false, 2}, {true, 1}, {false, 1}};
    for (int i = 2; i >= 0; --i) {
        const bool one = (6 >> i) & 1;
        h << std::pair {one, 1} << std::pair {!one, 1};
    }
    h << std::pair {false, 2} << std::pair {true, 2};
    const quint32 bits = quint32(customer) << 16 | quint32(toggle) << 15 | quint32(system) << 8 | quint32(command);
    for (int i = 31; i >= 0; --i) {
        const bool one = (bits >> i) & 1;
        h << std::pair {one, 1} << std::pair {!one, 1};
    }
    return runs(h, 444);
}

// Pulse distance, least significant bit first, a stop mark at the end.
inline Train distance(Train leader, int mark, int zero, int one, quint64 value, int bits)
{
    Train t = leader;
    for (int i = 0; i < bits; ++i)
        t << mark << ((value >> i) & 1 ? one : zero);
    t << mark;
    return t;
}

inline Train samsung(quint8 address, quint8 command)
{
    return distance({ 4500, 4500 }, 560, 560, 1690,
                    address | quint32(address) << 8 | quint32(command) << 16 | quint32(quint8(~command)) << 24, 32);
}

inline Train jvc(quint8 address, quint8 command, bool leader = true)
{
    return distance(leader ? Train { 8400, 4200 } : Train {}, 526, 526, 1574, address | quint32(command) << 8, 16);
}

// The frame, 40 ms of idle line, the twin with command, expansion and check bits inverted.
inline Train sharpFrame(int address, int command, bool inverted)
{
    const quint32 c = inverted ? quint8(~command) : quint8(command);
    const quint32 v = quint32(address) | c << 5 | (inverted ? 0u : 1u) << 13 | (inverted ? 1u : 0u) << 14;
    return distance({}, 320, 680, 1680, v, 15);
}

inline Train sharp(int address, int command)
{
    return sharpFrame(address, command, false) + gap(40000) + sharpFrame(address, command, true);
}

inline Train kaseikyo(quint64 value)
{
    return distance({ 3456, 1728 }, 432, 432, 1296, value, 48);
}

// 433 MHz fixed code: a sync of 1 and 31 units, then 24 bits most significant first, a zero as 1
// and 3 units, a one as 3 and 1; copies one after the other.
inline Train rf(quint32 value, int unit, int copies)
{
    Train t;
    for (int c = 0; c < copies; ++c) {
        t << unit << 31 * unit;
        for (int i = 23; i >= 0; --i)
            t << ((value >> i) & 1 ? Train { 3 * unit, unit } : Train { unit, 3 * unit });
    }
    t << unit; // the last sync's mark: the transmitter ends each frame with one
    return t;
}

inline quint32 tristate(const char *digits)
{
    quint32 v = 0;
    for (const char *d = digits; *d; ++d)
        v = v << 2 | (*d == '1' ? 3u : *d == 'F' ? 1u : 0u);
    return v;
}

inline Train scaled(Train t, double factor)
{
    for (qint32 &v : t)
        v = qint32(std::lround(v * factor));
    return t;
}

// Every timing off by up to the given percentage, either way, in a fixed pseudo-random order.
inline Train jittered(Train t, int percent, quint32 seed = 12345)
{
    for (qint32 &v : t) {
        seed = seed * 1103515245u + 12345u;
        const int off = int((seed >> 16) % quint32(2 * percent + 1)) - percent;
        v = qint32(std::lround(v * (100.0 + off) / 100.0));
    }
    return t;
}

// What an infrared receiver does: its output stays on a little after the carrier stops.
inline Train skewed(Train t, qint32 us)
{
    for (qsizetype i = 0; i < t.size(); ++i)
        t[i] += i % 2 == 0 ? us : -us;
    return t;
}

inline Train with(Train t, qsizetype pulse, qint32 us)
{
    t[pulse - 1] = us;
    return t;
}

// The instrument's coding of a train: samples to the nearest, 256-sample runs of zero bytes
// closed by a non-zero byte, the idle line after the train as runs that nothing closes.
inline QByteArray captured(const Train &t, int period)
{
    QByteArray raw;
    for (qint32 us : t) {
        int samples = std::max(1, (us + period / 2) / period);
        if (samples % 256 == 0)
            --samples;
        raw += QByteArray(samples / 256, '\0') + char(samples % 256);
    }
    raw.truncate(wire::kCaptureFrameSize);
    return raw + QByteArray(wire::kCaptureFrameSize - raw.size(), '\0');
}

inline Train durationsOf(const QByteArray &raw, int period)
{
    Train out;
    for (const analyser::Pulse &p : analyser::ListPulses(analyser::DecodeCapture(raw, period)))
        out << p.durationUs;
    return out;
}

inline constexpr qint64 kSilence = analyser::kIrEndsInSilence;


} // namespace irframes
