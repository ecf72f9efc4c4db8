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

ConfigFrame DecodeConfigFrame(const QByteArray &tenBytes)
{
    ConfigFrame frame;
    frame.resolution = byteAt(tenBytes, 0);
    frame.mode = byteAt(tenBytes, 1);
    frame.input = byteAt(tenBytes, 2);
    frame.ifOffsetHz = DecodeWireValue(tenBytes.mid(3, 4));
    DecodeIfFlags(byteAt(tenBytes, 7), frame.ifApplied, frame.ifPlus);
    frame.generator = byteAt(tenBytes, 8);
    frame.pwm = byteAt(tenBytes, 9);
    return frame;
}

quint8 EncodeIfFlags(bool applied, bool plus)
{
    return quint8((applied ? 0 : kIfNotApplied) | (plus ? kIfPlus : 0));
}

void DecodeIfFlags(quint8 flags, bool &applied, bool &plus)
{
    applied = (flags & kIfNotApplied) == 0;
    plus = (flags & kIfPlus) != 0;
}

QByteArray EncodeSettingsSequence(int resolutionCode, int modeCode, int inputCode, qint32 ifOffsetHz,
                                  bool ifApplied, bool ifPlus, quint8 generator, quint8 pwm)
{
    QByteArray bytes;
    bytes.reserve(kSettingsSequenceSize);
    bytes.append(char(resolutionCode & 0xFF));
    bytes.append(char(modeCode & 0xFF));
    bytes.append(char(inputCode & 0xFF));
    for (quint8 b : EncodeWireValue(ifOffsetHz))
        bytes.append(char(b));
    bytes.append(char(EncodeIfFlags(ifApplied, ifPlus)));
    bytes.append(char(generator));
    bytes.append(char(pwm));
    return bytes;
}

quint8 SamplePeriodCode(int samplePeriodUs)
{
    quint8 code = 2; // 2 us
    for (int period = 4; period <= 64 && period <= samplePeriodUs; period *= 2)
        ++code;
    return code;
}

QByteArray EncodeCaptureRequest(qint32 saltos, int samplePeriodUs)
{
    const auto bytes = EncodeWireValue(saltos);
    QByteArray request;
    request.append(char(bytes[0]));
    request.append(char(bytes[1]));
    request.append(char(SamplePeriodCode(samplePeriodUs)));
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
