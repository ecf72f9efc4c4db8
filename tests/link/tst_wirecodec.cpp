#include "link/wirecodec.h"

#include <QTest>

class TstWireCodec : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decodeWireValue_data();
    void decodeWireValue();
    void encodeWireValue_data();
    void encodeWireValue();
    void configFrame_data();
    void configFrame();
    void encodeIfFlags_data();
    void encodeIfFlags();
    void settingsSequence_data();
    void settingsSequence();
    void opensSlot_data();
    void opensSlot();
    void samplePeriodCode_data();
    void samplePeriodCode();
    void captureRequest_data();
    void captureRequest();
};

static QByteArray bytesOf(const std::array<quint8, 4> &a)
{
    QByteArray out;
    for (quint8 b : a)
        out.append(char(b));
    return out;
}

void TstWireCodec::decodeWireValue_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint32>("value");
    QTest::newRow("01 00 00 00 -> 1") << QByteArray::fromHex("01000000") << 1;
    QTest::newRow("ff ff ff 7f -> max") << QByteArray::fromHex("ffffff7f") << 2147483647;
    QTest::newRow("byte 4 = 80 counts as 7f") << QByteArray::fromHex("00000080") << 2130706432;
    QTest::newRow("byte 4 = ff counts as 7f") << QByteArray::fromHex("010000ff") << 2130706433;
    QTest::newRow("10,700,000") << QByteArray::fromHex("e044a300") << 10700000;
    QTest::newRow("only the first four bytes") << QByteArray::fromHex("0102000099") << 513;
    QTest::newRow("short: missing bytes are 0") << QByteArray::fromHex("3412") << 0x1234;
    QTest::newRow("empty") << QByteArray() << 0;
}

void TstWireCodec::decodeWireValue()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint32, value);
    QCOMPARE(wire::DecodeWireValue(bytes), value);
}

void TstWireCodec::encodeWireValue_data()
{
    QTest::addColumn<qint32>("value");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("10,700,000") << 10700000 << QByteArray::fromHex("e044a300");
    QTest::newRow("max, byte 3 <= 7f") << 2147483647 << QByteArray::fromHex("ffffff7f");
    QTest::newRow("zero") << 0 << QByteArray::fromHex("00000000");
    QTest::newRow("-1 -> zeros") << -1 << QByteArray::fromHex("00000000");
    QTest::newRow("min -> zeros") << std::numeric_limits<qint32>::min() << QByteArray::fromHex("00000000");
}

void TstWireCodec::encodeWireValue()
{
    QFETCH(qint32, value);
    QFETCH(QByteArray, bytes);
    QCOMPARE(bytesOf(wire::EncodeWireValue(value)), bytes);
    if (value >= 0)
        QCOMPARE(wire::DecodeWireValue(bytes), value);
}

void TstWireCodec::configFrame_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<bool>("plus");
    // resolution 2, mode 1, input 4, IF 10,700,000 Hz, flags, generator 0xFE, PWM 50
    QTest::newRow("flags c0: not applied, +") << QByteArray::fromHex("020104e044a300c0fe32") << false << true;
    QTest::newRow("flags 40: applied, +") << QByteArray::fromHex("020104e044a30040fe32") << true << true;
    QTest::newRow("flags 00: applied, -") << QByteArray::fromHex("020104e044a30000fe32") << true << false;
    QTest::newRow("flags 80: not applied, -") << QByteArray::fromHex("020104e044a30080fe32") << false << false;
    QTest::newRow("low flag bits ignored") << QByteArray::fromHex("020104e044a3007ffe32") << true << true;
}

void TstWireCodec::configFrame()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, applied);
    QFETCH(bool, plus);
    const wire::InstrumentSettings c = wire::DecodeConfigFrame(frame);
    QCOMPARE(c.resolution, 2);
    QCOMPARE(c.mode, 1);
    QCOMPARE(c.input, 4);
    QCOMPARE(c.ifOffsetHz, 10700000);
    QCOMPARE(c.ifApplied, applied);
    QCOMPARE(c.ifPlus, plus);
    QCOMPARE(c.generator, quint8(0xFE));
    QCOMPARE(c.pwm, quint8(50));
}

void TstWireCodec::encodeIfFlags_data()
{
    QTest::addColumn<bool>("applied");
    QTest::addColumn<bool>("plus");
    QTest::addColumn<int>("flags");
    QTest::newRow("applied, -") << true << false << 0;
    QTest::newRow("applied, +") << true << true << 64;
    QTest::newRow("not applied, -") << false << false << 128;
    QTest::newRow("not applied, +") << false << true << 192;
}

void TstWireCodec::encodeIfFlags()
{
    QFETCH(bool, applied);
    QFETCH(bool, plus);
    QFETCH(int, flags);
    QCOMPARE(int(wire::EncodeIfFlags(applied, plus)), flags);
    const wire::IfFlags decoded = wire::DecodeIfFlags(quint8(flags));
    QCOMPARE(decoded.applied, applied);
    QCOMPARE(decoded.plus, plus);
}

void TstWireCodec::settingsSequence_data()
{
    QTest::addColumn<int>("resolution");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("input");
    QTest::addColumn<qint32>("ifHz");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<bool>("plus");
    QTest::addColumn<int>("generator");
    QTest::addColumn<int>("pwm");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("applied, -") << 2 << 1 << 2 << 10700000 << true << false << 255 << 0
                                << QByteArray::fromHex("020102e044a30000ff00");
    QTest::newRow("not applied, +") << 8 << 128 << 1 << 455000 << false << true << 1 << 100
                                    << QByteArray::fromHex("08800158f10600c00164");
    QTest::newRow("codes sent as low bytes, negative IF as zeros")
        << 0x102 << 0x101 << 0 << -5 << true << true << 0 << 0 << QByteArray::fromHex("02010000000000400000");
}

void TstWireCodec::settingsSequence()
{
    QFETCH(int, resolution);
    QFETCH(int, mode);
    QFETCH(int, input);
    QFETCH(qint32, ifHz);
    QFETCH(bool, applied);
    QFETCH(bool, plus);
    QFETCH(int, generator);
    QFETCH(int, pwm);
    QFETCH(QByteArray, bytes);
    const QByteArray seq = wire::EncodeSettingsSequence(
        {resolution, mode, input, ifHz, applied, plus, quint8(generator), quint8(pwm)});
    QCOMPARE(seq.toHex(' '), bytes.toHex(' '));
    // The configuration frame shares the layout: what it reports goes back out unchanged.
    QCOMPARE(wire::EncodeSettingsSequence(wire::DecodeConfigFrame(bytes)).toHex(' '), bytes.toHex(' '));
}

void TstWireCodec::opensSlot_data()
{
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<bool>("opens");
    QTest::newRow("'S' opens") << QByteArray("S") << true;
    QTest::newRow("0x0f, the lowest, opens") << QByteArray::fromHex("0f") << true;
    QTest::newRow("0x0e goes back to the handshake") << QByteArray::fromHex("0e") << false;
    QTest::newRow("nothing (a stopped wait)") << QByteArray() << false;
}

void TstWireCodec::opensSlot()
{
    QFETCH(QByteArray, status);
    QFETCH(bool, opens);
    QCOMPARE(wire::OpensSlot(status), opens);
}

void TstWireCodec::samplePeriodCode_data()
{
    QTest::addColumn<int>("periodUs");
    QTest::addColumn<int>("code");
    QTest::newRow("2") << 2 << 2;
    QTest::newRow("4") << 4 << 3;
    QTest::newRow("8") << 8 << 4;
    QTest::newRow("16") << 16 << 5;
    QTest::newRow("32") << 32 << 6;
    QTest::newRow("64") << 64 << 7;
    QTest::newRow("3 -> code of 2") << 3 << 2;
    QTest::newRow("48 -> code of 32") << 48 << 6;
    QTest::newRow("63 -> code of 32") << 63 << 6;
    QTest::newRow("1 -> code of 2") << 1 << 2;
    QTest::newRow("0 -> code of 2") << 0 << 2;
    QTest::newRow("1000 -> code of 64") << 1000 << 7;
}

void TstWireCodec::samplePeriodCode()
{
    QFETCH(int, periodUs);
    QFETCH(int, code);
    QCOMPARE(int(wire::SamplePeriodCode(periodUs)), code);
}

void TstWireCodec::captureRequest_data()
{
    QTest::addColumn<qint32>("saltos");
    QTest::addColumn<int>("periodUs");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("300, 2 us") << 300 << 2 << QByteArray::fromHex("2c0102");
    QTest::newRow("70000 loses its upper bytes") << 70000 << 16 << QByteArray::fromHex("701105");
    QTest::newRow("65535 whole") << 65535 << 64 << QByteArray::fromHex("ffff07");
    QTest::newRow("negative -> 00 00") << -300 << 8 << QByteArray::fromHex("000004");
}

void TstWireCodec::captureRequest()
{
    QFETCH(qint32, saltos);
    QFETCH(int, periodUs);
    QFETCH(QByteArray, bytes);
    QCOMPARE(wire::EncodeCaptureRequest(saltos, periodUs).toHex(' '), bytes.toHex(' '));
}

QTEST_GUILESS_MAIN(TstWireCodec)
#include "tst_wirecodec.moc"
