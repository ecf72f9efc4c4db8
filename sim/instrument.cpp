#include "sim/instrument.h"

#include <QtGlobal>

#include <algorithm>
#include <numeric>
#include <utility>
#include <cstdlib>

namespace sim {

namespace {

QString byteText(quint8 b)
{
    if (b >= 0x20 && b < 0x7F)
        return QStringLiteral("\"%1\" (0x%2)").arg(QChar(b)).arg(b, 2, 16, QLatin1Char('0'));
    return QStringLiteral("0x%1").arg(b, 2, 16, QLatin1Char('0'));
}

QByteArray wireValue(quint32 value)
{
    value &= 0x7FFFFFFFu;
    QByteArray out;
    for (int i = 0; i < 4; ++i)
        out += char((value >> (8 * i)) & 0xFF);
    return out;
}

bool isOneBitCode(int code, int highest)
{
    return code >= 1 && code <= highest && (code & (code - 1)) == 0;
}

int resolutionHz(int code)
{
    switch (code) {
    case 2: return 10;
    case 4: return 100;
    case 8: return 1000;
    default: return 1;
    }
}

quint32 clampWire(qint64 v)
{
    return quint32(std::clamp<qint64>(v, 0, 0x7FFFFFFF));
}

constexpr int kSettingsCount = 10;
constexpr int kCaptureRequestCount = 3;

} // namespace

Instrument::Instrument() = default;

bool Instrument::speaksNext() const
{
    return m_phase == Phase::Handshake || m_phase == Phase::AwaitProbe || m_phase == Phase::Ready
        || m_phase == Phase::Capturing;
}

void Instrument::changeConfig(const InstrumentConfig &config)
{
    m_config = config;
    m_configDirty = true;
}

QByteArray Instrument::wake()
{
    if (m_phase != Phase::Handshake && m_phase != Phase::AwaitProbe)
        return {};
    m_phase = Phase::AwaitProbe;
    return QByteArray(1, kWakeByte);
}

QByteArray Instrument::nextStatus()
{
    if (m_phase != Phase::Ready)
        return {};
    prepareReading();
    char status = kStatusByte;
    if (!m_statusQueue.isEmpty()) {
        status = m_statusQueue.at(0);
        m_statusQueue.remove(0, 1);
    } else if (m_configDirty) {
        status = '$';
    } else if (m_readingLong) {
        status = 'L';
    }
    m_current = SlotRecord {};
    m_current.status = status;
    // Below 15 the front-end opens no slot and returns to its handshake.
    m_phase = quint8(status) < 15 ? Phase::Handshake : Phase::AwaitCommand;
    return QByteArray(1, status);
}

QByteArray Instrument::finishCapture()
{
    if (m_phase != Phase::Capturing)
        return {};
    const int code = std::clamp(m_samplePeriodCode, 2, 7);
    QList<int> train = m_captureInput == 'r' && m_rfRemote != RfRemote::None ? rfFrameUs(m_rfRemote)
        : m_captureInput == 't' && m_ttlTrain                                ? ttlTrainUs()
                                                                             : remoteFrameUs(m_remote);
    train.remove(0, std::min<qsizetype>(m_saltos, train.size()));
    const QByteArray frame = reply(encodeCapture(train, 1 << (code - 1)));
    finishSlot();
    return frame;
}

QByteArray Instrument::receive(const QByteArray &bytes)
{
    QByteArray out;
    for (char c : bytes)
        out += receive(c);
    return out;
}

QByteArray Instrument::receive(char byte)
{
    const quint8 b = quint8(byte);
    switch (m_phase) {
    case Phase::Handshake:
    case Phase::Ready:
        // A front-end that (re)starts its handshake took some byte of ours for the wake byte.
        if (byte == 'O')
            return probe();
        problem(QStringLiteral("unexpected byte %1 before the %2 byte")
                    .arg(byteText(b), m_phase == Phase::Ready ? QStringLiteral("status")
                                                              : QStringLiteral("wake")));
        return {};
    case Phase::AwaitProbe:
        if (byte == 'O')
            return probe();
        problem(QStringLiteral("handshake: expected \"O\", got %1").arg(byteText(b)));
        return {};
    case Phase::AwaitCommand:
        return command(byte);
    case Phase::AwaitAck:
        m_current.received += byte;
        if (byte == 'x') {
            finishSlot();
            return {};
        }
        problem(QStringLiteral("expected \"x\" after the %1 frame, got %2")
                    .arg(m_current.letter == 'D' ? QStringLiteral("data")
                                                 : QStringLiteral("configuration"),
                         byteText(b)));
        if (byte == 'O') {
            abandonSlot(Phase::Handshake);
            return probe();
        }
        abandonSlot(Phase::Handshake);
        return {};
    case Phase::AwaitSettings:
        m_current.received += byte;
        return settingsByte(b);
    case Phase::AwaitValue:
        m_current.received += byte;
        return valueByte(b);
    case Phase::AwaitCaptureRequest:
        m_current.received += byte;
        return captureRequestByte(b);
    case Phase::Capturing:
        m_current.received += byte;
        problem(QStringLiteral("unexpected byte %1 while capturing").arg(byteText(b)));
        return {};
    }
    return {};
}

void Instrument::timeout()
{
    switch (m_phase) {
    case Phase::AwaitSettings:
        problem(QStringLiteral("\"V\": only %1 of %2 settings bytes arrived")
                    .arg(m_index)
                    .arg(kSettingsCount));
        break;
    case Phase::AwaitValue:
        problem(QStringLiteral("\"%1\": the value byte never arrived").arg(QChar(m_valueFor)));
        break;
    case Phase::AwaitCaptureRequest:
        problem(QStringLiteral("\"%1\": only %2 of %3 capture request bytes arrived")
                    .arg(QChar(m_current.letter))
                    .arg(m_index)
                    .arg(kCaptureRequestCount));
        break;
    case Phase::AwaitCommand:
    case Phase::AwaitAck:
        // The front-end may have disconnected; nothing to blame.
        break;
    default:
        return;
    }
    ++m_resyncs;
    abandonSlot(Phase::Handshake);
}

void Instrument::restartHandshake()
{
    ++m_resyncs;
    abandonSlot(Phase::Handshake);
}

QByteArray Instrument::probe()
{
    const char answer = m_handshakeAnswers.isEmpty() ? 'K' : m_handshakeAnswers.takeFirst();
    m_inSlot = false;
    m_phase = answer == 'K' ? Phase::Ready : Phase::Handshake;
    return QByteArray(1, answer);
}

QByteArray Instrument::command(char letter)
{
    if (letter == 'O')
        return probe();
    static const QByteArray known = QByteArrayLiteral("DCVFPRAclirt");
    if (!known.contains(letter)) {
        problem(QStringLiteral("unknown command %1 after status %2")
                    .arg(byteText(quint8(letter)), byteText(quint8(m_current.status))));
        abandonSlot(Phase::Handshake);
        return {};
    }
    if (m_current.status == '$' && letter != 'C')
        problem(QStringLiteral("status \"$\" answered with %1 instead of \"C\"")
                    .arg(byteText(quint8(letter))));
    m_current.letter = letter;
    m_inSlot = true;

    switch (letter) {
    case 'D':
        m_phase = Phase::AwaitAck;
        m_readingsSent.append(m_readingValue);
        return reply(dataFrame());
    case 'C':
        m_configDirty = false;
        m_phase = Phase::AwaitAck;
        return reply(configFrame());
    case 'V':
        m_index = 0;
        m_sequence.clear();
        m_invalidSettings = 0;
        m_phase = Phase::AwaitSettings;
        return reply(QByteArray(1, letter));
    case 'F':
    case 'P':
        m_valueFor = letter;
        m_phase = Phase::AwaitValue;
        return reply(QByteArray(1, letter));
    case 'R': {
        m_counter = 0;
        const QByteArray out = reply(QByteArray(1, letter));
        finishSlot();
        return out;
    }
    case 'A': {
        m_lcCalibrated = true;
        const QByteArray out = reply(QByteArray(1, letter));
        finishSlot();
        return out;
    }
    case 'c':
    case 'l': {
        m_lcFunction = letter == 'c' ? 'C' : 'L';
        const QByteArray out = reply(QByteArray(1, m_lcReply ? m_lcReply : letter));
        finishSlot();
        return out;
    }
    default: // 'i', 'r', 't'
        if (m_config.mode != 128)
            problem(QStringLiteral("capture \"%1\" requested in mode %2")
                        .arg(QChar(letter))
                        .arg(m_config.mode));
        m_captureInput = letter;
        m_index = 0;
        m_sequence.clear();
        m_phase = Phase::AwaitCaptureRequest;
        return reply(QByteArray(1, letter));
    }
}

QByteArray Instrument::settingsByte(quint8 b)
{
    bool valid = true;
    switch (m_index) {
    case 0: valid = isOneBitCode(b, 8); break;
    case 1: valid = isOneBitCode(b, 128); break;
    case 2: valid = isOneBitCode(b, 8); break;
    case 6: valid = b <= 0x7F; break;       // 31-bit offset
    case 7: valid = (b & 0x3F) == 0; break; // only the two flag bits
    case 9: valid = b <= 100; break;        // duty in percent
    default: break;
    }
    static const char *const names[kSettingsCount] = { "resolution", "mode", "input",
        "IF byte 1", "IF byte 2", "IF byte 3", "IF byte 4", "IF flags", "generator", "PWM" };
    if (!valid) {
        problem(QStringLiteral("\"V\": settings byte %1 (%2) out of range: %3")
                    .arg(m_index + 1)
                    .arg(QLatin1String(names[m_index]), byteText(b)));
        m_invalidSettings |= 1u << m_index;
    }
    m_sequence += char(b);
    ++m_index;
    const QByteArray out = reply(QByteArray(1, char(b)));
    if (m_index < kSettingsCount)
        return out;

    // An invalid field keeps the instrument's value; "$" then tells the front-end to read back
    // what the instrument really runs with.
    const auto take = [&](int i) {
        return (m_invalidSettings & (1u << i)) == 0;
    };
    const auto at = [&](int i) { return quint8(m_sequence.at(i)); };
    InstrumentConfig c = m_config;
    if (take(0))
        c.resolution = at(0);
    if (take(1))
        c.mode = at(1);
    if (take(2))
        c.input = at(2);
    if (take(6))
        c.ifOffsetHz = at(3) | (at(4) << 8) | (at(5) << 16) | (quint32(at(6)) << 24);
    if (take(7)) {
        c.ifApplied = !(at(7) & 128);
        c.ifPlus = at(7) & 64;
    }
    c.generator = at(8);
    if (take(9))
        c.pwmDuty = at(9);
    m_config = c;
    if (m_invalidSettings)
        m_configDirty = true;
    finishSlot();
    return out;
}

QByteArray Instrument::valueByte(quint8 b)
{
    if (m_valueFor == 'F') {
        m_config.generator = b;
    } else if (b <= 100) {
        m_config.pwmDuty = b;
    } else {
        problem(QStringLiteral("\"P\": duty %1 out of range").arg(b));
        m_configDirty = true;
    }
    const QByteArray out = reply(QByteArray(1, char(b)));
    finishSlot();
    return out;
}

QByteArray Instrument::captureRequestByte(quint8 b)
{
    m_sequence += char(b);
    ++m_index;
    if (m_index < kCaptureRequestCount)
        return reply(QByteArray(1, char(b)));
    m_saltos = quint8(m_sequence.at(0)) | (quint8(m_sequence.at(1)) << 8);
    m_samplePeriodCode = b;
    if (b < 2 || b > 7)
        problem(QStringLiteral("\"%1\": sample-period code %2 out of range")
                    .arg(QChar(m_current.letter))
                    .arg(b));
    m_phase = Phase::Capturing;
    return {};
}

QByteArray Instrument::reply(const QByteArray &bytes)
{
    if (m_inSlot)
        m_current.sent += bytes;
    return bytes;
}

void Instrument::finishSlot()
{
    m_log.append(m_current);
    m_current = SlotRecord {};
    m_inSlot = false;
    m_phase = Phase::Ready;
}

void Instrument::abandonSlot(Phase next)
{
    m_current = SlotRecord {};
    m_inSlot = false;
    m_phase = next;
}

void Instrument::problem(const QString &text)
{
    m_problems.append(where() + text);
}

QString Instrument::where() const
{
    return QStringLiteral("slot %1: ").arg(m_log.size() + 1);
}

int Instrument::jitter(int amplitude)
{
    m_seed = m_seed * 1103515245u + 12345u;
    return int((m_seed >> 16) % quint32(2 * amplitude + 1)) - amplitude;
}

void Instrument::prepareReading()
{
    // A slow random walk shared by all modes, so readings drift like a real signal.
    m_wander = std::clamp(m_wander + jitter(5), -200, 200);
    const quint32 previous = m_readingValue;
    m_readingLong = false;
    m_readingText.clear();
    switch (m_config.mode) {
    case 1: {
        qint64 hz = qint64(m_signalHz) + m_wander + jitter(2);
        if (m_config.ifApplied)
            hz = m_config.ifPlus ? hz + m_config.ifOffsetHz : std::llabs(hz - qint64(m_config.ifOffsetHz));
        m_readingValue = clampWire(hz / resolutionHz(m_config.resolution));
        break;
    }
    case 2: {
        const qint64 ns = m_periodNs + m_periodNs * m_wander / 200000;
        m_readingLong = ns >= kLongRangeNs;
        m_readingValue = clampWire(m_readingLong ? ns / 1000 : ns);
        break;
    }
    case 4:
        m_readingValue = m_counter;
        m_counter = std::min<quint32>(m_counter + 2 + quint32(jitter(1)), 0x7FFFFFFF);
        break;
    case 8:
        m_readingValue = clampWire(qint64(m_rpm) + m_wander / 4 + jitter(3));
        break;
    case 16:
        m_readingValue = m_config.generator;
        break;
    case 32:
        m_readingValue = m_config.pwmDuty;
        break;
    case 64:
        m_readingValue = 0;
        m_readingText = lcText();
        break;
    default:
        m_readingValue = 0;
        break;
    }
    if (m_changingReadings && m_readingValue == previous && (m_config.mode == 1 || m_config.mode == 2 || m_config.mode == 8))
        m_readingValue = m_readingValue < 0x7FFFFFFF ? m_readingValue + 1 : m_readingValue - 1;
}

QByteArray Instrument::lcText() const
{
    if (!m_lcTextGiven.isEmpty())
        return m_lcTextGiven.leftJustified(8, ' ', true);
    if (!m_lcCalibrated)
        return QByteArrayLiteral("xx......");
    // The instrument's own display: five characters of value, the L/C indicator ('0' for L,
    // '1' for C) and a two-character unit; 0xE4 is its micro sign.
    const bool isC = m_lcFunction == 'C';
    const int hundredths = std::clamp((isC ? 4712 : 1234) + m_wander / 50, 1000, 9999);
    QByteArray text = QByteArray::number(hundredths / 100) + '.'
        + QByteArray::number(hundredths % 100).rightJustified(2, '0');
    text += isC ? QByteArrayLiteral("1pF") : QByteArrayLiteral("0\xE4H");
    return text;
}

QByteArray Instrument::dataFrame() const
{
    if (m_config.mode == 64)
        return m_readingText;
    return wireValue(m_readingValue) + QByteArray(4, '\0');
}

QByteArray Instrument::configFrame() const
{
    QByteArray f;
    f += char(m_config.resolution);
    f += char(m_config.mode);
    f += char(m_config.input);
    f += wireValue(m_config.ifOffsetHz);
    f += char((m_config.ifApplied ? 0 : 128) | (m_config.ifPlus ? 64 : 0));
    f += char(m_config.generator);
    f += char(m_config.pwmDuty);
    return f;
}

namespace {

// Each remote sends its frame again while the key is held, on its own frame period.
void repeatEvery(QList<int> &train, const QList<int> &frame, int periodUs, int times)
{
    for (int n = 0; n < times; ++n) {
        int length = 0;
        for (int v : frame)
            length += v;
        if (!train.isEmpty())
            train.last() += periodUs - length;
        train += frame;
        train << 0; // the gap, grown by the next frame
    }
    train.removeLast();
}

// A pulse-distance remote: 9 ms leader mark, 4.5 ms space, 32 bits (address, its inverse or the
// high address byte, command, its inverse, least significant bit first) as 560 us marks with
// 560 or 1690 us spaces, a stop mark, and the first repeat code 108 ms after the frame began.
QList<int> necFrame(quint8 address, quint8 addressHigh, quint8 command)
{
    QList<int> d { 9000, 4500 };
    for (quint8 byte : { address, addressHigh, command, quint8(~command) }) {
        for (int bit = 0; bit < 8; ++bit)
            d << 560 << ((byte >> bit) & 1 ? 1690 : 560);
    }
    d << 560;
    int frame = 0;
    for (int v : d)
        frame += v;
    d << 108000 - frame << 9000 << 2250 << 560;
    return d;
}

// Bi-phase halves of 889 us, most significant bit first: start, field, toggle, 5 address and
// 6 command bits; the capture starts at the first mark, in the middle of the start bit.
QList<int> rc5Frame(bool toggle, int address, int command)
{
    const int bits = 1 << 13 | 1 << 12 | int(toggle) << 11 | address << 6 | command;
    QList<int> d;
    bool level = true;
    for (int i = 13; i >= 0; --i) {
        const bool one = (bits >> i) & 1;
        for (bool half : { !one, one }) {
            if (i == 13 && !half)
                continue;
            if (d.isEmpty() || half != level)
                d << 0;
            level = half;
            d.last() += 889;
        }
    }
    if (!level)
        d.removeLast();
    return d;
}

// 2.4 ms leader, then bits least significant first as 1.2 ms or 0.6 ms marks after 0.6 ms spaces.
QList<int> sircFrame(int bits, quint32 value)
{
    QList<int> d { 2400 };
    for (int i = 0; i < bits; ++i)
        d << 600 << ((value >> i) & 1 ? 1200 : 600);
    return d;
}

// Pulse distance, least significant bit first, with a stop mark; leader when given.
QList<int> distanceFrame(const QList<int> &leader, int mark, int zero, int one, quint64 value, int bits)
{
    QList<int> d = leader;
    for (int i = 0; i < bits; ++i)
        d << mark << ((value >> i) & 1 ? one : zero);
    d << mark;
    return d;
}

// 6 and 2 units of 444 us, then halves of one unit, a one as mark then space: start bit, mode 0,
// the toggle at double width, address and command most significant bit first.
QList<int> rc6Frame(bool toggle, int address, int command)
{
    QList<std::pair<bool, int>> halves { { true, 6 }, { false, 2 }, { true, 1 }, { false, 1 } };
    for (int i = 0; i < 3; ++i)
        halves << std::pair { false, 1 } << std::pair { true, 1 };
    halves << std::pair { toggle, 2 } << std::pair { !toggle, 2 };
    const int bits = address << 8 | command;
    for (int i = 15; i >= 0; --i) {
        const bool one = (bits >> i) & 1;
        halves << std::pair { one, 1 } << std::pair { !one, 1 };
    }
    QList<int> d;
    bool level = false;
    for (const auto &[high, units] : halves) {
        if (d.isEmpty() || high != level)
            d << 0;
        level = high;
        d.last() += units * 444;
    }
    if (!level)
        d.removeLast(); // the last space is the idle line
    return d;
}

// 5 address and 8 command bits, the expansion and the check bit; the twin inverts all but the address.
QList<int> sharpFrame(int address, int command, bool twin)
{
    const quint32 c = twin ? quint8(~command) : quint8(command);
    const quint32 v = quint32(address) | c << 5 | (twin ? 0u : 1u) << 13 | (twin ? 1u : 0u) << 14;
    return distanceFrame({}, 320, 680, 1680, v, 15);
}

// A sync of 1 and 31 units, 24 bits most significant first (a zero 1 and 3 units, a one 3 and 1).
QList<int> fixedCodeFrame(quint32 value, int unit)
{
    QList<int> d { unit, 31 * unit };
    for (int i = 23; i >= 0; --i)
        d << ((value >> i) & 1 ? 3 * unit : unit) << ((value >> i) & 1 ? unit : 3 * unit);
    return d;
}

} // namespace

bool Instrument::rfRemoteFromName(const QString &name, RfRemote *remote)
{
    if (name == QLatin1String("ev1527"))
        *remote = RfRemote::Ev1527;
    else if (name == QLatin1String("pt2262"))
        *remote = RfRemote::Pt2262;
    else
        return false;
    return true;
}

QList<int> Instrument::rfFrameUs(RfRemote remote)
{
    // EV1527: code 0x12345, data bits 0110 at 350 us; PT2262: digits 0F0F0F0F1100 at 420 us.
    const QList<int> frame = remote == RfRemote::Pt2262 ? fixedCodeFrame(0x1111F0, 420)
                                                        : fixedCodeFrame(0x12345 << 4 | 0x6, 350);
    QList<int> d;
    for (int n = 0; n < 4; ++n)
        d += frame;
    d << frame.first(); // the sync's mark closes the last frame
    return d;
}

QList<int> Instrument::ttlTrainUs()
{
    // A 500 Hz square wave, longer than a capture holds at any sample period: a running clock,
    // each pulse wide enough to be seen at the plot's first zoom level.
    QList<int> d;
    for (int n = 0; n < 60; ++n)
        d << 1000 << 1000;
    return d;
}

bool Instrument::remoteFromName(const QString &name, Remote *remote)
{
    static const QList<std::pair<QString, Remote>> names {
        { QStringLiteral("nec"), Remote::Nec }, { QStringLiteral("nec-ext"), Remote::NecExtended },
        { QStringLiteral("rc5"), Remote::Rc5 }, { QStringLiteral("sirc12"), Remote::Sirc12 },
        { QStringLiteral("sirc15"), Remote::Sirc15 }, { QStringLiteral("sirc20"), Remote::Sirc20 },
        { QStringLiteral("rc6"), Remote::Rc6 }, { QStringLiteral("samsung"), Remote::Samsung },
        { QStringLiteral("jvc"), Remote::Jvc }, { QStringLiteral("sharp"), Remote::Sharp },
    };
    for (const auto &[n, r] : names) {
        if (n == name) {
            *remote = r;
            return true;
        }
    }
    return false;
}

QList<int> Instrument::remoteFrameUs(Remote remote)
{
    QList<int> d;
    switch (remote) {
    case Remote::Nec:
        return necFrame(0x10, quint8(~0x10), 0x5A);
    case Remote::NecExtended:
        return necFrame(0x34, 0x12, 0x5A);
    case Remote::Rc5:
        repeatEvery(d, rc5Frame(true, 5, 12), 113778, 2);
        break;
    case Remote::Sirc12:
        repeatEvery(d, sircFrame(12, 21 | 1 << 7), 45000, 3);
        break;
    case Remote::Sirc15:
        repeatEvery(d, sircFrame(15, 0x3A | 0xA4 << 7), 45000, 2);
        break;
    case Remote::Sirc20:
        repeatEvery(d, sircFrame(20, 0x39 | 0x1A << 7 | 0x5C << 12), 45000, 2);
        break;
    case Remote::Rc6:
        repeatEvery(d, rc6Frame(true, 0x04, 0x0C), 106000, 2);
        break;
    case Remote::Samsung:
        repeatEvery(d, distanceFrame({ 4500, 4500 }, 560, 560, 1690, 0x07 | 0x07 << 8 | 0x02 << 16 | 0xFDu << 24, 32),
                    108000, 2);
        break;
    case Remote::Jvc:
        // A held key: the frame, then the same bits without the leader, every 55 ms.
    {
        const QList<int> first = distanceFrame({ 8400, 4200 }, 526, 526, 1574, 0x03 | 0x17 << 8, 16);
        const QList<int> again = distanceFrame({}, 526, 526, 1574, 0x03 | 0x17 << 8, 16);
        const auto length = [](const QList<int> &f) { return std::accumulate(f.begin(), f.end(), 0); };
        d = first;
        for (int n = 0; n < 2; ++n) {
            d << 55000 - length(n == 0 ? first : again);
            d += again;
        }
        break;
    }
    case Remote::Sharp:
        d += sharpFrame(1, 0x11, false);
        d << 40000;
        d += sharpFrame(1, 0x11, true);
        break;
    }
    return d;
}

QByteArray Instrument::encodeCapture(const QList<int> &durationsUs, int periodUs)
{
    QByteArray out;
    for (int us : durationsUs) {
        if (out.size() >= kCaptureFrameSize)
            break;
        int samples = std::max(1, (us + periodUs / 2) / periodUs);
        if (samples % 256 == 0) // a run needs a non-zero closing byte
            --samples;
        out += QByteArray(samples / 256, '\0');
        out += char(samples % 256);
    }
    // The line stays idle after the train: runs that nothing closes.
    out = out.left(kCaptureFrameSize);
    out += QByteArray(kCaptureFrameSize - out.size(), '\0');
    return out;
}

} // namespace sim
