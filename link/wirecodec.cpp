#include "link/wirecodec.h"

namespace wire {

namespace {

quint8 byteAt(const QByteArray &bytes, int index)
{
    return index < bytes.size() ? quint8(bytes.at(index)) : quint8(0);
}

} // namespace

qint32 DecodeWireValue(const QByteArray &bytes)
{
    const quint32 top = qMin<quint32>(byteAt(bytes, 3), 127);
    return qint32(quint32(byteAt(bytes, 0)) | quint32(byteAt(bytes, 1)) << 8 | quint32(byteAt(bytes, 2)) << 16
                  | top << 24);
}

std::array<quint8, 4> EncodeWireValue(qint32 value)
{
    if (value < 0)
        return {0, 0, 0, 0};
    const auto v = quint32(value);
    return {quint8(v & 0xFF), quint8((v >> 8) & 0xFF), quint8((v >> 16) & 0xFF), quint8((v >> 24) & 0x7F)};
}

bool OpensSlot(const QByteArray &status)
{
    return !status.isEmpty() && quint8(status.at(0)) >= kLowestSlotStatus;
}

InstrumentSettings DecodeConfigFrame(const QByteArray &tenBytes)
{
    InstrumentSettings frame;
    frame.resolution = byteAt(tenBytes, kResolutionByte);
    frame.mode = byteAt(tenBytes, kModeByte);
    frame.input = byteAt(tenBytes, kInputByte);
    frame.ifOffsetHz = DecodeWireValue(tenBytes.mid(kIfOffsetByte, 4));
    const IfFlags flags = DecodeIfFlags(byteAt(tenBytes, kIfFlagsByte));
    frame.ifApplied = flags.applied;
    frame.ifPlus = flags.plus;
    frame.generator = byteAt(tenBytes, kGeneratorByte);
    frame.pwm = byteAt(tenBytes, kPwmByte);
    return frame;
}

quint8 EncodeIfFlags(bool applied, bool plus)
{
    return quint8((applied ? 0 : kIfNotApplied) | (plus ? kIfPlus : 0));
}

IfFlags DecodeIfFlags(quint8 flags)
{
    return {(flags & kIfNotApplied) == 0, (flags & kIfPlus) != 0};
}

quint8 SettingsSequenceByte(const InstrumentSettings &settings, int index)
{
    switch (index) {
    case kResolutionByte: return quint8(settings.resolution & 0xFF);
    case kModeByte: return quint8(settings.mode & 0xFF);
    case kInputByte: return quint8(settings.input & 0xFF);
    case kIfFlagsByte: return EncodeIfFlags(settings.ifApplied, settings.ifPlus);
    case kGeneratorByte: return settings.generator;
    case kPwmByte: return settings.pwm;
    default:
        if (index >= kIfOffsetByte && index < kIfOffsetByte + 4)
            return EncodeWireValue(settings.ifOffsetHz)[size_t(index - kIfOffsetByte)];
        return 0;
    }
}

QByteArray EncodeSettingsSequence(const InstrumentSettings &settings)
{
    QByteArray bytes;
    bytes.reserve(kSettingsSequenceSize);
    for (int i = 0; i < kSettingsSequenceSize; ++i)
        bytes.append(char(SettingsSequenceByte(settings, i)));
    return bytes;
}

quint8 SamplePeriodCode(int samplePeriodUs)
{
    quint8 code = 2; // 2 us
    for (int period = 4; period <= 64 && period <= samplePeriodUs; period *= 2)
        ++code;
    return code;
}

quint8 CaptureRequestByte(qint32 saltos, int samplePeriodUs, int index)
{
    if (index == 0 || index == 1)
        return EncodeWireValue(saltos)[size_t(index)];
    return SamplePeriodCode(samplePeriodUs);
}

QByteArray EncodeCaptureRequest(qint32 saltos, int samplePeriodUs)
{
    QByteArray request;
    for (int i = 0; i < kCaptureRequestSize; ++i)
        request.append(char(CaptureRequestByte(saltos, samplePeriodUs, i)));
    return request;
}

} // namespace wire
