#pragma once

// The trains of the analysis and remote tests: the decoder's frames, and the forms they add (a
// 433 MHz code from its first bit, pulse position without a leader, frames in a row).

#include "tests/analyser/irframes.h"

#include <QList>
#include <QtGlobal>

namespace testsignals {

using Train = irframes::Train;
using irframes::jittered;
using irframes::nec;
using irframes::necBits;
using irframes::samsung;

// RC-5 with its field bit from the command, as the decoder reports it (64..127 clear it).
inline Train rc5(bool toggle, int address, int command)
{
    return irframes::rc5(command < 64, toggle, address, command & 63);
}

// Sony SIRC-12: 7 command and 5 address bits, least significant first.
inline Train sirc12(int address, int command)
{
    return irframes::sirc(12, quint32(command & 0x7F) | quint32(address & 0x1F) << 7);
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

} // namespace testsignals
