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
    return qint32(quint32(byteAt(bytes, 0)) | quint32(byteAt(bytes, 1)) << 8
                  | quint32(byteAt(bytes, 2)) << 16 | top << 24);
}

std::array<quint8, 4> EncodeWireValue(qint32 value)
{
    if (value < 0)
        return {0, 0, 0, 0};
    const auto v = quint32(value);
    return {quint8(v & 0xFF), quint8((v >> 8) & 0xFF), quint8((v >> 16) & 0xFF),
            quint8((v >> 24) & 0x7F)};
}

bool OpensSlot(const QByteArray &status)
{
    return !status.isEmpty() && quint8(status.at(0)) >= kLowestSlotStatus;
}

ConfigFrame DecodeConfigFrame(const QByteArray &tenBytes)
{
    ConfigFrame frame;
    frame.resolution = byteAt(tenBytes, 0);
    frame.mode = byteAt(tenBytes, 1);
    frame.input = byteAt(tenBytes, 2);
    frame.ifOffsetHz = DecodeWireValue(tenBytes.mid(3, 4));
    const IfFlags flags = DecodeIfFlags(byteAt(tenBytes, 7));
    frame.ifApplied = flags.applied;
    frame.ifPlus = flags.plus;
    frame.generator = byteAt(tenBytes, 8);
    frame.pwm = byteAt(tenBytes, 9);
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

quint8 SettingsSequenceByte(const Settings &settings, int index)
{
    switch (index) {
    case 0: return quint8(settings.resolution & 0xFF);
    case 1: return quint8(settings.mode & 0xFF);
    case 2: return quint8(settings.input & 0xFF);
    case 7: return EncodeIfFlags(settings.ifApplied, settings.ifPlus);
    case 8: return settings.generator;
    case 9: return settings.pwm;
    default:
        if (index >= kSettingsIfOffsetIndex && index < kSettingsIfOffsetIndex + 4)
            return EncodeWireValue(settings.ifOffsetHz)[size_t(index - kSettingsIfOffsetIndex)];
        return 0;
    }
}

QByteArray EncodeSettingsSequence(const Settings &settings)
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

int PageOfModeCode(int modeCode)
{
    for (int page = 0; page < 8; ++page) {
        if (modeCode == 1 << page)
            return page;
    }
    return -1;
}

int ModeCodeOfPage(int page)
{
    return page >= 0 && page < 8 ? 1 << page : 0;
}

} // namespace wire
