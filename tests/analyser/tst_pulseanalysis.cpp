#include "analyser/pulseanalysis.h"
#include "tests/common/signals.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using analyser::Modulation;
using testsignals::Train;

Q_DECLARE_METATYPE(Modulation)

namespace {

constexpr qint64 kIdle = 100000;

QString rtl433()
{
    return QStandardPaths::findExecutable(QStringLiteral("rtl_433"));
}

struct Run
{
    bool ok = false;
    QByteArray out;
    QByteArray err;
};

Run runRtl433(const QStringList &arguments)
{
    Run r;
    QProcess p;
    p.start(rtl433(), arguments);
    // The watchdog: a file of a few hundred pulses takes rtl_433 milliseconds.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.ok = p.exitStatus() == QProcess::NormalExit;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

QString writeOok(const QTemporaryDir &dir, const Train &t, const analyser::SignalAnalysis &a)
{
    const QString path = dir.filePath(QStringLiteral("senal.ook"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(analyser::FormatOokPulses(t, kIdle, a.resetUs)) < 0)
        return {};
    return path;
}

} // namespace

class TestPulseAnalysis : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (rtl433().isEmpty())
            QFAIL("rtl_433 is not installed (Debian package rtl-433): the flex decoder rows need it");
    }

    void table_data()
    {
        QTest::addColumn<Train>("train");
        QTest::addColumn<Modulation>("modulation");
        QTest::addColumn<int>("shortUs");
        QTest::addColumn<int>("longUs");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<bool>("askAnalyser"); // rtl_433 -A reads the same modulation

        using namespace testsignals;
        // rtl_433 reads a short pulse as 1: the code's complement, and the sync's mark as a 25th bit.
        QTest::newRow("PWM: 433 MHz code, 3 frames") << repeated(ev1527(0xA5C3F1), 3, 0) << Modulation::PulseWidth
                                                     << 350 << 1050
                                                     << QStringList(3, QStringLiteral("{25}5a3c0e8")) << true;
        QTest::newRow("PWM: 433 MHz code, jitter 8 %") << jittered(repeated(ev1527(0x123456, 420), 2, 0), 8)
                                                       << Modulation::PulseWidth << 420 << 1260
                                                       << QStringList(2, QStringLiteral("{25}edcba98")) << true;
        QTest::newRow("PWM: SIRC-12 with its leader, 3 frames") << repeated(sirc12(1, 0x15), 3, 25000)
                                                                << Modulation::PulseWidth << 600 << 1200
                                                                << QStringList(3, QStringLiteral("{12}56f")) << false;
        QTest::newRow("PPM: no leader, 3 frames") << repeated(ppm(0xA5C3F1, 24), 3, 8000) << Modulation::PulsePosition
                                                  << 1000 << 2000
                                                  << QStringList(3, QStringLiteral("{24}a5c3f1")) << true;
        QTest::newRow("PPM: NEC frame and repeat code")
            << repeated(nec(0x04, 0x08), 1, 0) + Train {40000, 9000, 2250, 563} << Modulation::PulsePosition << 563
            << 1689 << QStringList { QStringLiteral("{32}20df10ef") } << false;
        QTest::newRow("PPM: NEC, jitter 10 %") << jittered(repeated(nec(0x20, 0xDF), 2, 40000), 10)
                                               << Modulation::PulsePosition << 563 << 1689
                                               << QStringList(2, QStringLiteral("{32}04fbfb04")) << false;
        // rtl_433's zero-bit Manchester reads a mark then a space as 1: RC-5's bits inverted.
        QTest::newRow("Manchester: RC-5 frame") << rc5(false, 5, 53) << Modulation::Manchester << 889 << 0
                                                << QStringList { QStringLiteral("{14}3a28") } << true;
        QTest::newRow("Manchester: RC-5, 2 frames") << repeated(rc5(true, 0, 12), 2, 89000 - 25000)
                                                    << Modulation::Manchester << 889 << 0
                                                    << QStringList(2, QStringLiteral("{14}1fcc")) << false;
        QTest::newRow("unknown: one width") << Train(40, 500) << Modulation::Unknown << 0 << 0 << QStringList() << false;
        QTest::newRow("unknown: three widths") << Train {300, 300, 900, 300, 2700, 300, 300, 900, 900, 2700, 2700, 300}
                                               << Modulation::Unknown << 0 << 0 << QStringList() << false;
        QTest::newRow("unknown: too few") << Train {9000, 4500, 560} << Modulation::Unknown << 0 << 0 << QStringList()
                                          << false;
    }

    // The analysis, then rtl_433 on the same pulses with the decoder line it gives: the same rows.
    void table()
    {
        QFETCH(Train, train);
        QFETCH(Modulation, modulation);
        QFETCH(int, shortUs);
        QFETCH(int, longUs);
        QFETCH(QStringList, rows);
        QFETCH(bool, askAnalyser);

        const analyser::SignalAnalysis a = analyser::AnalyseSignal(train, kIdle);
        QCOMPARE(a.modulation, modulation);
        if (modulation == Modulation::Unknown) {
            QVERIFY(!a.reason.isEmpty());
            QVERIFY(analyser::FlexDecoderLine(a, QStringLiteral("x")).isEmpty());
            QVERIFY(analyser::SignalAnalysisText(a, 38000, QStringLiteral("38 kHz")).contains(a.reason));
            return;
        }
        QVERIFY(std::abs(a.shortUs - shortUs) <= shortUs / 10);
        QVERIFY(std::abs(a.longUs - longUs) <= longUs / 10 + 1);
        QCOMPARE(QStringList(a.rows), rows);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = writeOok(dir, train, a);
        QVERIFY(!file.isEmpty());
        const QString flex = analyser::FlexDecoderLine(a, QStringLiteral("captura"));
        const Run x = runRtl433({QStringLiteral("-r"), file, QStringLiteral("-R"), QStringLiteral("0"),
                                 QStringLiteral("-X"), flex, QStringLiteral("-F"), QStringLiteral("json")});
        QVERIFY2(x.ok, x.err.constData());
        // Not parsed as JSON: rtl_433 22.11 writes the codes of empty rows as {0}, unquoted.
        QStringList seen;
        static const QRegularExpression row(QStringLiteral("\"len\" : (\\d+), \"data\" : \"([0-9a-f]*)\""));
        for (auto it = row.globalMatch(QString::fromUtf8(x.out)); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (m.captured(1).toInt() > 0)
                seen << QStringLiteral("{%1}%2").arg(m.captured(1), m.captured(2));
        }
        QVERIFY2(seen == rows, qPrintable(flex + QStringLiteral(" gives ") + seen.join(u' ')));

        if (!askAnalyser)
            return;
        const Run an = runRtl433({QStringLiteral("-r"), file, QStringLiteral("-R"), QStringLiteral("0"),
                                  QStringLiteral("-A")});
        QVERIFY2(an.ok, an.err.constData());
        const QString report = QString::fromUtf8(an.out + an.err);
        const QRegularExpressionMatch m
            = QRegularExpression(QStringLiteral("Use a flex decoder with -X '([^']*)'")).match(report);
        QVERIFY2(m.hasMatch(), qPrintable(report));
        const auto field = [&](const QString &key) {
            const QRegularExpressionMatch f
                = QRegularExpression(QStringLiteral("(?:^|,)%1=([^,]*)").arg(key)).match(m.captured(1));
            return f.captured(1);
        };
        QCOMPARE(field(QStringLiteral("m")), analyser::FlexModulationName(a.modulation));
        const auto within10 = [](double theirs, double ours) { return std::abs(theirs - ours) <= 0.1 * ours; };
        QVERIFY2(within10(field(QStringLiteral("s")).toDouble(), a.shortUs), qPrintable(m.captured(1)));
        if (a.longUs > 0)
            QVERIFY2(within10(field(QStringLiteral("l")).toDouble(), a.longUs), qPrintable(m.captured(1)));
    }

    void text()
    {
        const analyser::SignalAnalysis a = analyser::AnalyseSignal(
            testsignals::repeated(testsignals::nec(0x04, 0x08), 2, 40000), kIdle);
        const QString t = analyser::SignalAnalysisText(a, 38000, QStringLiteral("38 kHz, de la familia"));
        QVERIFY2(t.startsWith(QStringLiteral("Modulación: posición de pulsos (PPM)\nMarcas: 563 \u00B5s \u00D766\n"
                                             "Espacios: 563 \u00B5s \u00D732, 1688 \u00B5s \u00D732\n"
                                             "Cabecera: marca 9000 \u00B5s \u00D72; espacio 4500 \u00B5s \u00D72\n"
                                             "Separación entre tramas: 40000 \u00B5s \u00D71\nTramas: 2\n"
                                             "Bits 1: {32}20df10ef\nBits 2: {32}20df10ef\n")),
                 qPrintable(t));
        QVERIFY2(t.endsWith(QStringLiteral("IRP (portadora 38 kHz, de la familia): "
                                           "{38k,563,msb}<1,-1|1,-3>(16,-8,0x20DF10EF:32,1,-40m)")),
                 qPrintable(t));
    }
};

QTEST_GUILESS_MAIN(TestPulseAnalysis)
#include "tst_pulseanalysis.moc"
