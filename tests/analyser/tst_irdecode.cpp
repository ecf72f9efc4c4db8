#include "analyser/capture.h"
#include "analyser/captureexport.h"
#include "analyser/irdecode.h"
#include "tests/analyser/irframes.h"

#include <QTest>

#include <cmath>
#include <utility>

using analyser::IrProtocol;
using analyser::IrResult;
using irframes::Train;

namespace {

using namespace irframes;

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
        none("NEC leader 14000 us", with(nec(1, 2), 1, 14000), kSilence, "Ningún pulso abre una trama (el pulso 1 dura 14000 µs)");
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
        // RC-6's leader window takes it in, and its short space is what rules that out.
        none("SIRC leader 3001 us: outside", with(sirc(12, 5), 1, 3001), kSilence, "RC-6: el pulso 2 (nivel bajo, 600 µs)");
        none("SIRC 13 bits", sirc(13, 5), kSilence, "SIRC: la trama tiene 13 bits");
        none("SIRC space between bits 760 us", with(sirc(12, 5), 6, 760), kSilence, "SIRC: el pulso 6 (nivel bajo, 760 µs)");
        // Twelve bits that run into a full capture may be the start of a longer frame.
        none("SIRC 12 bits, then the capture is full", sirc(12, 5), 0, "SIRC: la captura se llenó en el pulso 25");

        none("no pulse", Train {}, kSilence, "No hay ningún pulso.");
        none("two pulses", Train { 9000, 4500 }, kSilence, "Demasiado pocos pulsos (2)");

        // Regression: 11 % long SIRC lies in RC-5's windows too, and was taken for RC-5.
        QTest::newRow("SIRC 12 bits 11 % long") << scaled(sirc(12, 0x40), 1.11) << kSilence << IrProtocol::Sirc << 12 << 0 << 0x40 << -1 << 0 << ok;
        QTest::newRow("SIRC 12 bits 12 % long, three times")
            << scaled(sirc(12, 0x40) + gap(25000) + sirc(12, 0x40) + gap(25000) + sirc(12, 0x40), 1.12) << kSilence
            << IrProtocol::Sirc << 12 << 0 << 0x40 << -1 << 2 << ok;
        QTest::newRow("RC-6 toggle 0") << rc6(false, 0x00, 0x00) << kSilence << IrProtocol::Rc6 << 16 << 0 << 0 << 0 << 0 << ok;
        QTest::newRow("RC-6 twice, toggle kept")
            << rc6(true, 0x80, 0xFF) + gap(80000) + rc6(true, 0x80, 0xFF) << kSilence << IrProtocol::Rc6 << 16 << 0x80 << 0xFF << 1 << 1 << ok;
        none("RC-6 mode 6 with mode 0's length", rc6(false, 1, 2, 6), kSilence, "RC-6: la trama se acaba tras 44 de sus 76 medios bits.");
        none("RC-6 mode 3", rc6(false, 1, 2, 3), kSilence, "RC-6: modo 3; se decodifican el modo 0 y el 6A.");
        QTest::newRow("RC-6 6A, media centre key") << rc6a(true, 0x800F, 0x04, 0x0C) << kSilence << IrProtocol::Rc6 << 32 << 0x04 << 0x0C << 1 << 0 << ok;
        QTest::newRow("RC-6 6A, ones") << rc6a(false, 0xFFFF, 0x7F, 0xFF) << kSilence << IrProtocol::Rc6 << 32 << 0x7F << 0xFF << 0 << 0 << ok;
        QTest::newRow("RC-6 6A twice, toggle kept")
            << rc6a(false, 0x800F, 0x04, 0x22) + gap(30000) + rc6a(false, 0x800F, 0x04, 0x22) << kSilence << IrProtocol::Rc6 << 32 << 0x04 << 0x22 << 0 << 1 << ok;
        QTest::newRow("RC-6 6A every timing -15 %") << scaled(rc6a(true, 0x800F, 0x04, 0x0C), 0.85) << kSilence << IrProtocol::Rc6 << 32 << 0x04 << 0x0C << 1 << 0 << ok;
        none("RC-6 6A cut short", rc6a(true, 0x800F, 0x04, 0x0C).mid(0, 40), kSilence, "RC-6: demasiado pocos pulsos");
        QTest::newRow("Samsung twice") << samsung(0xE0, 0x40) + gap(47000) + samsung(0xE0, 0x40) << kSilence << IrProtocol::Samsung << 32 << 0xE0 << 0x40 << -1 << 1 << ok;
        none("Samsung address not repeated", distance({ 4500, 4500 }, 560, 560, 1690, 0x07 | 0x08u << 8 | 0x02u << 16 | 0xFDu << 24, 32),
             kSilence, "Samsung: la dirección 0x07 no se repite (llega 0x08).");
        QTest::newRow("JVC repeat frames alone") << jvc(0x03, 0x17, false) + gap(20000) + jvc(0x03, 0x17, false) << kSilence << IrProtocol::Jvc << 16 << 3 << 0x17 << -1 << 1 << ok;
        QTest::newRow("Sharp without its twin") << sharpFrame(3, 0x11, false) << kSilence << IrProtocol::Sharp << 15 << 3 << 0x11 << -1 << 0 << ok;
        QTest::newRow("Sharp twin alone: the command put back") << sharpFrame(3, 0x11, true) << kSilence << IrProtocol::Sharp << 15 << 3 << 0x11 << -1 << 0 << ok;
        QTest::newRow("Sharp pressed twice") << sharp(3, 0x11) + gap(40000) + sharp(3, 0x11) << kSilence << IrProtocol::Sharp << 15 << 3 << 0x11 << -1 << 1 << ok;
        none("Sharp expansion and check both 1", distance({}, 320, 680, 1680, 3 | 0x11u << 5 | 3u << 13, 15), kSilence,
             "Sharp: el bit de expansión y el de comprobación valen los dos 1");
        none("Panasonic ended early", kaseikyo(0x1234567890ABull).mid(0, 41), kSilence,
             "Panasonic (Kaseikyo): demasiado pocos pulsos; la trama se interrumpe tras el pulso 41.");
        // The capture started inside the first frame, as with " Saltos ": the next one is found.
        QTest::newRow("NEC leader after a glitch, no gap between") << Train { 150, 900 } + nec(0x10, 0x5A) << kSilence << IrProtocol::Nec << 32 << 0x10 << 0x5A << -1 << 0 << ok;
        QTest::newRow("RC-6 leader after a glitch") << Train { 150, 900 } + rc6(false, 3, 4) << kSilence << IrProtocol::Rc6 << 16 << 3 << 4 << 0 << 0 << ok;
        // Without a leader a frame starts only after the idle line: RC-5 bits inside a train are no frame.
        none("RC-5 right after a glitch", Train { 150, 900 } + rc5(true, false, 5, 12), kSilence, "");
        QTest::newRow("NEC found after a cut frame") << nec(0x10, 0x5A).mid(20) + gap(40000) + nec(0x10, 0x5A) << kSilence << IrProtocol::Nec << 32 << 0x10 << 0x5A << -1 << 0 << ok;
    }
    void frames()
    {
        QFETCH(Train, train);
        QFETCH(qint64, tail);
        check(analyser::DecodeIr(train, tail));
    }

    // NEC-family frames beyond the tolerance, decoded by their structure from their own widths,
    // and saying how far off they are; within it no such note.
    void offNominal_data()
    {
        QTest::addColumn<Train>("train");
        columns();
        QTest::addColumn<int>("offPercent");
        const QString ok;
        const auto none = [](const char *tag, const Train &t, const char *reason) {
            QTest::newRow(tag) << t << IrProtocol::None << 0 << 0 << 0 << -1 << 0 << QString::fromUtf8(reason) << 0;
        };
        QTest::newRow("NEC within tolerance: no note") << scaled(nec(0xA5, 0x0F), 1.2) << IrProtocol::Nec << 32 << 0xA5 << 0x0F << -1 << 0 << ok << 0;
        QTest::newRow("NEC bit mark 704 us") << with(nec(1, 2), 3, 704) << IrProtocol::Nec << 32 << 1 << 2 << -1 << 0 << ok << 25;
        QTest::newRow("NEC one-space +26 %") << with(nec(0xFF, 0xFF), 36, 2126) << IrProtocol::Nec << 32 << 0xFF << 0xFF << -1 << 0 << ok << 26;
        QTest::newRow("NEC every timing +30 %") << scaled(nec(0xA5, 0x0F), 1.30) << IrProtocol::Nec << 32 << 0xA5 << 0x0F << -1 << 0 << ok << 30;
        QTest::newRow("NEC every timing +40 %") << scaled(nec(0x00, 0xFF), 1.40) << IrProtocol::Nec << 32 << 0x00 << 0xFF << -1 << 0 << ok << 40;
        QTest::newRow("NEC every timing -35 %") << scaled(nec(0x5C, 0xE1), 0.65) << IrProtocol::Nec << 32 << 0x5C << 0xE1 << -1 << 0 << ok << -35;
        QTest::newRow("NEC marks 250 us long, spaces 250 us short") << skewed(nec(0x10, 0x5A), 250) << IrProtocol::Nec << 32 << 0x10 << 0x5A << -1 << 0 << ok << 45;
        QTest::newRow("NEC +35 %, jittered by 10 %") << jittered(scaled(nec(0x10, 0x5A), 1.35), 10) << IrProtocol::Nec << 32 << 0x10 << 0x5A << -1 << 0 << ok << 0;
        QTest::newRow("NEC +35 % with two repeat codes")
            << scaled(nec(0x00, 0x45) + gap(40000) + necRepeat() + gap(96000) + necRepeat(), 1.35)
            << IrProtocol::Nec << 32 << 0 << 0x45 << -1 << 2 << ok << 35;
        QTest::newRow("NEC extended -32 %") << scaled(necBits(0x1234 | 0x3Cu << 16 | 0xC3u << 24), 0.68) << IrProtocol::NecExtended << 32 << 0x1234 << 0x3C << -1 << 0 << ok << -32;
        QTest::newRow("Samsung +38 %") << scaled(samsung(0xE0, 0x40), 1.38) << IrProtocol::Samsung << 32 << 0xE0 << 0x40 << -1 << 0 << ok << 38;
        none("NEC +35 %, command without its inverse", scaled(necBits(0x10 | 0xEFu << 8 | 0x5Au << 16 | 0x5Au << 24), 1.35),
             "NEC (reconocido por su estructura, fuera de tolerancia): el comando 0x5A no va seguido de su inverso (llega 0x5A).");
        none("spaces 1.5 times apart: no two clear widths", distance({12000, 6000}, 750, 750, 1125, 0x5AA5EF10u, 32), "");
        none("Panasonic's leader of 8 and 4 units", scaled(distance({3456, 1728}, 432, 432, 1296, 0xA55AEF10u, 32), 1.35), "");
        none("NEC +35 %, cut before its stop mark", scaled(nec(0x10, 0x5A), 1.35).mid(0, 66), "");
    }
    void offNominal()
    {
        QFETCH(Train, train);
        QFETCH(int, offPercent);
        const IrResult r = analyser::DecodeIr(train, kSilence);
        check(r);
        // The jittered row only needs a note of some size; the others its size.
        if (offPercent != 0 || !QByteArray(QTest::currentDataTag()).contains("within"))
            QVERIFY2(offPercent == 0 ? r.offPercent != 0 || !r.recognised() : qAbs(r.offPercent - offPercent) <= 1,
                     qPrintable(QString::number(r.offPercent) + u' ' + analyser::IrResultText(r)));
        else
            QCOMPARE(r.offPercent, 0);
    }


    // Every family as the remotes send it, jittered by up to 15 % in many ways, whole and after a
    // frame cut by the capture's start: each is found as itself, by the decoder of its band only.
    void families_data()
    {
        QTest::addColumn<Train>("frame");  // one key press, its repeats included
        QTest::addColumn<Train>("opening"); // where a capture taken late starts
        QTest::addColumn<bool>("rf");
        QTest::addColumn<IrProtocol>("protocol");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("digits");
        // The capture starts 7 pulses before the end of the first frame.
        const auto ir = [](const char *tag, const Train &frame, IrProtocol p, int address, int command) {
            qsizetype end = 1;
            while (end < frame.size() && frame[end] < analyser::kIrGapUs)
                end += 2;
            const Train opening = frame.mid(end - 7, 7) + gap(30000);
            QTest::newRow(tag) << frame << opening << false << p << address << command << QString();
        };
        ir("NEC", nec(0x10, 0x5A) + gap(40000) + necRepeat(), IrProtocol::Nec, 0x10, 0x5A);
        ir("NEC extended", necBits(0x1234 | 0x3Cu << 16 | 0xC3u << 24), IrProtocol::NecExtended, 0x1234, 0x3C);
        ir("RC-5", rc5(true, true, 5, 12) + gap(89000) + rc5(true, true, 5, 12), IrProtocol::Rc5, 5, 12);
        ir("RC-5 field bit clear", rc5(false, false, 0, 0), IrProtocol::Rc5, 0, 64);
        ir("SIRC 12", sirc(12, 21 | 1u << 7) + gap(25000) + sirc(12, 21 | 1u << 7), IrProtocol::Sirc, 1, 21);
        ir("SIRC 12 zeros", sirc(12, 0x40), IrProtocol::Sirc, 0, 0x40);
        ir("SIRC 15", sirc(15, 0x3A | 0xA4u << 7), IrProtocol::Sirc, 0xA4, 0x3A);
        ir("SIRC 20", sirc(20, 0x39 | 0x1Au << 7 | 0x5Cu << 12), IrProtocol::Sirc, 0x1A, 0x39);
        ir("RC-6", rc6(true, 0x1F, 0x0C) + gap(80000) + rc6(true, 0x1F, 0x0C), IrProtocol::Rc6, 0x1F, 0x0C);
        ir("RC-6 zeros", rc6(false, 0, 0), IrProtocol::Rc6, 0, 0);
        ir("RC-6 ones", rc6(true, 0xFF, 0xFF), IrProtocol::Rc6, 0xFF, 0xFF);
        ir("RC-6 6A", rc6a(true, 0x800F, 0x04, 0x0C) + gap(30000) + rc6a(true, 0x800F, 0x04, 0x0C), IrProtocol::Rc6, 0x04, 0x0C);
        ir("RC-6 6A zeros", rc6a(false, 0x8000, 0, 0), IrProtocol::Rc6, 0, 0);
        ir("Samsung", samsung(0x07, 0x02) + gap(47000) + samsung(0x07, 0x02), IrProtocol::Samsung, 0x07, 0x02);
        ir("JVC", jvc(0x03, 0x17) + gap(20000) + jvc(0x03, 0x17, false), IrProtocol::Jvc, 0x03, 0x17);
        ir("JVC ones", jvc(0xFF, 0xFF), IrProtocol::Jvc, 0xFF, 0xFF);
        ir("Sharp", sharp(1, 0x11), IrProtocol::Sharp, 1, 0x11);
        ir("Sharp zeros", sharp(0, 0), IrProtocol::Sharp, 0, 0);
        const auto radio = [](const char *tag, quint32 value, int unit, IrProtocol p, int address, int command, const char *digits) {
            const Train burst = rf(value, unit, 3);
            // As a capture taken with " Saltos " begins: inside a frame, 11 bits from its start.
            QTest::newRow(tag) << burst << rf(value, unit, 1).mid(2 + 2 * 11, 2 * 13) << true << p << address << command << QString::fromLatin1(digits);
        };
        radio("EV1527 T 350", 0x12345 << 4 | 0x6, 350, IrProtocol::Ev1527, 0x12345, 6, "");
        radio("EV1527 T 250", 0xABCDE << 4 | 0x1, 250, IrProtocol::Ev1527, 0xABCDE, 1, "");
        radio("EV1527 T 600", 0x00F0F << 4 | 0x8, 600, IrProtocol::Ev1527, 0x00F0F, 8, "");
        radio("PT2262 T 350", tristate("0F0F0F0F1100"), 350, IrProtocol::Pt2262, 0, 0, "0F0F0F0F1100");
        radio("PT2262 T 500", tristate("FFFFFFFF0001"), 500, IrProtocol::Pt2262, 0, 0, "FFFFFFFF0001");
    }
    void families()
    {
        QFETCH(Train, frame);
        QFETCH(Train, opening);
        QFETCH(bool, rf);
        QFETCH(IrProtocol, protocol);
        QFETCH(int, address);
        QFETCH(int, command);
        QFETCH(QString, digits);
        const auto verify = [&](const Train &t, const QString &what) {
            const IrResult own = rf ? analyser::DecodeRf(t, kSilence) : analyser::DecodeIr(t, kSilence);
            const IrResult other = rf ? analyser::DecodeIr(t, kSilence) : analyser::DecodeRf(t, kSilence);
            const QString text = what + QStringLiteral(": ") + analyser::IrResultText(own);
            QVERIFY2(own.protocol == protocol, qPrintable(text));
            QVERIFY2(int(own.address) == address && int(own.command) == command && own.digits == digits, qPrintable(text));
            QVERIFY2(!other.recognised(), qPrintable(what + QStringLiteral(" as the other band: ") + analyser::IrResultText(other)));
        };
        verify(frame.mid(0, 96), QStringLiteral("exact"));
        verify((opening + frame).mid(0, 96), QStringLiteral("after a cut frame"));
        for (quint32 seed = 1; seed <= 60; ++seed) {
            verify(jittered(frame, 15, seed).mid(0, 96), QStringLiteral("jitter, seed %1").arg(seed));
            verify(jittered(opening + frame, 15, seed).mid(0, 96), QStringLiteral("jitter after a cut frame, seed %1").arg(seed));
        }
        for (double factor : { 0.85, 0.89, 1.11, 1.15 })
            verify(scaled(frame, factor).mid(0, 96), QStringLiteral("scaled by %1").arg(factor));
    }

    // Where the frame lies, repeats and those cut by the edges, T.
    void radioTexts_data()
    {
        QTest::addColumn<Train>("train");
        QTest::addColumn<QString>("text");
        QTest::newRow("EV1527 from its sync")
            << rf(0x12345 << 4 | 0x6, 350, 3).mid(0, 96)
            << QStringLiteral("Protocolo: EV1527 (433 MHz, código fijo)\nCódigo: 74565 (0x12345)\nDatos: 6 (0x6)\n"
                              "Periodo T: 350 µs\nRepeticiones: 1 (1 cortada por el borde de la captura)\nPulsos: 1 a 49");
        QTest::newRow("PT2262 started inside a frame")
            << rf(tristate("0F0F0F0F1100"), 420, 3).mid(20, 96)
            << QStringLiteral("Protocolo: PT2262 (433 MHz, código fijo)\nCódigo: 0F0F0F0F1100\nPeriodo T: 420 µs\n"
                              "Repeticiones: 2 (2 cortadas por el borde de la captura)\nPulsos: 31 a 79");
        QTest::newRow("one frame, no sync before it")
            << rf(0xF0F0F0, 300, 1).mid(2)
            << QStringLiteral("Protocolo: EV1527 (433 MHz, código fijo)\nCódigo: 986895 (0xF0F0F)\nDatos: 0 (0x0)\n"
                              "Periodo T: 300 µs\nPulsos: 1 a 47");
        QTest::newRow("T too short")
            << rf(0x123456, 100, 2)
            << QStringLiteral("Protocolo: no reconocido\nMotivo: Los pulsos 3 a 50 forman 24 bits de 433 MHz, pero con "
                              "T = 100 µs, fuera de 250 a 600 µs.");
        QTest::newRow("an infrared frame")
            << nec(1, 2)
            << QStringLiteral("Protocolo: no reconocido\nMotivo: Ninguna trama de 433 MHz: no hay 24 bits de 1 y 3 o de 3 y 1 "
                              "periodos junto a una sincronización de 1 y 31 (T de 250 a 600 µs, ±25 %).");
    }
    void radioTexts()
    {
        QFETCH(Train, train);
        QTEST(analyser::IrResultText(analyser::DecodeRf(train, kSilence)), "text");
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

    // A 433 MHz burst captured at a period too short for a frame names the one that fits it.
    void radioCaptures_data()
    {
        QTest::addColumn<Train>("train");
        QTest::addColumn<int>("period");
        QTest::addColumn<QString>("text");
        const Train ev1527 = rf(0x12345 << 4 | 0x6, 350, 4);
        const QString fits = QStringLiteral("Protocolo: no reconocido\nMotivo: Demasiado pocos pulsos (%1) para un código "
                                            "fijo de 433 MHz: sus 24 bits ocupan 48; la captura se llenó antes (con un "
                                            "periodo de muestreo de %2 µS o mayor cabe entera).");
        QTest::newRow("EV1527 at 350 us, 2 us: 4 us fits") << ev1527 << 2 << fits.arg(39).arg(4);
        QTest::newRow("PT2262 at 600 us, 2 us: 4 us fits") << rf(tristate("0F0F0F0F1100"), 600, 4) << 2 << fits.arg(21).arg(4);
        QTest::newRow("EV1527 at 4 us")
            << ev1527 << 4
            << QStringLiteral("Protocolo: EV1527 (433 MHz, código fijo)\nCódigo: 74565 (0x12345)\nDatos: 6 (0x6)\n"
                              "Periodo T: 351 µs\nPulsos: 1 a 49");
        QTest::newRow("an infrared frame at 2 us: no period named")
            << nec(0x10, 0x5A) << 2
            << QStringLiteral("Protocolo: no reconocido\nMotivo: Demasiado pocos pulsos (30) para un código fijo de 433 "
                              "MHz: sus 24 bits ocupan 48.");
    }
    void radioCaptures()
    {
        QFETCH(Train, train);
        QFETCH(int, period);
        const QByteArray raw = captured(train, period);
        QTEST(analyser::IrResultText(analyser::DecodeRf(durationsOf(raw, period), analyser::CaptureTailUs(raw, period))),
              "text");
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
            << QStringLiteral("Protocolo: no reconocido\nMotivo: Ningún pulso abre una trama (el pulso 1 dura 100 µs): "
                              "NEC empieza con 9000 µs, JVC con 8400, Samsung con 4500, Panasonic con 3456, RC-6 con "
                              "2664, SIRC con 2400, RC-5 con 889 o 1778 y Sharp con 320 µs (±25 %).");
        QTest::newRow("RC-6")
            << rc6(true, 0x1F, 0x0C)
            << QStringLiteral("Protocolo: RC-6, modo 0\nDirección: 31 (0x1F)\nComando: 12 (0x0C)\nConmutación: 1\nPulsos: 1 a %1").arg(rc6(true, 0x1F, 0x0C).size());
        QTest::newRow("RC-6 6A")
            << rc6a(true, 0x800F, 0x04, 0x0C)
            << QStringLiteral("Protocolo: RC-6, modo 6A de 32 bits\nCliente: 32783 (0x800F)\nDirección: 4 (0x04)\nComando: 12 (0x0C)\nConmutación: 1\nPulsos: 1 a %1").arg(rc6a(true, 0x800F, 0x04, 0x0C).size());
        QTest::newRow("Samsung, started after a stray pulse")
            << Train { 300, 20000 } + samsung(0x07, 0x02)
            << QStringLiteral("Protocolo: Samsung\nDirección: 7 (0x07)\nComando: 2 (0x02)\nPulsos: 3 a 69");
        QTest::newRow("JVC with two repeats")
            << jvc(0x03, 0x17) + gap(20000) + jvc(0x03, 0x17, false) + gap(20000) + jvc(0x03, 0x17, false)
            << QStringLiteral("Protocolo: JVC\nDirección: 3 (0x03)\nComando: 23 (0x17)\nRepeticiones: 2\nPulsos: 1 a 35");
        QTest::newRow("Sharp and its twin")
            << sharp(1, 0x11)
            << QStringLiteral("Protocolo: Sharp\nDirección: 1 (0x01)\nComando: 17 (0x11)\nPulsos: 1 a 63");
        QTest::newRow("Panasonic: cut off")
            << kaseikyo(0x1234567890ABull).mid(0, 96)
            << QStringLiteral("Protocolo: no reconocido\nMotivo: Panasonic (Kaseikyo): la captura se llenó en el pulso "
                              "96, antes del final de la trama: sus 48 bits ocupan 99 pulsos y una captura guarda 96.");
    }
    void texts()
    {
        QFETCH(Train, train);
        QTEST(analyser::IrResultText(analyser::DecodeIr(train, kSilence)), "text");
    }
};

QTEST_GUILESS_MAIN(TestIrDecode)
#include "tst_irdecode.moc"
