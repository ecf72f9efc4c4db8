#include "analyser/capture.h"
#include "analyser/captureexport.h"
#include "analyser/irdecode.h"

#include <QTest>

#include <cmath>

using analyser::IrProtocol;
using analyser::IrResult;
using Train = QList<qint32>;

namespace {

// Frames built from each protocol's published timing, marks first.

Train necBits(quint32 bits)
{
    Train t { 9000, 4500 };
    for (int i = 0; i < 32; ++i)
        t << 563 << ((bits >> i) & 1 ? 1688 : 563);
    t << 563;
    return t;
}

Train nec(quint8 address, quint8 command)
{
    return necBits(address | quint32(quint8(~address)) << 8 | quint32(command) << 16
                   | quint32(quint8(~command)) << 24);
}

Train necRepeat()
{
    return { 9000, 2250, 563 };
}

// Manchester halves of 889 us, most significant bit first; a one is space then mark. The space
// that opens the frame lies in the idle line, the one that may close it runs into the gap.
Train rc5(bool field, bool toggle, int address, int command)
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
Train sirc(int bits, quint32 value)
{
    Train t { 2400, 600 };
    for (int i = 0; i < bits; ++i)
        t << ((value >> i) & 1 ? 1200 : 600) << 600;
    t.removeLast();
    return t;
}

Train gap(qint32 us)
{
    return { us };
}

Train scaled(Train t, double factor)
{
    for (qint32 &v : t)
        v = qint32(std::lround(v * factor));
    return t;
}

// Every timing off by up to the given percentage, either way, in a fixed pseudo-random order.
Train jittered(Train t, int percent)
{
    quint32 seed = 12345;
    for (qint32 &v : t) {
        seed = seed * 1103515245u + 12345u;
        const int off = int((seed >> 16) % quint32(2 * percent + 1)) - percent;
        v = qint32(std::lround(v * (100.0 + off) / 100.0));
    }
    return t;
}

// What an infrared receiver does: its output stays on a little after the carrier stops.
Train skewed(Train t, qint32 us)
{
    for (qsizetype i = 0; i < t.size(); ++i)
        t[i] += i % 2 == 0 ? us : -us;
    return t;
}

Train with(Train t, qsizetype pulse, qint32 us)
{
    t[pulse - 1] = us;
    return t;
}

// The instrument's coding of a train: samples to the nearest, 256-sample runs of zero bytes
// closed by a non-zero byte, the idle line after the train as runs that nothing closes.
QByteArray captured(const Train &t, int period)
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

Train durationsOf(const QByteArray &raw, int period)
{
    Train out;
    for (const analyser::Pulse &p : analyser::ListPulses(analyser::DecodeCapture(raw, period)))
        out << p.durationUs;
    return out;
}

constexpr qint64 kSilence = analyser::kIrEndsInSilence;

} // namespace

Q_DECLARE_METATYPE(IrProtocol)

class TestIrDecode : public QObject
{
    Q_OBJECT

    static void columns()
    {
        QTest::addColumn<IrProtocol>("protocol");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("toggle");
        QTest::addColumn<int>("repeats");
        QTest::addColumn<QString>("reason"); // a part of the reason when nothing is recognised
    }

    static void check(const IrResult &r)
    {
        QFETCH(IrProtocol, protocol);
        QFETCH(QString, reason);
        if (protocol == IrProtocol::None) {
            QVERIFY2(r.reason.contains(reason), qPrintable(r.reason));
            QCOMPARE(r.protocol, IrProtocol::None);
            return;
        }
        QVERIFY2(r.recognised(), qPrintable(r.reason));
        QCOMPARE(r.protocol, protocol);
        QTEST(r.bits, "bits");
        QTEST(int(r.address), "address");
        QTEST(int(r.command), "command");
        QTEST(r.toggle, "toggle");
        QTEST(r.repeats, "repeats");
    }

private Q_SLOTS:
    void frames_data()
    {
        QTest::addColumn<Train>("train");
        QTest::addColumn<qint64>("tail");
        columns();
        const QString ok;
        const auto none = [](const char *tag, const Train &t, qint64 tail, const char *reason) {
            QTest::newRow(tag) << t << tail << IrProtocol::None << 0 << 0 << 0 << -1 << 0 << QString::fromUtf8(reason);
        };

        QTest::newRow("NEC 0x10/0x5A") << nec(0x10, 0x5A) << kSilence << IrProtocol::Nec << 32 << 0x10 << 0x5A << -1 << 0 << ok;
        QTest::newRow("NEC extended 0x1234")
            << necBits(0x1234 | 0x3Cu << 16 | 0xC3u << 24) << kSilence << IrProtocol::NecExtended << 32 << 0x1234 << 0x3C << -1 << 0 << ok;
        QTest::newRow("NEC repeat code alone") << necRepeat() << kSilence << IrProtocol::NecRepeat << 0 << 0 << 0 << -1 << 0 << ok;
        QTest::newRow("NEC then two repeat codes")
            << nec(0x00, 0x45) + gap(40000) + necRepeat() + gap(96000) + necRepeat() << kSilence
            << IrProtocol::Nec << 32 << 0 << 0x45 << -1 << 2 << ok;
        QTest::newRow("NEC every timing +24 %") << scaled(nec(0xA5, 0x0F), 1.24) << kSilence << IrProtocol::Nec << 32 << 0xA5 << 0x0F << -1 << 0 << ok;
        QTest::newRow("NEC every timing -24 %") << scaled(nec(0xA5, 0x0F), 0.76) << kSilence << IrProtocol::Nec << 32 << 0xA5 << 0x0F << -1 << 0 << ok;
        QTest::newRow("NEC jittered by up to 20 %") << jittered(nec(0x5C, 0xE1), 20) << kSilence << IrProtocol::Nec << 32 << 0x5C << 0xE1 << -1 << 0 << ok;
        QTest::newRow("NEC marks 120 us long") << skewed(nec(0x5C, 0xE1), 120) << kSilence << IrProtocol::Nec << 32 << 0x5C << 0xE1 << -1 << 0 << ok;
        QTest::newRow("NEC bit mark 703 us: inside") << with(nec(1, 2), 3, 703) << kSilence << IrProtocol::Nec << 32 << 1 << 2 << -1 << 0 << ok;
        none("NEC bit mark 704 us: outside", with(nec(1, 2), 3, 704), kSilence, "NEC: el pulso 3 (nivel alto, 704 µs) está fuera de tolerancia");
        none("NEC one-space +26 %", with(nec(0xFF, 0xFF), 36, 2126), kSilence, "NEC: el pulso 36 (nivel bajo, 2126");
        none("NEC leader 11251 us", with(nec(1, 2), 1, 11251), kSilence, "El pulso 1 (11251 µs) no abre ninguna trama");
        none("NEC command without its inverse", necBits(0x10 | 0xEFu << 8 | 0x5Au << 16 | 0x5Au << 24), kSilence, "NEC: el comando 0x5A no va seguido de su inverso");
        none("NEC ends in silence after 40 pulses", nec(1, 2).mid(0, 40), kSilence, "NEC: demasiado pocos pulsos; la trama se interrumpe tras el pulso 40.");

        QTest::newRow("RC-5 5/12 toggle 0") << rc5(true, false, 5, 12) << kSilence << IrProtocol::Rc5 << 14 << 5 << 12 << 0 << 0 << ok;
        QTest::newRow("RC-5 31/63 toggle 1, ends on a one") << rc5(true, true, 31, 63) << kSilence << IrProtocol::Rc5 << 14 << 31 << 63 << 1 << 0 << ok;
        QTest::newRow("RC-5 0/0, ends on a zero") << rc5(true, false, 0, 0) << kSilence << IrProtocol::Rc5 << 14 << 0 << 0 << 0 << 0 << ok;
        QTest::newRow("RC-5 field bit clear: command 100") << rc5(false, true, 20, 100 - 64) << kSilence << IrProtocol::Rc5 << 14 << 20 << 100 << 1 << 0 << ok;
        QTest::newRow("RC-5 twice, toggle kept")
            << rc5(true, true, 7, 33) + gap(89000) + rc5(true, true, 7, 33) << kSilence << IrProtocol::Rc5 << 14 << 7 << 33 << 1 << 1 << ok;
        QTest::newRow("RC-5 new press: toggle changed, no repeat")
            << rc5(true, false, 7, 33) + gap(89000) + rc5(true, true, 7, 33) << kSilence << IrProtocol::Rc5 << 14 << 7 << 33 << 0 << 0 << ok;
        QTest::newRow("RC-5 every timing +24 %") << scaled(rc5(true, false, 10, 21), 1.24) << kSilence << IrProtocol::Rc5 << 14 << 10 << 21 << 0 << 0 << ok;
        QTest::newRow("RC-5 every timing -24 %") << scaled(rc5(true, false, 10, 21), 0.76) << kSilence << IrProtocol::Rc5 << 14 << 10 << 21 << 0 << 0 << ok;
        QTest::newRow("RC-5 jittered by up to 20 %") << jittered(rc5(true, true, 19, 44), 20) << kSilence << IrProtocol::Rc5 << 14 << 19 << 44 << 1 << 0 << ok;
        QTest::newRow("RC-5 marks 150 us long") << skewed(rc5(true, true, 19, 44), 150) << kSilence << IrProtocol::Rc5 << 14 << 19 << 44 << 1 << 0 << ok;
        none("RC-5 half bit +26 %", with(rc5(true, false, 10, 21), 2, 1120), kSilence, "RC-5: el pulso 2 (nivel bajo, 1120 µs) está fuera de tolerancia");

        QTest::newRow("SIRC 12 bits") << sirc(12, 21 | 1u << 7) << kSilence << IrProtocol::Sirc << 12 << 1 << 21 << -1 << 0 << ok;
        QTest::newRow("SIRC 15 bits") << sirc(15, 0x3A | 0xA4u << 7) << kSilence << IrProtocol::Sirc << 15 << 0xA4 << 0x3A << -1 << 0 << ok;
        QTest::newRow("SIRC 20 bits") << sirc(20, 0x7F | 0x1Au << 7 | 0x5Cu << 12) << kSilence << IrProtocol::Sirc << 20 << 0x1A << 0x7F << -1 << 0 << ok;
        QTest::newRow("SIRC 12 bits three times")
            << sirc(12, 0x15) + gap(25000) + sirc(12, 0x15) + gap(25000) + sirc(12, 0x15) << kSilence
            << IrProtocol::Sirc << 12 << 0 << 0x15 << -1 << 2 << ok;
        QTest::newRow("SIRC every timing +24 %") << scaled(sirc(15, 0x1234), 1.24) << kSilence << IrProtocol::Sirc << 15 << (0x1234 >> 7) << (0x1234 & 0x7F) << -1 << 0 << ok;
        QTest::newRow("SIRC every timing -24 %") << scaled(sirc(15, 0x1234), 0.76) << kSilence << IrProtocol::Sirc << 15 << (0x1234 >> 7) << (0x1234 & 0x7F) << -1 << 0 << ok;
        QTest::newRow("SIRC jittered by up to 20 %") << jittered(sirc(20, 0xABCDE), 20) << kSilence << IrProtocol::Sirc << 20 << int((0xABCDE >> 7) & 0x1F) << (0xABCDE & 0x7F) << -1 << 0 << ok;
        QTest::newRow("SIRC marks 100 us long") << skewed(sirc(12, 0x9A5), 100) << kSilence << IrProtocol::Sirc << 12 << (0x9A5 >> 7) << (0x9A5 & 0x7F) << -1 << 0 << ok;
        QTest::newRow("SIRC leader 3000 us: inside") << with(sirc(12, 5), 1, 3000) << kSilence << IrProtocol::Sirc << 12 << 0 << 5 << -1 << 0 << ok;
        none("SIRC leader 3001 us: outside", with(sirc(12, 5), 1, 3001), kSilence, "El pulso 1 (3001 µs)");
        none("SIRC 13 bits", sirc(13, 5), kSilence, "SIRC: la trama tiene 13 bits");
        none("SIRC space between bits 760 us", with(sirc(12, 5), 6, 760), kSilence, "SIRC: el pulso 6 (nivel bajo, 760 µs)");
        // Twelve bits that run into a full capture may be the start of a longer frame.
        none("SIRC 12 bits, then the capture is full", sirc(12, 5), 0, "SIRC: la captura se llenó en el pulso 25");

        none("no pulse", Train {}, kSilence, "No hay ningún pulso.");
        none("two pulses", Train { 9000, 4500 }, kSilence, "Demasiado pocos pulsos (2)");
    }
    void frames()
    {
        QFETCH(Train, train);
        QFETCH(qint64, tail);
        check(analyser::DecodeIr(train, tail));
    }

    // The whole road: a train as the instrument codes it into 96 bytes at a sample period, the
    // decoding the timing table shows, and how the capture ended.
    void captures_data()
    {
        QTest::addColumn<Train>("train");
        QTest::addColumn<int>("period");
        columns();
        const QString ok;
        const Train necWithRepeat = nec(0x10, 0x5A) + gap(40000) + necRepeat();
        QTest::newRow("NEC at 8 us") << nec(0x10, 0x5A) << 8 << IrProtocol::Nec << 32 << 0x10 << 0x5A << -1 << 0 << ok;
        QTest::newRow("NEC and a repeat code at 64 us") << necWithRepeat << 64 << IrProtocol::Nec << 32 << 0x10 << 0x5A << -1 << 1 << ok;
        QTest::newRow("NEC at 2 us: cut off")
            << nec(0x10, 0x5A) << 2 << IrProtocol::None << 0 << 0 << 0 << -1 << 0 << QStringLiteral("NEC: la captura se llenó en el pulso");
        QTest::newRow("SIRC 20 bits at 2 us: cut off")
            << sirc(20, 0xFFFFF) << 2 << IrProtocol::None << 0 << 0 << 0 << -1 << 0 << QStringLiteral("SIRC: la captura se llenó en el pulso");
        QTest::newRow("SIRC 20 bits at 16 us") << sirc(20, 0xFFFFF) << 16 << IrProtocol::Sirc << 20 << 0x1F << 0x7F << -1 << 0 << ok;
        QTest::newRow("SIRC 12 bits, idle line after it, at 4 us") << sirc(12, 0x95) << 4 << IrProtocol::Sirc << 12 << 1 << 0x15 << -1 << 0 << ok;
        QTest::newRow("RC-5 at 2 us") << rc5(true, true, 3, 9) << 2 << IrProtocol::Rc5 << 14 << 3 << 9 << 1 << 0 << ok;
    }
    void captures()
    {
        QFETCH(Train, train);
        QFETCH(int, period);
        const QByteArray raw = captured(train, period);
        check(analyser::DecodeIr(durationsOf(raw, period), analyser::CaptureTailUs(raw, period)));
    }

    void tail_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<qint64>("tailUs");
        QTest::newRow("open space of two runs") << QByteArray::fromHex("0a0b0c0000") << qint64(2 * 256 * 4);
        QTest::newRow("open mark") << QByteArray::fromHex("0a0b0000") << qint64(0);
        QTest::newRow("full up to an edge") << QByteArray::fromHex("0a0b0c") << qint64(0);
    }
    void tail()
    {
        QFETCH(QByteArray, raw);
        QTEST(analyser::CaptureTailUs(raw, 4), "tailUs");
    }

    void texts_data()
    {
        QTest::addColumn<Train>("train");
        QTest::addColumn<QString>("text");
        QTest::newRow("NEC with a repeat")
            << nec(0x10, 0x5A) + gap(40000) + necRepeat()
            << QStringLiteral("Protocolo: NEC\nDirección: 16 (0x10)\nComando: 90 (0x5A)\nRepeticiones: 1\nPulsos: 1 a 67");
        QTest::newRow("NEC extended")
            << necBits(0xBEEF | 0x01u << 16 | 0xFEu << 24)
            << QStringLiteral("Protocolo: NEC extendido\nDirección: 48879 (0xBEEF)\nComando: 1 (0x01)\nPulsos: 1 a 67");
        QTest::newRow("RC-5")
            << rc5(true, true, 5, 12)
            << QStringLiteral("Protocolo: RC-5\nDirección: 5 (0x05)\nComando: 12 (0x0C)\nConmutación: 1\nPulsos: 1 a %1").arg(rc5(true, true, 5, 12).size());
        QTest::newRow("SIRC 20")
            << sirc(20, 0x01 | 0x02u << 7 | 0x03u << 12)
            << QStringLiteral("Protocolo: Sony SIRC de 20 bits\nDirección: 2 (0x02)\nComando: 1 (0x01)\nExtensión: 3 (0x03)\nPulsos: 1 a 41");
        QTest::newRow("not recognised")
            << Train { 100, 100, 100 }
            << QStringLiteral("Protocolo: no reconocido\nMotivo: El pulso 1 (100 µs) no abre ninguna trama: NEC empieza "
                              "con 9000 µs, RC-5 con 889 o 1778 µs y SIRC con 2400 µs (±25 %).");
    }
    void texts()
    {
        QFETCH(Train, train);
        QTEST(analyser::IrResultText(analyser::DecodeIr(train, kSilence)), "text");
    }
};

QTEST_GUILESS_MAIN(TestIrDecode)
#include "tst_irdecode.moc"
