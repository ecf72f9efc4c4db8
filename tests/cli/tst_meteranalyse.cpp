// meter-log --analyse as a user runs it: the real program on recordings in a temporary folder.

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

// Runs the program at METER_LOG_PATH on files this test makes and checks its exit code, its
// standard output line by line and its messages. The tests share one path: recording() builds the
// CSV bytes, or the test builds its own, write() stores them in the folder m_dir, and run() starts
// the program and collects a Result. Qt Test calls initTestCase() first, so a folder that could
// not be made stops the run there. The folder is shared by the whole class, so tests use different
// file names, while the rows of one test overwrite the same file.
class TestMeterAnalyse : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void analysesEitherEncoding_data();
    void analysesEitherEncoding();
    void driftAndWideIntervals();
    void severalModes();
    void deadTimeFloorAndPlan();
    void otherToolsData();
    void unreadableFile_data();
    void unreadableFile();
    void usageErrors_data();
    void usageErrors();

private:
    // Made with the test object and removed with its contents when that object is destroyed, so no
    // test deletes its files.
    QTemporaryDir m_dir;
};

namespace {

// What one run left behind. The defaults describe a run that gave no usable result, and run()
// returns them untouched in that case.
struct Result
{
    // The tests expect 0 or 2, so -1 fails whichever comparison comes next.
    int exitCode = -1;
    QString out, err;
};

// Blocks until the program ends, for at most 30 s. Nothing in this process has to answer the
// program meanwhile, so no event loop is needed.
Result run(const QStringList &args)
{
    QProcess p;
    // The arguments go as a list, without a shell, so spaces or accents in a path or mode name
    // need no quoting.
    p.start(QStringLiteral(METER_LOG_PATH), args);
    Result r;
    // Also false when the program could not be started, so a wrong METER_LOG_PATH shows up as exit
    // code -1.
    if (!p.waitForFinished(30000)) {
        p.kill();
        // The killed process has to be waited for before p is destroyed at the return.
        p.waitForFinished();
        return r;
    }
    // After a crash QProcess's exit code means nothing, so it is replaced by -1 and cannot pass
    // for a real status.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// n readings 110 ms apart around 10.7 MHz, a 13 Hz pseudo-random spread; drift Hz per reading.
QByteArray recording(int n, bool latin1, double drift = 0)
{
    // The header is plain ASCII, so its bytes are the same in both encodings; only the mode name
    // in the lines below differs.
    QByteArray out = "hora,modo,valor,unidad,lectura,unidad_lectura\r\n";
    for (int i = 0; i < n; ++i) {
        // Local time at +01:00: the UTC clock an hour on.
        const QDateTime t = QDateTime::fromMSecsSinceEpoch(1766372400000 + 3600000 + 110 * qint64(i), QTimeZone::utc());
        // The display text is quoted because it holds a comma. The spread repeats every 13
        // readings: i = 0, 1, 2 add 0, 2, 4 Hz and i = 7 adds 1 Hz, because 55433 % 13 = 1.
        // Without drift the values are whole hertz, written as 10700001.000; with a drift of 0.01,
        // reading 7 becomes 10700001.070.
        const QString line = QStringLiteral("%1+01:00,Frecuencímetro,%2,Hz,\"10,7\",MHz.")
                                 .arg(t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")))
                                 .arg(10700000 + (i * 7919) % 13 + drift * i, 0, 'f', 3);
        // The í of the mode name is one byte in Latin-1 and two in UTF-8, the one difference
        // between the two forms.
        out += (latin1 ? line.toLatin1() : line.toUtf8()) + "\r\n";
    }
    return out;
}

// Replaces a file of the same name and returns the path even if it could not be opened; the
// program then finds no such file and the test fails on its exit code.
QString write(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    // f is closed, and so flushed, on leaving the function, before the caller can start the
    // program on the path.
    return path;
}

} // namespace

void TestMeterAnalyse::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestMeterAnalyse::analysesEitherEncoding_data()
{
    QTest::addColumn<bool>("latin1");
    QTest::newRow("UTF-8") << false;
    QTest::newRow("Latin-1 of earlier versions") << true;
}

void TestMeterAnalyse::analysesEitherEncoding()
{
    QFETCH(bool, latin1);
    // Both rows write the same readings under the same name, so the expectations below hold for
    // either encoding.
    const QString path = write(m_dir, QStringLiteral("lecturas.csv"), recording(2000, latin1));
    const Result r = run({QStringLiteral("--analyse"), path});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    // Empty lines are dropped, so the indexes used below count only lines with text.
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.at(0), QStringLiteral("lecturas: 2000"));
    QCOMPARE(lines.at(1), QStringLiteral("modo: Frecuencímetro"));
    // The readings are 110 ms apart throughout, hence 0.11 s and no gaps. The whole line has to
    // match, not a part of it.
    QVERIFY(lines.contains(QStringLiteral("tau0: 0.11 s (mediana de los intervalos), 2000 lecturas, sin huecos")));
    for (const QString &block : {QStringLiteral("desviación de Allan (ADEV), intervalo del 68 %:"),
                                 QStringLiteral("desviación de Allan modificada (MDEV), intervalo del 68 %:"),
                                 QStringLiteral("desviación de tiempo (TDEV), intervalo del 68 %:"),
                                 QStringLiteral("desviación de Hadamard (HDEV), intervalo del 68 %:")})
        QVERIFY2(lines.contains(block), qPrintable(block + u'\n' + r.out));
    // The table follows its title: column names at adev + 1, the row of the shortest tau at adev +
    // 2. The loop above has shown that the title is there, so the index is not -1.
    const qsizetype adev = lines.indexOf(QStringLiteral("desviación de Allan (ADEV), intervalo del 68 %:"));
    QCOMPARE(lines.at(adev + 1), QStringLiteral("  tau_s,desviacion_Hz,fraccion,minimo_Hz,maximo_Hz,gdl,ruido"));
    // trimmed() takes off the two-space indent, which would otherwise stay in the first field and
    // break the comparison with 0.11.
    const QStringList first = lines.at(adev + 2).trimmed().split(u',');
    QCOMPARE(first.size(), 7);
    QCOMPARE(first.at(0), QStringLiteral("0.11"));
    const double dev = first.at(1).toDouble(), low = first.at(3).toDouble(), high = first.at(4).toDouble();
    // The bounds must enclose the deviation strictly; text that is not a number converts to 0 and
    // fails here.
    QVERIFY(dev > 0 && low < dev && dev < high);
    const qsizetype tdev = lines.indexOf(QStringLiteral("desviación de tiempo (TDEV), intervalo del 68 %:"));
    // TDEV is a time, so its columns are in seconds and there is no fraction column: six names
    // against ADEV's seven.
    QCOMPARE(lines.at(tdev + 1), QStringLiteral("  tau_s,desviacion_s,minimo_s,maximo_s,gdl,ruido"));
}

void TestMeterAnalyse::driftAndWideIntervals()
{
    // 0.01 Hz a reading, 110 ms apart: 7854.5 Hz a day.
    const QString path = write(m_dir, QStringLiteral("deriva.csv"), recording(3000, false, 0.01));
    const Result r = run({QStringLiteral("--analyse"), path, QStringLiteral("--drift"), QStringLiteral("--ci95")});
    QCOMPARE(r.exitCode, 0);
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    QString drift;
    for (const QString &line : lines) {
        // The line is found by its fixed start, because the number after it comes from a fit and
        // is checked with a tolerance.
        if (line.startsWith(QStringLiteral("deriva quitada: ")))
            drift = line;
    }
    QVERIFY2(!drift.isEmpty(), qPrintable(r.out));
    // Split at spaces, field 0 is "deriva", field 1 "quitada:" and field 2 the number. Text that
    // is not a number gives 0, which makes the tolerance below 0 as well and fails.
    const double perDay = drift.section(u' ', 2, 2).toDouble();
    QVERIFY2(std::abs(perDay - 0.01 * 86400 / 0.11) < 1e-3 * perDay, qPrintable(drift)); // the spread leans a little
    QVERIFY(drift.contains(QStringLiteral(" Hz/día (")));
    // The interval is part of the title, so --ci95 shows as 95 % where a run without it prints 68
    // %.
    QVERIFY(lines.contains(QStringLiteral("desviación de Allan (ADEV), intervalo del 95 %:")));
}

// 600 readings of frequency, 300 of period, 100 of frequency again: a mode's stretches join (the
// other mode's time between them is a gap), and the rest is counted.
void TestMeterAnalyse::severalModes()
{
    QByteArray bytes = recording(600, false);
    for (int i = 0; i < 300; ++i) {
        // The index goes on from 600, so the period readings follow the frequency ones at the same
        // 110 ms step.
        const QDateTime t = QDateTime::fromMSecsSinceEpoch(1766372400000 + 3600000 + 110 * qint64(600 + i), QTimeZone::utc());
        bytes += QStringLiteral("%1+01:00,Periodo,0.00%2,s,%2,ms\r\n")
                     .arg(t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")))
                     .arg(100 + i % 7)
                     .toUtf8();
    }
    // Part 0 of the split is the header and part k is reading k - 1, so mid(901) starts at reading
    // 900, where the 300 period readings end, and leaves 100 readings.
    const QList<QByteArray> tail = recording(1000, false).split('\n').mid(901);
    for (const QByteArray &line : tail) {
        // The split took the line feed but left the carriage return, so adding the line feed
        // restores CR LF. The empty part after the last line is skipped.
        if (!line.isEmpty())
            bytes += line + '\n';
    }
    const QString path = write(m_dir, QStringLiteral("modos.csv"), bytes);

    // Without --mode the program must choose the mode with more readings: 600 + 100 of frequency
    // against 300 of period.
    const Result most = run({QStringLiteral("--analyse"), path});
    QCOMPARE(most.exitCode, 0);
    QStringList lines = most.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.at(0), QStringLiteral("lecturas: 700"));
    QCOMPARE(lines.at(1), QStringLiteral("modo: Frecuencímetro"));
    QCOMPARE(lines.at(2), QStringLiteral("fuera: 300 lecturas de otros modos quedan fuera (Periodo 300)"));
    // Between readings 599 and 900 there are 301 steps, 33.11 s, which makes two stretches; the
    // median interval stays at 0.11 s.
    QVERIFY2(lines.contains(QStringLiteral("tau0: 0.11 s (mediana de los intervalos), 700 lecturas, 2 tramos entre huecos")), qPrintable(most.out));

    // Either name the program prints, and the tab's caption, without accents or case.
    for (const QString &name : {QStringLiteral("periodo"), QStringLiteral("Periodo")}) {
        const Result period = run({QStringLiteral("--analyse"), path, QStringLiteral("--mode"), name});
        QCOMPARE(period.exitCode, 0);
        lines = period.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.at(0), QStringLiteral("lecturas: 300"));
        QCOMPARE(lines.at(1), QStringLiteral("modo: Periodo"));
        // The same file seen from the other side: the chosen mode and the one left out change
        // places, and the counts still add up to 1000.
        QCOMPARE(lines.at(2), QStringLiteral("fuera: 700 lecturas de otros modos quedan fuera (Frecuencímetro 700)"));
    }
    for (const QString &name : {QStringLiteral("FRECUENCIMETRO"), QStringLiteral("Frecuenc.")}) {
        const Result frequency = run({QStringLiteral("--analyse"), path, QStringLiteral("--mode"), name});
        QCOMPARE(frequency.exitCode, 0);
        QVERIFY(frequency.out.startsWith(QStringLiteral("lecturas: 700\n")));
    }

    // A mode the program knows but the file lacks: the message lists what the file does have. A
    // name it does not know at all, below, gets a different message.
    const Result absent = run({QStringLiteral("--analyse"), path, QStringLiteral("--mode"), QStringLiteral("Contador")});
    QCOMPARE(absent.exitCode, 2);
    QVERIFY(absent.out.isEmpty());
    QCOMPARE(absent.err, QStringLiteral("meter-log: %1: no tiene lecturas del modo «Contador»; tiene «Frecuencímetro», «Periodo»\n").arg(path));
    const Result unknown = run({QStringLiteral("--analyse"), path, QStringLiteral("--mode"), QStringLiteral("Voltímetro")});
    QCOMPARE(unknown.exitCode, 2);
    QVERIFY2(unknown.err.startsWith(QStringLiteral("meter-log: modo desconocido «Voltímetro»")), qPrintable(unknown.err));
}

// Whole hertz every 110 ms: a 1 Hz counter; with a 10 ms gate the interval is 11 gates.
void TestMeterAnalyse::deadTimeFloorAndPlan()
{
    // No drift here, because it would add decimals and the readings would no longer look like
    // those of a 1 Hz counter.
    const QString path = write(m_dir, QStringLiteral("contador.csv"), recording(3000, false));
    const Result r = run({QStringLiteral("--analyse"), path, QStringLiteral("--dead-time"), QStringLiteral("--gate"), QStringLiteral("0.01"),
                          QStringLiteral("--plan"), QStringLiteral("10"), QStringLiteral("--width"), QStringLiteral("20")});
    QCOMPARE(r.exitCode, 0);
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    // 0.11 s between readings over a gate of 0.01 s gives the ratio of 11.
    QVERIFY2(lines.contains(QStringLiteral("tiempo muerto: puerta 0.01 s, intervalo/puerta 11; la columna corregida quita el sesgo de Barnes")), qPrintable(r.out));
    const qsizetype adev = lines.indexOf(QStringLiteral("desviación de Allan (ADEV), intervalo del 68 %:"));
    QCOMPARE(lines.at(adev + 1), QStringLiteral("  tau_s,desviacion_Hz,fraccion,minimo_Hz,maximo_Hz,gdl,ruido,corregida_Hz"));
    const QStringList first = lines.at(adev + 2).trimmed().split(u',');
    // --dead-time adds the corrected deviation as an eighth column, so code that counts columns
    // must allow for seven or eight.
    QCOMPARE(first.size(), 8);
    QVERIFY(first.at(7).toDouble() > 0);
    const qsizetype floor = lines.indexOf(QStringLiteral("suelo del contador (±1 cuenta de 1 Hz, lecturas con tiempo muerto):"));
    // The floor table has to come after the ADEV table; a title that is not found gives -1 and
    // fails here too.
    QVERIFY2(floor > adev, qPrintable(r.out));
    QCOMPARE(lines.at(floor + 1), QStringLiteral("  tau_s,suelo_Hz,adev_Hz,nota"));
    for (const QString &block : {QStringLiteral("desviación total (TOTDEV), intervalo del 68 %:"),
                                 QStringLiteral("Theo1 sin sesgo (Theo1), intervalo del 68 %:"),
                                 QStringLiteral("error de tiempo máximo (MTIE), intervalo del 68 %:")})
        QVERIFY2(lines.contains(block), qPrintable(block + u'\n' + r.out));
    QString plan;
    for (const QString &line : lines) {
        if (line.startsWith(QStringLiteral("plan: ±20 % en tau = 10 s (")))
            plan = line;
    }
    // The number of readings and the recording time are computed, so only the words around them
    // are compared. If no plan line was found the text is empty and the check fails.
    QVERIFY2(plan.contains(QStringLiteral(" lecturas, ")) && plan.endsWith(QStringLiteral("h) de grabación")), qPrintable(r.out));

    // The resolution's own gate (1 s) is longer than the interval: the correction says why not.
    const Result own = run({QStringLiteral("--analyse"), path, QStringLiteral("--dead-time")});
    QVERIFY2(own.out.contains(QStringLiteral("tiempo muerto: sin corregir, la puerta es más larga que el intervalo entre lecturas")), qPrintable(own.out));
}

// NIST SP 1065's 1000-point series as the phase of another tool (its running sum, 0.5 s apart,
// second column): the fractional frequency of each interval, whose ADEV(tau0) is 0.2922319
// times 1 / tau0 = 2.
void TestMeterAnalyse::otherToolsData()
{
    // The extra point at 0 makes 1001 phase values, whose differences are the 1000 intervals the
    // report counts. The line with # must not be read as data.
    QByteArray bytes = "# t x\n0 0\n";
    quint64 n = 1234567890;
    double x = 0;
    for (int i = 0; i < 1000; ++i) {
        x += double(n) / 2147483647.0;
        // 16807 * n can pass 32 bits but stays below 2^46, so a 64-bit n holds it exactly. The sum
        // takes n before it advances, so the seed itself gives the first value.
        n = (16807 * n) % 2147483647ull;
        // 17 significant digits bring the double back unchanged. With the default 6, a sum in the
        // hundreds would lose its thousandths and miss the 1e-6 tolerance below.
        bytes += QByteArray::number(0.5 * (i + 1)) + ' ' + QByteArray::number(x, 'g', 17) + '\n';
    }
    const QString path = write(m_dir, QStringLiteral("fase.txt"), bytes);
    const Result r = run({QStringLiteral("--analyse"), path, QStringLiteral("--phase"), QStringLiteral("--tau0"), QStringLiteral("0.5"),
                          QStringLiteral("--column"), QStringLiteral("2")});
    QCOMPARE(r.exitCode, 0);
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.at(0), QStringLiteral("lecturas: 1000"));
    QCOMPARE(lines.at(1), QStringLiteral("datos: fase en segundos (frecuencia fraccional de cada intervalo), tau0 0.5 s, columna 2"));
    const qsizetype adev = lines.indexOf(QStringLiteral("desviación de Allan (ADEV), intervalo del 68 %:"));
    QCOMPARE(lines.at(adev + 1), QStringLiteral("  tau_s,desviacion,fraccion,minimo,maximo,gdl,ruido"));
    const QStringList first = lines.at(adev + 2).trimmed().split(u',');
    QCOMPARE(first.at(0), QStringLiteral("0.5"));
    // A phase step divided by 0.5 s is twice the step, so the expected value is 2 * 0.2922319 =
    // 0.5844638.
    QVERIFY2(std::abs(first.at(1).toDouble() - 2 * 0.2922319) < 1e-6, qPrintable(lines.at(adev + 2)));
    QCOMPARE(first.at(2), first.at(1)); // fractional already
    // Phase data has no counter resolution, so there is no floor to print.
    QVERIFY(!r.out.contains(QStringLiteral("suelo del contador")));

    const QString bad = write(m_dir, QStringLiteral("mala.txt"), "1\n2\n3,x\n");
    const Result wrong = run({QStringLiteral("--analyse"), bad, QStringLiteral("--frequency"), QStringLiteral("--column"), QStringLiteral("2")});
    QCOMPARE(wrong.exitCode, 2);
    QCOMPARE(wrong.err, QStringLiteral("meter-log: %1: línea 1: no tiene columna 2 (tiene 1)\n").arg(bad));
}

void TestMeterAnalyse::unreadableFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("says");
    QTest::newRow("a bad value on line 4") << recording(2, false) + "2026-12-22T03:04:05.123+01:00,Periodo,x,s,1,ms\r\n"
                                           << QStringLiteral("línea 4: valor no válido «x»");
    QTest::newRow("not a recording") << QByteArray("uno;dos;tres\n") << QStringLiteral("línea 1: se esperaban 6 campos");
}

void TestMeterAnalyse::unreadableFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, says);
    const QString path = write(m_dir, QStringLiteral("mala.csv"), bytes);
    const Result r = run({QStringLiteral("--analyse"), path});
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.out.isEmpty());
    // arg(path, says) fills both places in one pass, so a % sign in the path cannot be taken for a
    // placeholder.
    QVERIFY2(r.err.startsWith(QStringLiteral("meter-log: %1: %2").arg(path, says)), qPrintable(r.err));

    // A name no test writes: a file that cannot be opened gives the same exit code 2 as one that
    // cannot be read.
    const Result missing = run({QStringLiteral("--analyse"), m_dir.filePath(QStringLiteral("no-existe.csv"))});
    QCOMPARE(missing.exitCode, 2);
    QVERIFY2(missing.err.contains(QStringLiteral("no se puede abrir")), qPrintable(missing.err));
}

// The tests never create a.csv or a.txt, so these rows also require the arguments to be checked
// before a file is opened; otherwise the message would be about the file.
void TestMeterAnalyse::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("says");
    QTest::newRow("with a port") << QStringList {QStringLiteral("--analyse"), QStringLiteral("a.csv"), QStringLiteral("COM1")}
                                 << QStringLiteral("con --analyse no hay puerto: sobra «COM1»");
    // The short form -n is given, but the message must name the long option.
    QTest::newRow("with --count") << QStringList {QStringLiteral("--analyse"), QStringLiteral("a.csv"), QStringLiteral("-n"), QStringLiteral("5")}
                                  << QStringLiteral("--count no vale con --analyse");
    QTest::newRow("--width without --plan") << QStringList {QStringLiteral("--analyse"), QStringLiteral("a.csv"), QStringLiteral("--width"), QStringLiteral("5")}
                                            << QStringLiteral("--width solo vale con --plan");
    QTest::newRow("--phase and --frequency") << QStringList {QStringLiteral("--analyse"), QStringLiteral("a.txt"), QStringLiteral("--phase"), QStringLiteral("--frequency")}
                                             << QStringLiteral("--phase o --frequency, no las dos");
    QTest::newRow("--tau0 of a recording") << QStringList {QStringLiteral("--analyse"), QStringLiteral("a.csv"), QStringLiteral("--tau0"), QStringLiteral("1")}
                                           << QStringLiteral("--tau0 y --column solo valen con --phase o --frequency");
    QTest::newRow("--phase without --analyse") << QStringList {QStringLiteral("COM1"), QStringLiteral("--phase")}
                                               << QStringLiteral("--phase solo vale con --analyse");
    QTest::newRow("--gate of nothing") << QStringList {QStringLiteral("--analyse"), QStringLiteral("a.csv"), QStringLiteral("--gate"), QStringLiteral("0")}
                                       << QStringLiteral("--gate necesita un tiempo en segundos mayor que cero, no «0»");
}

void TestMeterAnalyse::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, says);
    const Result r = run(args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.startsWith(QStringLiteral("meter-log: ") + says), qPrintable(r.err));
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestMeterAnalyse)
#include "tst_meteranalyse.moc"
