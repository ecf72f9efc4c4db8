// meter-log --decode as a script runs it: the real program on capture files in a temporary
// folder, the decoding on standard output, the export by the name's suffix.

#include "analyser/captureexport.h"
#include "analyser/capturefile.h"
#include "tests/analyser/irframes.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace irframes;

namespace {

struct Result
{
    int exitCode = -1;
    QString out, err;
};

Result run(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(METER_LOG_PATH), args);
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

analyser::DurationArray durationsOf(const Train &t)
{
    analyser::DurationArray d {};
    for (qsizetype i = 0; i < t.size() && i < 96; ++i)
        d[std::size_t(i + 1)] = t.at(i);
    return d;
}

} // namespace

class TestMeterLogDecode : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString capture(const QString &name, const Train &t)
    {
        const QString path = m_dir.filePath(name);
        return analyser::WriteCaptureFile(path, durationsOf(t)).ok ? path : QString();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Every family is tried, infrared and 433 MHz: a file does not say its input.
    void decodes_data()
    {
        QTest::addColumn<Train>("train");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("text");
        QTest::newRow("NEC with a repeat") << nec(0x10, 0x5A) + gap(40000) + necRepeat() << 0
            << "Protocolo: NEC\nDirección: 16 (0x10)\nComando: 90 (0x5A)\nRepeticiones: 1\nPulsos: 1 a 67\n";
        QTest::newRow("RC-6 mode 6A") << rc6a(true, 0x800F, 0x04, 0x0C) << 0
            << QStringLiteral("Protocolo: RC-6, modo 6A de 32 bits\nCliente: 32783 (0x800F)\nDirección: 4 (0x04)\n"
                              "Comando: 12 (0x0C)\nConmutación: 1\nPulsos: 1 a %1\n").arg(rc6a(true, 0x800F, 0x04, 0x0C).size());
        QTest::newRow("EV1527 on no named input") << rf(0x12345 << 4 | 0x6, 350, 2).mid(0, 96) << 0
            << "Protocolo: EV1527 (433 MHz, código fijo)\nCódigo: 74565 (0x12345)\nDatos: 6 (0x6)\nPeriodo T: 350 µs\n"
               "Repeticiones: 1 (1 cortada por el borde de la captura)\nPulsos: 1 a 49\n";
        QTest::newRow("nothing recognised: both reasons") << Train(96, 100) << 1
            << "Protocolo: no reconocido\nMotivo: Ningún pulso abre una trama (el pulso 1 dura 100 µs)";
    }
    void decodes()
    {
        QFETCH(Train, train);
        QFETCH(int, exitCode);
        QFETCH(QString, text);
        const Result r = run({QStringLiteral("--decode"), capture(QStringLiteral("c.txt"), train)});
        QVERIFY2(r.exitCode == exitCode, qPrintable(r.err));
        QVERIFY2(r.out.startsWith(text), qPrintable(r.out));
        if (exitCode == 1)
            QVERIFY2(r.out.contains(QStringLiteral("\nRF 433 MHz: Ninguna trama de 433 MHz")), qPrintable(r.out));
        QCOMPARE(r.err, QString());
    }

    // The export the suffix names, byte for byte what the window writes; nothing is exported
    // when the format cannot hold the capture, and an unknown suffix is a usage error.
    void exports_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("format");
        for (const analyser::ExportWriter &w : analyser::ExportWriters())
            QTest::newRow(w.suffix.data()) << QStringLiteral("salida") + QString(w.suffix) << int(w.format);
    }
    void exports()
    {
        QFETCH(QString, name);
        QFETCH(int, format);
        const Train t = nec(0x04, 0x08);
        const QString out = m_dir.filePath(name);
        const Result r = run({QStringLiteral("--decode"), capture(QStringLiteral("n.txt"), t), QStringLiteral("--export"), out});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<analyser::Pulse> pulses = analyser::ListPulses(durationsOf(t));
        QList<qint32> durations;
        for (const analyser::Pulse &p : pulses)
            durations << p.durationUs;
        QCOMPARE(f.readAll(), analyser::FormatExport(analyser::ExportFormat(format), pulses,
                                                     analyser::DecodeAny(durations, analyser::kIrEndsInSilence)));
    }

    void failures_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message"); // a pattern
        const QString bad = m_dir.filePath(QStringLiteral("mala.txt"));
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("12\r\nabc\r\n");
        f.close();
        const QString nec = capture(QStringLiteral("nec.txt"), irframes::nec(1, 2));
        const QString huge = capture(QStringLiteral("largo.txt"), Train {2000000, 100, 300});
        QTest::newRow("missing file") << QStringList {"--decode", m_dir.filePath(QStringLiteral("no-hay.txt"))} << 2
                                      << "meter-log: " + m_dir.filePath(QStringLiteral("no-hay.txt")) + ": ";
        QTest::newRow("not a capture file") << QStringList {"--decode", bad} << 2 << "meter-log: " + bad + ": ";
        QTest::newRow("--export without --decode") << QStringList {"--export", "x.vcd"} << 2 << "--export solo vale con --decode";
        QTest::newRow("unknown suffix") << QStringList {"--decode", nec, "--export", "x.wav"} << 2
                                        << "--export: «x.wav» no acaba en ninguna de las extensiones .csv, .vcd, .txt, .pronto, .lircd.conf";
        QTest::newRow("a port too") << QStringList {"--decode", nec, "COM1"} << 2 << "con --decode no hay puerto";
        QTest::newRow("a live option") << QStringList {"--decode", nec, "--count", "3"} << 2 << "--count no vale con --decode";
        QTest::newRow("an outlet") << QStringList {"--decode", nec, "--mqtt", "mqtt://127.0.0.1/x"} << 2 << "--mqtt no vale con --decode";
        QTest::newRow("beyond Pronto's words") << QStringList {"--decode", huge, "--export", m_dir.filePath(QStringLiteral("l.pronto"))}
                                               << 1 << "no cabe en Pronto Hex";
        QTest::newRow("a folder that is not there")
            << QStringList {"--decode", nec, "--export", m_dir.filePath(QStringLiteral("no/x.vcd"))} << 1
            << "no se ha podido exportar a .*: (No existe el archivo o la carpeta|No hay ningún fichero o directorio)";
    }
    void failures()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const Result r = run(args);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.contains(QRegularExpression(message)) && r.err.count(u'\n') == 1, qPrintable(r.err));
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("l.pronto"))));
    }
};

QTEST_GUILESS_MAIN(TestMeterLogDecode)
#include "tst_meterlogdecode.moc"
