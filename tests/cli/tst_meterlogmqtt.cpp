// meter-log --mqtt against a real broker: mosquitto started by the test on a free loopback port
// with its own configuration in a temporary folder, a real subscriber (mosquitto_sub), and the
// simulator in this process on the other end of a pty linked as COM1.

#include "tests/common/testsupport.h"

#include "sim/simulator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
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

const QString kPrefix = QStringLiteral("banco/uno");

// The fields of one CSV line (quoted fields may hold commas).
QStringList CsvFields(const QString &line)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted && c == u'"' && i + 1 < line.size() && line.at(i + 1) == u'"') {
            field += c;
            ++i;
        } else if (c == u'"') {
            quoted = !quoted;
        } else if (c == u',' && !quoted) {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    return fields << field;
}

} // namespace

class TestMeterLogMqtt : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void everyReadingInOrder();
    void brokerRestartLosesNothing();
    void silentBrokerIsNamed();
    void fullQueueDropsTheOldestAndSaysHowMany();
    void login_data();
    void login();
    void tls_data();
    void tls();

private:
    void startBroker(const QString &extraConfig = {});
    void stopBroker();
    void startSubscriber(const QStringList &extra = {});
    QStringList received(const QString &topicLevel) const;
    void startLogger(QProcess &p, const QStringList &args, const QByteArray &password = {});
    void waitForEnd(QProcess &p, int timeoutMs = 30000);
    void compareWithCsv(const QString &csv, const QStringList &messages);

    QString m_mosquitto;
    QString m_mosquittoSub;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<sim::Simulator> m_sim;
    int m_port = 0;
    std::unique_ptr<QProcess> m_broker;
    std::unique_ptr<QProcess> m_subscriber;
    QByteArray m_subscriberOut;
};

void TestMeterLogMqtt::initTestCase()
{
    m_mosquitto = FindTool(QStringLiteral("mosquitto"));
    m_mosquittoSub = FindTool(QStringLiteral("mosquitto_sub"));
    if (m_mosquitto.isEmpty() || m_mosquittoSub.isEmpty())
        QFAIL("mosquitto or mosquitto_sub is missing: install Debian's mosquitto and mosquitto-clients (scripts/setup "
              "does)");
}

void TestMeterLogMqtt::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_sim = std::make_unique<sim::Simulator>();
    m_sim->setWakeRepeatMs(50);
    m_sim->setSlotIntervalMs(20);
    QVERIFY(m_sim->start().ok);
    QVERIFY(m_sim->linkAs(m_dir->filePath(QStringLiteral("COM1"))).ok);
    m_port = FreeLoopbackPort();
    QVERIFY(m_port > 0);
    m_subscriberOut.clear();
}

void TestMeterLogMqtt::cleanup()
{
    if (m_subscriber) {
        m_subscriber->kill();
        m_subscriber->waitForFinished(5000);
        m_subscriber.reset();
    }
    stopBroker();
    m_sim.reset();
    m_dir.reset();
}

void TestMeterLogMqtt::startBroker(const QString &extraConfig)
{
    const QString config = m_dir->filePath(QStringLiteral("mosquitto.conf"));
    QDir().mkpath(m_dir->filePath(QStringLiteral("db")));
    QFile f(config);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QString text = QStringLiteral("listener %1 127.0.0.1\n"
                                  "persistence true\n"
                                  "persistence_location %2/\n")
                       .arg(m_port)
                       .arg(m_dir->filePath(QStringLiteral("db")));
    text += extraConfig.isEmpty() ? QStringLiteral("allow_anonymous true\n") : extraConfig;
    // As root the broker would switch to its own user, who cannot write the temporary folder.
    if (::geteuid() == 0)
        text += QStringLiteral("user root\n");
    f.write(text.toUtf8());
    f.close();
    m_broker = std::make_unique<QProcess>();
    m_broker->setChildProcessModifier(DieWithTheTest);
    m_broker->setProcessChannelMode(QProcess::MergedChannels);
    m_broker->start(m_mosquitto, { QStringLiteral("-c"), config });
    QVERIFY(m_broker->waitForStarted(10000));
    // Listening once a client can connect.
    QByteArray log;
    QTRY_VERIFY_WITH_TIMEOUT((log += m_broker->readAll()).contains("Opening ipv4 listen socket")
                                 || m_broker->state() != QProcess::Running,
                             10000);
    // What it said is what tells why it could not run (a port taken, a name it cannot resolve).
    QVERIFY2(m_broker->state() == QProcess::Running,
             qPrintable(QStringLiteral("mosquitto did not start: ") + QString::fromUtf8(log + m_broker->readAll())));
}

void TestMeterLogMqtt::stopBroker()
{
    if (!m_broker)
        return;
    m_broker->terminate(); // it saves its sessions on the way out
    QTRY_VERIFY_WITH_TIMEOUT(m_broker->state() == QProcess::NotRunning, 10000);
    m_broker.reset();
}

// A persistent session at QoS 1: what is published while it reconnects is kept for it.
void TestMeterLogMqtt::startSubscriber(const QStringList &extra)
{
    m_subscriber = std::make_unique<QProcess>();
    m_subscriber->setChildProcessModifier(DieWithTheTest);
    connect(m_subscriber.get(), &QProcess::readyReadStandardOutput, this,
            [this] { m_subscriberOut += m_subscriber->readAllStandardOutput(); });
    // Line-buffered, or its lines would wait in a pipe buffer until it ends.
    m_subscriber->start(QStringLiteral("stdbuf"),
                        QStringList { QStringLiteral("-oL"), m_mosquittoSub, QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                                      QString::number(m_port), QStringLiteral("-t"), kPrefix + QStringLiteral("/#"),
                                      QStringLiteral("-q"), QStringLiteral("1"), QStringLiteral("-c"),
                                      QStringLiteral("-i"), QStringLiteral("tst-sub"), QStringLiteral("-v"),
                                      QStringLiteral("-d") }
                            + extra);
    QVERIFY(m_subscriber->waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(m_subscriberOut.contains("SUBACK"), 10000);
}

// Payloads received on PREFIX/COM1/<level>, in order.
QStringList TestMeterLogMqtt::received(const QString &topicLevel) const
{
    const QString topic = kPrefix + QStringLiteral("/COM1/") + topicLevel + u' ';
    QStringList payloads;
    for (const QString &line : QString::fromUtf8(m_subscriberOut).split(u'\n')) {
        if (line.startsWith(topic))
            payloads << line.mid(topic.size());
    }
    return payloads;
}

void TestMeterLogMqtt::startLogger(QProcess &p, const QStringList &args, const QByteArray &password)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("FRECUENCIMETRO_MQTT_PASSWORD"));
    if (!password.isEmpty())
        env.insert(QStringLiteral("FRECUENCIMETRO_MQTT_PASSWORD"), QString::fromUtf8(password));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(m_dir->path());
    p.start(QStringLiteral(METER_LOG_PATH),
            QStringList { QStringLiteral("COM1"), QStringLiteral("--mqtt"),
                          QStringLiteral("mqtt://127.0.0.1:%1/%2").arg(m_port).arg(kPrefix) }
                + args);
    QVERIFY(p.waitForStarted(10000));
}

// The simulator shares this event loop: wait by spinning it.
void TestMeterLogMqtt::waitForEnd(QProcess &p, int timeoutMs)
{
    QTRY_VERIFY_WITH_TIMEOUT(p.state() == QProcess::NotRunning, timeoutMs);
}

// Every CSV reading has its message, in order, with the same texts; a message QoS 1 delivered
// twice (its acknowledgement lost with the broker) counts once.
void TestMeterLogMqtt::compareWithCsv(const QString &csv, const QStringList &messages)
{
    QStringList lines = csv.split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(!lines.isEmpty());
    lines.removeFirst(); // header
    QStringList unique;
    for (const QString &m : messages) {
        if (!unique.contains(m))
            unique << m;
    }
    QCOMPARE(unique.size(), lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringList f = CsvFields(lines.at(i));
        QCOMPARE(f.size(), 6);
        QJsonParseError error;
        const QJsonObject o = QJsonDocument::fromJson(unique.at(i).toUtf8(), &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(unique.at(i)));
        QCOMPARE(o.keys().size(), 6);
        QCOMPARE(o.value(QStringLiteral("hora")).toString(), f.at(0));
        QCOMPARE(o.value(QStringLiteral("modo")).toString(), f.at(1));
        QCOMPARE(o.value(QStringLiteral("valor")).toDouble(), f.at(2).toDouble());
        QCOMPARE(o.value(QStringLiteral("unidad")).toString(), f.at(3));
        QCOMPARE(o.value(QStringLiteral("lectura")).toString(), f.at(4));
        QCOMPARE(o.value(QStringLiteral("unidad_lectura")).toString(), f.at(5));
    }
}

void TestMeterLogMqtt::everyReadingInOrder()
{
    startBroker();
    startSubscriber();
    QProcess p;
    startLogger(p, { QStringLiteral("--count"), QStringLiteral("8"), QStringLiteral("--stats") });
    waitForEnd(p);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, qPrintable(err));
    const QString csv = QString::fromUtf8(p.readAllStandardOutput());
    QTRY_COMPARE_WITH_TIMEOUT(received(QStringLiteral("lectura")).size(), 8, 10000);
    compareWithCsv(csv, received(QStringLiteral("lectura")));

    // The statistics stay on the broker for whoever asks later.
    QProcess late;
    late.start(m_mosquittoSub, { QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                                 QString::number(m_port), QStringLiteral("-t"),
                                 kPrefix + QStringLiteral("/COM1/estadistica"), QStringLiteral("-C"),
                                 QStringLiteral("1"), QStringLiteral("-W"), QStringLiteral("10") });
    QVERIFY(late.waitForFinished(15000));
    const QString stats = QString::fromUtf8(late.readAllStandardOutput());
    QVERIFY2(stats.startsWith(QStringLiteral("lecturas: 8\n")), qPrintable(stats));
    QVERIFY2(err.contains(QStringLiteral("lecturas: 8")), qPrintable(err)); // and still on stderr
}

void TestMeterLogMqtt::brokerRestartLosesNothing()
{
    startBroker();
    startSubscriber();
    QProcess p;
    startLogger(p, { QStringLiteral("--seconds"), QStringLiteral("4") });
    QTRY_VERIFY_WITH_TIMEOUT(received(QStringLiteral("lectura")).size() >= 5, 10000);
    stopBroker();
    QString err;
    QTRY_VERIFY_WITH_TIMEOUT((err += QString::fromUtf8(p.readAllStandardError()))
                                 .contains(QStringLiteral("se ha perdido la conexión")),
                             10000);
    // Readings go on meanwhile, into the queue, while the client retries.
    QTest::qWait(2500);
    QCOMPARE(p.state(), QProcess::Running);
    startBroker();
    QElapsedTimer back;
    back.start();
    QTRY_VERIFY_WITH_TIMEOUT((err += QString::fromUtf8(p.readAllStandardError())).contains(QStringLiteral("de nuevo conectado")),
                             15000);
    // Its retries are at most 2 s apart, so it is back soon after the broker (loosely bounded: a
    // loaded machine may be slow to schedule it).
    qInfo("reconnected %lld ms after the broker's return", qint64(back.elapsed()));
    QVERIFY2(back.elapsed() < 6000, qPrintable(QString::number(back.elapsed())));
    waitForEnd(p);
    err += QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(p.exitCode() == 0, qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("de nuevo conectado")), qPrintable(err));
    QVERIFY2(!err.contains(QStringLiteral("descartadas")), qPrintable(err));
    const QString csv = QString::fromUtf8(p.readAllStandardOutput());
    const qsizetype readings = csv.count(u'\n') - 1;
    QVERIFY(readings > 10);
    // The subscriber comes back on its own; the broker kept its session.
    const auto distinct = [this] {
        const QStringList all = received(QStringLiteral("lectura"));
        return QSet<QString>(all.cbegin(), all.cend()).size();
    };
    QTRY_VERIFY_WITH_TIMEOUT(distinct() >= readings, 20000);
    compareWithCsv(csv, received(QStringLiteral("lectura")));
}

// A broker that takes the connection and never answers it: the messages left over say why.
void TestMeterLogMqtt::silentBrokerIsNamed()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(quint16(m_port));
    // The kernel completes the connection from its backlog; nobody ever reads it.
    const bool listening = ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(fd, 4) == 0;
    QVERIFY(listening);
    QProcess p;
    startLogger(p, { QStringLiteral("--count"), QStringLiteral("3") });
    waitForEnd(p, 40000);
    ::close(fd);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(p.exitCode() == 1, qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("meter-log: MQTT: 3 mensajes sin entregar al servidor 127.0.0.1:%1: el servidor no "
                                         "contesta a la petición de conexión MQTT (no envía CONNACK)\n")
                              .arg(m_port)),
             qPrintable(err));
}

void TestMeterLogMqtt::fullQueueDropsTheOldestAndSaysHowMany()
{
    startBroker();
    startSubscriber();
    QProcess p;
    startLogger(p, { QStringLiteral("--seconds"), QStringLiteral("4"), QStringLiteral("--mqtt-queue"), QStringLiteral("3") });
    QTRY_VERIFY_WITH_TIMEOUT(received(QStringLiteral("lectura")).size() >= 3, 10000);
    stopBroker();
    QString err;
    QTRY_VERIFY_WITH_TIMEOUT((err += QString::fromUtf8(p.readAllStandardError()))
                                 .contains(QStringLiteral("la cola de 3 lecturas está llena")),
                             10000);
    startBroker();
    waitForEnd(p);
    err += QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(p.exitCode() == 0, qPrintable(err));
    static const QRegularExpression total(QStringLiteral("MQTT: (\\d+) lecturas descartadas en total"));
    const QRegularExpressionMatch m = total.match(err);
    QVERIFY2(m.hasMatch(), qPrintable(err));
    const qsizetype dropped = m.captured(1).toLongLong();
    QVERIFY(dropped > 0);

    // What arrives is the CSV's readings in order, less exactly the count said to be dropped.
    QStringList csv = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    csv.removeFirst();
    const auto uniqueReceived = [this] {
        QStringList unique;
        for (const QString &message : received(QStringLiteral("lectura")))
            if (!unique.contains(message))
                unique << message;
        return unique;
    };
    QTRY_COMPARE_WITH_TIMEOUT(uniqueReceived().size() + dropped, csv.size(), 20000);
    qsizetype at = 0;
    for (const QString &message : uniqueReceived()) {
        const QString hora = QJsonDocument::fromJson(message.toUtf8()).object().value(QStringLiteral("hora")).toString();
        while (at < csv.size() && !csv.at(at).startsWith(hora + u','))
            ++at;
        QVERIFY2(at < csv.size(), qPrintable(message));
        ++at;
    }
}

void TestMeterLogMqtt::login_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    QTest::newRow("wrong password from the environment") << "env" << QByteArray("mala") << 1
                                                         << "rechaza la conexión";
    QTest::newRow("no password") << "none" << QByteArray() << 1 << "rechaza la conexión";
    QTest::newRow("right password from a file") << "file" << QByteArray("se cr=et\"o") << 0 << "";
    QTest::newRow("right password from the environment") << "env" << QByteArray("se cr=et\"o") << 0 << "";
}

void TestMeterLogMqtt::login()
{
    QFETCH(QString, how);
    QFETCH(QByteArray, password);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    const QString mosquittoPasswd = FindTool(QStringLiteral("mosquitto_passwd"));
    if (mosquittoPasswd.isEmpty())
        QFAIL("mosquitto_passwd is missing: install Debian's mosquitto (scripts/setup does)");
    const QString passwords = m_dir->filePath(QStringLiteral("passwords"));
    QProcess make;
    make.start(mosquittoPasswd, { QStringLiteral("-b"), QStringLiteral("-c"), passwords, QStringLiteral("ana"),
                                  QStringLiteral("se cr=et\"o") });
    QVERIFY(make.waitForFinished(10000));
    QCOMPARE(make.exitCode(), 0);
    QFile::setPermissions(passwords, QFile::ReadOwner | QFile::WriteOwner);
    startBroker(QStringLiteral("allow_anonymous false\npassword_file %1\n").arg(passwords));

    QStringList args { QStringLiteral("--count"), QStringLiteral("3"), QStringLiteral("--mqtt-user"),
                       QStringLiteral("ana") };
    QByteArray fromEnvironment;
    if (how == QLatin1String("file")) {
        QFile f(m_dir->filePath(QStringLiteral("secret")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(password + '\n');
        f.close();
        args << QStringLiteral("--mqtt-password-file") << f.fileName();
    } else if (how == QLatin1String("env")) {
        fromEnvironment = password;
    }
    QProcess p;
    startLogger(p, args, fromEnvironment);
    waitForEnd(p);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(p.exitCode() == exitCode, qPrintable(err));
    if (!message.isEmpty()) {
        QVERIFY2(err.startsWith(QStringLiteral("meter-log: MQTT: el servidor MQTT 127.0.0.1:%1 rechaza la conexión").arg(m_port)),
                 qPrintable(err));
        QVERIFY2(!err.contains(QString::fromUtf8(password)) || password.isEmpty(), qPrintable(err));
    } else {
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).count(u'\n'), 4);
    }
}

// A test authority and a broker certificate for the one name or address san, made with openssl.
static bool MakeCertificates(const QString &dir, const QString &san)
{
    const auto run = [&](const QStringList &args) {
        QProcess p;
        p.setWorkingDirectory(dir);
        p.start(QStringLiteral("openssl"), args);
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    QFile ext(dir + QStringLiteral("/ext.cnf"));
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    ext.write("subjectAltName=" + san.toLatin1() + '\n');
    ext.close();
    return run({ "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
                 "-subj", "/CN=Autoridad de prueba" })
        && run({ "req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr", "-subj",
                 "/CN=broker" })
        && run({ "x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
                 "server.pem", "-days", "2", "-extfile", "ext.cnf" });
}

void TestMeterLogMqtt::tls_data()
{
    QTest::addColumn<QString>("san"); // what the broker's certificate is for
    QTest::addColumn<bool>("withCaFile");
    QTest::addColumn<QString>("message");

    // By address: the tests need no name resolution (a fresh system may have no /etc/hosts).
    QTest::newRow("the broker's authority given") << "IP:127.0.0.1" << true << "";
    QTest::newRow("an authority the system does not know")
        << "IP:127.0.0.1" << false << "no lo firma una autoridad de confianza";
    // OpenSSL says it one way or the other, depending on where it checks the name.
    QTest::newRow("a name the certificate does not hold")
        << "DNS:otro.invalid" << true << "el certificado del servidor no es para 127.0.0.1|no lo firma una autoridad de confianza";
}

void TestMeterLogMqtt::tls()
{
    QFETCH(QString, san);
    const QString host = QStringLiteral("127.0.0.1");
    QFETCH(bool, withCaFile);
    QFETCH(QString, message);
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        QFAIL("openssl is missing: install Debian's openssl (scripts/setup does); it makes the TLS broker's certificates");
    const QString certs = m_dir->filePath(QStringLiteral("certs"));
    QVERIFY(QDir().mkpath(certs));
    QVERIFY(MakeCertificates(certs, san));
    const int tlsPort = FreeLoopbackPort();
    startBroker(QStringLiteral("allow_anonymous true\n"
                               "listener %1 127.0.0.1\n"
                               "cafile %2/ca.pem\ncertfile %2/server.pem\nkeyfile %2/server.key\n")
                    .arg(tlsPort)
                    .arg(certs));
    startSubscriber();

    QStringList args { QStringLiteral("COM1"), QStringLiteral("--count"), QStringLiteral("3"), QStringLiteral("--mqtt"),
                       QStringLiteral("mqtts://%1:%2/%3").arg(host).arg(tlsPort).arg(kPrefix) };
    if (withCaFile)
        args << QStringLiteral("--mqtt-cafile") << certs + QStringLiteral("/ca.pem");
    QProcess p;
    p.setWorkingDirectory(m_dir->path());
    p.start(QStringLiteral(METER_LOG_PATH), args);
    QVERIFY(p.waitForStarted(10000));
    waitForEnd(p);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    if (message.isEmpty()) {
        QVERIFY2(p.exitCode() == 0, qPrintable(err));
        QTRY_COMPARE_WITH_TIMEOUT(received(QStringLiteral("lectura")).size(), 3, 10000);
        compareWithCsv(QString::fromUtf8(p.readAllStandardOutput()), received(QStringLiteral("lectura")));
    } else {
        QVERIFY2(p.exitCode() == 1, qPrintable(err));
        QVERIFY2(err.startsWith(QStringLiteral("meter-log: MQTT: no se puede conectar con el servidor %1:%2: ")
                                    .arg(host)
                                    .arg(tlsPort)),
                 qPrintable(err));
        QVERIFY2(err.contains(QRegularExpression(message)), qPrintable(err));
        QVERIFY(received(QStringLiteral("lectura")).isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestMeterLogMqtt)
#include "tst_meterlogmqtt.moc"
