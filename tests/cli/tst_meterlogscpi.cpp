// meter-log --scpi against the real clients from Debian: PyVISA with its pure-Python backend
// (python3-pyvisa-py) and lxi-tools' raw mode, with the simulator in this process on the other
// end of a pty linked as COM1, so that what the clients get is checked against the wire.

#include "tests/common/testsupport.h"

#include "analyser/capture.h"
#include "analyser/captureexport.h"
#include "measure/siconvert.h"
#include "sim/simulator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <csignal>

#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using testsupport::DieWithTheTest;
using testsupport::FindTool;
using testsupport::FreeLoopbackPort;

// Debian's own interpreter, where python3-pyvisa-py installs (a developer's PATH may put
// another first).
QString SystemPython()
{
    const QString debian = QStandardPaths::findExecutable(QStringLiteral("python3"), { QStringLiteral("/usr/bin") });
    return debian.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("python3")) : debian;
}

// The common part of every client script: the resource as PyVISA users open it.
const char kPyvisaHead[] = R"(
import json, sys, pyvisa
rm = pyvisa.ResourceManager('@py')
def open_counter():
    return rm.open_resource('TCPIP::127.0.0.1::%1::SOCKET', read_termination='\n',
                            write_termination='\n', timeout=20000)
out = {}
)";

} // namespace

class TestMeterLogScpi : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void pyvisaMeasuresGeneratesCapturesAndReportsErrors();
    void twoClientsAndAHostileOneWhileLogging();
    void clientsCommandsReachTheWireInOrder();
    void lxiRawMode();
    void startsInTheAnalyser();
    void announceWithoutDaemonSaysSoAndServes();
    void refusedOptions_data();
    void refusedOptions();

private:
    void startLogger(const QStringList &extra = {});
    QJsonObject runPyvisa(const QString &body);
    QByteArray lxi(const QString &command);
    QString loggerErrors();

    QString m_python;
    QString m_lxi;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<sim::Simulator> m_sim;
    std::unique_ptr<QProcess> m_logger;
    QByteArray m_loggerErr;
    int m_port = 0;
};

void TestMeterLogScpi::initTestCase()
{
    m_python = SystemPython();
    QVERIFY2(!m_python.isEmpty(), "python3 is missing (Debian: python3-pyvisa-py brings it; scripts/setup installs it)");
    QProcess probe;
    probe.start(m_python, { QStringLiteral("-c"), QStringLiteral("import pyvisa, pyvisa_py") });
    QVERIFY(probe.waitForFinished(30000));
    QVERIFY2(probe.exitCode() == 0,
             qPrintable(QStringLiteral("PyVISA with its pure-Python backend is missing for %1 (Debian: python3-pyvisa-py; "
                                       "scripts/setup installs it): %2")
                            .arg(m_python, QString::fromUtf8(probe.readAllStandardError()))));
    m_lxi = QStandardPaths::findExecutable(QStringLiteral("lxi"));
    QVERIFY2(!m_lxi.isEmpty(), "lxi is missing (Debian: lxi-tools; scripts/setup installs it)");
}

void TestMeterLogScpi::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_sim = std::make_unique<sim::Simulator>();
    m_sim->setWakeRepeatMs(50);
    m_sim->setSlotIntervalMs(20);
    m_sim->setCaptureDelayMs(100);
    QVERIFY(m_sim->start().ok);
    QVERIFY(m_sim->linkAs(m_dir->filePath(QStringLiteral("COM1"))).ok);
    m_port = FreeLoopbackPort();
    QVERIFY(m_port > 0);
    m_loggerErr.clear();
}

void TestMeterLogScpi::cleanup()
{
    if (m_logger) {
        m_logger->terminate();
        QTRY_VERIFY_WITH_TIMEOUT(m_logger->state() == QProcess::NotRunning, 10000);
        m_logger.reset();
    }
    m_sim.reset();
    m_dir.reset();
}

QString TestMeterLogScpi::loggerErrors()
{
    if (m_logger)
        m_loggerErr += m_logger->readAllStandardError();
    return QString::fromUtf8(m_loggerErr);
}

void TestMeterLogScpi::startLogger(const QStringList &extra)
{
    m_logger = std::make_unique<QProcess>();
    m_logger->setChildProcessModifier(DieWithTheTest);
    m_logger->setWorkingDirectory(m_dir->path());
    m_logger->start(QStringLiteral(METER_LOG_PATH),
                    QStringList { QStringLiteral("COM1"), QStringLiteral("--scpi"),
                                  QStringLiteral("127.0.0.1:%1").arg(m_port) }
                        + extra);
    QVERIFY(m_logger->waitForStarted(10000));
    // Serving once it says so; the simulator shares this event loop.
    QTRY_VERIFY_WITH_TIMEOUT(loggerErrors().contains(QStringLiteral("servidor en 127.0.0.1:%1").arg(m_port))
                                 || m_logger->state() != QProcess::Running,
                             10000);
    QVERIFY2(m_logger->state() == QProcess::Running, qPrintable(loggerErrors()));
    // And reading.
    QTRY_VERIFY_WITH_TIMEOUT(m_sim->commands().count('D') >= 2, 10000);
}

QJsonObject TestMeterLogScpi::runPyvisa(const QString &body)
{
    QProcess p;
    p.setChildProcessModifier(DieWithTheTest);
    p.start(m_python, { QStringLiteral("-c"), QString::fromLatin1(kPyvisaHead).arg(m_port) + body
                                                  + QStringLiteral("\nprint(json.dumps(out))\n") });
    if (!p.waitForStarted(10000))
        return {};
    // The simulator runs in this event loop: spin it while the client works, within a bound.
    QElapsedTimer watchdog;
    watchdog.start();
    while (p.state() != QProcess::NotRunning && watchdog.elapsed() < 90000)
        QTest::qWait(10);
    if (p.state() != QProcess::NotRunning) {
        qWarning().noquote() << "PyVISA script hung; meter-log:" << loggerErrors();
        return {};
    }
    const QByteArray err = p.readAllStandardError();
    const QByteArray stdoutText = p.readAllStandardOutput();
    if (p.exitCode() != 0) {
        qWarning().noquote() << "PyVISA script failed:" << err << "\nmeter-log:" << loggerErrors();
        return {};
    }
    return QJsonDocument::fromJson(stdoutText.trimmed().split('\n').last()).object();
}

QByteArray TestMeterLogScpi::lxi(const QString &command)
{
    QProcess p;
    p.setChildProcessModifier(DieWithTheTest);
    p.start(m_lxi, { QStringLiteral("scpi"), QStringLiteral("-a"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                     QString::number(m_port), QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("10"), command });
    if (!p.waitForStarted(10000))
        return "lxi did not start";
    [&] { QTRY_VERIFY_WITH_TIMEOUT(p.state() == QProcess::NotRunning, 30000); }();
    if (p.exitCode() != 0)
        return "lxi failed: " + p.readAllStandardError() + p.readAllStandardOutput();
    return p.readAllStandardOutput().trimmed();
}

void TestMeterLogScpi::pyvisaMeasuresGeneratesCapturesAndReportsErrors()
{
    startLogger();
    const QJsonObject out = runPyvisa(QStringLiteral(R"(
inst = open_counter()
out['idn'] = inst.query('*IDN?')
out['freq'] = inst.query('MEAS:FREQ?')
inst.write('SOUR:FREQ 2500')
inst.write('sour:pwm:dcyc 30')
out['opc'] = inst.query('*OPC?')
out['sour'] = inst.query('SOUR:FREQ?')
inst.write('FOO:BAR')
inst.write('SOUR:FREQ 5')
out['errors'] = [inst.query('SYST:ERR?') for _ in range(3)]
inst.write('CAPT:INP IR')
inst.write('CAPT:PER 4US')
inst.write('CAPT:INIT')
out['capture'] = list(inst.query_binary_values('CAPT:DATA?', datatype='i', is_big_endian=True))
out['decoded'] = inst.query('CAPT:DEC?')
out['per'] = inst.query('MEAS:PER?')
)"));
    QVERIFY2(!out.isEmpty(), qPrintable(loggerErrors()));

    const QStringList idn = out.value(QStringLiteral("idn")).toString().split(u',');
    QCOMPARE(idn.size(), 4);
    QCOMPARE(idn.at(0), QStringLiteral("FRECUENCIMETRO"));
    QCOMPARE(idn.at(2), QStringLiteral("COM1"));
    QCOMPARE(idn.at(3), QStringLiteral(FRECUENCIMETRO_VERSION));

    // The reading is one the simulator sent, in hertz with every digit.
    const QString freq = out.value(QStringLiteral("freq")).toString();
    const int resolution = m_sim->instrument().config().resolution;
    bool sent = false;
    for (const quint32 v : m_sim->instrument().readingsSent())
        sent = sent || measure::ToSi(1, resolution, qint32(v), false).text == freq;
    QVERIFY2(sent, qPrintable(freq));

    // The generator's code and the duty cycle went on the wire, in that order.
    QCOMPARE(out.value(QStringLiteral("opc")).toString(), QStringLiteral("1"));
    QCOMPARE(out.value(QStringLiteral("sour")).toString(), QStringLiteral("2500"));
    QByteArray oneByteSlots;
    for (const sim::SlotRecord &slot : m_sim->slotLog()) {
        if (slot.letter == 'F' || slot.letter == 'P')
            oneByteSlots += slot.letter + slot.received;
    }
    QCOMPARE(oneByteSlots, QByteArray("F\x63P\x1e"));
    QCOMPARE(m_sim->instrument().config().generator, quint8(99));
    QCOMPARE(m_sim->instrument().config().pwmDuty, quint8(30));

    const QJsonArray errors = out.value(QStringLiteral("errors")).toArray();
    QCOMPARE(errors.size(), 3);
    QVERIFY2(errors.at(0).toString().startsWith(QStringLiteral("-113,\"Undefined header")), qPrintable(errors.at(0).toString()));
    QVERIFY2(errors.at(1).toString().startsWith(QStringLiteral("-222,\"Data out of range")), qPrintable(errors.at(1).toString()));
    QCOMPARE(errors.at(2).toString(), QStringLiteral("0,\"No error\""));

    // The capture block holds the durations the analyser shows for the frame on the wire.
    QByteArray frame;
    for (const sim::SlotRecord &slot : m_sim->slotLog()) {
        if (slot.letter == 'i')
            frame = slot.sent.right(96);
    }
    QCOMPARE(frame.size(), 96);
    QCOMPARE(m_sim->instrument().samplePeriodCode(), 3);
    QList<qint32> shown;
    for (const analyser::Pulse &p : analyser::ListPulses(analyser::CaptureFromFrame(frame, 4, 'i').durations))
        shown << p.durationUs;
    QList<qint32> got;
    for (const QJsonValue v : out.value(QStringLiteral("capture")).toArray())
        got << v.toInt();
    QVERIFY(!shown.isEmpty());
    QCOMPARE(got, shown);
    QVERIFY2(out.value(QStringLiteral("decoded")).toString().startsWith(QStringLiteral("\"Protocolo: NEC")),
             qPrintable(out.value(QStringLiteral("decoded")).toString()));
    // And back to measuring after the analyser.
    QVERIFY(out.value(QStringLiteral("per")).toString().toDouble() > 0);
    QCOMPARE(m_sim->instrument().config().mode, 2);
    QCOMPARE(m_logger->state(), QProcess::Running);
}

void TestMeterLogScpi::twoClientsAndAHostileOneWhileLogging()
{
    startLogger();
    // A client that sends garbage and an overlong line, and one that goes away mid-command.
    QTcpSocket hostile;
    hostile.connectToHost(QHostAddress::LocalHost, quint16(m_port));
    QVERIFY(hostile.waitForConnected(5000));
    hostile.write(QByteArray("\x00\xff\x01garbage\n", 11) + QByteArray(70 * 1024, 'Z') + "\nSYST:ERR?\nSYST:ERR?\n");
    {
        QTcpSocket leaving;
        leaving.connectToHost(QHostAddress::LocalHost, quint16(m_port));
        QVERIFY(leaving.waitForConnected(5000));
        leaving.write("READ?\nCONF:TOT\nSOUR:PWM:DC");
        QVERIFY(leaving.waitForBytesWritten(5000));
    }
    QByteArray csv;
    const auto readCsv = [&] { return (csv += m_logger->readAllStandardOutput()).count('\n'); };
    const qsizetype linesBefore = readCsv();
    const QJsonObject out = runPyvisa(QStringLiteral(R"(
a = open_counter()
b = open_counter()
out['reads'] = []
for _ in range(5):
    a.write('MEAS:FREQ?')
    b.write('FETC?')
    out['reads'].append([a.read(), b.read()])
out['idn'] = b.query('*IDN?')
out['errors'] = [a.query('SYST:ERR?'), b.query('SYST:ERR?')]
)"));
    QVERIFY2(!out.isEmpty(), qPrintable(loggerErrors()));
    const QJsonArray reads = out.value(QStringLiteral("reads")).toArray();
    QCOMPARE(reads.size(), 5);
    for (const QJsonValue pair : reads) {
        QVERIFY(pair.toArray().at(0).toString().toDouble() > 1e6);
        QVERIFY(pair.toArray().at(1).toString().toDouble() > 0);
    }
    QVERIFY(out.value(QStringLiteral("idn")).toString().startsWith(QStringLiteral("FRECUENCIMETRO,")));
    for (const QJsonValue e : out.value(QStringLiteral("errors")).toArray())
        QCOMPARE(e.toString(), QStringLiteral("0,\"No error\""));
    // The hostile client got its own errors, in order.
    QByteArray replies;
    QTRY_VERIFY_WITH_TIMEOUT((replies += hostile.readAll()).count('\n') >= 2, 10000);
    QVERIFY2(replies.startsWith("-102,"), replies.constData());
    QVERIFY2(replies.split('\n').at(1).startsWith("-363,"), replies.constData());
    // The logging went on meanwhile.
    QTRY_VERIFY2_WITH_TIMEOUT(readCsv() > linesBefore + 5, qPrintable(QString::fromUtf8(csv) + loggerErrors()), 10000);
    QCOMPARE(m_logger->state(), QProcess::Running);
}

void TestMeterLogScpi::clientsCommandsReachTheWireInOrder()
{
    startLogger();
    const QJsonObject out = runPyvisa(QStringLiteral(R"(
a = open_counter()
b = open_counter()
for hz, duty in ((1000, 20), (2000, 40), (2500, 60)):
    a.write('SOUR:FREQ %d' % hz)
    b.write('SOUR:PWM:DCYC %d' % duty)
out['opc'] = [a.query('*OPC?'), b.query('*OPC?')]
)"));
    QVERIFY2(!out.isEmpty(), qPrintable(loggerErrors()));
    QByteArray generator;
    QByteArray pwm;
    for (const sim::SlotRecord &slot : m_sim->slotLog()) {
        if (slot.letter == 'F')
            generator += slot.received;
        if (slot.letter == 'P')
            pwm += slot.received;
    }
    // Each client's in the order it sent them, each in a slot of its own.
    QCOMPARE(generator, QByteArray("\xf9\x7c\x63")); // codes 249, 124, 99
    QCOMPARE(pwm, QByteArray("\x14\x28\x3c"));
    QCOMPARE(m_sim->instrument().config().generator, quint8(99));
    QCOMPARE(m_sim->instrument().config().pwmDuty, quint8(60));
}

void TestMeterLogScpi::lxiRawMode()
{
    startLogger();
    QCOMPARE(lxi(QStringLiteral("*IDN?")), QByteArray("FRECUENCIMETRO,METER-LOG,COM1," FRECUENCIMETRO_VERSION));
    const QByteArray period = lxi(QStringLiteral("MEAS:PER?"));
    QVERIFY2(period.toDouble() > 0, period.constData());
    QCOMPARE(m_sim->instrument().config().mode, 2);
    QCOMPARE(lxi(QStringLiteral("conf?")), QByteArray("PER"));
}

// Without --scpi the analyser's mode ends the run (it gives no readings); a server stays for its
// clients, who may capture or measure.
void TestMeterLogScpi::startsInTheAnalyser()
{
    sim::InstrumentConfig config = m_sim->instrument().config();
    config.mode = 128;
    m_sim->instrument().setConfig(config);
    startLogger();
    QVERIFY(lxi(QStringLiteral("MEAS:FREQ?")).toDouble() > 1e6);
    QCOMPARE(m_sim->instrument().config().mode, 1);
    QCOMPARE(m_logger->state(), QProcess::Running);
}

// No Avahi daemon runs in the tests: meter-log says it cannot announce, and serves all the same.
void TestMeterLogScpi::announceWithoutDaemonSaysSoAndServes()
{
    startLogger({ QStringLiteral("--announce") });
    QTRY_VERIFY_WITH_TIMEOUT(loggerErrors().contains(QStringLiteral("no se puede anunciar"))
                                 || loggerErrors().contains(QStringLiteral("anunciado por DNS-SD")),
                             15000);
    if (loggerErrors().contains(QStringLiteral("no se puede anunciar")))
        QVERIFY2(loggerErrors().contains(QStringLiteral("sigue atendiendo en el puerto %1").arg(m_port)), qPrintable(loggerErrors()));
    QVERIFY(lxi(QStringLiteral("*IDN?")).startsWith("FRECUENCIMETRO,"));
    QCOMPARE(m_logger->state(), QProcess::Running);
}

void TestMeterLogScpi::refusedOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("a name, not an address") << QStringList { "COM1", "--scpi", "banco.lan:5025" } << "no es una dirección IP";
    QTest::newRow("bad port") << QStringList { "COM1", "--scpi", "99999" } << "puerto «99999» no válido";
    QTest::newRow("announce alone") << QStringList { "COM1", "--announce" } << "--announce solo vale con --scpi";
    QTest::newRow("discovery without MQTT") << QStringList { "COM1", "--mqtt-discovery" } << "solo vale con --mqtt";
}

void TestMeterLogScpi::refusedOptions()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QProcess p;
    p.setWorkingDirectory(m_dir->path());
    p.start(QStringLiteral(METER_LOG_PATH), args);
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 2);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(err.contains(message), qPrintable(err));
}

QTEST_GUILESS_MAIN(TestMeterLogScpi)
#include "tst_meterlogscpi.moc"
