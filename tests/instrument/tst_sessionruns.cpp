#include "instrument/session.h"
#include "link/coro.h"
#include "sim/pty.h"
#include "tests/instrument/sessionspy.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using meterlink::SerialLink;

// The loop's frames against a pty that never answers: every run stays suspended where it is.
class TestSessionRuns : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    sim::Pty m_pty;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(m_pty.isOpen(), qPrintable(m_pty.errorString()));
        QVERIFY(m_pty.linkAs(m_dir.filePath(QStringLiteral("COM1"))));
    }

    // Guards: a Disconnect -> Connect chain (the new run waiting for the stopped one to end)
    // leaked both frames when the window went before the chain had run off.
    void destroyingTheLinkMidChainFreesEveryFrame()
    {
        const int before = meterlink::LiveFrames();
        auto session = std::make_unique<instrument::Session>();
        SerialLink *link = &session->link();
        link->CommPortDriver.setWorkingDirectory(m_dir.path());
        session->start();
        QVERIFY(link->LoopActive);
        session->stop();
        session->start();
        QCOMPARE(link->runningTasks(), 2);
        QVERIFY(meterlink::LiveFrames() > before);

        session.reset();
        QCOMPARE(meterlink::LiveFrames(), before);
    }

    void aRunThatEndsFreesItsFrames()
    {
        const int before = meterlink::LiveFrames();
        instrument::Session session;
        SessionSpy host(session);
        SerialLink &link = session.link();
        link.CommPortDriver.setWorkingDirectory(m_dir.path());
        session.start();
        session.stop();
        session.start(); // waits for the first to end, then opens the port
        QTRY_VERIFY_WITH_TIMEOUT(link.CommPortDriver.isOpen(), 5000);
        session.stop();
        QTRY_COMPARE_WITH_TIMEOUT(link.runningTasks(), 0, 5000);
        QCOMPARE(meterlink::LiveFrames(), before);
        QCOMPARE(host.lastLinkStatus(), QStringLiteral("Desconectado"));
    }
};

QTEST_GUILESS_MAIN(TestSessionRuns)
#include "tst_sessionruns.moc"
