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
        QCOMPARE(analyser::FormatPulseSpace(pulses), QByteArray("pulse 150\nspace 30\n"));
        QVERIFY(analyser::FormatVcd(pulses).endsWith("$dumpvars\n1!\n$end\n#150\n0!\n#180\n1!\n"));

        // A first entry of no length starts the signal low.
        const QList<analyser::Pulse> lowFirst = analyser::ListPulses(durationsOf({0, 40, 10}));
        QCOMPARE(analyser::FormatPulseSpace(lowFirst), QByteArray("space 40\npulse 10\n"));
        QVERIFY(analyser::FormatVcd(lowFirst).endsWith("$dumpvars\n0!\n$end\n#40\n1!\n#50\n0!\n"));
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
        QTest::newRow("other suffix: the filter") << "/t/mando.ir" << ExportFormat::Csv << ExportFormat::Csv;
    }
    void formatFromName()
    {
        QFETCH(QString, path);
        QFETCH(ExportFormat, chosen);
        QFETCH(ExportFormat, format);
        QCOMPARE(analyser::ExportFormatFor(path, chosen), format);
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
