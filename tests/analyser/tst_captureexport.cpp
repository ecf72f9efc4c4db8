#include "analyser/captureexport.h"
#include "analyser/capturefile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using analyser::DurationArray;
using analyser::ExportFormat;

namespace {

DurationArray durationsOf(std::initializer_list<qint32> leading)
{
    DurationArray d {};
    std::size_t i = 1;
    for (qint32 v : leading)
        d[i++] = v;
    return d;
}

QByteArray expectedFile(const char *name)
{
    QFile f(QStringLiteral(EXPORT_DATA_DIR "/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing ") + name + '>';
}

} // namespace

Q_DECLARE_METATYPE(DurationArray)
Q_DECLARE_METATYPE(ExportFormat)

class TestCaptureExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One capture, written through the file writer, against files made by hand.
    void formatsAgainstFiles_data()
    {
        QTest::addColumn<ExportFormat>("format");
        QTest::addColumn<QString>("file");
        QTest::newRow("csv") << ExportFormat::Csv << QStringLiteral("export.csv");
        QTest::newRow("vcd") << ExportFormat::Vcd << QStringLiteral("export.vcd");
        QTest::newRow("pulse/space") << ExportFormat::PulseSpace << QStringLiteral("export.txt");
    }
    void formatsAgainstFiles()
    {
        QFETCH(ExportFormat, format);
        QFETCH(QString, file);
        // A leader, two bits and a stop mark; the zeros after the last pulse are no pulses.
        const DurationArray d = durationsOf({9000, 4500, 560, 560, 560, 1690, 560});
        const QList<analyser::Pulse> pulses = analyser::ListPulses(d);
        QCOMPARE(analyser::ExportRefusal(pulses), QString());

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(file);
        const fileio::WriteResult result = analyser::WriteFileContents(path, analyser::FormatExport(format, pulses));
        QVERIFY(result.ok);
        QCOMPARE(result.error, QString());
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), expectedFile(qPrintable(file)));
    }

    // Entries of no length (only a hand-edited file holds them): the table lists them, the
    // level-change formats must not show a change that never lasted.
    void zeroLengthEntries()
    {
        const QList<analyser::Pulse> pulses = analyser::ListPulses(durationsOf({100, 0, 50, 30}));
        QCOMPARE(pulses.size(), 4);
        QCOMPARE(analyser::FormatCsv(pulses),
                 QByteArray("indice,nivel,inicio_us,duracion_us\r\n1,1,0,100\r\n2,0,100,0\r\n"
                            "3,1,100,50\r\n4,0,150,30\r\n"));
        QCOMPARE(analyser::FormatPulseSpace(pulses), QByteArray("space 20000\npulse 150\nspace 45000\n"));
        QVERIFY(analyser::FormatVcd(pulses).endsWith("$dumpvars\n0!\n$end\n#20000\n1!\n#20150\n0!\n#65150\n"));

        // A first entry of no length starts the signal low: the idle line before it grows.
        const QList<analyser::Pulse> lowFirst = analyser::ListPulses(durationsOf({0, 40, 10}));
        QCOMPARE(analyser::FormatPulseSpace(lowFirst), QByteArray("space 20040\npulse 10\nspace 45000\n"));
        QVERIFY(analyser::FormatVcd(lowFirst).endsWith("$dumpvars\n0!\n$end\n#20040\n1!\n#20050\n0!\n#65050\n"));

        // A capture that ends in a long space keeps it; a short one is made up to the lead-out.
        QCOMPARE(analyser::FormatPulseSpace(analyser::ListPulses(durationsOf({100, 90000}))),
                 QByteArray("space 20000\npulse 100\nspace 90000\n"));
        QCOMPARE(analyser::FormatPulseSpace(analyser::ListPulses(durationsOf({100, 900}))),
                 QByteArray("space 20000\npulse 100\nspace 45000\n"));
        QVERIFY(analyser::FormatVcd(analyser::ListPulses(durationsOf({100, 900}))).endsWith("#20100\n0!\n#65100\n"));
    }

    void refusals_data()
    {
        QTest::addColumn<DurationArray>("durations");
        QTest::addColumn<QString>("reason");
        QTest::newRow("all zero") << DurationArray {} << QStringLiteral("La captura no tiene ningún pulso.");
        QTest::newRow("negative third entry")
            << durationsOf({10, 20, -5, 7})
            << QStringLiteral("La duración 3 es negativa (-5 \u00B5s): el tiempo no puede ir hacia atrás.");
    }
    void refusals()
    {
        QFETCH(DurationArray, durations);
        QFETCH(QString, reason);
        QCOMPARE(analyser::ExportRefusal(analyser::ListPulses(durations)), reason);
    }

    // Starts of a full capture of the largest durations pass 32 bits.
    void startsBeyond32Bits()
    {
        DurationArray d {};
        d.fill(std::numeric_limits<qint32>::max());
        const QList<analyser::Pulse> pulses = analyser::ListPulses(d);
        QCOMPARE(pulses.size(), 96);
        QCOMPARE(pulses.last().startUs, 95 * qint64(std::numeric_limits<qint32>::max()));
        QCOMPARE(pulses.last().high, false);
    }

    void formatFromName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<ExportFormat>("chosen");
        QTest::addColumn<ExportFormat>("format");
        QTest::newRow("suffix wins over the filter") << "/t/a.VCD" << ExportFormat::Csv << ExportFormat::Vcd;
        QTest::newRow(".csv") << "/t/a.csv" << ExportFormat::PulseSpace << ExportFormat::Csv;
        QTest::newRow(".txt") << "/t/a.txt" << ExportFormat::Vcd << ExportFormat::PulseSpace;
        QTest::newRow("no suffix: the filter") << "/t/mando" << ExportFormat::Vcd << ExportFormat::Vcd;
        QTest::newRow("other suffix: the filter") << "/t/mando.bin" << ExportFormat::Csv << ExportFormat::Csv;
        QTest::newRow(".ir") << "/t/mando.ir" << ExportFormat::Csv << ExportFormat::Flipper;
        QTest::newRow(".esphome.yaml") << "/t/tv.esphome.yaml" << ExportFormat::Csv << ExportFormat::Esphome;
        QTest::newRow(".pronto") << "/t/tv.Pronto" << ExportFormat::Csv << ExportFormat::Pronto;
        QTest::newRow(".lircd.conf") << "/t/tv.lircd.conf" << ExportFormat::Vcd << ExportFormat::Lirc;
        QTest::newRow(".conf alone: the filter") << "/t/tv.conf" << ExportFormat::Pronto << ExportFormat::Pronto;
        QTest::newRow("lircd.conf without its dot: the filter") << "/t/mylircd.conf" << ExportFormat::Csv << ExportFormat::Csv;
    }
    void formatFromName()
    {
        QFETCH(QString, path);
        QFETCH(ExportFormat, chosen);
        QFETCH(ExportFormat, format);
        QCOMPARE(analyser::ExportFormatFor(path, chosen), format);
    }

    // Reference texts worked out by hand: 38 kHz is word 109 (0x6D), a period of 26.2958 us.
    void prontoAndLircTexts()
    {
        const QList<analyser::Pulse> pulses = analyser::ListPulses(durationsOf({9000, 4500, 560}));
        QCOMPARE(analyser::FormatPronto(pulses, 38000), QByteArray("0000 006D 0002 0000 0156 00AB 0015 06AF\n"));
        QCOMPARE(analyser::FormatPronto(pulses, 36000).left(10), QByteArray("0000 0073 "));
        QCOMPARE(analyser::FormatPronto(pulses, 40000).left(10), QByteArray("0000 0068 "));
        QCOMPARE(analyser::FormatLirc(pulses, QStringLiteral("NEC_0x5A"), 38000),
                 QByteArray("begin remote\n\n"
                            "  name  captura\n"
                            "  flags RAW_CODES\n"
                            "  eps            30\n"
                            "  aeps          100\n"
                            "  frequency    38000\n"
                            "  gap          45000\n\n"
                            "      begin raw_codes\n\n"
                            "          name NEC_0x5A\n"
                            "                9000    4500     560\n\n"
                            "      end raw_codes\n\n"
                            "end remote\n"));
    }

    void codeNamesAndCarriers_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<int>("bits");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("carrier");
        QTest::newRow("NEC") << int(analyser::IrProtocol::Nec) << 32 << "NEC_0x5A" << 38000;
        QTest::newRow("RC-5") << int(analyser::IrProtocol::Rc5) << 14 << "RC5_0x5A" << 36000;
        QTest::newRow("RC-6") << int(analyser::IrProtocol::Rc6) << 16 << "RC6_0x5A" << 36000;
        QTest::newRow("SIRC 15") << int(analyser::IrProtocol::Sirc) << 15 << "SIRC15_0x5A" << 40000;
        QTest::newRow("Samsung") << int(analyser::IrProtocol::Samsung) << 32 << "Samsung32_0x5A" << 38000;
        QTest::newRow("EV1527") << int(analyser::IrProtocol::Ev1527) << 24 << "EV1527_0x12345_0xA" << 38000;
        QTest::newRow("PT2262") << int(analyser::IrProtocol::Pt2262) << 24 << "PT2262_0F0F0F0F1100" << 38000;
        QTest::newRow("nothing recognised") << int(analyser::IrProtocol::None) << 0 << "captura" << 38000;
    }
    void codeNamesAndCarriers()
    {
        QFETCH(int, protocol);
        analyser::IrResult r;
        r.protocol = analyser::IrProtocol(protocol);
        QFETCH(int, bits);
        r.bits = bits;
        r.address = 0x12345;
        r.command = r.protocol == analyser::IrProtocol::Ev1527 ? 0xA : 0x5A;
        r.digits = QStringLiteral("0F0F0F0F1100");
        QTEST(analyser::LircCodeName(r), "name");
        QTEST(analyser::CarrierHzFor(r), "carrier");
    }

    // Written through the file writer and read back: LIRC exactly, Pronto to half a carrier
    // period; entries of no length and a space before the first mark are not sent.
    void roundTrips_data()
    {
        QTest::addColumn<DurationArray>("durations");
        QTest::addColumn<int>("carrier");
        QTest::addColumn<QList<qint32>>("sent"); // marks and spaces, a mark first and last
        QTest::addColumn<qint32>("gapAfter");    // Pronto's last space: the capture's own, or the lead-out
        QTest::newRow("NEC-like at 38 kHz") << durationsOf({9000, 4500, 560, 560, 560, 1690, 560}) << 38000
                                            << QList<qint32> {9000, 4500, 560, 560, 560, 1690, 560} << analyser::kLeadOutUs;
        QTest::newRow("ends in a space, 36 kHz") << durationsOf({889, 889, 1778, 89000}) << 36000
                                                 << QList<qint32> {889, 889, 1778} << 89000;
        QTest::newRow("zero entries join, 40 kHz") << durationsOf({2400, 600, 0, 600, 1200}) << 40000
                                                   << QList<qint32> {2400, 1200, 1200} << analyser::kLeadOutUs;
        QTest::newRow("leading space dropped") << durationsOf({0, 5000, 320, 680, 320}) << 38000
                                               << QList<qint32> {320, 680, 320} << analyser::kLeadOutUs;
        QTest::newRow("longest a capture holds") << durationsOf({1572800, 100, 300}) << 38000
                                                 << QList<qint32> {1572800, 100, 300} << analyser::kLeadOutUs;
        QTest::newRow("longer, from a file: no Pronto") << durationsOf({2000000, 100, 300}) << 38000
                                                        << QList<qint32> {2000000, 100, 300} << analyser::kLeadOutUs;
    }
    void roundTrips()
    {
        QFETCH(DurationArray, durations);
        QFETCH(int, carrier);
        QFETCH(QList<qint32>, sent);
        QFETCH(qint32, gapAfter);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QList<analyser::Pulse> pulses = analyser::ListPulses(durations);
        const auto writeAndRead = [&](const QString &name, const QByteArray &contents) {
            const QString path = dir.filePath(name);
            const fileio::WriteResult written = analyser::WriteFileContents(path, contents);
            QFile f(path);
            return written.ok && f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };

        QVERIFY(analyser::LircRefusal(pulses).isEmpty());
        const analyser::ReadCode lirc = analyser::ReadLirc(writeAndRead(QStringLiteral("c.lircd.conf"),
            analyser::FormatLirc(pulses, QStringLiteral("RC5_0x0C"), carrier)));
        QVERIFY2(lirc.ok, qPrintable(lirc.error));
        QCOMPARE(lirc.name, QStringLiteral("RC5_0x0C"));
        QCOMPARE(lirc.carrierHz, carrier);
        QCOMPARE(lirc.durationsUs, sent);

        const bool fits = analyser::ProntoRefusal(pulses, carrier).isEmpty();
        QCOMPARE(fits, sent.first() < 1700000);
        if (!fits)
            return;
        const analyser::ReadCode pronto = analyser::ReadPronto(writeAndRead(QStringLiteral("c.pronto"),
            analyser::FormatPronto(pulses, carrier)));
        QVERIFY2(pronto.ok, qPrintable(pronto.error));
        QVERIFY(qAbs(pronto.carrierHz - carrier) < carrier / 200);
        const double period = 1e6 / pronto.carrierHz;
        QCOMPARE(pronto.durationsUs.size(), sent.size() + 1);
        for (qsizetype i = 0; i < sent.size(); ++i)
            QVERIFY2(qAbs(pronto.durationsUs.at(i) - sent.at(i)) <= period / 2 + 1,
                     qPrintable(QStringLiteral("%1: %2 for %3").arg(i).arg(pronto.durationsUs.at(i)).arg(sent.at(i))));
        QVERIFY(qAbs(pronto.durationsUs.last() - gapAfter) <= period / 2 + 1);
    }

    void lircRefusesWhatItCannotHold()
    {
        QVERIFY(analyser::LircRefusal(analyser::ListPulses(durationsOf({0xFFFFFF, 10, 10}))).isEmpty());
        QVERIFY(analyser::LircRefusal(analyser::ListPulses(durationsOf({0x800000, 0, 0x800000, 10, 10})))
                    .contains(QStringLiteral("16777216 µs no cabe en un código de LIRC")));
    }

    void readErrors_data()
    {
        QTest::addColumn<bool>("lirc");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("Pronto: not hex") << false << QByteArray("0000 006D 0001 0000 0156 00XB") << "«00XB» no es una palabra";
        QTest::newRow("Pronto: pairs do not add up") << false << QByteArray("0000 006D 0002 0000 0156 00AB") << "El número de pares";
        QTest::newRow("Pronto: a sign") << false << QByteArray("0000 006D 0001 0000 0156 -0AB") << "«-0AB» no es una palabra";
        QTest::newRow("Pronto: a 0x prefix") << false << QByteArray("0000 006D 0001 0000 0156 0xAB") << "«0xAB» no es una palabra";
        QTest::newRow("Pronto: a plus sign") << false << QByteArray("0000 006D 0001 0000 +156 00AB") << "«+156» no es una palabra";
        QTest::newRow("Pronto: more pairs than words") << false << QByteArray("0000 006D 0001 FFFF 0156 00AB") << "El número de pares";
        QTest::newRow("Pronto: no pair at all") << false << QByteArray("0000 006D 0000 0000") << "El número de pares";
        QTest::newRow("Pronto: not learned") << false << QByteArray("0100 006D 0001 0000 0156 00AB") << "No es un código aprendido";
        QTest::newRow("LIRC: no raw codes") << true << QByteArray("begin remote\n name x\n begin codes\n end codes\nend remote\n")
                                            << "flags RAW_CODES";
        QTest::newRow("LIRC: ends in a space") << true
            << QByteArray("begin remote\nflags RAW_CODES\nbegin raw_codes\nname a\n100 200\nend raw_codes\nend remote\n")
            << "que acabe en marca";
        QTest::newRow("LIRC: a word among the durations") << true
            << QByteArray("begin remote\nflags RAW_CODES\nbegin raw_codes\nname a\n100 x 200\nend raw_codes\nend remote\n")
            << "«x» no es una duración";
    }
    void readErrors()
    {
        QFETCH(bool, lirc);
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        const analyser::ReadCode r = lirc ? analyser::ReadLirc(text) : analyser::ReadPronto(text);
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains(error), qPrintable(r.error));
    }

    // A write that cannot happen says why and leaves nothing behind.
    void failedWrite()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("missing/a.csv"));
        const fileio::WriteResult result = analyser::WriteFileContents(path, "x");
        QVERIFY(!result.ok);
        QVERIFY(!result.error.isEmpty());
        QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestCaptureExport)
#include "tst_captureexport.moc"
