#include "instrument/session.h"
#include "link/wirecodec.h"
#include "sim/simulator.h"
#include "tests/instrument/sessionspy.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using meterlink::SerialLink;

// The session's polling loop against the simulator over a pty, on a line that misbehaves: every frame shown
// is one the instrument sent as such, with the settings it sent it under, and polling goes on.
namespace {

enum class Line { Unpaced, RepliesPaced, BothPaced };
enum class Fault { None, StrayBeforeStatus, ExtraAfterFrame, ShortFrame, NoiseInData, NoiseInConfig };

} // namespace

Q_DECLARE_METATYPE(Line)
Q_DECLARE_METATYPE(Fault)

class TestFrameAlignment : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<sim::Simulator> m_sim;
    std::unique_ptr<instrument::Session> m_session;
    std::unique_ptr<SessionSpy> m_host;
    SerialLink *m_link = nullptr;

    bool start(Line line)
    {
        m_sim = std::make_unique<sim::Simulator>();
        m_sim->setWakeRepeatMs(50);
        m_sim->setResyncTimeoutMs(300);
        m_sim->instrument().setChangingReadings(true);
        if (line != Line::Unpaced)
            m_sim->setBaud(9600);
        m_sim->setPaceReceived(line == Line::BothPaced);
        QFile::remove(m_dir.filePath(QStringLiteral("COM1")));
        if (!m_sim->start().ok || !m_sim->linkAs(m_dir.filePath(QStringLiteral("COM1"))).ok)
            return false;
        m_session = std::make_unique<instrument::Session>();
        m_host = std::make_unique<SessionSpy>(*m_session);
        m_link = &m_session->link();
        m_link->CommPortDriver.setWorkingDirectory(m_dir.path());
        m_session->start();
        return m_session->isActive();
    }

    void stop()
    {
        if (m_session) {
            m_session->stop();
            QTRY_COMPARE_WITH_TIMEOUT(m_link->runningTasks(), 0, 5000);
        }
        m_host.reset();
        m_session.reset();
        m_link = nullptr;
        m_sim.reset();
    }

    // Every value shown is one the instrument sent, in the order it sent them.
    void verifyShownWereSent()
    {
        const QList<quint32> sent = m_sim->instrument().readingsSent();
        qsizetype at = 0;
        for (const measure::ShownReading &f : std::as_const(m_host->readings)) {
            while (at < sent.size() && qint64(sent.at(at)) != f.wireValue)
                ++at;
            QVERIFY2(at < sent.size(), qPrintable(QStringLiteral("shown %1, never sent as such").arg(f.wireValue)));
            ++at;
        }
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void cleanup() { stop(); }

    void faults_data()
    {
        QTest::addColumn<Line>("line");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<int>("dropsDue"); // 1: some, 0: none, -1: either
        // A line without faults loses no frame, whatever its timing: a peer that answers at once
        // is no misaligned one.
        QTest::newRow("clean, unpaced") << Line::Unpaced << Fault::None << 0;
        QTest::newRow("clean, replies paced") << Line::RepliesPaced << Fault::None << 0;
        QTest::newRow("clean, both ways paced") << Line::BothPaced << Fault::None << 0;
        // Guards: a stray byte taken for the status byte made the real one and seven frame bytes
        // a reading (0x7F45xx53 and the like).
        // In one process the simulator's stray byte often reaches the status wait together with
        // the status byte, which then drops both: either way nothing false is shown.
        QTest::newRow("stray byte before every 3rd status byte, replies paced") << Line::RepliesPaced << Fault::StrayBeforeStatus << -1;
        QTest::newRow("stray byte before every 3rd status byte, both ways paced") << Line::BothPaced << Fault::StrayBeforeStatus << -1;
        QTest::newRow("stray byte before every 3rd status byte, unpaced") << Line::Unpaced << Fault::StrayBeforeStatus << -1;
        QTest::newRow("extra byte after every 3rd frame, both ways paced") << Line::BothPaced << Fault::ExtraAfterFrame << 1;
        QTest::newRow("extra byte after every 3rd frame, unpaced") << Line::Unpaced << Fault::ExtraAfterFrame << 1;
        QTest::newRow("every 3rd frame a byte short, both ways paced") << Line::BothPaced << Fault::ShortFrame << 1;
        QTest::newRow("noise inside a data frame, replies paced") << Line::RepliesPaced << Fault::NoiseInData << 1;
        QTest::newRow("noise inside a data frame, both ways paced") << Line::BothPaced << Fault::NoiseInData << 1;
        QTest::newRow("noise inside the configuration frame, both ways paced") << Line::BothPaced << Fault::NoiseInConfig << 1;
    }

    void faults()
    {
        QFETCH(Line, line);
        QFETCH(Fault, fault);
        QFETCH(int, dropsDue);
        QVERIFY(start(line));
        switch (fault) {
        case Fault::None: break;
        case Fault::StrayBeforeStatus: m_sim->setGarbageEvery(3); break;
        case Fault::ExtraAfterFrame: m_sim->setExtraByteEvery(3); break;
        case Fault::ShortFrame: m_sim->setMissingByteEvery(3); break;
        case Fault::NoiseInData: m_sim->setNoiseInReply('D', 1); break;
        case Fault::NoiseInConfig: m_sim->setNoiseInReply('C', 4); break;
        }
        // Polling goes on by itself.
        QTRY_VERIFY_WITH_TIMEOUT(m_host->readings.size() >= 15, 30000);
        if (dropsDue == 1)
            QVERIFY(m_link->droppedFrames() >= 1);
        else if (dropsDue == 0)
            QCOMPARE(m_link->droppedFrames(), 0);
        verifyShownWereSent();
        // The configuration taken over is the instrument's own.
        const MeterState &state = m_session->state();
        QVERIFY(state.Confirmed);
        QCOMPARE(state.Confirmed->modeCode, m_sim->instrument().config().mode);
        QCOMPARE(state.ResolutionCode, m_sim->instrument().config().resolution);
        QCOMPARE(state.IfOffsetHz, m_sim->instrument().config().ifOffsetHz);
        for (const measure::ShownReading &f : std::as_const(m_host->readings))
            QCOMPARE(f.modeCode, wire::kModeFrequency);
    }

    // Guards: a mode changed while a frame was on the wire formatted that frame, measured in the
    // mode before, under the new one.
    void readingCarriesTheSettingsOfItsRequest()
    {
        QVERIFY(start(Line::BothPaced));
        QTRY_VERIFY_WITH_TIMEOUT(m_host->readings.size() >= 3, 10000);
        // As a page turn does: at once, while the next frame is already on its way.
        bool changed = false;
        QObject watch; // the reaction ends with this test
        QObject::connect(m_session.get(), &instrument::Session::readingReceived, &watch, [&] {
            if (changed)
                return;
            changed = true;
            m_session->requestMode(wire::kModePeriod);
        });
        QTRY_VERIFY_WITH_TIMEOUT(changed, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_sim->instrument().config().mode, wire::kModePeriod, 10000);
        const qsizetype atChange = m_host->readings.size();
        QTRY_VERIFY_WITH_TIMEOUT(m_host->readings.size() >= atChange + 5, 10000);
        bool periodSeen = false;
        for (const measure::ShownReading &f : std::as_const(m_host->readings)) {
            // 10.7 MHz in hertz, 20 ms in nanoseconds: one look tells them apart.
            const int measured = f.wireValue > 15000000 ? wire::kModePeriod : wire::kModeFrequency;
            QCOMPARE(f.modeCode, measured);
            if (f.modeCode == wire::kModePeriod) {
                periodSeen = true;
            } else {
                QVERIFY(!periodSeen); // no frequency reading after the first period one
            }
        }
        QVERIFY(periodSeen);
        verifyShownWereSent();
    }

    // Guards: readings after a settings exchange cut short were formatted with settings the
    // instrument may never have taken.
    void readingsUnderUnconfirmedSettingsAreDropped()
    {
        QVERIFY(start(Line::BothPaced));
        // The instrument's wake bytes at its usual pace: sooner, they would pass for the echoes.
        m_sim->setWakeRepeatMs(500);
        QTRY_VERIFY_WITH_TIMEOUT(m_host->readings.size() >= 2, 10000);
        m_sim->setCutReply('V', 1, 4);
        // A counter reset queued once the cut exchange has asked for the configuration again: the
        // next slots fetch readings while the settings are unknown.
        const QMetaObject::Connection onMissed = QObject::connect(
            m_session.get(), &instrument::Session::replyMissed, &m_host->context, [&] { m_session->requestCounterReset(); });
        m_session->requestResolution(2);
        QTRY_VERIFY_WITH_TIMEOUT(m_sim->instrument().resyncs() >= 1, 10000);
        QObject::disconnect(onMissed);
        const qsizetype before = m_host->readings.size();
        QTRY_VERIFY_WITH_TIMEOUT(m_host->readings.size() >= before + 3, 10000);
        QVERIFY(m_session->state().Confirmed);
        const int resolution = m_sim->instrument().config().resolution;
        for (qsizetype i = before; i < m_host->readings.size(); ++i)
            QVERIFY2(m_host->readings.at(i).resolutionCode == resolution,
                     qPrintable(QStringLiteral("%1 %2 %3").arg(i).arg(before).arg(m_host->readings.at(i).resolutionCode)));
        verifyShownWereSent();
    }
};

QTEST_GUILESS_MAIN(TestFrameAlignment)
#include "tst_framealignment.moc"
