// The exports read by the outside tools they are made for: LIRC's irsimreceive names the button
// from the exported remote and pulse/space file, sigrok's decoders find the fields in the VCD, and
// the NEC Pronto matches a published code of the same device and function.
#include "analyser/captureexport.h"
#include "analyser/capturefile.h"
#include "analyser/irdecode.h"
#include "tests/analyser/irframes.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace irframes;

namespace {

constexpr int kToolWatchdogMs = 30000;

struct Exported
{
    QList<analyser::Pulse> pulses;
    analyser::IrResult decoded;
};

Exported decode(const Train &train)
{
    analyser::DurationArray d {};
    for (qsizetype i = 0; i < train.size() && i < 96; ++i)
        d[std::size_t(i + 1)] = train.at(i);
    Exported e;
    e.pulses = analyser::ListPulses(d);
    QList<qint32> durations;
    for (const analyser::Pulse &p : e.pulses)
        durations << p.durationUs;
    e.decoded = analyser::DecodeAny(durations, analyser::kIrEndsInSilence);
    return e;
}

// The tool's standard output; a missing tool or one that hangs fails the test saying so.
QString run(const QString &program, const QStringList &arguments, const QString &package, const QString &home)
{
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        QTest::qFail(qPrintable(QStringLiteral("%1 is missing: install Debian's %2 (scripts/setup does)").arg(program, package)),
                     __FILE__, __LINE__);
        return {};
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // irsimreceive keeps its log in the cache folder.
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home);
    env.insert(QStringLiteral("HOME"), home);
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    if (!p.waitForFinished(kToolWatchdogMs)) {
        p.kill();
        p.waitForFinished();
        QTest::qFail(qPrintable(program + QStringLiteral(" did not finish")), __FILE__, __LINE__);
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
}

QString writeExport(const QTemporaryDir &dir, const QString &name, analyser::ExportFormat format, const Exported &e)
{
    const QString path = dir.filePath(name);
    const fileio::WriteResult written = analyser::WriteFileContents(path, analyser::FormatExport(format, e.pulses, e.decoded));
    return written.ok ? path : QString();
}

} // namespace

class TestExportTools : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every infrared family as LIRC sees it: the pulse/space file of a capture through the exported
    // remote of the same capture gives the button's name once.
    void lircNamesTheButton_data()
    {
        QTest::addColumn<Train>("train");
        QTest::addColumn<QString>("name");
        QTest::newRow("NEC") << nec(0x10, 0x5A) << "NEC_0x5A";
        QTest::newRow("NEC and a repeat code") << nec(0x04, 0x08) + gap(40000) + necRepeat() << "NEC_0x08";
        QTest::newRow("NEC extended") << necBits(0x5583 | 0x91u << 16 | 0x6Eu << 24) << "NECext_0x91";
        QTest::newRow("RC-5") << rc5(true, true, 5, 12) << "RC5_0x0C";
        QTest::newRow("RC-6 mode 0") << rc6(false, 0x1F, 0x0C) << "RC6_0x0C";
        QTest::newRow("RC-6 mode 6A") << rc6a(true, 0x800F, 0x04, 0x0C) << "RC6A_0x0C";
        QTest::newRow("SIRC 12") << sirc(12, 21 | 1u << 7) << "SIRC12_0x15";
        QTest::newRow("SIRC 15") << sirc(15, 0x3A | 0xA4u << 7) << "SIRC15_0x3A";
        QTest::newRow("SIRC 20") << sirc(20, 0x39 | 0x1Au << 7 | 0x5Cu << 12) << "SIRC20_0x39";
        QTest::newRow("Samsung") << samsung(0x07, 0x02) << "Samsung32_0x02";
        QTest::newRow("JVC") << jvc(0x03, 0x17) << "JVC_0x17";
        QTest::newRow("Sharp and its twin") << sharp(1, 0x11) << "Sharp_0x11";
        QTest::newRow("EV1527 (433 MHz)") << rf(0x12345 << 4 | 0x6, 350, 1).mid(0, 96) << "EV1527_0x12345_0x6";
    }
    void lircNamesTheButton()
    {
        QFETCH(Train, train);
        QFETCH(QString, name);
        const Exported e = decode(train);
        QVERIFY2(e.decoded.recognised(), qPrintable(e.decoded.reason));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString conf = writeExport(dir, QStringLiteral("mando.lircd.conf"), analyser::ExportFormat::Lirc, e);
        const QString pulses = writeExport(dir, QStringLiteral("captura.txt"), analyser::ExportFormat::PulseSpace, e);
        QVERIFY(!conf.isEmpty() && !pulses.isEmpty());
        const QString out = run(QStringLiteral("irsimreceive"), {conf, pulses}, QStringLiteral("lirc"), dir.path());
        QCOMPARE(out.count(QStringLiteral(" 00 ") + name + QStringLiteral(" captura")), 1);
    }

    // sigrok's infrared decoders on the VCD export, told that a mark is the high level (the
    // export draws it as the plot does; a receiver module's output would be active low).
    void sigrokFindsTheFields_data()
    {
        QTest::addColumn<Train>("train");
        QTest::addColumn<QString>("decoder");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("NEC") << nec(0x10, 0x5A) + gap(40000) + necRepeat() << "ir_nec"
                             << QStringList {"Address: 0x10", "Command: 0x5A", "Command#: 0xA5", "Repeat code"};
        // sigrok's ir_nec knows no extended NEC: it stops at an address byte whose inverse does
        // not follow, so only the leader and the first address byte can be compared.
        QTest::newRow("NEC extended") << necBits(0x5583 | 0x91u << 16 | 0x6Eu << 24) << "ir_nec"
                                      << QStringList {"Leader code", "Address: 0x83"};
        QTest::newRow("RC-5") << rc5(true, true, 5, 12) << "ir_rc5"
                              << QStringList {"Togglebit: 1", "Address: 5 ", "Command: 12 "};
        QTest::newRow("RC-6 mode 0") << rc6(true, 0x1F, 0x0C) << "ir_rc6"
                                     << QStringList {"Field: 0", "Toggle: 1", "Address: 1F", "Data: 0C"};
        // sigrok shows mode 6A's 32 bits as two raw halves: the customer code, then toggle, system
        // and command together (0x8000 | 0x04 << 8 | 0x0C); its "Toggle" is the trailer bit.
        QTest::newRow("RC-6 mode 6A") << rc6a(true, 0x800F, 0x04, 0x0C) << "ir_rc6"
                                      << QStringList {"Field: 6", "Address: 800F", "Data: 840C"};
    }
    void sigrokFindsTheFields()
    {
        QFETCH(Train, train);
        QFETCH(QString, decoder);
        QFETCH(QStringList, fields);
        const Exported e = decode(train);
        QVERIFY2(e.decoded.recognised(), qPrintable(e.decoded.reason));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString vcd = writeExport(dir, QStringLiteral("captura.vcd"), analyser::ExportFormat::Vcd, e);
        QVERIFY(!vcd.isEmpty());
        const QString out = run(QStringLiteral("sigrok-cli"),
                                {QStringLiteral("-i"), vcd, QStringLiteral("-P"),
                                 decoder + QStringLiteral(":ir=senal:polarity=active-high"), QStringLiteral("-A"),
                                 decoder + QStringLiteral("=fields")},
                                QStringLiteral("sigrok-cli"), dir.path());
        for (const QString &field : fields)
            QVERIFY2(out.contains(field), qPrintable(field + QStringLiteral(" not in:\n") + out));
    }

    // A published NEC code (Epson projector, discrete off: device 131.85, function 145), the same
    // key built from the protocol's timing and exported: the same bits, the frame once and the
    // repeat burst repeated, each within a carrier period, and each part's period within 4 %
    // (the published code comes from a generator that reckons 110 ms at word 0x6D).
    void necProntoAsPublished()
    {
        const QByteArray published
            = "0000 006D 0022 0002 0157 00AC 0015 0041 0015 0041 0015 0016 0015 0016 0015 0016 0015 0016 0015 0016 "
              "0015 0041 0015 0041 0015 0016 0015 0041 0015 0016 0015 0041 0015 0016 0015 0041 0015 0016 0015 0041 "
              "0015 0016 0015 0016 0015 0016 0015 0041 0015 0016 0015 0016 0015 0041 0015 0016 0015 0041 0015 0041 "
              "0015 0041 0015 0016 0015 0041 0015 0041 0015 0016 0015 0689 0157 0056 0015 0E94";
        const Exported e = decode(necBits(0x5583 | 0x91u << 16 | 0x6Eu << 24));
        QCOMPARE(e.decoded.protocol, analyser::IrProtocol::NecExtended);
        const QByteArray ours = analyser::FormatExport(analyser::ExportFormat::Pronto, e.pulses, e.decoded).trimmed();
        const QList<QByteArray> want = published.split(' '), got = ours.split(' ');
        QCOMPARE(got.size(), want.size());
        QCOMPARE(got.mid(0, 4), want.mid(0, 4));
        const analyser::ReadCode a = analyser::ReadPronto(published), b = analyser::ReadPronto(ours);
        QVERIFY(a.ok && b.ok);
        QCOMPARE(b.repeatFrom, a.repeatFrom);
        const double period = 1e6 / a.carrierHz;
        const auto partSum = [](const QList<qint32> &d, qsizetype from, qsizetype to) {
            qint64 s = 0;
            for (qsizetype i = from; i < to; ++i)
                s += d.at(i);
            return double(s);
        };
        for (qsizetype i = 0; i < a.durationsUs.size(); ++i) {
            if (i == a.repeatFrom - 1 || i == a.durationsUs.size() - 1)
                continue; // the lead-outs, compared as periods below
            QVERIFY2(qAbs(a.durationsUs.at(i) - b.durationsUs.at(i)) <= period * 1.5,
                     qPrintable(QStringLiteral("word %1: %2 against %3 µs").arg(i + 4).arg(b.durationsUs.at(i)).arg(a.durationsUs.at(i))));
        }
        for (const auto &[from, to] : {std::pair<qsizetype, qsizetype> {0, a.repeatFrom}, {a.repeatFrom, a.durationsUs.size()}}) {
            const double mine = partSum(b.durationsUs, from, to), theirs = partSum(a.durationsUs, from, to);
            QVERIFY2(qAbs(mine - theirs) <= theirs * 0.04, qPrintable(QStringLiteral("%1 against %2 µs").arg(mine).arg(theirs)));
            QVERIFY2(qAbs(mine - 108000) <= 108000 * 0.01, qPrintable(QStringLiteral("%1 µs, not 108 ms").arg(mine)));
        }
    }
};

QTEST_GUILESS_MAIN(TestExportTools)
#include "tst_exporttools.moc"
