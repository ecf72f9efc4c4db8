// The port list shows exactly the ports that Connect can open.
#include "link/portnames.h"
#include "sim/pty.h"

#include <QFile>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

class TestPortProbe : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listsWhatConnectOpens_data();
    void listsWhatConnectOpens();
};

void TestPortProbe::listsWhatConnectOpens_data()
{
    QTest::addColumn<QString>("holder");
    QTest::addColumn<bool>("listed");
    QTest::newRow("free pty") << "none" << true;
    // Root passes the tty's exclusive flag, but not the lock file QSerialPort takes.
    QTest::newRow("held by a program on QSerialPort") << "qserialport" << false;
    QTest::newRow("held exclusively by a plain open") << "tiocexcl" << false;
    QTest::newRow("a regular file, no serial device") << "file" << false;
}

void TestPortProbe::listsWhatConnectOpens()
{
    QFETCH(QString, holder);
    QFETCH(bool, listed);
    if (holder == QLatin1String("tiocexcl") && ::geteuid() == 0)
        QSKIP("root passes the tty's exclusive flag; only a lock file can keep it out");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    sim::Pty pty;
    QVERIFY(pty.isOpen());
    const QString com2 = dir.filePath(QStringLiteral("COM2"));
    if (holder == QLatin1String("file")) {
        QFile f(com2);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else {
        QVERIFY(pty.linkAs(com2));
    }

    QSerialPort other;
    int fd = -1;
    if (holder == QLatin1String("qserialport")) {
        other.setPortName(pty.slavePath());
        QVERIFY2(other.open(QIODevice::ReadWrite), qPrintable(other.errorString()));
    } else if (holder == QLatin1String("tiocexcl")) {
        fd = ::open(QFile::encodeName(pty.slavePath()).constData(), O_RDWR | O_NOCTTY);
        QVERIFY(fd >= 0);
        QCOMPARE(::ioctl(fd, TIOCEXCL), 0);
    }

    QStringList names;
    for (const meterlink::ProbedPort &p : meterlink::ProbeSerialPorts(dir.path()))
        names << p.name;
    if (fd >= 0)
        ::close(fd);
    QCOMPARE(names.contains(QStringLiteral("COM2")), listed);
}

QTEST_GUILESS_MAIN(TestPortProbe)
#include "tst_portprobe.moc"
