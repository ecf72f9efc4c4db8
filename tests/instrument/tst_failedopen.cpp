#include "instrument/session.h"
#include "tests/instrument/sessionspy.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

using meterlink::SerialLink;

// Guards: a port whose open fails with an I/O error must be reported once, as an open failure,
// not also as a port lost afterwards.
class TestFailedOpen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ioErrorOnOpenIsNoLostPort()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The slave of a pty that was never unlocked refuses every open with EIO, as a serial
        // device without hardware behind it does.
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0);
        const auto closeMaster = qScopeGuard([master] { ::close(master); });
        QCOMPARE(::grantpt(master), 0);
        QVERIFY(QFile::link(QString::fromLocal8Bit(::ptsname(master)), dir.filePath(QStringLiteral("COM3"))));

        instrument::Session session;
        SessionSpy host(session);
        session.setPortNumber(3);
        SerialLink &link = session.link();
        link.CommPortDriver.setWorkingDirectory(dir.path());
        QSignalSpy lost(&session, &instrument::Session::portLost);
        QVERIFY(lost.isValid());
        session.start();
        QCoreApplication::processEvents();

        QVERIFY(link.currentRun() && link.currentRun()->LinkFailed);
        QVERIFY(!link.LoopActive);
        QCOMPARE(host.openFailures.size(), 1);
        QCOMPARE(host.lastLinkStatus(), QStringLiteral("Desconectado"));
        QCOMPARE(lost.count(), 0);
    }
};

QTEST_MAIN(TestFailedOpen)
#include "tst_failedopen.moc"
