// The SCPI server over real loopback sockets: several clients at once, each with its own errors,
// and clients that misbehave without costing the others anything.

#include "scpi/server.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QElapsedTimer>

#include <deque>

using namespace scpi;

namespace {

// Answers each request a little later, in order, as poll slots would; counts what it was asked.
class SlowInstrument : public Instrument
{
public:
    void submit(const Request &request, Done done) override
    {
        requests << request;
        QTimer::singleShot(5, [this, done, request] {
            Outcome o;
            o.reading.si.text = QString::number(++readings);
            if (request.kind == Request::Kind::Settings)
                v.mode = request.mode;
            done(o);
        });
    }
    InstrumentView view() const override { return v; }
    QString serial() const override { return QStringLiteral("COM1"); }
    std::optional<analyser::Capture> lastCapture() const override { return {}; }

    InstrumentView v;
    QList<Request> requests;
    int readings = 0;
};

class Client
{
public:
    explicit Client(quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    bool connected() { return socket.state() == QAbstractSocket::ConnectedState || socket.waitForConnected(5000); }
    // One reply line to a query, or empty after the time allowed.
    QByteArray query(const QByteArray &line, int timeoutMs = 5000)
    {
        socket.write(line + '\n');
        return readLine(timeoutMs);
    }
    QByteArray readLine(int timeoutMs = 5000)
    {
        QElapsedTimer t;
        t.start();
        while (!socket.canReadLine() && t.elapsed() < timeoutMs && socket.state() == QAbstractSocket::ConnectedState)
            QTest::qWait(5);
        return socket.canReadLine() ? socket.readLine().chopped(1) : QByteArray();
    }
    QTcpSocket socket;
};

} // namespace

class TestScpiServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void twoClientsAtOnce();
    void hostile_data();
    void hostile();
    void clientThatNeverReadsIsSentAway();
    void tooManyClients();
    void listenAddress_data();
    void listenAddress();
    void portInUseIsSaid();

private:
    std::unique_ptr<SlowInstrument> m_instrument;
    std::unique_ptr<Server> m_server;
    QStringList m_notes;
};

void TestScpiServer::init()
{
    m_instrument = std::make_unique<SlowInstrument>();
    m_instrument->v.connected = true;
    m_server = std::make_unique<Server>(*m_instrument, QStringLiteral("1.0"));
    m_notes.clear();
    connect(m_server.get(), &Server::note, this, [this](const QString &t) { m_notes << t; });
    // Port 0: a free one, on the loopback address by number.
    QCOMPARE(m_server->listen(QHostAddress::LocalHost, 0), QString());
    QVERIFY(m_server->port() != 0);
}

void TestScpiServer::cleanup()
{
    m_server.reset();
    m_instrument.reset();
}

void TestScpiServer::twoClientsAtOnce()
{
    Client a(m_server->port());
    Client b(m_server->port());
    QVERIFY(a.connected());
    QVERIFY(b.connected());
    // Both ask before either is answered: the instrument takes them in turn.
    a.socket.write("READ?\nFOO\n");
    b.socket.write("READ?\n");
    const QByteArray ra = a.readLine();
    const QByteArray rb = b.readLine();
    QVERIFY(!ra.isEmpty());
    QVERIFY(!rb.isEmpty());
    QVERIFY(ra != rb); // one reading each
    QCOMPARE(m_instrument->readings, 2);
    QCOMPARE(b.query("*IDN?"), QByteArray("FRECUENCIMETRO,METER-LOG,COM1,1.0"));
    // Each client has its own error queue.
    QVERIFY(b.query("SYST:ERR?").startsWith("0,"));
    QVERIFY(a.query("SYST:ERR?").startsWith("-113,"));
    QCOMPARE(m_server->clientCount(), 2);
}

void TestScpiServer::hostile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("closeAfter");
    QTest::addColumn<QByteArray>("error"); // what SYST:ERR? gives the hostile client, if it stays
    QByteArray noise(4096, '\0');
    QRandomGenerator rng(33);
    for (char &c : noise)
        c = char(rng.bounded(256));
    noise.replace('\n', 'x');
    QTest::newRow("binary garbage") << noise + '\n' << false << QByteArray("-102");
    QTest::newRow("line over 64 KiB") << QByteArray(70 * 1024, 'A') + '\n' << false << QByteArray("-363");
    // Never ended: what waits for its LF stays within the limit, and goes with the client.
    QTest::newRow("endless line, then gone") << QByteArray(200 * 1024, ';') << true << QByteArray();
    QTest::newRow("gone mid-command") << QByteArray("MEAS:FR") << true << QByteArray();
    QTest::newRow("gone with a query out") << QByteArray("READ?\nREAD?\nREAD?\n") << true << QByteArray();
    QTest::newRow("gone mid-setting") << QByteArray("SOUR:FREQ 1000\nSOUR:PW") << true << QByteArray();
}

void TestScpiServer::hostile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, closeAfter);
    QFETCH(QByteArray, error);
    Client good(m_server->port());
    QVERIFY(good.connected());
    QCOMPARE(good.query("*IDN?"), QByteArray("FRECUENCIMETRO,METER-LOG,COM1,1.0"));
    {
        Client bad(m_server->port());
        QVERIFY(bad.connected());
        bad.socket.write(bytes);
        QVERIFY(bad.socket.waitForBytesWritten(5000) || bad.socket.bytesToWrite() == 0);
        if (closeAfter) {
            bad.socket.abort();
        } else {
            // Its own error, and it may go on.
            QCOMPARE(bad.query("SYST:ERR?").left(4), error);
            QCOMPARE(bad.query("*OPC?"), QByteArray("1"));
        }
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_server->clientCount(), 1, 5000);
    // The other client is served as before, with nothing in its error queue.
    const int before = m_instrument->readings;
    const QByteArray reading = good.query("READ?");
    QVERIFY(!reading.isEmpty());
    QVERIFY(reading.toInt() > before);
    QVERIFY(good.query("SYST:ERR?").startsWith("0,"));
    // A command cut off by its sender's going never reached the instrument.
    for (const Request &r : std::as_const(m_instrument->requests))
        QVERIFY(r.kind != Request::Kind::Pwm);
}

void TestScpiServer::clientThatNeverReadsIsSentAway()
{
    Client greedy(m_server->port());
    Client good(m_server->port());
    QVERIFY(greedy.connected());
    QVERIFY(good.connected());
    // Its socket takes nothing from the kernel once this is full, as a client that stops reading.
    greedy.socket.setReadBufferSize(1);
    QByteArray line = "*IDN?";
    while (line.size() < 60 * 1024)
        line += ";*IDN?";
    line += '\n';
    // Far more than the kernel's buffers and our limit hold.
    for (int i = 0; i < 40 && greedy.socket.state() == QAbstractSocket::ConnectedState; ++i) {
        greedy.socket.write(line);
        greedy.socket.waitForBytesWritten(1000);
        QTest::qWait(1);
    }
    QTRY_VERIFY_WITH_TIMEOUT(m_notes.join(u'\n').contains(QStringLiteral("no lee las respuestas")), 20000);
    QCOMPARE(good.query("*OPC?"), QByteArray("1"));
}

void TestScpiServer::tooManyClients()
{
    std::deque<Client> clients;
    for (int i = 0; i < Server::kMaxClients; ++i) {
        clients.emplace_back(m_server->port());
        QVERIFY(clients.back().connected());
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_server->clientCount(), Server::kMaxClients, 5000);
    Client extra(m_server->port());
    QTRY_VERIFY_WITH_TIMEOUT(m_notes.join(u'\n').contains(QStringLiteral("rechazado")), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(extra.socket.state(), QAbstractSocket::UnconnectedState, 5000);
    QCOMPARE(clients.front().query("*OPC?"), QByteArray("1"));
}

void TestScpiServer::listenAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    QTest::newRow("port alone: loopback") << "5025" << true << "127.0.0.1" << 5025;
    QTest::newRow("every address") << "0.0.0.0:6000" << true << "0.0.0.0" << 6000;
    QTest::newRow("IPv6 in brackets") << "[::1]:7000" << true << "::1" << 7000;
    QTest::newRow("a name is refused") << "banco.lan:5025" << false << "" << 0;
    QTest::newRow("IPv6 without brackets") << "::1:5025" << false << "" << 0;
    QTest::newRow("port too big") << "70000" << false << "" << 0;
    QTest::newRow("port 0") << "127.0.0.1:0" << false << "" << 0;
    QTest::newRow("empty") << "" << false << "" << 0;
}

void TestScpiServer::listenAddress()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, address);
    QFETCH(int, port);
    ListenAddress a;
    const QString error = ParseListenAddress(text, a);
    QCOMPARE(error.isEmpty(), ok);
    if (ok) {
        QCOMPARE(a.address.toString(), address);
        QCOMPARE(int(a.port), port);
    }
}

void TestScpiServer::portInUseIsSaid()
{
    Server second(*m_instrument, QStringLiteral("1.0"));
    const QString error = second.listen(QHostAddress::LocalHost, m_server->port());
    QVERIFY2(error.contains(QStringLiteral("127.0.0.1:%1").arg(m_server->port())), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestScpiServer)
#include "tst_scpiserver.moc"
