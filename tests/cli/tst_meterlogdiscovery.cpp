// meter-log --mqtt-discovery against a real broker (mosquitto on a free loopback port, started by
// the test) and real subscribers (mosquitto_sub), with the simulator in this process: the config
// messages checked field by field against Home Assistant's documented schema for MQTT sensors,
// the states against the CSV, and the availability with the last will when meter-log is killed.

#include "tests/common/testsupport.h"

#include "sim/simulator.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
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

// Home Assistant's MQTT sensor: the configuration variables it documents (discovery's "origin"
// included), the device block's, the state classes, and the units each device class takes.
const QSet<QString> kSensorKeys {
    "availability", "availability_mode", "availability_template", "availability_topic", "default_entity_id", "device",
    "device_class", "enabled_by_default", "encoding", "entity_category", "entity_picture", "expire_after",
    "force_update", "icon", "json_attributes_template", "json_attributes_topic", "last_reset_value_template", "name",
    "object_id", "options", "origin", "payload_available", "payload_not_available", "platform", "qos", "state_class",
    "state_topic", "suggested_display_precision", "unique_id", "unit_of_measurement", "value_template",
};
// The test fails on a device key outside this set, so a key newly sent by meter-log has to be
// added here as well.
const QSet<QString> kDeviceKeys { "configuration_url", "connections", "hw_version", "identifiers", "manufacturer",
                                  "model", "model_id", "name", "serial_number", "suggested_area", "sw_version",
                                  "via_device" };
// A config without state_class reads as an empty string, which is not in this set, so the field is
// in effect required.
const QSet<QString> kStateClasses { "measurement", "total", "total_increasing" };
// A device_class missing from this table fails the test, even one Home Assistant knows. Units are
// compared as exact text: "Hz" passes for frequency, "hz" does not.
const QHash<QString, QSet<QString>> kUnitsOfClass {
    { "frequency", { "Hz", "kHz", "MHz", "GHz" } },
    { "duration", { "d", "h", "min", "s", "ms", "µs" } },
};

} // namespace

// Every test runs against a fresh folder, simulator and broker made by init() and dropped by
// cleanup(). The simulator answers from this process's event loop, so waiting for meter-log has to
// spin that loop instead of blocking it.
class TestMeterLogDiscovery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void configsFollowTheSchemaAndStatesTheCsv();
    void lastWillWhenKilled();
    void removeClearsTheConfigs();

private:
    void startBroker();
    // Retained messages under a filter, as a late subscriber gets them: topic -> payload.
    QHash<QString, QByteArray> retained(const QString &filter);
    void startLogger(QProcess &p, const QStringList &args);
    void waitForEnd(QProcess &p);

    QString m_mosquitto;
    QString m_mosquittoSub;
    // Declared before the simulator and the broker: members are destroyed in reverse order, so the
    // folder outlives the two that use it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<sim::Simulator> m_sim;
    std::unique_ptr<QProcess> m_broker;
    // Chosen anew by init(); the broker's configuration, the subscribers and the logger's URL all
    // take it from here.
    int m_port = 0;
};

// When this fails, Qt Test runs none of the test functions, so a missing tool gives one clear
// message instead of a timeout in every test.
void TestMeterLogDiscovery::initTestCase()
{
    m_mosquitto = FindTool(QStringLiteral("mosquitto"));
    m_mosquittoSub = FindTool(QStringLiteral("mosquitto_sub"));
    QVERIFY2(!m_mosquitto.isEmpty() && !m_mosquittoSub.isEmpty(),
             "mosquitto or mosquitto_sub is missing (Debian: mosquitto, mosquitto-clients; scripts/setup installs them)");
}

// The order matters: the folder must exist before the simulator's link and the broker's
// configuration go into it, and the port must be known before startBroker() writes it down.
void TestMeterLogDiscovery::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_sim = std::make_unique<sim::Simulator>();
    m_sim->setWakeRepeatMs(50);
    m_sim->setSlotIntervalMs(20);
    QVERIFY(m_sim->start().ok);
    // The link is named COM1 in the temporary folder, which startLogger() makes the working
    // directory, so the plain argument "COM1" leads to this simulator.
    QVERIFY(m_sim->linkAs(m_dir->filePath(QStringLiteral("COM1"))).ok);
    m_port = FreeLoopbackPort();
    QVERIFY(m_port > 0);
    startBroker();
}

void TestMeterLogDiscovery::cleanup()
{
    // Null when init() returned before it reached startBroker().
    if (m_broker) {
        m_broker->terminate();
        QTRY_VERIFY_WITH_TIMEOUT(m_broker->state() == QProcess::NotRunning, 10000);
        m_broker.reset();
    }
    // The simulator goes before the folder that holds its link.
    m_sim.reset();
    m_dir.reset();
}

// Needs m_dir and m_port set. It returns once the broker has said that it listens, so a client
// started afterwards finds it there.
void TestMeterLogDiscovery::startBroker()
{
    const QString config = m_dir->filePath(QStringLiteral("mosquitto.conf"));
    QFile f(config);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QString text = QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\n").arg(m_port);
    // Started by root, mosquitto would change to a user of its own, who has no access to the
    // temporary folder.
    if (::geteuid() == 0)
        text += QStringLiteral("user root\n");
    f.write(text.toUtf8());
    // Closing flushes the buffered text, so the broker reads a whole configuration.
    f.close();
    m_broker = std::make_unique<QProcess>();
    // The modifier runs in the child between fork and exec, so it has to be set before start().
    m_broker->setChildProcessModifier(DieWithTheTest);
    // readAll() below reads a single channel; merged, it holds what the broker logs on stderr too.
    m_broker->setProcessChannelMode(QProcess::MergedChannels);
    m_broker->start(m_mosquitto, { QStringLiteral("-c"), config });
    QVERIFY(m_broker->waitForStarted(10000));
    QByteArray log;
    // readAll() hands out each piece once, so the pieces are joined in case the phrase is split
    // between two reads. A broker that quits ends the wait early, and the next check tells the two
    // cases apart.
    QTRY_VERIFY_WITH_TIMEOUT((log += m_broker->readAll()).contains("Opening ipv4 listen socket")
                                 || m_broker->state() != QProcess::Running,
                             10000);
    QCOMPARE(m_broker->state(), QProcess::Running);
}

// Runs a new subscriber for each call, so it sees what the broker holds at that moment. Unless a
// live message cuts it short, a call lasts the two seconds of -W, which matters where it is
// polled. Payloads must be a single line.
QHash<QString, QByteArray> TestMeterLogDiscovery::retained(const QString &filter)
{
    QProcess sub;
    sub.setChildProcessModifier(DieWithTheTest);
    // Tab-separated topic and payload; it ends at the first message that is not retained, or
    // after the time allowed when there is none.
    sub.start(m_mosquittoSub, { QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                                QString::number(m_port), QStringLiteral("-t"), filter, QStringLiteral("--retained-only"),
                                QStringLiteral("-W"), QStringLiteral("2"), QStringLiteral("-F"), QStringLiteral("%t\t%p") });
    if (!sub.waitForStarted(10000))
        return {};
    // The QTRY macros contain a plain return, which does not compile in a function with a result;
    // the lambda gives them a void one. On a timeout the test is marked failed, but this function
    // goes on.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(sub.state() == QProcess::NotRunning, 15000); }();
    QHash<QString, QByteArray> out;
    for (const QByteArray &line : sub.readAllStandardOutput().split('\n')) {
        // The first tab splits the line, so later ones stay in the payload: "banco/COM1/estado", a
        // tab and "online" give that topic and "online". The empty piece after the last newline
        // has no tab and is dropped.
        const qsizetype tab = line.indexOf('\t');
        if (tab > 0)
            out.insert(QString::fromUtf8(line.left(tab)), line.mid(tab + 1));
    }
    return out;
}

// The caller owns the process, and args follow the port and the URL. The URL's path is the topic
// prefix: "banco" with COM1 gives topics such as banco/COM1/estado.
void TestMeterLogDiscovery::startLogger(QProcess &p, const QStringList &args)
{
    p.setChildProcessModifier(DieWithTheTest);
    p.setWorkingDirectory(m_dir->path());
    p.start(QStringLiteral(METER_LOG_PATH),
            QStringList { QStringLiteral("COM1"), QStringLiteral("--mqtt"),
                          QStringLiteral("mqtt://127.0.0.1:%1/banco").arg(m_port) }
                + args);
    QVERIFY(p.waitForStarted(10000));
}

// QTRY spins the event loop while it waits, so the simulator keeps answering the logger;
// waitForFinished() would stop it.
void TestMeterLogDiscovery::waitForEnd(QProcess &p)
{
    QTRY_VERIFY_WITH_TIMEOUT(p.state() == QProcess::NotRunning, 30000);
}

// One run of six readings is checked from three sides: the retained configs, the final
// availability, and the live states against the CSV on stdout.
void TestMeterLogDiscovery::configsFollowTheSchemaAndStatesTheCsv()
{
    // States are not retained: a subscriber that listens from the start sees them.
    QProcess states;
    // This subscriber has no end of its own, and a failed check returns from the middle of the
    // test; the guard stops it either way.
    const auto stopStates = qScopeGuard([&] {
        states.kill();
        states.waitForFinished(5000);
    });
    states.setChildProcessModifier(DieWithTheTest);
    QByteArray statesOut;
    connect(&states, &QProcess::readyReadStandardOutput, this, [&] { statesOut += states.readAllStandardOutput(); });
    // stdbuf makes the output line-buffered, so it arrives while the subscriber still runs. -d
    // adds protocol lines such as SUBACK, and the "state=" mark tells payloads from them.
    states.start(QStringLiteral("stdbuf"), { QStringLiteral("-oL"), m_mosquittoSub, QStringLiteral("-h"),
                                             QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(m_port),
                                             QStringLiteral("-t"), QStringLiteral("banco/COM1/frecuencia"),
                                             QStringLiteral("-F"), QStringLiteral("state=%p"), QStringLiteral("-d") });
    QVERIFY(states.waitForStarted(10000));
    // The logger may start only when the subscription is confirmed, or the first states would be
    // published with nobody listening.
    QTRY_VERIFY_WITH_TIMEOUT(statesOut.contains("SUBACK"), 10000);

    QProcess p;
    startLogger(p, { QStringLiteral("--mqtt-discovery"), QStringLiteral("--count"), QStringLiteral("6") });
    waitForEnd(p);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(p.exitCode() == 0, qPrintable(err));

    const QHash<QString, QByteArray> configs = retained(QStringLiteral("homeassistant/#"));
    // One config per sensor, with no relation to --count 6: the removal test logs two readings and
    // finds six configs too.
    QCOMPARE(configs.size(), 6);
    QSet<QString> uniqueIds;
    QJsonObject frequency;
    for (auto it = configs.cbegin(); it != configs.cend(); ++it) {
        // homeassistant/sensor/frecuencimetro_COM1/frecuencia/config gives five levels, numbered 0
        // to 4. The size is checked first so that the at() calls below stay in range.
        const QStringList levels = it.key().split(u'/');
        // <discovery_prefix>/<component>/<node_id>/<object_id>/config
        QCOMPARE(levels.size(), 5);
        QCOMPARE(levels.at(1), QStringLiteral("sensor"));
        QCOMPARE(levels.at(2), QStringLiteral("frecuencimetro_COM1"));
        QCOMPARE(levels.at(4), QStringLiteral("config"));
        QJsonParseError error;
        const QJsonObject c = QJsonDocument::fromJson(it.value(), &error).object();
        // A payload that does not parse gives an empty object; checking the error first shows the
        // payload itself instead of a missing field.
        QVERIFY2(error.error == QJsonParseError::NoError, it.value().constData());
        for (const QString &key : c.keys())
            QVERIFY2(kSensorKeys.contains(key), qPrintable(key));
        // toString() turns a missing key or another type into an empty string, so this one check
        // covers those cases too.
        QVERIFY(!c.value(QStringLiteral("state_topic")).toString().isEmpty());
        QVERIFY(c.value(QStringLiteral("name")).isString());
        const QString uid = c.value(QStringLiteral("unique_id")).toString();
        QVERIFY(!uid.isEmpty());
        // Home Assistant ignores a second entity whose unique_id is already taken, so a duplicate
        // would make a sensor disappear.
        QVERIFY2(!uniqueIds.contains(uid), qPrintable(uid));
        uniqueIds << uid;
        QVERIFY(kStateClasses.contains(c.value(QStringLiteral("state_class")).toString()));
        QVERIFY(c.value(QStringLiteral("unit_of_measurement")).isString());
        // device_class is optional, but when given, the unit has to be one that the class takes.
        if (c.contains(QStringLiteral("device_class"))) {
            const QString cls = c.value(QStringLiteral("device_class")).toString();
            QVERIFY2(kUnitsOfClass.contains(cls), qPrintable(cls));
            QVERIFY(kUnitsOfClass.value(cls).contains(c.value(QStringLiteral("unit_of_measurement")).toString()));
        }
        QCOMPARE(c.value(QStringLiteral("availability_topic")).toString(), QStringLiteral("banco/COM1/estado"));
        QCOMPARE(c.value(QStringLiteral("payload_available")).toString(), QStringLiteral("online"));
        QCOMPARE(c.value(QStringLiteral("payload_not_available")).toString(), QStringLiteral("offline"));
        const QJsonObject device = c.value(QStringLiteral("device")).toObject();
        for (const QString &key : device.keys())
            QVERIFY2(kDeviceKeys.contains(key), qPrintable(key));
        // The same single identifier in every config is what makes Home Assistant group the
        // sensors under one device.
        const QJsonArray ids = device.value(QStringLiteral("identifiers")).toArray();
        QCOMPARE(ids.size(), 1);
        QCOMPARE(ids.at(0).toString(), QStringLiteral("frecuencimetro_COM1"));
        QCOMPARE(device.value(QStringLiteral("sw_version")).toString(), QStringLiteral(FRECUENCIMETRO_VERSION));
        // Kept for the exact checks after the loop. If no config has this object_id, the object
        // stays empty and the first of them fails.
        if (levels.at(3) == QLatin1String("frecuencia"))
            frequency = c;
    }
    QCOMPARE(frequency.value(QStringLiteral("device_class")).toString(), QStringLiteral("frequency"));
    QCOMPARE(frequency.value(QStringLiteral("state_class")).toString(), QStringLiteral("measurement"));
    QCOMPARE(frequency.value(QStringLiteral("unit_of_measurement")).toString(), QStringLiteral("Hz"));
    // The same topic that the subscriber above listens to, so the states compared below are the
    // ones this config announces.
    QCOMPARE(frequency.value(QStringLiteral("state_topic")).toString(), QStringLiteral("banco/COM1/frecuencia"));

    // A clean end says "offline" itself; the will is only for a client that vanishes.
    QCOMPARE(retained(QStringLiteral("banco/COM1/estado")).value(QStringLiteral("banco/COM1/estado")), QByteArray("offline"));

    // Every CSV reading's value went to the sensor's state topic, in order.
    QStringList values;
    // mid(1) drops the CSV header, and the third field, index 2, is the value. section() knows
    // nothing of quotes, so the index holds while the two fields before it contain no comma.
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts).mid(1);
    for (const QString &line : lines)
        values << line.section(u',', 2, 2);
    QCOMPARE(values.size(), 6);
    QTRY_VERIFY_WITH_TIMEOUT(statesOut.count("PUBLISH") >= 6, 10000);
    QStringList got;
    // "state=" is six characters long, so mid(6) leaves the bare payload; the protocol lines of -d
    // do not match and drop out.
    for (const QByteArray &line : statesOut.split('\n')) {
        if (line.startsWith("state="))
            got << QString::fromUtf8(line.mid(6));
    }
    // Compared as text, so a value formatted differently from the CSV fails even when the number
    // is equal.
    QCOMPARE(got, values);
}

// Without --count the logger is still connected when it is killed, and SIGKILL leaves it no chance
// to publish anything, so the "offline" found afterwards is the broker's doing.
void TestMeterLogDiscovery::lastWillWhenKilled()
{
    QProcess p;
    startLogger(p, { QStringLiteral("--mqtt-discovery") });
    // Each try runs retained() again, so the time allowed has to cover several of its two-second
    // calls.
    QTRY_COMPARE_WITH_TIMEOUT(retained(QStringLiteral("banco/COM1/estado")).value(QStringLiteral("banco/COM1/estado")),
                              QByteArray("online"), 15000);
    // The broker speaks for a client that can no longer say anything.
    ::kill(pid_t(p.processId()), SIGKILL);
    waitForEnd(p);
    QTRY_COMPARE_WITH_TIMEOUT(retained(QStringLiteral("banco/COM1/estado")).value(QStringLiteral("banco/COM1/estado")),
                              QByteArray("offline"), 15000);
    // The configs outlive the logger: the sensors stay known and are merely unavailable.
    QCOMPARE(retained(QStringLiteral("homeassistant/#")).size(), 6);
}

// The first run leaves six configs under the prefix "casa" and the second, given the same prefix,
// has to clear them. The check between the two shows that there was something to clear.
void TestMeterLogDiscovery::removeClearsTheConfigs()
{
    QProcess first;
    startLogger(first, { QStringLiteral("--mqtt-discovery=casa"), QStringLiteral("--count"), QStringLiteral("2") });
    waitForEnd(first);
    QCOMPARE(first.exitCode(), 0);
    QCOMPARE(retained(QStringLiteral("casa/#")).size(), 6);

    // Taken between the two runs, so any slot served to the second one shows up as a difference.
    const int slotsBefore = m_sim->slotsServed();
    QProcess remove;
    startLogger(remove, { QStringLiteral("--mqtt-discovery-remove"), QStringLiteral("--mqtt-discovery=casa") });
    QCOMPARE(remove.state(), QProcess::Running);
    waitForEnd(remove);
    QVERIFY2(remove.exitCode() == 0, remove.readAllStandardError().constData());
    // Nothing asked of the instrument, nothing logged.
    QCOMPARE(m_sim->slotsServed(), slotsBefore);
    QVERIFY(remove.readAllStandardOutput().isEmpty());
    // In MQTT a retained message is deleted by publishing an empty retained one on its topic, so a
    // late subscriber gets nothing at all. The availability topic has to be cleared as well.
    QVERIFY(retained(QStringLiteral("casa/#")).isEmpty());
    QVERIFY(retained(QStringLiteral("banco/COM1/estado")).isEmpty());
}

// A QCoreApplication is enough: it gives the event loop that QProcess and the simulator need,
// without a display.
QTEST_GUILESS_MAIN(TestMeterLogDiscovery)
#include "tst_meterlogdiscovery.moc"
