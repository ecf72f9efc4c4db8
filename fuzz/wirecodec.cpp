// The wire codec: values, configuration frames, settings sequences and capture requests against
// the protocol's byte layout, and each encoder read back by its decoder.
#include "fuzz/fuzzcheck.h"
#include "link/wirecodec.h"

#include <cstdint>
#include <cstring>

namespace {

quint8 at(const QByteArray &b, int i)
{
    return i < b.size() ? quint8(b.at(i)) : 0;
}

void checkValue(const QByteArray &bytes)
{
    const qint32 v = wire::DecodeWireValue(bytes);
    const qint64 expected = at(bytes, 0) + 256 * at(bytes, 1) + 65536 * at(bytes, 2)
        + qint64(16777216) * std::min<int>(at(bytes, 3), 127);
    FUZZ_CHECK_SAY(v == expected, fuzzcheck::show(bytes.left(4)));
    const auto back = wire::EncodeWireValue(v);
    FUZZ_CHECK(back[3] <= 127);
    for (int i = 0; i < 3; ++i)
        FUZZ_CHECK(back[std::size_t(i)] == at(bytes, i));
    FUZZ_CHECK(back[3] == std::min<int>(at(bytes, 3), 127));
}

void checkEncode(qint32 value)
{
    const auto bytes = wire::EncodeWireValue(value);
    QByteArray sent;
    for (quint8 b : bytes)
        sent.append(char(b));
    FUZZ_CHECK(bytes[3] <= 127);
    FUZZ_CHECK(wire::DecodeWireValue(sent) == std::max(value, 0));
}

void checkConfigFrame(const QByteArray &frame)
{
    const wire::InstrumentSettings s = wire::DecodeConfigFrame(frame);
    FUZZ_CHECK(s.resolution == at(frame, wire::kResolutionByte));
    FUZZ_CHECK(s.mode == at(frame, wire::kModeByte));
    FUZZ_CHECK(s.input == at(frame, wire::kInputByte));
    FUZZ_CHECK(s.ifOffsetHz == wire::DecodeWireValue(frame.mid(wire::kIfOffsetByte, 4).leftJustified(4, '\0')));
    FUZZ_CHECK(s.ifApplied == !(at(frame, wire::kIfFlagsByte) & 0x80));
    FUZZ_CHECK(s.ifPlus == bool(at(frame, wire::kIfFlagsByte) & 0x40));
    FUZZ_CHECK(s.generator == at(frame, wire::kGeneratorByte));
    FUZZ_CHECK(s.pwm == at(frame, wire::kPwmByte));

    // Sent back with "V", the frame comes out the same, but for the flags' unused bits (always
    // sent as 0) and a top value byte above 127 (which counts as 127).
    QByteArray expected = frame.left(wire::kConfigFrameSize).leftJustified(wire::kConfigFrameSize, '\0');
    expected[wire::kIfFlagsByte] = char(at(expected, wire::kIfFlagsByte) & 0xC0);
    expected[wire::kIfOffsetByte + 3] = char(std::min<int>(at(expected, wire::kIfOffsetByte + 3), 127));
    const QByteArray sequence = wire::EncodeSettingsSequence(s);
    FUZZ_CHECK_SAY(sequence == expected, fuzzcheck::show(frame) + QStringLiteral(" -> ") + fuzzcheck::show(sequence));
    for (int i = 0; i < wire::kSettingsSequenceSize; ++i)
        FUZZ_CHECK(wire::SettingsSequenceByte(s, i) == quint8(sequence.at(i)));
    const wire::IfFlags flags = wire::DecodeIfFlags(at(frame, wire::kIfFlagsByte));
    FUZZ_CHECK(wire::EncodeIfFlags(flags.applied, flags.plus) == (at(frame, wire::kIfFlagsByte) & 0xC0));
}

void checkCaptureRequest(qint32 saltos, int period)
{
    const QByteArray request = wire::EncodeCaptureRequest(saltos, period);
    FUZZ_CHECK(request.size() == wire::kCaptureRequestSize);
    const quint32 low = saltos < 0 ? 0 : quint32(saltos) & 0xFFFF;
    FUZZ_CHECK(at(request, 0) == (low & 0xFF) && at(request, 1) == low >> 8);
    const quint8 code = at(request, 2);
    FUZZ_CHECK(code >= 2 && code <= 7);
    // The table's periods map exactly; any other lies between its neighbours' codes.
    for (int p = 2, c = 2; p <= 64; p *= 2, ++c) {
        if (period == p)
            FUZZ_CHECK(code == c);
        if (period >= p)
            FUZZ_CHECK(code >= c);
    }
    for (int i = 0; i < wire::kCaptureRequestSize; ++i)
        FUZZ_CHECK(wire::CaptureRequestByte(saltos, period, i) == at(request, i));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    checkValue(bytes);
    checkConfigFrame(bytes);
    FUZZ_CHECK(wire::OpensSlot(bytes) == (!bytes.isEmpty() && at(bytes, 0) >= 15));

    qint32 value = 0;
    std::memcpy(&value, data, std::min(size, sizeof value));
    checkEncode(value);
    qint32 period = 0;
    if (size > 4)
        std::memcpy(&period, data + 4, std::min(size - 4, sizeof period));
    checkCaptureRequest(value, period);
    checkCaptureRequest(value, 2 + std::abs(period % 63));

    return 0;
}
