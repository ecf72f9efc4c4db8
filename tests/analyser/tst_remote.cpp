#include "analyser/remote.h"
#include "analyser/remoteexport.h"
#include "tests/analyser/irframes.h"
#include "tests/common/signals.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using analyser::Remote;
using analyser::RemoteButton;
using analyser::RemoteFormat;
using testsignals::Train;

Q_DECLARE_METATYPE(RemoteFormat)

namespace {

RemoteButton button(const QString &name, const Train &t)
{
    return RemoteButton {name, t, analyser::kIrEndsInSilence};
}

Remote remoteOf(std::initializer_list<RemoteButton> buttons, int measuredHz = 0)
{
    Remote r;
    r.name = QStringLiteral("TV salón");
    r.measuredCarrierHz = measuredHz;
    for (const RemoteButton &b : buttons)
        r.buttons << b;
    return r;
}

QString lircTool(const char *name)
{
    return QStandardPaths::findExecutable(QLatin1String(name), {QStringLiteral("/usr/bin"), QStringLiteral("/usr/sbin")});
}

// LIRC's own pulse files start with the idle line and end with a gap.
QByteArray mode2(const QList<Train> &presses)
{
    QByteArray out;
    for (const Train &t : presses) {
        out += "space 100000\n";
        for (qsizetype i = 0; i < t.size(); ++i)
            out += (i % 2 == 0 ? "pulse " : "space ") + QByteArray::number(t[i]) + '\n';
    }
    return out + "space 100000\n";
}

} // namespace

class TestRemote : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (lircTool("irsimreceive").isEmpty())
            QFAIL("irsimreceive is not installed (Debian package lirc): the lircd.conf rows need it");
    }

    // The remote file keeps every button, its durations, its tail and the carrier.
    void fileRoundTrip()
    {
        Remote r = remoteOf({button(QStringLiteral("Encendido"), testsignals::nec(4, 8)),
                             button(QStringLiteral("Menú «1»"), testsignals::rc5(false, 5, 53))},
                            37900);
        r.buttons[1].tailUs = 12000;
        const QByteArray text = analyser::FormatRemoteFile(r);
        QVERIFY(text.startsWith("Mando de infrarrojos aprendido, formato 1\r\nnombre: TV sal\xc3\xb3n\r\n"
                                "portadora: 37900\r\n"));
        const analyser::RemoteFileResult back = analyser::ParseRemoteFile(text);
        QVERIFY2(back.ok, qPrintable(back.error));
        QCOMPARE(back.remote.name, r.name);
        QCOMPARE(back.remote.measuredCarrierHz, 37900);
        QCOMPARE(back.remote.buttons.size(), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(back.remote.buttons[i].name, r.buttons[i].name);
            QCOMPARE(back.remote.buttons[i].durationsUs, r.buttons[i].durationsUs);
            QCOMPARE(back.remote.buttons[i].tailUs, r.buttons[i].tailUs);
        }
        r.measuredCarrierHz = 0;
        QCOMPARE(analyser::ParseRemoteFile(analyser::FormatRemoteFile(r)).remote.measuredCarrierHz, 0);
    }

    void badFiles_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        const QByteArray head = "Mando de infrarrojos aprendido, formato 1\r\n";
        QTest::newRow("empty") << QByteArray() << QStringLiteral("No es un archivo de mando");
        QTest::newRow("a capture file") << QByteArray("9000\r\n4500\r\n") << QStringLiteral("No es un archivo de mando");
        QTest::newRow("unknown key") << head + "marca: x\r\n" << QStringLiteral("Línea 2: clave desconocida «marca»");
        QTest::newRow("no colon") << head + "boton POWER\r\n" << QStringLiteral("Línea 2: falta");
        QTest::newRow("times before a button") << head + "tiempos: 1 2 3\r\n" << QStringLiteral("Línea 2: «tiempos» va");
        QTest::newRow("button without times") << head + "boton: A\r\nboton: B\r\ntiempos: 5\r\n"
                                              << QStringLiteral("Línea 3: el botón «A» no tiene");
        QTest::newRow("last button without times") << head + "boton: A\r\n" << QStringLiteral("El botón «A» no tiene");
        QTest::newRow("same button twice") << head + "boton: A\r\ntiempos: 5\r\nboton: A\r\ntiempos: 5\r\n"
                                           << QStringLiteral("Línea 4: el botón «A» ya está");
        QTest::newRow("negative duration") << head + "boton: A\r\ntiempos: 500 -20 500\r\n"
                                           << QStringLiteral("Línea 3: «-20» no es una duración");
        QTest::newRow("zero duration") << head + "boton: A\r\ntiempos: 500 0 500\r\n"
                                       << QStringLiteral("Línea 3: «0» no es una duración");
        QTest::newRow("duration past 32 bits") << head + "boton: A\r\ntiempos: 500 99999999999\r\n"
                                               << QStringLiteral("no es una duración");
        QTest::newRow("carrier out of range") << head + "portadora: 50\r\n" << QStringLiteral("Línea 2: la portadora");
        QTest::newRow("carrier after a button") << head + "boton: A\r\ntiempos: 5\r\nportadora: familia\r\n"
                                                << QStringLiteral("Línea 4: «portadora» va una sola vez");
        QTest::newRow("empty button name") << head + "boton:   \r\n" << QStringLiteral("Línea 2: El nombre del botón está vacío");
        QTest::newRow("control character in a name") << head + "boton: A\tB\r\n"
                                                     << QStringLiteral("carácter de control");
        QByteArray many = head;
        for (int i = 0; i <= analyser::kMaxRemoteButtons; ++i)
            many += "boton: " + QByteArray::number(i) + "\r\ntiempos: 5\r\n";
        QTest::newRow("too many buttons") << many << QStringLiteral("Línea 402: más de 200 botones");
        QTest::newRow("tail twice") << head + "boton: A\r\ntiempos: 5\r\ncola: 1\r\ncola: 2\r\n"
                                    << QStringLiteral("Línea 5: «cola» va una vez");
        QTest::newRow("too many durations") << head + "boton: A\r\ntiempos:" + QByteArray(" 5").repeated(97) + "\r\n"
                                            << QStringLiteral("más de 96 duraciones");
    }
    void badFiles()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        const analyser::RemoteFileResult r = analyser::ParseRemoteFile(text);
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains(error), qPrintable(r.error));
    }

    void unreadableFiles()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(analyser::ReadRemoteFile(dir.filePath(QStringLiteral("none"))).error.contains(QStringLiteral("no es un archivo normal")));
        QVERIFY(analyser::ReadRemoteFile(dir.path()).error.contains(QStringLiteral("no es un archivo normal")));
        QFile big(dir.filePath(QStringLiteral("big")));
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(analyser::kRemoteFileReadLimit + 1));
        big.close();
        QVERIFY(analyser::ReadRemoteFile(big.fileName()).error.contains(QStringLiteral("demasiado grande")));
    }

    void learnWarnings_data()
    {
        QTest::addColumn<Train>("capture");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("warnings");
        using namespace testsignals;
        QTest::newRow("a new code of the family") << nec(4, 9) << QStringLiteral("C") << QStringList();
        QTest::newRow("relearning a button") << nec(4, 8) << QStringLiteral("A") << QStringList();
        QTest::newRow("the same code as another")
            << nec(4, 2) << QStringLiteral("C") << QStringList {QStringLiteral("«C» da el mismo código que «B».")};
        QTest::newRow("extended NEC: the same family") << necBits(0x10EF1234) << QStringLiteral("C") << QStringList();
        QTest::newRow("family change") << rc5(false, 0, 12) << QStringLiteral("C")
                                       << QStringList {QStringLiteral("La familia cambia: el mando es NEC y esta captura es RC5.")};
        QTest::newRow("nothing recognised") << Train {100, 100, 100, 100} << QStringLiteral("C")
                                            << QStringList {QStringLiteral("La captura no se reconoce: el botón se guarda en bruto.")};
        QTest::newRow("a repeat code only") << Train {9000, 2250, 563} << QStringLiteral("C")
                                            << QStringList {QStringLiteral("La captura es solo un código de repetición de NEC: "
                                                                           "falta la trama del botón.")};
        QTest::newRow("a duplicate of another family too")
            << rc5(true, 5, 53) << QStringLiteral("E")
            << QStringList {QStringLiteral("«E» da el mismo código que «D»."),
                            QStringLiteral("La familia cambia: el mando es NEC y esta captura es RC5.")};
    }
    void learnWarnings()
    {
        QFETCH(Train, capture);
        QFETCH(QString, name);
        QFETCH(QStringList, warnings);
        const Remote r = remoteOf({button(QStringLiteral("A"), testsignals::nec(4, 8)),
                                   button(QStringLiteral("B"), testsignals::nec(4, 2)),
                                   button(QStringLiteral("D"), testsignals::rc5(false, 5, 53))});
        QCOMPARE(analyser::LearnWarnings(r, name, analyser::DecodeIr(capture, analyser::kIrEndsInSilence)), warnings);
    }

    void putButton()
    {
        Remote r = remoteOf({button(QStringLiteral("A"), testsignals::nec(4, 8))});
        analyser::PutButton(r, button(QStringLiteral("B"), testsignals::nec(4, 2)));
        analyser::PutButton(r, button(QStringLiteral("A"), testsignals::nec(4, 3)));
        QCOMPARE(r.buttons.size(), 2);
        QCOMPARE(r.buttons[0].decoded().command, 3u);
        QCOMPARE(r.buttons[1].name, QStringLiteral("B"));
    }

    void carrier()
    {
        Remote r = remoteOf({button(QStringLiteral("A"), testsignals::rc5(false, 1, 2))});
        QCOMPARE(analyser::RemoteCarrierHz(r), 36000);
        QCOMPARE(analyser::RemoteCarrierText(r), QStringLiteral("36000 Hz, la de la familia RC5"));
        r.measuredCarrierHz = 36700;
        QCOMPARE(analyser::RemoteCarrierText(r), QStringLiteral("36700 Hz, medida"));
        // Every format that carries a frequency takes the measured one and says so.
        r.buttons << button(QStringLiteral("raro"), Train {300, 300, 900, 300, 300, 300, 300});
        for (RemoteFormat f : {RemoteFormat::Lirc, RemoteFormat::Flipper, RemoteFormat::Pronto, RemoteFormat::Esphome}) {
            const QByteArray out = analyser::FormatRemote(f, r);
            QVERIFY2(out.contains("# Portadora: 36700 Hz, medida\n"), out.constData());
        }
        QVERIFY(analyser::FormatRemote(RemoteFormat::Lirc, r).contains("frequency    36700\n"));
        QVERIFY(analyser::FormatRemote(RemoteFormat::Flipper, r).contains("frequency: 36700\n"));
        QVERIFY(analyser::FormatRemote(RemoteFormat::Esphome, r).contains("carrier_frequency: 36700Hz\n"));
        // Pronto's carrier word: 1000000 / (36700 x 0.241246) = 113 (0x71).
        QVERIFY(analyser::FormatRemote(RemoteFormat::Pronto, r).contains("\n0000 0071 "));
        Remote none = remoteOf({button(QStringLiteral("raro"), Train {300, 300, 900})});
        QCOMPARE(analyser::RemoteCarrierText(none), QStringLiteral("38000 Hz, la habitual (ningún botón reconocido)"));
    }

    // Flipper's IR file format: its heading, parsed buttons with 4-byte little-endian fields in
    // the firmware's protocol names, raw ones with frequency, duty cycle and timings.
    void flipper_data()
    {
        QTest::addColumn<Train>("capture");
        QTest::addColumn<QByteArray>("entry");
        using namespace testsignals;
        QTest::newRow("NEC") << nec(0x04, 0x08)
                             << QByteArray("type: parsed\nprotocol: NEC\naddress: 04 00 00 00\ncommand: 08 00 00 00\n");
        QTest::newRow("extended NEC: both command bytes")
            << necBits(0x10EF87EE) << QByteArray("type: parsed\nprotocol: NECext\naddress: EE 87 00 00\ncommand: EF 10 00 00\n");
        QTest::newRow("RC-5") << rc5(false, 5, 53)
                              << QByteArray("type: parsed\nprotocol: RC5\naddress: 05 00 00 00\ncommand: 35 00 00 00\n");
        QTest::newRow("RC-5X: command above 63") << rc5(false, 5, 80)
                                                 << QByteArray("type: parsed\nprotocol: RC5X\naddress: 05 00 00 00\n"
                                                               "command: 50 00 00 00\n");
        QTest::newRow("SIRC") << sirc12(1, 0x15)
                              << QByteArray("type: parsed\nprotocol: SIRC\naddress: 01 00 00 00\ncommand: 15 00 00 00\n");
        QTest::newRow("unknown: raw") << Train {300, 300, 900, 300, 300}
                                      << QByteArray("type: raw\nfrequency: 38000\nduty_cycle: 0.330000\n"
                                                    "data: 300 300 900 300 300\n");
    }
    void flipper()
    {
        QFETCH(Train, capture);
        QFETCH(QByteArray, entry);
        const QByteArray out = analyser::FormatRemote(RemoteFormat::Flipper, remoteOf({button(QStringLiteral("Menú 1"), capture)}));
        QVERIFY2(out.startsWith("Filetype: IR signals file\nVersion: 1\n# Portadora: "), out.constData());
        QVERIFY2(out.endsWith("#\nname: Menu_1\n" + entry), out.constData());
    }

    // Broadlink's IR packet: 0x26, a repeat count, the length of what follows (little-endian),
    // each duration in units of 269/8192 us (one byte, or 0 and two bytes big-endian above
    // 255), then the trailer 00 0D 05.
    void broadlink()
    {
        // The layout's own example: a header of 8920 and 4450 us is 00 01 24 92.
        QCOMPARE(analyser::BroadlinkPacket({8920, 4450, 560}).toHex(' '), QByteArray("26 00 08 00 00 01 24 92 12 00 0d 05"));
        const Train t = testsignals::nec(0x04, 0x08);
        const QByteArray packet = analyser::BroadlinkPacket(t);
        QCOMPARE(quint8(packet[0]), quint8(0x26));
        QCOMPARE(quint8(packet[1]), quint8(0));
        QCOMPARE(quint8(packet[2]) | quint8(packet[3]) << 8, int(packet.size() - 4));
        QCOMPARE(packet.size(), 4 + 3 + 1 + 65 + 3); // the leader's long form, its space, 65 short ones, the trailer
        QVERIFY(packet.endsWith(QByteArray::fromHex("000d05")));
        QCOMPARE(analyser::BroadlinkBase64(t), packet.toBase64());
        const QByteArray json = analyser::FormatRemote(
            RemoteFormat::Broadlink, remoteOf({button(QStringLiteral("Vol \"+\""), t), button(QStringLiteral("B"), t)}));
        QCOMPARE(json, "{\n  \"Vol \\\"+\\\"\": \"" + packet.toBase64() + "\",\n  \"B\": \"" + packet.toBase64() + "\"\n}\n");
        // About two seconds is the longest the two bytes hold.
        QVERIFY(analyser::RemoteExportRefusal(RemoteFormat::Broadlink, remoteOf({button(QStringLiteral("A"), Train {2000000})}))
                    .contains(QStringLiteral("no cabe en un paquete de Broadlink")));
    }

    void esphome()
    {
        const QByteArray out = analyser::FormatRemote(
            RemoteFormat::Esphome, remoteOf({button(QStringLiteral("Encendido"), Train {9000, 4500, 563, 1688, 563})}));
        QCOMPARE(out, QByteArray("# Mando \"TV salón\" para remote_transmitter.\n"
                                 "# Portadora: 38000 Hz, la habitual (ningún botón reconocido)\n"
                                 "button:\n  - platform: template\n    name: \"Encendido\"\n    on_press:\n"
                                 "      - remote_transmitter.transmit_raw:\n          carrier_frequency: 38000Hz\n"
                                 "          code: [9000, -4500, 563, -1688, 563]\n"));
    }

    void pronto()
    {
        const QByteArray out = analyser::FormatRemote(RemoteFormat::Pronto,
                                                      remoteOf({button(QStringLiteral("A"), testsignals::nec(4, 8))}));
        // NEC's published form: the frame once (34 pairs), the repeat burst repeated (2 pairs).
        QVERIFY2(out.contains("\nA\n0000 006D 0022 0002 "), out.constData());
    }

    void marksAndSpaces()
    {
        QCOMPARE(analyser::MarksAndSpaces({100, 0, 50, 30, 20, 40}), QList<qint32>({150, 30, 20}));
        QCOMPARE(analyser::MarksAndSpaces({0, 100, 20}), QList<qint32>({20}));
        QCOMPARE(analyser::ToolName(QStringLiteral("Menú «1» +")), QStringLiteral("Menu__1__+"));
        QCOMPARE(analyser::ToolName(QStringLiteral("ñ")), QStringLiteral("n"));
        QCOMPARE(analyser::ToolName(QStringLiteral("€")), QStringLiteral("_"));
    }

    // The whole remote's lircd.conf, given to LIRC with the buttons' own captures as LIRC's pulse
    // files: every press comes back as its button, by name.
    void lircRoundTrip_data()
    {
        QTest::addColumn<QList<Train>>("captures");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QByteArray>("block");
        using namespace testsignals;
        QTest::newRow("NEC") << QList<Train> {nec(4, 8), nec(4, 2), jittered(nec(4, 0x40), 10)}
                             << QStringList {QStringLiteral("Encendido"), QStringLiteral("Vol +"), QStringLiteral("Menú")}
                             << QByteArray("  bits            32\n  flags SPACE_ENC|CONST_LENGTH\n  eps            30\n"
                                           "  aeps          100\n  header       9000  4500\n  one           563  1688\n"
                                           "  zero          563   563\n  ptrail        563\n  repeat       9000  2250\n"
                                           "  gap          108000\n  frequency    38000\n\n      begin codes\n"
                                           "          Encendido                0x20DF10EF\n"
                                           "          Vol_+                    0x20DF40BF\n"
                                           "          Menu                     0x20DF02FD\n      end codes\n");
        QTest::newRow("RC-5") << QList<Train> {rc5(false, 5, 53), rc5(true, 5, 12)}
                              << QStringList {QStringLiteral("Play"), QStringLiteral("Stop")}
                              << QByteArray("  bits            13\n  flags RC5|CONST_LENGTH\n");
        QTest::newRow("SIRC") << QList<Train> {sirc12(1, 0x15), sirc12(1, 0x12)}
                              << QStringList {QStringLiteral("Power"), QStringLiteral("Vol-")}
                              << QByteArray("  header       2400   600\n  one          1200   600\n");
        QTest::newRow("RC-6 mode 0") << QList<Train> {irframes::rc6(false, 4, 12), irframes::rc6(true, 4, 13)}
                                     << QStringList {QStringLiteral("OK"), QStringLiteral("Back")}
                                     << QByteArray("  bits            21\n  flags RC6|CONST_LENGTH\n");
        QTest::newRow("Samsung") << QList<Train> {samsung(7, 2), samsung(7, 0x60)}
                                 << QStringList {QStringLiteral("Power"), QStringLiteral("Source")}
                                 << QByteArray("  header       4500  4500\n  one           560  1690\n"
                                               "  zero          560   560\n  ptrail        560\n"
                                               "  gap          108000\n");
        QTest::newRow("NEC and what has no parsed form")
            << QList<Train> {nec(4, 8), rc5(false, 5, 53), Train {300, 300, 900, 300, 300, 300, 900, 300, 300}}
            << QStringList {QStringLiteral("Encendido"), QStringLiteral("Otro"), QStringLiteral("Raro")}
            << QByteArray("begin remote\n  name  TV_salon_bruto\n  flags RAW_CODES\n");
    }
    void lircRoundTrip()
    {
        QFETCH(QList<Train>, captures);
        QFETCH(QStringList, names);
        QFETCH(QByteArray, block);
        Remote r = remoteOf({});
        for (qsizetype i = 0; i < captures.size(); ++i)
            r.buttons << button(names[i], captures[i]);
        QCOMPARE(analyser::RemoteExportRefusal(RemoteFormat::Lirc, r), QString());
        const QByteArray conf = analyser::FormatRemote(RemoteFormat::Lirc, r);
        QVERIFY2(conf.contains(block), conf.constData());

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile c(dir.filePath(QStringLiteral("mando.lircd.conf")));
        QVERIFY(c.open(QIODevice::WriteOnly) && c.write(conf) == conf.size());
        c.close();
        QFile p(dir.filePath(QStringLiteral("pulsos.txt")));
        const QByteArray pulses = mode2(captures);
        QVERIFY(p.open(QIODevice::WriteOnly) && p.write(pulses) == pulses.size());
        p.close();
        QProcess lirc;
        lirc.setWorkingDirectory(dir.path());
        lirc.start(lircTool("irsimreceive"), {c.fileName(), p.fileName()});
        QVERIFY2(lirc.waitForFinished(30000), "irsimreceive did not finish");
        QStringList got;
        for (const QByteArray &line : lirc.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> f = line.simplified().split(' ');
            if (f.size() >= 3)
                got << QString::fromUtf8(f[2]);
        }
        QStringList want;
        for (const QString &n : names)
            want << analyser::ToolName(n);
        QVERIFY2(got == want, qPrintable(got.join(u' ') + QStringLiteral(" / ") + QString::fromUtf8(lirc.readAllStandardError())));
    }

    // A capture in the device formats names itself after its code; the suffixes pick them.
    void singleCapture()
    {
        analyser::DurationArray d {};
        const Train t = testsignals::nec(4, 8);
        for (qsizetype i = 0; i < t.size(); ++i)
            d[std::size_t(i + 1)] = t[i];
        const QList<analyser::Pulse> pulses = analyser::ListPulses(d);
        const analyser::IrResult decoded = analyser::DecodeIr(t, analyser::kIrEndsInSilence);
        const auto write = [&](const char *name) {
            const analyser::ExportWriter *w = analyser::ExportWriterForName(QLatin1String(name));
            return w ? w->write(pulses, decoded) : QByteArray("<no writer>");
        };
        QVERIFY(write("tv.IR").contains("# Portadora: 38000 Hz, la de la familia NEC\n#\nname: NEC_0x08\ntype: parsed\n"));
        QCOMPARE(write("tv.broadlink"), analyser::BroadlinkBase64(t) + '\n');
        QVERIFY(write("tv.esphome.yaml").contains("carrier_frequency: 38000Hz\n"));
        QVERIFY(write("tv.ook").startsWith(";pulse data\n;version 1\n;timescale 1us\n;ook 34 pulses\n9000 4500\n"));
        QVERIFY(write("tv.ook").endsWith("563 10000000\n;end\n"));
        QCOMPARE(analyser::ExportWriterForName(QStringLiteral("a.yaml")), nullptr);
    }
};

QTEST_GUILESS_MAIN(TestRemote)
#include "tst_remote.moc"
