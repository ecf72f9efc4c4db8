#include "link/seriallink.h"
#include "sim/pty.h"
#include "tests/common/testsupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QElapsedTimer>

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

Task<void> WaitTask(SerialLink &link, std::shared_ptr<LinkRun> run, int n, WaitResult &out, bool reply)
{
    if (reply)
        co_await link.WaitForReply(run, n);
    else
        co_await link.WaitForBytes(run, n);
    out.rx = link.RxBuffer;
    out.stop = run->StopRequested;
    out.failed = run->LinkFailed;
    out.done = true;
}

void WaitOnce(SerialLink &link, std::shared_ptr<LinkRun> run, int n, WaitResult &out, bool reply = false)
{
    link.start(WaitTask(link, std::move(run), n, out, reply));
}

// Bytes the link has taken in since the spy began.
qsizetype ReceivedBytes(const QSignalSpy &spy)
{
    qsizetype n = 0;
    for (const QList<QVariant> &call : spy)
        n += call.at(0).toByteArray().size();
    return n;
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
        QVERIFY2(m_link->OpenLink(1), qPrintable(m_link->CommPortDriver.lastOpenError()));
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
        QSignalSpy rx(&m_link->CommPortDriver, &CommPortDriver::ReceiveData);
        QVERIFY(rx.isValid());
        WaitResult r;
        WaitOnce(*m_link, m_run, 10, r);
        m_pty->write(QByteArray::fromHex("01020304"));
        // Short of the awaited 10, the bytes may still wait in the port.
        QTRY_COMPARE_WITH_TIMEOUT(ReceivedBytes(rx) + m_link->CommPortDriver.bytesWaiting(), 4, 5000);
        QVERIFY(!r.done);
        m_pty->write(QByteArray::fromHex("050607080910"));
        QTRY_VERIFY_WITH_TIMEOUT(r.done, 5000);
        QCOMPARE(r.rx, QByteArray::fromHex("01020304050607080910"));
        QVERIFY(!r.stop && !r.failed);
    }

    void tooManyBytesAreAllDiscarded()
    {
        QSignalSpy rx(&m_link->CommPortDriver, &CommPortDriver::ReceiveData);
        QVERIFY(rx.isValid());
        WaitResult r;
        WaitOnce(*m_link, m_run, 8, r);
        m_pty->write(QByteArray(9, 'a'));
        QTRY_VERIFY_WITH_TIMEOUT(ReceivedBytes(rx) == 9 && m_link->RxBuffer.isEmpty(), 5000);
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
        QCoreApplication::processEvents();
        QVERIFY(!r.done);
        QVERIFY(m_link->RxBuffer.isEmpty());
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

    void replyIsWatchedOnlyWhenItCanBeThere_data()
    {
        QTest::addColumn<bool>("reply");
        QTest::addColumn<int>("n");
        QTest::newRow("data frame") << true << 8;
        QTest::newRow("configuration frame") << true << 10;
        QTest::newRow("any other wait") << false << 8;
    }

    void replyIsWatchedOnlyWhenItCanBeThere()
    {
        QFETCH(bool, reply);
        QFETCH(int, n);
        WaitResult r;
        WaitOnce(*m_link, m_run, n, r, reply);
        QCOMPARE(m_link->CommPortDriver.watching(), !reply);
        // Faster than any line: they wait in the port until it is watched again.
        const QByteArray frame = QByteArray("0123456789").left(n);
        m_pty->write(frame);
        QTRY_VERIFY_WITH_TIMEOUT(r.done, 5000);
        QCOMPARE(r.rx, frame);
        QVERIFY(!r.stop && !r.failed);
        // Between waits every byte is watched again.
        QVERIFY(m_link->CommPortDriver.watching());
    }

    void stopDuringAReplyReturnsWhatArrived()
    {
        WaitResult r;
        WaitOnce(*m_link, m_run, 8, r, true);
        m_pty->write(QByteArray("abc"));
        QTRY_COMPARE_WITH_TIMEOUT(m_link->CommPortDriver.bytesWaiting(), 3, 5000);
        m_link->setStopRequested(true);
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

    void readAheadOfThePortIsNoLostPort()
    {
        // A stop takes the bytes straight from the device; the port, woken for them in the same
        // turn of the event loop, then finds nothing to read.
        QSignalSpy lost(m_link.get(), &SerialLink::portLost);
        QVERIFY(lost.isValid());
        m_pty->write(QByteArray("a"));
        QElapsedTimer watchdog;
        watchdog.start();
        while (m_link->CommPortDriver.bytesWaiting() == 0 && watchdog.elapsed() < 5000)
            QThread::usleep(200);
        QByteArray taken;
        QMetaObject::invokeMethod(
            this, [&] { taken = m_link->CommPortDriver.takeWaiting(); }, Qt::QueuedConnection);
        QTest::qWait(50);
        QCOMPARE(taken, QByteArray("a"));
        QCOMPARE(lost.count(), 0);
        QVERIFY(m_link->CommPortDriver.isOpen());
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
};

QTEST_MAIN(TestSerialLink)
#include "tst_seriallink.moc"
