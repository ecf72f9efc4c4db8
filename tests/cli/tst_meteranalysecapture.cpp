// meter-log --analyse-capture as a user runs it, and its flex decoder line run by rtl_433 on the
// pulse data that meter-log --decode --export writes of the same capture.

#include "analyser/capturefile.h"
#include "tests/common/signals.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using testsignals::Train;

namespace {

// The outcome of one program run, of meter-log or of rtl_433. Left at its defaults when the
// program did not start or did not end in time.
struct Result
{
    int exitCode = -1;
    QString out, err;
};

// Takes the program as an argument because the tests run two of them. It blocks for up to 30 s,
// and a crash or a timeout gives exit code -1, which no row expects.
Result run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    Result r;
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

Result meterLog(const QStringList &args)
{
    return run(QStringLiteral(METER_LOG_PATH), args);
}

} // namespace

// Checks the capture analysis in two steps. A synthetic pulse train is written as a capture file
// and analysed, and fixed lines of the report are compared. Then the flex decoder line of that
// report is given to rtl_433 with the pulse data exported from the same capture, and the bits of
// both programs must agree. The other tests cover bad arguments and a bad file, which must end
// with code 2.
class TestMeterAnalyseCapture : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // A failure rather than a skip, so a machine without rtl_433 cannot pass with the decoder
        // line unchecked.
        if (QStandardPaths::findExecutable(QStringLiteral("rtl_433")).isEmpty())
            QFAIL("rtl_433 is not installed (Debian package rtl-433): the flex decoder line is checked with it");
    }

    void analyse_data()
    {
        QTest::addColumn<Train>("train");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("lines");
        using namespace testsignals;
        // The expected bits are the code inverted: 5A5A5A becomes a5a5a5, and the 25th bit, a 1,
        // fills the last hex digit from the left and gives 8.
        QTest::newRow("433 MHz code") << repeated(ev1527(0x5A5A5A), 2, 0).mid(0, 96) << 0
                                      << QStringList {QStringLiteral("Protocolo: EV1527 (433 MHz, código fijo)"),
                                                      QStringLiteral("Modulación: anchura de pulsos (PWM)"),
                                                      QStringLiteral("Bits 1: {25}a5a5a58")};
        // Each byte goes out lowest bit first and is followed by its inverse: 0x04 reads as 20
        // then df, 0x08 as 10 then ef.
        QTest::newRow("NEC") << nec(0x04, 0x08) << 0
                             << QStringList {QStringLiteral("Protocolo: NEC"),
                                             QStringLiteral("Modulación: posición de pulsos (PPM)"),
                                             QStringLiteral("Bits 1: {32}20df10ef"),
                                             QStringLiteral("IRP (portadora 38 kHz, la de la familia NEC): "
                                                            "{38k,563,msb}<1,-1|1,-3>(16,-8,0x20DF10EF:32,1)")};
        // Equal durations carry no bits. The report is still printed, but the exit code is 1.
        QTest::newRow("no modulation") << Train(20, 400) << 1
                                       << QStringList {QStringLiteral("Protocolo: no reconocido"),
                                                       QStringLiteral("Modulación: desconocida")};
    }
    void analyse()
    {
        QFETCH(Train, train);
        QFETCH(int, exitCode);
        QFETCH(QStringList, lines);
        // Zero-filled, and the train goes in from index 1, so element 0 and the tail stay 0. The
        // train must be shorter than the array; nothing here checks it.
        analyser::DurationArray d {};
        for (qsizetype i = 0; i < train.size(); ++i)
            d[std::size_t(i + 1)] = train[i];
        const QString capture = m_dir.filePath(QStringLiteral("captura.txt"));
        QVERIFY(analyser::WriteCaptureFile(capture, d).ok);

        const Result r = meterLog({QStringLiteral("--analyse-capture"), capture});
        QCOMPARE(r.exitCode, exitCode);
        const QStringList out = r.out.split(u'\n');
        for (const QString &line : lines)
            QVERIFY2(out.contains(line), qPrintable(r.out));
        // An unrecognised capture has nothing to compare with rtl_433.
        if (exitCode != 0)
            return;

        // MultilineOption lets ^ and $ match at each line of the report. The text between the
        // quotes is what a shell would pass on, and is used as it stands.
        const QRegularExpressionMatch flex = QRegularExpression(QStringLiteral("^rtl_433: -X '([^']*)'$"),
                                                                QRegularExpression::MultilineOption)
                                                 .match(r.out);
        QVERIFY2(flex.hasMatch(), qPrintable(r.out));
        const QString ook = m_dir.filePath(QStringLiteral("captura.ook"));
        QVERIFY(meterLog({QStringLiteral("--decode"), capture, QStringLiteral("--export"), ook}).exitCode == 0);
        // -R 0 turns off the built-in decoders, so the rows in the JSON come only from the -X
        // decoder under test.
        const Result rtl = run(QStandardPaths::findExecutable(QStringLiteral("rtl_433")),
                               {QStringLiteral("-r"), ook, QStringLiteral("-R"), QStringLiteral("0"), QStringLiteral("-X"),
                                flex.captured(1), QStringLiteral("-F"), QStringLiteral("json")});
        QCOMPARE(rtl.exitCode, 0);
        QStringList theirs, ours;
        static const QRegularExpression row(QStringLiteral("\"len\" : (\\d+), \"data\" : \"([0-9a-f]*)\""));
        for (auto it = row.globalMatch(rtl.out); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // Rows of length 0 hold no bits and have no counterpart in the report.
            if (m.captured(1).toInt() > 0)
                theirs << QStringLiteral("{%1}%2").arg(m.captured(1), m.captured(2));
        }
        for (const QString &line : out)
            if (line.startsWith(QLatin1String("Bits ")))
                ours << line.section(QStringLiteral(": "), 1);
        // Both lists use the same form, such as {25}a5a5a58, and must agree in number and order.
        // Two empty lists would be equal, hence the first condition.
        QVERIFY2(!ours.isEmpty() && theirs == ours, qPrintable(theirs.join(u' ') + QStringLiteral(" / ") + ours.join(u' ')));
    }

    void errors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("no such file") << QStringList {QStringLiteral("--analyse-capture"), QStringLiteral("/nonexistent/c.txt")}
                                      << 2 << QStringLiteral("no es un archivo normal");
        QTest::newRow("a port too") << QStringList {QStringLiteral("--analyse-capture"), QStringLiteral("c.txt"), QStringLiteral("COM1")}
                                    << 2 << QStringLiteral("con --analyse-capture no hay puerto: sobra «COM1»");
        QTest::newRow("with --decode") << QStringList {QStringLiteral("--analyse-capture"), QStringLiteral("c.txt"),
                                                       QStringLiteral("--decode"), QStringLiteral("c.txt")}
                                       << 2 << QStringLiteral("--decode no vale con --analyse-capture");
    }
    void errors()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const Result r = meterLog(args);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QCOMPARE(r.out, QString());
    }

    void badCapture()
    {
        const QString bad = m_dir.filePath(QStringLiteral("mala.txt"));
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("12x\r\n");
        // Closed before the program starts, so the line has left the buffer and is in the file.
        f.close();
        const Result r = meterLog({QStringLiteral("--analyse-capture"), bad});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.startsWith(QStringLiteral("meter-log: ") + bad), qPrintable(r.err));
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestMeterAnalyseCapture)
#include "tst_meteranalysecapture.moc"
