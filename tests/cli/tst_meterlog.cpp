// meter-log as a user runs it: the real program in a temporary working directory, talking over
// a real pseudo-terminal (linked there as COM1) to the simulator running in this process.

#include "link/wirecodec.h"
#include "measure/readingformat.h"
#include "sim/simulator.h"
#include "tests/common/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cmath>

namespace {

// Without a line end, because it differs: LF on standard output, CR LF in a file written with
// --output.
const QString kHeader = QStringLiteral("hora,modo,valor,unidad,lectura,unidad_lectura");
// Anchored at both ends: milliseconds and a numeric offset are required, as in
// 2026-12-22T03:04:05.123+01:00. A time ending in Z does not match.
const QRegularExpression kTimestamp(
    QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d$"));

// Keeps the exit status apart from the code, so a test can tell a crash from an ordinary end with
// an error. The defaults stand for a run that was killed, and fail either check.
struct Result
{
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString out;
    QString err;
};

// One CSV line into its fields (quoted fields may hold commas and doubled quotes).
QStringList Fields(const QString &line)
{
    QStringList fields;
    QString field;
    // True between an opening quote and its closing one; commas met meanwhile belong to the field.
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted) {
            // Two quotes in a row inside a quoted field stand for one. The second is skipped here,
            // or it would be taken for the closing quote.
            if (c == u'"' && i + 1 < line.size() && line.at(i + 1) == u'"') {
                field += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    // No comma follows the last field, so it is added after the loop. An empty line therefore
    // gives one empty field, and a line ending in a comma an empty last field.
    fields << field;
    return fields;
}

// What a display text means in SI units, read the way a person reads the window.
double DisplayInSi(const QString &text, const QString &unit)
{
    static const QHash<QString, double> scale {
        { QStringLiteral("Hz."), 1 }, { QStringLiteral("KHz."), 1e3 }, { QStringLiteral("MHz."), 1e6 },
        { QStringLiteral("nanoSeg."), 1e-9 }, { QStringLiteral("microSeg."), 1e-6 },
        { QStringLiteral("miliSeg."), 1e-3 }, { QStringLiteral("Segundos"), 1 },
        { QStringLiteral("Impulsos"), 1 }, { QStringLiteral("R.P.M."), 1 },
    };
    QString number = text.trimmed();
    // The dots group thousands and must go before the comma becomes a dot, or the decimal point
    // would be removed with them: "10.700.000,5" becomes 10700000.5.
    number.remove(u'.');
    number.replace(u',', u'.');
    // A unit that is not in the table gives NAN, and as comparisons with NAN are false, the
    // caller's tolerance check fails instead of passing by accident.
    return number.toDouble() * scale.value(unit, NAN);
}

} // namespace

// Each test gets its own temporary folder and its own simulator from init(), with the simulator's
// pseudo-terminal linked in the folder as COM1. A test first sets up the simulator, then starts
// the program with startProcess() or run(), and afterwards compares the output with the
// simulator's own records: the slot log, the commands received and the readings sent. The
// simulator lives in this process's event loop, so while the program needs answers a test must
// wait with run() or a QTRY macro, never with a blocking call.
class TestMeterLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void usageErrors_data();
    void usageErrors();
    void helpAndVersion();
    void linksCoreAndSerialPortOnly();

    void readingsOfEachMode_data();
    void readingsOfEachMode();
    void countWithoutHeaderOnADevicePath();
    void outputAppendsRecordingBytes();
    void writeErrorEndsTheRun();
    void readerClosesThePipe_data();
    void readerClosesThePipe();
    void secondsEndsTheRun();
    void signalEndsCleanly_data();
    void signalEndsCleanly();
    void lostPort();
    void silentPort_data();
    void silentPort();
    void instrumentFallsSilent();
    void cutReplyIsDroppedAndCounted();
    void lineFaultsLeaveOnlySentReadings_data();
    void lineFaultsLeaveOnlySentReadings();
    void missingPort_data();
    void missingPort();
    void settingsOnTheWire_data();
    void settingsOnTheWire();
    void refusedByTheInstrumentsState_data();
    void refusedByTheInstrumentsState();

private:
    void startProcess(QProcess &p, const QStringList &args);
    Result run(const QStringList &args, int timeoutMs = 20000);
    QList<QByteArray> dataFramesSent() const;

    // Declared before m_sim, so it is destroyed after it, the same order cleanup() follows.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<sim::Simulator> m_sim;
};

void TestMeterLog::init()
{
    // A new folder for each test, so an output file or a COMn link of one test cannot affect the
    // next.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_sim = std::make_unique<sim::Simulator>();
    // Short intervals keep the tests quick. A test that depends on the timing sets its own values
    // before its run.
    m_sim->setWakeRepeatMs(50);
    m_sim->setSlotIntervalMs(5);
    const sim::Simulator::Result started = m_sim->start();
    QVERIFY2(started.ok, qPrintable(started.error));
    // The link is made in the folder that startProcess() uses as working directory, which is how
    // the bare name COM1 leads to the simulator.
    QVERIFY(m_sim->linkAs(m_dir->filePath(QStringLiteral("COM1"))).ok);
}

void TestMeterLog::cleanup()
{
    // The simulator goes first, while the folder that holds its link still exists.
    m_sim.reset();
    m_dir.reset();
}

void TestMeterLog::startProcess(QProcess &p, const QStringList &args)
{
    // COM1 and the other COMn names are looked up from here, so a program started in another
    // directory would not find the link.
    p.setWorkingDirectory(m_dir->path());
    p.start(QStringLiteral(METER_LOG_PATH), args);
    // A QVERIFY that fails inside a helper leaves only the helper. The test is marked as failed,
    // but its next lines still run.
    QVERIFY(p.waitForStarted(10000));
}

// The simulator runs in this event loop, so the wait spins it instead of blocking; the watchdog
// kills a run that does not end.
Result TestMeterLog::run(const QStringList &args, int timeoutMs)
{
    Result r;
    QProcess p;
    startProcess(p, args);
    QElapsedTimer t;
    t.start();
    while (p.state() != QProcess::NotRunning && t.elapsed() < timeoutMs)
        QTest::qWait(10);
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        // Blocking is fine at this point: a killed process needs no more answers from the
        // simulator.
        p.waitForFinished(5000);
        qWarning("meter-log %s did not end", qPrintable(args.join(u' ')));
        // r still has its defaults, CrashExit and -1, so a run that hung cannot satisfy a check of
        // the exit code.
        return r;
    }
    r.exitCode = p.exitCode();
    r.status = p.exitStatus();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The reading frames the simulator sent, in order (one per "D" slot).
QList<QByteArray> TestMeterLog::dataFramesSent() const
{
    QList<QByteArray> frames;
    for (const sim::SlotRecord &slot : m_sim->slotLog()) {
        // Replies that are not 8 bytes long are left out, so each entry can be decoded as a
        // complete reading.
        if (slot.letter == 'D' && slot.sent.size() == 8)
            frames << slot.sent;
    }
    return frames;
}

// Faults that show in the arguments alone. Those that depend on how the instrument is set are in
// refusedByTheInstrumentsState_data().
void TestMeterLog::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");

    QTest::newRow("no port") << QStringList {} << "falta el puerto";
    QTest::newRow("two ports") << QStringList { "COM1", "COM2" } << "sobra el argumento «COM2»";
    QTest::newRow("not a port") << QStringList { "ttyUSB0" } << "«ttyUSB0» no es un puerto";
    QTest::newRow("COM0") << QStringList { "COM0" } << "«COM0» no es un puerto";
    QTest::newRow("unknown option") << QStringList { "COM1", "--colour" } << "opción desconocida: --colour";
    QTest::newRow("count 0") << QStringList { "COM1", "--count", "0" } << "--count necesita un número entero mayor que 0";
    QTest::newRow("count text") << QStringList { "COM1", "--count", "diez" } << "no «diez»";
    QTest::newRow("negative seconds") << QStringList { "COM1", "--seconds", "-1" } << "--seconds necesita";
    // 0.0000001 s is 0.0001 ms: above zero, so it is a valid number of seconds, but it would round
    // to no run at all.
    QTest::newRow("seconds below a millisecond")
        << QStringList { "COM1", "-s", "0.0000001" } << "--seconds 0.0000001 es menos de un milisegundo";
    QTest::newRow("timeout 0") << QStringList { "COM1", "--timeout", "0" } << "--timeout necesita un número de segundos mayor que 0";
    QTest::newRow("unknown mode lists the tabs")
        << QStringList { "COM1", "--mode", "Frecuencia" }
        << "modo desconocido «Frecuencia»; valen: «Frecuenc.», «Periodo», «Contador», «Tacómetro», «Gen. frec.», "
           "«Gen. PWM», «L/C meter»";
    QTest::newRow("analyser mode gives no readings") << QStringList { "COM1", "--mode", "Analiz." } << "no da lecturas";
    QTest::newRow("unknown resolution lists the buttons")
        << QStringList { "COM1", "--resolution", "1 MHz" }
        << "resolución desconocida «1 MHz»; valen: «1 Hz», «10 Hz», «100 Hz», «1 KHz»";
    QTest::newRow("unknown input lists the buttons")
        << QStringList { "COM1", "--input", "RF" }
        << "entrada desconocida «RF»; valen: «Prescaler», «0 - 50 MHz», «T T L», «Tacómetro»";
    // This row and the next use values that are valid one by one and are refused only in
    // combination.
    QTest::newRow("resolution with the period mode")
        << QStringList { "COM1", "--mode", "Periodo", "--resolution", "10 Hz" } << "--resolution solo vale";
    QTest::newRow("1 Hz with the prescaler")
        << QStringList { "COM1", "--input", "Prescaler", "--resolution", "1 Hz" } << "no se puede elegir con la entrada";
}

void TestMeterLog::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const Result r = run(args);
    QCOMPARE(r.status, QProcess::NormalExit);
    QCOMPARE(r.exitCode, 2);
    // Exactly one line end: the message must be a single line, with no help text after it.
    QVERIFY2(r.err.startsWith(QStringLiteral("meter-log: ")) && r.err.count(u'\n') == 1, qPrintable(r.err));
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
    QCOMPARE(m_sim->slotsServed(), 0); // nothing was sent to the instrument
}

void TestMeterLog::helpAndVersion()
{
    // No port is given, so --help has to be handled before the check that would answer "falta el
    // puerto".
    const Result help = run({ QStringLiteral("--help") });
    QCOMPARE(help.exitCode, 0);
    for (const char *option : { "--count", "--seconds", "--timeout", "--output", "--no-header", "--stats", "--mode", "--resolution",
                                "--input", "--version", "PUERTO" })
        QVERIFY2(help.out.contains(QLatin1String(option)), option);
    QVERIFY(help.out.contains(QStringLiteral("«T T L»")));

    const Result version = run({ QStringLiteral("--version") });
    QCOMPARE(version.exitCode, 0);
    // The version is a string macro joined to the literals at compile time, so program and test
    // must be built with the same value.
    QCOMPARE(version.out, QStringLiteral("meter-log " FRECUENCIMETRO_VERSION "\n"));
}

// The logger must run where no display and no widget libraries exist (Qt Network serves SCPI).
void TestMeterLog::linksCoreAndSerialPortOnly()
{
    QProcess readelf;
    // readelf -d lists the libraries the program itself asks for, not those that its libraries
    // load in turn.
    readelf.start(QStringLiteral("readelf"), { QStringLiteral("-d"), QStringLiteral(METER_LOG_PATH) });
    QVERIFY(readelf.waitForFinished(20000));
    QCOMPARE(readelf.exitCode(), 0);
    QStringList qtLibraries;
    static const QRegularExpression needed(QStringLiteral("\\(NEEDED\\).*\\[(libQt6[^\\]]*)\\]"));
    // Cuts the name at the first dot, libQt6Core.so.6 to libQt6Core, so the version suffix does
    // not matter.
    for (auto it = needed.globalMatch(QString::fromLocal8Bit(readelf.readAllStandardOutput())); it.hasNext();)
        qtLibraries << it.next().captured(1).section(u'.', 0, 0);
    qtLibraries.sort();
    // Compared as a whole list: one more Qt library fails just as one less does. Sorting makes the
    // order in which they were linked irrelevant.
    QCOMPARE(qtLibraries, (QStringList { "libQt6Core", "libQt6Network", "libQt6SerialPort" }));
}

// The modes are the instrument's codes, one bit each from 1 to 64. Resolution 1 is 1 Hz and 4 is
// 100 Hz. A period of 0 keeps the simulator's own.
void TestMeterLog::readingsOfEachMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("resolution");
    QTest::addColumn<qint64>("periodNs");
    QTest::addColumn<bool>("lcCalibrated");
    QTest::addColumn<QString>("modeName");
    QTest::addColumn<QString>("siUnit");

    QTest::newRow("frequency, 1 Hz") << 1 << 1 << qint64(0) << false << "Frecuencímetro" << "Hz";
    QTest::newRow("frequency, 100 Hz") << 1 << 4 << qint64(0) << false << "Frecuencímetro" << "Hz";
    QTest::newRow("period") << 2 << 1 << qint64(20'000'000) << false << "Periodo" << "s";
    QTest::newRow("period, long range") << 2 << 1 << qint64(2'500'000'000) << false << "Periodo" << "s";
    QTest::newRow("counter") << 4 << 1 << qint64(0) << false << "Contador" << "pulses";
    QTest::newRow("tachometer") << 8 << 1 << qint64(0) << false << "Tacómetro" << "rpm";
    QTest::newRow("frequency generator") << 16 << 1 << qint64(0) << false << "Generador de frecuencia" << "Hz";
    QTest::newRow("PWM generator") << 32 << 1 << qint64(0) << false << "Generador PWM" << "%";
    QTest::newRow("L/C meter, calibrated") << 64 << 1 << qint64(0) << true << "L/C meter" << "F";
    QTest::newRow("L/C meter, not calibrated") << 64 << 1 << qint64(0) << false << "L/C meter" << "";
}

void TestMeterLog::readingsOfEachMode()
{
    QFETCH(int, mode);
    QFETCH(int, resolution);
    QFETCH(qint64, periodNs);
    QFETCH(bool, lcCalibrated);
    QFETCH(QString, modeName);
    QFETCH(QString, siUnit);

    // The configuration is copied, changed and set again, so the fields not named here keep the
    // simulator's values.
    sim::InstrumentConfig config = m_sim->instrument().config();
    config.mode = mode;
    config.resolution = resolution;
    // Used by the generator row: code 99 gives 4e6 / (16 * 100) = 2500 Hz, the value expected
    // further down.
    config.generator = 99;
    m_sim->instrument().setConfig(config);
    m_sim->instrument().setCounter(1234567);
    m_sim->instrument().setLcCalibrated(lcCalibrated);
    if (periodNs > 0)
        m_sim->instrument().setPeriodNs(periodNs);

    const Result r = run({ QStringLiteral("COM1"), QStringLiteral("--count"), QStringLiteral("3") });
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    const QStringList lines = r.out.split(u'\n');
    QCOMPARE(lines.size(), 5); // header, three readings, the empty rest after the last line end
    QCOMPARE(lines.first(), kHeader);
    QCOMPARE(lines.last(), QString());

    const QList<QByteArray> frames = dataFramesSent();
    // The simulator may have sent more frames than the program wrote. With no faults on the line,
    // frame i is the one behind line i + 1.
    QVERIFY(frames.size() >= 3);
    QString unit; // the unit box keeps its text through a mode that sets none
    for (int i = 0; i < 3; ++i) {
        const QStringList f = Fields(lines.at(i + 1));
        QCOMPARE(f.size(), 6);
        QVERIFY2(kTimestamp.match(f.at(0)).hasMatch(), qPrintable(f.at(0)));
        QCOMPARE(f.at(1), modeName);
        QCOMPARE(f.at(3), siUnit);

        // The display text and unit are the window's, for the very frame on the wire.
        const qint32 value = wire::DecodeWireValue(frames.at(i));
        // The same period reading is shown differently in the long range, and the frame alone does
        // not tell which one applies, so it is worked out from the period set above.
        const bool longRange = mode == 2 && periodNs >= sim::Instrument::kLongRangeNs;
        const measure::Reading shown = measure::FormatReading(mode, resolution, value, longRange, unit);
        unit = shown.unit;
        // The L/C display is one text that already includes its unit, so the unit column stays
        // empty.
        if (mode == 64) {
            QCOMPARE(f.at(4), measure::FormatLcReading(frames.at(i)).text);
            QCOMPARE(f.at(5), QString());
        } else {
            QCOMPARE(f.at(4), shown.text);
            QCOMPARE(f.at(5), shown.unit);
        }

        // The value agrees with what the display says, at full resolution.
        const double si = f.at(2).toDouble();
        if (mode == 16) {
            // Compared exactly, because the value comes from the generator code and not from a
            // measurement.
            QCOMPARE(si, 4e6 / (16 * (99 + 1)));
        } else if (mode == 32) {
            QCOMPARE(si, double(value));
        } else if (mode == 64) {
            // Without calibration there is no capacitance: the value column is empty, the unit
            // column too, and the display text must not have the form of a result.
            QCOMPARE(f.at(2).isEmpty(), !lcCalibrated);
            static const QRegularExpression picofarads(QStringLiteral("^Cx = (\\d+\\.\\d\\d) pF  $"));
            const auto m = picofarads.match(f.at(4));
            QCOMPARE(m.hasMatch(), lcCalibrated);
            if (lcCalibrated)
                QVERIFY2(std::abs(si - m.captured(1).toDouble() * 1e-12) < 1e-18, qPrintable(lines.at(i + 1)));
        } else {
            const double expected = DisplayInSi(shown.text, shown.unit);
            // Relative, because the values run from small fractions of a second to millions of
            // hertz. It leaves room for double rounding, not for a lost digit.
            QVERIFY2(std::abs(si - expected) <= 1e-12 * std::abs(expected), qPrintable(lines.at(i + 1)));
        }
    }
}

void TestMeterLog::countWithoutHeaderOnADevicePath()
{
    // The path of the pseudo-terminal itself, to show that a device path works as well as a COMn
    // name.
    const Result r = run({ m_sim->ptyPath(), QStringLiteral("-n"), QStringLiteral("4"), QStringLiteral("--no-header") });
    QCOMPARE(r.exitCode, 0);
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    for (const QString &line : lines)
        QVERIFY(line.contains(QStringLiteral(",Frecuencímetro,")));
    // Exactly four readings were acknowledged: the run ends before it asks for a fifth.
    int acknowledged = 0;
    // Each comparison adds 0 or 1, which counts the readings that the program answered with an x.
    for (const sim::SlotRecord &slot : m_sim->slotLog())
        acknowledged += slot.letter == 'D' && slot.received == "x";
    QCOMPARE(acknowledged, 4);
}

void TestMeterLog::outputAppendsRecordingBytes()
{
    const QString path = m_dir->filePath(QStringLiteral("lecturas.csv"));
    const QStringList args { QStringLiteral("COM1"), QStringLiteral("--count"), QStringLiteral("2"),
                             QStringLiteral("--output"), path };
    QCOMPARE(run(args).exitCode, 0);
    // The same command again on the same file: the second run must add its two lines and not start
    // the file anew.
    const Result second = run(args);
    QCOMPARE(second.exitCode, 0);
    QVERIFY(second.out.isEmpty());

    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The window's recordings: UTF-8 with CR LF; a header only at the start of the file.
    const QList<QByteArray> lines = bytes.split('\n');
    // One header, two readings from each run and the empty part after the last line end. A second
    // header would make seven.
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines.at(0), kHeader.toUtf8() + '\r');
    for (int i = 1; i < 5; ++i) {
        QVERIFY(lines.at(i).endsWith('\r'));
        // The í as its two UTF-8 bytes. The escape \xAD ends there because the m that follows is
        // not a hex digit.
        QVERIFY(lines.at(i).contains(",Frecuenc\xC3\xADmetro,"));
    }
    QVERIFY(lines.at(5).isEmpty());
}

void TestMeterLog::writeErrorEndsTheRun()
{
    const QString path = m_dir->filePath(QStringLiteral("lecturas.csv"));
    QProcess p;
    {
        // The program inherits the limit as if the disk filled up after a few lines.
        const testsupport::FileSizeLimit limit(600);
        // The limit has to be in force when the program starts, as it is inherited then. The block
        // lifts it again right after, so this process can go on writing.
        startProcess(p, { QStringLiteral("COM1"), QStringLiteral("--output"), path });
    }
    QTRY_COMPARE_WITH_TIMEOUT(p.state(), QProcess::NotRunning, 20000);
    // A failure during the run gives 1; 2 is kept for arguments and settings that are refused.
    QCOMPARE(p.exitCode(), 1);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(err.startsWith(QStringLiteral("meter-log: no se puede escribir en %1: ").arg(path)), qPrintable(err));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // More than 300 bytes shows that several lines were written before the limit of 600 was met.
    QVERIFY(bytes.size() > 300 && bytes.size() <= 600);
    QVERIFY(bytes.endsWith("\r\n")); // no line cut in half
}

void TestMeterLog::readerClosesThePipe_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("lines");
    // head leaves as soon as it has the header, perhaps before the first reading, so the program
    // finds the pipe closed on a later write.
    QTest::newRow("| head -1: the header alone") << QStringList {} << 1;
    QTest::newRow("| head -3") << QStringList {} << 3;
    QTest::newRow("| head -1 with --stats") << QStringList { "--stats", "--no-header" } << 1;
}

// `meter-log COM1 | head -1`: the reader leaving ends the run quietly, with status 0.
void TestMeterLog::readerClosesThePipe()
{
    QFETCH(QStringList, args);
    QFETCH(int, lines);
    QProcess head;
    QProcess p;
    // The pipe has to be set before either process starts, because it becomes their standard
    // output and input at that moment.
    p.setStandardOutputProcess(&head);
    head.start(QStringLiteral("head"), { QStringLiteral("-n"), QString::number(lines) });
    QVERIFY(head.waitForStarted(10000));
    startProcess(p, QStringList { QStringLiteral("COM1") } + args);
    QTRY_COMPARE_WITH_TIMEOUT(p.state(), QProcess::NotRunning, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(head.state(), QProcess::NotRunning, 5000);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // A program ended by SIGPIPE would show here as a crash, so this requires the closed pipe to
    // be handled.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == 0, qPrintable(err));
    // Only the prefix of the error messages is looked for, because with --stats the statistics may
    // properly be on standard error.
    QVERIFY2(!err.contains(QStringLiteral("meter-log:")), qPrintable(err));
    const QStringList got = QString::fromUtf8(head.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // head prints fewer lines if the program ends early, so this also shows that the lines arrived
    // before the end.
    QCOMPARE(got.size(), lines);
    if (!args.contains(QStringLiteral("--no-header")))
        QCOMPARE(got.first(), kHeader);
}

void TestMeterLog::secondsEndsTheRun()
{
    QElapsedTimer t;
    t.start();
    const Result r = run({ QStringLiteral("COM1"), QStringLiteral("--seconds"), QStringLiteral("1.5"),
                           QStringLiteral("--stats") });
    // The time includes starting the program, so it should pass 1500 ms; the 100 ms less are for
    // coarse timers. run() sets the upper limit.
    QVERIFY(t.elapsed() >= 1400);
    QCOMPARE(r.exitCode, 0);
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(lines.size() > 3);
    // With the readings on standard output, the statistics go to standard error.
    QVERIFY2(r.err.startsWith(QStringLiteral("lecturas: %1\n").arg(lines.size() - 1)), qPrintable(r.err));
}

void TestMeterLog::signalEndsCleanly_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestMeterLog::signalEndsCleanly()
{
    QFETCH(int, signal);
    const QString path = m_dir->filePath(QStringLiteral("lecturas.csv"));
    QProcess p;
    startProcess(p, { QStringLiteral("COM1"), QStringLiteral("--stats"), QStringLiteral("-o"), path });
    QFile f(path);
    // QFile::size() asks by name while f is not open, so this follows the file as it grows. Beyond
    // 300 bytes there are readings after the header, and the signal arrives in the middle of the
    // recording.
    QTRY_VERIFY_WITH_TIMEOUT(f.size() > 300, 20000);
    ::kill(pid_t(p.processId()), signal);
    QTRY_COMPARE_WITH_TIMEOUT(p.state(), QProcess::NotRunning, 20000);
    // By default these signals kill the process, which would show as CrashExit; a normal exit
    // means that the program dealt with them.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);

    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QVERIFY(bytes.endsWith("\r\n"));
    // trimmed() removes the last line end, so the split leaves no empty last part and lines.size()
    // - 1 is the number of readings.
    const QList<QByteArray> lines = bytes.trimmed().split('\n');
    double sum = 0;
    for (const QByteArray &line : lines.mid(1)) {
        const QStringList fields = Fields(QString::fromUtf8(line.trimmed()));
        QCOMPARE(fields.size(), 6);
        sum += fields.at(2).toDouble();
    }
    // The statistics are those of the lines written, every one of them complete.
    const QString stats = QString::fromUtf8(p.readAllStandardOutput());
    const QStringList statLines = stats.split(u'\n');
    // Guards the indexes below, so short output fails with its text shown instead of reading past
    // the list.
    QVERIFY2(statLines.size() > 6, qPrintable(stats));
    // Here the readings go to a file, so the statistics are on standard output; without -o they go
    // to standard error, as in secondsEndsTheRun().
    QCOMPARE(statLines.at(0), QStringLiteral("lecturas: %1").arg(lines.size() - 1));
    QCOMPARE(statLines.at(1), QStringLiteral("modo: Frecuencímetro"));
    QVERIFY(statLines.at(2).startsWith(QStringLiteral("media: ")) && statLines.at(2).endsWith(QStringLiteral(" Hz")));
    const double mean = statLines.at(2).section(u' ', 1, 1).toDouble();
    // A relative tolerance, because the printed mean is rounded while the sum uses the values as
    // they stand in the file.
    QVERIFY2(std::abs(mean - sum / (lines.size() - 1)) < 1e-6 * mean, qPrintable(statLines.at(2)));
    QVERIFY(stats.contains(QStringLiteral("desviación de Allan")));
}

void TestMeterLog::lostPort()
{
    // The slots of the configuration and of the first readings pass before the line hangs up, so
    // the port is lost in the middle of a run and not at its start.
    m_sim->setHangUpAfterSlots(6);
    const Result r = run({ QStringLiteral("COM1") });
    QCOMPARE(r.status, QProcess::NormalExit);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.startsWith(QStringLiteral("meter-log: se ha perdido el puerto de comunicación: COM1 (")),
             qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("ya no responde")), qPrintable(r.err));
    QVERIFY(r.out.startsWith(kHeader + u'\n'));
    QVERIFY(r.out.endsWith(u'\n'));
    // The header and at least two readings: what was received before the loss stays in the output.
    QVERIFY(r.out.count(u'\n') >= 3);
}

void TestMeterLog::silentPort_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("minMs");
    QTest::addColumn<int>("maxMs");
    QTest::addColumn<bool>("noted");
    QTest::addColumn<QString>("message");

    // The default limit is 10 s. The range is wide because it includes starting the program and
    // its last checks.
    QTest::newRow("--count: the default timeout")
        << QStringList { "--count", "1" } << 9000 << 16000 << true << "el frecuencímetro no ha respondido por COM1";
    // The run ends at 2.5 s, after the note at 2 s, so both the note and the final message are
    // expected.
    QTest::newRow("--seconds") << QStringList { "--seconds", "2.5" } << 2200 << 8000 << true
                               << "el frecuencímetro no ha respondido por COM1";
    // The run ends before the 2 s at which the note would come, so only the final message may
    // appear.
    QTest::newRow("--timeout") << QStringList { "--timeout", "1" } << 900 << 1900 << false
                               << "el frecuencímetro no ha respondido por COM1";
    // Regression: the note that the run goes on waiting came right before it gave up.
    QTest::newRow("--timeout as long as the note's wait") << QStringList { "--timeout", "2" } << 1900 << 3500 << false
                               << "el frecuencímetro no ha respondido por COM1";
}

// Nothing on the line: a word after two seconds, an end with status 1 that says what to check.
void TestMeterLog::silentPort()
{
    QFETCH(QStringList, args);
    QFETCH(int, minMs);
    QFETCH(int, maxMs);
    QFETCH(bool, noted);
    QFETCH(QString, message);
    // An instrument that never says a word, on a line that is there. (Coarse timers may end a
    // run a little early.)
    m_sim = std::make_unique<sim::Simulator>();
    // Ten minutes, far longer than the longest row, and set before start() so that no byte goes
    // out.
    m_sim->setStartDelayMs(600000);
    QVERIFY(m_sim->start().ok);
    QFile::remove(m_dir->filePath(QStringLiteral("COM1"))); // the old one may have taken it along
    // The new simulator has a pseudo-terminal of its own, so COM1 has to be linked again.
    QVERIFY(m_sim->linkAs(m_dir->filePath(QStringLiteral("COM1"))).ok);
    QElapsedTimer t;
    t.start();
    const Result r = run(QStringList { QStringLiteral("COM1"), QStringLiteral("--stats") } + args);
    const qint64 took = t.elapsed();
    QCOMPARE(r.status, QProcess::NormalExit);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(took >= minMs && took <= maxMs, qPrintable(QString::number(took)));
    QVERIFY(r.out.isEmpty()); // no header without an instrument
    const QString note = QStringLiteral("meter-log: el frecuencímetro no responde por COM1 (");
    // Checks both directions: the note must be there in the rows that expect it and must not be in
    // the others.
    QCOMPARE(r.err.contains(note), noted);
    // The note and the end agree on the limit.
    if (noted && !args.contains(QStringLiteral("--seconds")))
        QVERIFY2(r.err.contains(QStringLiteral("desde hace 2 s; se sigue esperando hasta 10 s\n"))
                     && r.err.contains(QStringLiteral(" en 10 s. Compruebe")), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("meter-log: ") + message) && r.err.contains(QStringLiteral("Compruebe que el frecuencímetro está encendido, que el cable está conectado")),
             qPrintable(r.err));
    // The statistics are printed even for a run that failed, and silence does not count as a late
    // reply.
    QVERIFY2(r.err.contains(QStringLiteral("lecturas: 0\n")) && r.err.contains(QStringLiteral("respuestas fuera de plazo: 0\n")),
             qPrintable(r.err));
}

// An instrument that stops between readings ends the run once --timeout has passed.
void TestMeterLog::instrumentFallsSilent()
{
    // The first slots are served, so the program has its configuration and some readings before
    // the silence begins.
    m_sim->setStallAfterSlots(4);
    const Result r = run({ QStringLiteral("COM1"), QStringLiteral("--timeout"), QStringLiteral("2.5") });
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.out.startsWith(kHeader + u'\n'));
    QVERIFY(r.out.count(u'\n') >= 3);
    // Too close to the end for a note that it goes on waiting.
    QVERIFY2(!r.err.contains(QStringLiteral("se sigue esperando")), qPrintable(r.err));
    // Not the text silentPort() expects: this instrument did answer at first, so the message
    // speaks of readings that stopped coming.
    QVERIFY2(r.err.contains(QStringLiteral("meter-log: no ha llegado ninguna lectura por COM1 (")), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral(" en 2.5 s. Compruebe")), qPrintable(r.err));
}

// A reply cut short is never written; --stats counts it.
void TestMeterLog::cutReplyIsDroppedAndCounted()
{
    // The instrument's wake byte at its own pace, slower than the reply's deadline.
    m_sim->setWakeRepeatMs(500);
    m_sim->setResyncTimeoutMs(500);
    m_sim->setCutReply('D', 2, 3);
    const Result r = run({ QStringLiteral("COM1"), QStringLiteral("--count"), QStringLiteral("4"),
                           QStringLiteral("--stats"), QStringLiteral("--no-header") });
    // The cut reply must not end the run: the program recovers and still delivers the four
    // readings it was asked for.
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.contains(QStringLiteral("\nrespuestas fuera de plazo: 1\n")), qPrintable(r.err));
    QList<qint64> sent;
    // Widened to 64 bits so that the values compare directly with the numbers parsed from the
    // lines.
    for (quint32 v : m_sim->instrument().readingsSent())
        sent << v;
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    // Each value written has to be one the simulator really sent; a reading put together from a
    // cut reply would most likely not be in the list.
    for (const QString &line : lines)
        QVERIFY2(sent.contains(Fields(line).at(2).toLongLong()), qPrintable(line));
}

void TestMeterLog::lineFaultsLeaveOnlySentReadings_data()
{
    // The fault is a word that the test turns into one simulator setting; a word it does not know
    // would end in the last branch, noise in the configuration reply.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("bothPaced");
    // Guards: with a stray byte before a status byte, the real status byte and seven frame
    // bytes were written as a reading (2135218771 Hz on a 10.7 MHz signal).
    QTest::newRow("stray byte before every 3rd status byte, replies paced") << "garbage" << false;
    QTest::newRow("stray byte before every 3rd status byte, both ways paced") << "garbage" << true;
    QTest::newRow("extra byte after every 3rd frame") << "extra" << true;
    QTest::newRow("every 3rd frame a byte short") << "missing" << true;
    QTest::newRow("noise inside a data frame") << "noiseD" << true;
    QTest::newRow("noise inside the configuration frame") << "noiseC" << true;
}

// Whatever the line does, each value written is one the instrument sent for that reading, in
// order, and the run gets its readings without a hand on it.
void TestMeterLog::lineFaultsLeaveOnlySentReadings()
{
    QFETCH(QString, fault);
    QFETCH(bool, bothPaced);
    m_sim->setBaud(9600);
    m_sim->setPaceReceived(bothPaced);
    m_sim->setResyncTimeoutMs(300);
    // With a constant signal a repeated or misplaced reading would look right. Changing values
    // make the order check below mean something.
    m_sim->instrument().setChangingReadings(true);
    if (fault == u"garbage")
        m_sim->setGarbageEvery(3);
    else if (fault == u"extra")
        m_sim->setExtraByteEvery(3);
    else if (fault == u"missing")
        m_sim->setMissingByteEvery(3);
    else if (fault == u"noiseD")
        m_sim->setNoiseInReply('D', 1);
    else
        m_sim->setNoiseInReply('C', 4);
    // Bytes paced at 9600 baud and a resynchronisation after each fault take time, hence the limit
    // of 60 s instead of 20.
    const Result r = run({ QStringLiteral("COM1"), QStringLiteral("--count"), QStringLiteral("15"),
                           QStringLiteral("--stats"), QStringLiteral("--no-header") }, 60000);
    QCOMPARE(r.exitCode, 0);
    const QList<quint32> sent = m_sim->instrument().readingsSent();
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 15);
    qsizetype at = 0;
    for (const QString &line : lines) {
        const qint64 value = Fields(line).at(2).toLongLong();
        while (at < sent.size() && qint64(sent.at(at)) != value)
            ++at;
        QVERIFY2(at < sent.size(), qPrintable(line));
        ++at;
    }
    // Only the label is checked, not the count, which depends on how the fault falls in the
    // stream.
    QVERIFY2(r.err.contains(QStringLiteral("\ntramas desalineadas: ")), qPrintable(r.err));
}

void TestMeterLog::missingPort_data()
{
    QTest::addColumn<QString>("port");
    // The name of a link to make in the folder first; empty for rows that need none.
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("message");

    QTest::newRow("device path that does not exist")
        << "/dev/ttyUSB-nowhere" << "" << "El dispositivo /dev/ttyUSB-nowhere no existe";
    QTest::newRow("COMn link to nothing") << "COM3" << "COM3" << "no existe";
    QTest::newRow("COMn of no device") << "COM200" << "" << "no corresponde a ningún dispositivo serie";
}

void TestMeterLog::missingPort()
{
    QFETCH(QString, port);
    QFETCH(QString, link);
    QFETCH(QString, message);
    if (!link.isEmpty())
        QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("gone")), m_dir->filePath(link)));
    const Result r = run({ port, QStringLiteral("--stats") });
    QCOMPARE(r.exitCode, 1);
    // The message repeats the port as the user typed it; the reason that follows differs by row
    // and is checked next.
    QVERIFY2(r.err.startsWith(QStringLiteral("meter-log: No se puede activar el puerto de comunicación %1.").arg(port)),
             qPrintable(r.err));
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(r.out.isEmpty()); // no header for a run that never reached the instrument
}

void TestMeterLog::settingsOnTheWire_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("ifApplied");
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("modeName");

    // The simulator starts at 1 Hz, frequency, input 2, IF 10.7 MHz subtracted and not applied,
    // generator code 255, PWM 50 %. Bytes: resolution, mode, input, IF (4), IF flags, generator, PWM.
    QTest::newRow("counter on the TTL input")
        << QStringList { "--mode", "Contador", "--input", "T T L" } << false
        << QByteArray::fromHex("04 04 04 e0 44 a3 00 80 ff 32") << "Contador";
    // 1 Hz cannot be used with the prescaler, so the program has to raise the resolution to 04,
    // 100 Hz, by itself. The name is given in lower case on purpose.
    QTest::newRow("prescaler from 1 Hz")
        << QStringList { "--input", "prescaler" } << false << QByteArray::fromHex("04 01 01 e0 44 a3 00 80 ff 32")
        << "Frecuencímetro";
    QTest::newRow("1 kHz") << QStringList { "--resolution", "1 KHz" } << false
                           << QByteArray::fromHex("08 01 02 e0 44 a3 00 80 ff 32") << "Frecuencímetro";
    // The flags end in 00 instead of 80, because the IF was already applied. Apart from the mode,
    // the bytes are the instrument's own, sent back unchanged.
    QTest::newRow("period, IF applied stays applied")
        << QStringList { "--mode", "periodo" } << true << QByteArray::fromHex("01 02 02 e0 44 a3 00 00 ff 32")
        << "Periodo";
}

void TestMeterLog::settingsOnTheWire()
{
    QFETCH(QStringList, args);
    QFETCH(bool, ifApplied);
    QFETCH(QByteArray, settings);
    QFETCH(QString, modeName);

    sim::InstrumentConfig config = m_sim->instrument().config();
    // Set before the run, because the program reads the instrument's configuration first and
    // builds the new settings on it.
    config.ifApplied = ifApplied;
    m_sim->instrument().setConfig(config);
    const Result r = run(QStringList { QStringLiteral("COM1"), QStringLiteral("--count"), QStringLiteral("2") } + args);
    QCOMPARE(r.exitCode, 0);

    const QList<char> commands = m_sim->commands();
    QVERIFY(commands.size() >= 4);
    // The order is the rule: read the configuration, write the settings, then ask for readings. A
    // reading before V would belong to the old settings.
    QCOMPARE(commands.mid(0, 4), (QList<char> { 'C', 'V', 'D', 'D' }));
    // Slot 1 is the V command, so this compares the ten bytes as they came over the line.
    QCOMPARE(m_sim->slotLog().at(1).received, settings);
    const sim::InstrumentConfig taken = m_sim->instrument().config();
    // Through quint8, because a plain char may be signed and a byte of 80 or more would turn
    // negative.
    QCOMPARE(taken.resolution, int(quint8(settings.at(0))));
    QCOMPARE(taken.mode, int(quint8(settings.at(1))));
    QCOMPARE(taken.input, int(quint8(settings.at(2))));
    // The readings that follow are those of the new settings.
    QCOMPARE(Fields(r.out.split(u'\n').at(1)).at(1), modeName);
}

void TestMeterLog::refusedByTheInstrumentsState_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("input");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");

    QTest::newRow("resolution while the instrument measures period")
        << 2 << 2 << QStringList { "--resolution", "10 Hz" } << "--resolution solo vale en el modo «Frecuenc.»";
    // The same combination that usageErrors() refuses from the arguments, but here half of it
    // comes from the instrument and is known only after reading its configuration.
    QTest::newRow("1 Hz while the instrument is on the prescaler")
        << 1 << 1 << QStringList { "--resolution", "1 Hz" } << "no se puede elegir con la entrada «Prescaler»";
    QTest::newRow("input while the instrument generates") << 16 << 2 << QStringList { "--input", "T T L" }
                                                          << "--input no vale en el modo «Gen. frec.»";
    // No option at all: the analyser gives no readings, so the program cannot simply go on in the
    // mode it finds.
    QTest::newRow("the instrument in analyser mode") << 128 << 2 << QStringList {} << "elija otro con --mode";
}

void TestMeterLog::refusedByTheInstrumentsState()
{
    QFETCH(int, mode);
    QFETCH(int, input);
    QFETCH(QStringList, args);
    QFETCH(QString, message);

    sim::InstrumentConfig config = m_sim->instrument().config();
    config.mode = mode;
    config.input = input;
    // 100 Hz is valid with the prescaler and differs from the resolutions asked for, so a change
    // made by mistake would show in the comparison at the end.
    config.resolution = 4;
    m_sim->instrument().setConfig(config);
    const Result r = run(QStringList { QStringLiteral("COM1") } + args);
    // The same code as a wrong argument, although here the program had to talk to the instrument
    // first.
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
    QVERIFY(!m_sim->commands().contains('V')); // the instrument keeps its settings
    // Compares the whole configuration, so a refused run must leave every setting as it was.
    QCOMPARE(m_sim->instrument().config(), config);
}

QTEST_GUILESS_MAIN(TestMeterLog)
#include "tst_meterlog.moc"
