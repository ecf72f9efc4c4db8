#include "sim/simulator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QEventLoop>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <functional>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The front-end's side, reduced to raw reads and writes on the slave, driven by the event loop
// so the simulator runs while the client waits and each byte is timed when it arrives.
class Client : public QObject
{
public:
    ~Client() override
    {
        delete m_notifier;
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool open(const QString &path)
    {
        m_fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_fd < 0)
            return false;
        termios tio {};
        ::tcgetattr(m_fd, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(m_fd, TCSANOW, &tio);
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read);
        connect(m_notifier, &QSocketNotifier::activated, this, &Client::pull);
        m_clock.start();
        return true;
    }

    void send(const QByteArray &bytes)
    {
        QCOMPARE(::write(m_fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    }

    // Waits, bounded, until n bytes are in; returns them and removes them.
    QByteArray take(int n, int timeoutMs = 3000)
    {
        if (m_buf.size() < n) {
            QEventLoop loop;
            QTimer limit;
            limit.setSingleShot(true);
            connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
            m_wake = [&] {
                if (m_buf.size() >= n)
                    loop.quit();
            };
            limit.start(timeoutMs);
            loop.exec();
            m_wake = nullptr;
        }
        const QByteArray out = m_buf.left(n);
        m_buf.remove(0, out.size());
        return out;
    }

    qint64 elapsedNs() const { return m_clock.nsecsElapsed(); }
    qint64 lastArrivalNs() const { return m_lastArrivalNs; }

    // The device has vanished: the slave reports a hang-up or an I/O error.
    bool hungUp()
    {
        pollfd p { m_fd, POLLIN, 0 };
        if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR)))
            return true;
        char c;
        return ::read(m_fd, &c, 1) < 0 && errno == EIO;
    }

private:
    void pull()
    {
        char buf[256];
        for (;;) {
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n <= 0) {
                if (n < 0 && errno == EIO)
                    m_notifier->setEnabled(false); // hung up: stop the notifier from firing
                break;
            }
            m_buf.append(buf, n);
            m_lastArrivalNs = m_clock.nsecsElapsed();
        }
        if (m_wake)
            m_wake();
    }

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QByteArray m_buf;
    QElapsedTimer m_clock;
    qint64 m_lastArrivalNs = 0;
    std::function<void()> m_wake;
};

quint32 decodeValue(const QByteArray &frame)
{
    return quint8(frame.at(0)) | quint32(quint8(frame.at(1))) << 8 | quint32(quint8(frame.at(2))) << 16
        | quint32(quint8(frame.at(3)) & 0x7F) << 24;
}

// Handshake up to the first status byte, which it returns.
QByteArray connectClient(Client &client)
{
    if (client.take(1).size() != 1)
        return {};
    client.send("O");
    if (client.take(1) != "K")
        return {};
    return client.take(1);
}

} // namespace

class TstSimulator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Regression: --link deleted a regular file at its path and removed it again at exit.
    void linkReplacesOnlyALink_data()
    {
        QTest::addColumn<QString>("before"); // what stands at the path
        QTest::addColumn<bool>("linked");
        QTest::newRow("nothing") << "none" << true;
        QTest::newRow("an old link") << "link" << true;
        QTest::newRow("a regular file") << "file" << false;
        QTest::newRow("a folder") << "dir" << false;
        QTest::newRow("a FIFO") << "fifo" << false;
    }
    void linkReplacesOnlyALink()
    {
        QFETCH(QString, before);
        QFETCH(bool, linked);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("COM1"));
        const QByteArray path8 = QFile::encodeName(path);
        if (before == QLatin1String("link")) {
            QCOMPARE(::symlink("/dev/pts/gone", path8.constData()), 0);
        } else if (before == QLatin1String("file")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("keep me");
        } else if (before == QLatin1String("dir")) {
            QVERIFY(QDir().mkdir(path));
        } else if (before == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(path8.constData(), 0600), 0);
        }
        const auto kind = [&path8] {
            struct stat st {};
            return ::lstat(path8.constData(), &st) == 0 ? int(st.st_mode & S_IFMT) : 0;
        };
        const int kindBefore = kind();

        {
            sim::Simulator s;
            const sim::Simulator::Result started = s.start();
            QVERIFY2(started.ok, qPrintable(started.error));
            const sim::Simulator::Result result = s.linkAs(path);
            QCOMPARE(result.ok, linked);
            if (linked) {
                QCOMPARE(QFile::symLinkTarget(path), s.ptyPath());
            } else {
                const QString &error = result.error;
                QVERIFY2(error.contains(QStringLiteral("not a symbolic link")), qPrintable(error));
                QCOMPARE(kind(), kindBefore);
            }
        }
        if (linked) {
            QCOMPARE(kind(), 0);
        } else {
            QCOMPARE(kind(), kindBefore);
            if (before == QLatin1String("file")) {
                QFile f(path);
                QVERIFY(f.open(QIODevice::ReadOnly));
                QCOMPARE(f.readAll(), QByteArray("keep me"));
            }
        }
    }

    // What took the link's place while the simulator ran is not removed at its end.
    void replacedLinkIsKeptAtExit()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("COM1"));
        {
            sim::Simulator s;
            QVERIFY(s.start().ok);
            QVERIFY(s.linkAs(path).ok);
            QVERIFY(QFile::remove(path));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QVERIFY(QFileInfo(path).isFile());
    }

    void handshakeAndDataSlotOverPty()
    {
        sim::Simulator sim;
        sim.setHandshakeAnswers({ 'X', 'K' });
        QSignalSpy served(&sim, &sim::Simulator::slotServed);
        QVERIFY(served.isValid());
        const sim::Simulator::Result started = sim.start();
        QVERIFY2(started.ok, qPrintable(started.error));
        Client client;
        QVERIFY(client.open(sim.ptyPath()));

        QCOMPARE(client.take(1).size(), 1);
        client.send("O");
        QCOMPARE(client.take(1), QByteArray("X"));
        QCOMPARE(connectClient(client), QByteArray("S"));

        client.send("D");
        const QByteArray frame = client.take(8);
        QCOMPARE(frame.size(), 8);
        const quint32 hz = decodeValue(frame);
        QVERIFY2(hz > 10'690'000 && hz < 10'710'000, qPrintable(QString::number(hz)));
        client.send("x");
        QTRY_COMPARE_WITH_TIMEOUT(sim.slotsServed(), 1, 3000);
        QCOMPARE(served.size(), 1);
        QCOMPARE(served.at(0).at(0).value<char>(), 'D');
        QCOMPARE(sim.commands(), QList<char> { 'D' });
        QCOMPARE(sim.received(), QByteArray("OODx"));
        QCOMPARE(sim.payloadOf(0), QByteArray("x"));
        QCOMPARE(sim.slotLog().at(0).sent, frame);
        QVERIFY2(sim.problems().isEmpty(), qPrintable(sim.problems().join('\n')));

        // The next slot opens on its own.
        QCOMPARE(client.take(1), QByteArray("S"));
    }

    void pacingAt9600BaudSpreadsTheFrame()
    {
        sim::Simulator sim;
        sim.setBaud(9600);
        QVERIFY(sim.start().ok);
        Client client;
        QVERIFY(client.open(sim.ptyPath()));
        QCOMPARE(connectClient(client), QByteArray("S"));

        const qint64 sentAt = client.elapsedNs();
        client.send("D");
        QCOMPARE(client.take(8).size(), 8);
        // Ten bit times per byte: 8 bytes take 8.3 ms on a real line.
        const double ms = (client.lastArrivalNs() - sentAt) / 1e6;
        QVERIFY2(ms >= 7.0, qPrintable(QString::number(ms)));
        client.send("x");
        QTRY_COMPARE_WITH_TIMEOUT(sim.slotsServed(), 1, 3000);
        QVERIFY(sim.problems().isEmpty());
    }

    // Paced both ways, the "D" itself takes a byte time before the frame can start.
    void pacingBothWaysChargesTheCommand()
    {
        sim::Simulator sim;
        sim.setBaud(9600);
        sim.setPaceReceived(true);
        QVERIFY(sim.start().ok);
        Client client;
        QVERIFY(client.open(sim.ptyPath()));
        QCOMPARE(connectClient(client), QByteArray("S"));

        const qint64 sentAt = client.elapsedNs();
        client.send("D");
        QCOMPARE(client.take(8).size(), 8);
        const double ms = (client.lastArrivalNs() - sentAt) / 1e6;
        QVERIFY2(ms >= 9.0, qPrintable(QString::number(ms)));
        client.send("x");
        QTRY_COMPARE_WITH_TIMEOUT(sim.slotsServed(), 1, 3000);
        QVERIFY(sim.problems().isEmpty());
    }

    void bytesWhileAnsweringAreRecorded()
    {
        sim::Simulator sim;
        sim.setBaud(9600);
        QVERIFY(sim.start().ok);
        Client client;
        QVERIFY(client.open(sim.ptyPath()));
        QCOMPARE(connectClient(client), QByteArray("S"));
        client.send("D");
        client.send("x"); // long before the 8.3 ms frame is through
        QTRY_VERIFY_WITH_TIMEOUT(!sim.problems().isEmpty(), 3000);
        QVERIFY2(sim.problems().at(0).contains("still answering"), qPrintable(sim.problems().at(0)));
    }

    void slotLimits_data()
    {
        QTest::addColumn<bool>("hangUp");
        QTest::newRow("hang-up after 2 slots") << true;
        QTest::newRow("stall after 2 slots") << false;
    }

    void slotLimits()
    {
        QFETCH(bool, hangUp);
        sim::Simulator sim;
        if (hangUp)
            sim.setHangUpAfterSlots(2);
        else
            sim.setStallAfterSlots(2);
        QVERIFY(sim.start().ok);
        Client client;
        QVERIFY(client.open(sim.ptyPath()));
        QCOMPARE(connectClient(client), QByteArray("S"));
        for (int i = 0; i < 2; ++i) {
            if (i > 0)
                QCOMPARE(client.take(1), QByteArray("S"));
            client.send("D");
            QCOMPARE(client.take(8).size(), 8);
            client.send("x");
        }
        if (hangUp) {
            QTRY_VERIFY_WITH_TIMEOUT(client.hungUp(), 3000);
            QVERIFY(sim.isHungUp());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(sim.isStalled(), 3000);
            QVERIFY(!client.hungUp());
        }
        QCOMPARE(sim.slotsServed(), 2);
    }

    void statsCountSlotsAndTurnarounds()
    {
        sim::Simulator sim;
        QVERIFY(sim.start().ok);
        Client client;
        QVERIFY(client.open(sim.ptyPath()));
        QCOMPARE(connectClient(client), QByteArray("S"));
        for (int i = 0; i < 5; ++i) {
            if (i > 0)
                QCOMPARE(client.take(1), QByteArray("S"));
            client.send("D");
            QCOMPARE(client.take(8).size(), 8);
            client.send("x");
        }
        QTRY_COMPARE_WITH_TIMEOUT(sim.slotsServed(), 5, 3000);
        const sim::Simulator::Stats s = sim.stats();
        QCOMPARE(s.slotCount, 5);
        QCOMPARE(s.turnarounds, 10); // five status bytes, five data frames
        QVERIFY(s.slotsPerSecond > 0);
        QVERIFY(s.turnaroundMedianMs >= 0 && s.turnaroundMedianMs <= s.turnaroundP99Ms);

        sim.resetStats();
        QCOMPARE(sim.stats().slotCount, 0);
        QCOMPARE(sim.stats().turnarounds, 0);
    }
};

QTEST_GUILESS_MAIN(TstSimulator)
#include "tst_simulator.moc"
