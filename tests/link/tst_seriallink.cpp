#include "link/portnames.h"
#include "link/seriallink.h"
#include "sim/pty.h"
#include "tests/common/testsupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

using meterlink::LinkRun;
using meterlink::SerialLink;
using meterlink::Task;

namespace {

struct WaitResult
{
    bool done = false;
    QByteArray rx;
    bool stop = false;
    bool failed = false;
};

Task<void> WaitTask(SerialLink &link, std::shared_ptr<LinkRun> run, int n, WaitResult &out)
{
    co_await link.WaitForBytes(run, n);
    out.rx = link.RxBuffer;
    out.stop = run->StopRequested;
    out.failed = run->LinkFailed;
    out.done = true;
}

void WaitOnce(SerialLink &link, std::shared_ptr<LinkRun> run, int n, WaitResult &out)
{
    link.start(WaitTask(link, std::move(run), n, out));
}

// Idle means the process burns (almost) no processor while the wait goes on.
double CpuOverWall(int ms)
{
    const double before = testsupport::processCpuSeconds();
    QTest::qWait(ms);
    return testsupport::processCpuSeconds() - before;
}

} // namespace

class TestSerialLink : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<sim::Pty> m_pty;
    std::unique_ptr<SerialLink> m_link;
    std::shared_ptr<LinkRun> m_run;

    void openLink()
    {
        m_pty = std::make_unique<sim::Pty>();
        QVERIFY2(m_pty->isOpen(), qPrintable(m_pty->errorString()));
        QVERIFY(m_pty->linkAs(m_dir.filePath(QStringLiteral("COM1"))));
        m_link = std::make_unique<SerialLink>();
        m_link->CommPortDriver.setWorkingDirectory(m_dir.path());
        m_run = m_link->beginRun(true);
        QVERIFY(m_link->OpenLink(1));
        QVERIFY(!m_run->LinkFailed);
        QVERIFY(m_link->LoopActive);
        QVERIFY(m_link->CommPortDriver.isOpen());
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void init() { openLink(); }
    void cleanup()
    {
        m_link.reset();
        m_pty.reset();
    }

    void waitCollectsChunks()
    {
        WaitResult r;
        WaitOnce(*m_link, m_run, 10, r);
        m_pty->write(QByteArray::fromHex("01020304"));
        QTest::qWait(100);
        QVERIFY(!r.done);
        m_pty->write(QByteArray::fromHex("050607080910"));
        QTRY_VERIFY_WITH_TIMEOUT(r.done, 5000);
        QCOMPARE(r.rx, QByteArray::fromHex("01020304050607080910"));
        QVERIFY(!r.stop && !r.failed);
    }

    void tooManyBytesAreAllDiscarded()
    {
        WaitResult r;
        WaitOnce(*m_link, m_run, 8, r);
        m_pty->write(QByteArray(9, 'a'));
        QTRY_VERIFY_WITH_TIMEOUT(m_link->RxBuffer.isEmpty() && !r.done, 5000);
        QTest::qWait(100);
        QVERIFY(!r.done);
        m_pty->write(QByteArray("12345678"));
        QTRY_VERIFY_WITH_TIMEOUT(r.done, 5000);
        QCOMPARE(r.rx, QByteArray("12345678"));
    }

    void bytesFromBeforeTheWaitAreDiscarded()
    {
        m_pty->write(QByteArray("old"));
        QTRY_COMPARE_WITH_TIMEOUT(m_link->RxBuffer, QByteArray("old"), 5000);
        WaitResult r;
        WaitOnce(*m_link, m_run, 1, r);
        QTest::qWait(100);
        QVERIFY(!r.done);
        m_pty->write(QByteArray("K"));
        QTRY_VERIFY_WITH_TIMEOUT(r.done, 5000);
        QCOMPARE(r.rx, QByteArray("K"));
    }

    void stopDuringWaitReturnsWhatArrived()
    {
        WaitResult r;
        WaitOnce(*m_link, m_run, 8, r);
        m_pty->write(QByteArray("abc"));
        // Short of the awaited 8, the bytes may still wait in the port.
        QTRY_COMPARE_WITH_TIMEOUT(m_link->RxBuffer.size() + m_link->CommPortDriver.bytesWaiting(), 3, 5000);
        m_link->setStopRequested(true);
        QVERIFY(!r.done); // returns from the event loop, not inside the stop request
        QTRY_VERIFY_WITH_TIMEOUT(r.done, 5000);
        QVERIFY(r.stop);
        QCOMPARE(r.rx, QByteArray("abc"));
    }

    void stopAlreadySetReturnsAfterOneDispatch()
    {
        m_link->setStopRequested(true);
        WaitResult r;
        WaitOnce(*m_link, m_run, 1, r);
        QVERIFY(!r.done);
        QCoreApplication::processEvents();
        QVERIFY(r.done);
        QVERIFY(r.stop);
        QVERIFY(r.rx.isEmpty());
    }

    void zeroByteGoesOutAsOneByte()
    {
        m_link->sendByte(0);
        m_link->send(QByteArray("O"));
        QByteArray got;
        QTRY_VERIFY_WITH_TIMEOUT((got += m_pty->readAvailable()).size() >= 2, 5000);
        QCOMPARE(got, QByteArray("\0O", 2));
    }

    void portThatCannotBeOpened()
    {
        m_link.reset();
        SerialLink link;
        link.CommPortDriver.setWorkingDirectory(m_dir.path());
        auto run = link.beginRun(true);
        QVERIFY(!link.OpenLink(200)); // names no device
        QVERIFY(run->LinkFailed);
        QVERIFY(!link.LoopActive);
        QVERIFY(!link.CommPortDriver.isOpen());
        QVERIFY(!link.CommPortDriver.lastOpenError().isEmpty());
    }

    void waitingForNothingLeavesTheProcessIdle()
    {
        WaitResult r;
        WaitOnce(*m_link, m_run, 1, r);
        const double cpu = CpuOverWall(1000);
        QVERIFY(!r.done);
        QVERIFY2(cpu < 0.2, qPrintable(QStringLiteral("%1 s of CPU in 1 s of waiting").arg(cpu)));
        m_link->setStopRequested(true);
        QTRY_VERIFY_WITH_TIMEOUT(r.done, 5000);
    }

    void hungUpDeviceEndsTheWaitAsFailed()
    {
        QSignalSpy lost(m_link.get(), &SerialLink::portLost);
        QVERIFY(lost.isValid());
        WaitResult r;
        WaitOnce(*m_link, m_run, 8, r);
        m_pty->hangUp();
        QTRY_VERIFY_WITH_TIMEOUT(r.done, 5000);
        QVERIFY(r.failed);
        QVERIFY(!m_link->CommPortDriver.isOpen());
        QCOMPARE(lost.count(), 1);
        // A second wait on the lost port fails at once instead of hanging.
        WaitResult again;
        WaitOnce(*m_link, m_run, 1, again);
        QTRY_VERIFY_WITH_TIMEOUT(again.done, 5000);
        QVERIFY(again.failed);
        const double cpu = CpuOverWall(1000);
        QVERIFY2(cpu < 0.2, qPrintable(QStringLiteral("%1 s of CPU after the hang-up").arg(cpu)));
    }

    void deviceNames_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("device");
        QTest::newRow("COM1 -> ttyS0") << 1 << "/dev/ttyS0";
        QTest::newRow("COM32 -> ttyS31") << 32 << "/dev/ttyS31";
        QTest::newRow("COM33 -> ttyUSB0") << 33 << "/dev/ttyUSB0";
        QTest::newRow("COM64 -> ttyUSB31") << 64 << "/dev/ttyUSB31";
        QTest::newRow("COM65 -> ttyACM0") << 65 << "/dev/ttyACM0";
        QTest::newRow("COM96 -> ttyACM31") << 96 << "/dev/ttyACM31";
        QTest::newRow("COM97 -> nothing") << 97 << "";
        QTest::newRow("COM0 -> nothing") << 0 << "";
    }
    void deviceNames()
    {
        QFETCH(int, port);
        QFETCH(QString, device);
        QTemporaryDir empty;
        QCOMPARE(meterlink::DeviceForPort(port, empty.path()), device);
    }

    void localLinkWinsOverTheStandardDevice()
    {
        const QString expected = m_dir.filePath(QStringLiteral("COM1"));
        QCOMPARE(meterlink::DeviceForPort(1, m_dir.path()), expected);
    }

    void portNamesAndNumbers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("number");
        QTest::newRow("COM3") << "COM3" << 3;
        QTest::newRow("probe form of 12") << meterlink::ProbeNameForPort(12) << 12;
        QTest::newRow("three digits") << "\\\\.\\COM255" << 255;
        QTest::newRow("no digits") << "" << -1;
        QTest::newRow("letters only") << "COM" << -1;
    }
    void portNamesAndNumbers()
    {
        QFETCH(QString, name);
        QFETCH(int, number);
        QCOMPARE(meterlink::PortNumberFromName(name), number);
    }

    void probeNames()
    {
        QCOMPARE(meterlink::ProbeNameForPort(9), QStringLiteral("COM9"));
        QCOMPARE(meterlink::ProbeNameForPort(12), QStringLiteral("\\\\.\\COM12"));
    }

    void permissionFailureSaysHowToMendIt()
    {
        const QString detail = meterlink::OpenFailureDetail(m_pty->slavePath(), EACCES);
        QVERIFY(detail.contains(m_pty->slavePath()));
        QVERIFY(detail.contains(QStringLiteral("usermod -aG")));
    }
};

QTEST_MAIN(TestSerialLink)
#include "tst_seriallink.moc"
