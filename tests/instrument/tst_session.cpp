// The instrument session against the simulator over a real pseudo-terminal: typed requests in,
// signals out, and the bytes the instrument received.
#include "instrument/session.h"
#include "sim/simulator.h"
#include "tests/instrument/sessionspy.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestSession : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<sim::Simulator> m_sim;
    std::unique_ptr<instrument::Session> m_session;
    std::unique_ptr<SessionSpy> m_spy;

    // Polling, past the first configuration, with "D" pending.
    bool connectAndRead()
    {
        m_session->start();
        return QTest::qWaitFor([&] { return m_spy->readings.size() >= 2; }, 10000);
    }

    // Polling, past the first configuration, in the reading cycle.
    bool connectAndConfigure()
    {
        m_session->start();
        return QTest::qWaitFor([&] { return m_spy->configurations >= 1 && m_session->state().PendingCommand == "D"; },
                               10000);
    }

    bool readingCycle()
    {
        return QTest::qWaitFor([&] { return m_session->state().PendingCommand == "D"; }, 10000);
    }

    // The bytes after the letter in the first slot at or after from that sent it.
    QByteArray payloadOf(char letter, int from = 0) const
    {
        const auto &log = m_sim->slotLog();
        for (int i = from; i < log.size(); ++i)
            if (log.at(i).letter == letter)
                return log.at(i).received;
        return QByteArray("<none>");
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_sim = std::make_unique<sim::Simulator>();
        m_sim->setWakeRepeatMs(50);
        m_sim->setSlotIntervalMs(5);
        sim::Simulator::Result ready = m_sim->start();
        if (ready.ok)
            ready = m_sim->linkAs(m_dir.filePath(QStringLiteral("COM1")));
        QVERIFY2(ready.ok, qPrintable(ready.error));
        m_session = std::make_unique<instrument::Session>();
        m_session->link().CommPortDriver.setWorkingDirectory(m_dir.path());
        m_spy = std::make_unique<SessionSpy>(*m_session);
    }

    void cleanup()
    {
        m_session->stop();
        QTRY_COMPARE_WITH_TIMEOUT(m_session->link().runningTasks(), 0, 5000);
        QVERIFY2(m_sim->problems().isEmpty(), qPrintable(m_sim->problems().join('\n')));
        m_spy.reset();
        m_session.reset();
        m_sim.reset();
        QFile::remove(m_dir.filePath(QStringLiteral("COM1")));
    }

    // One reading: the configuration first, then each frame decoded once, with the mode it counts
    // under and the slot's long-range flag, and told again once acknowledged.
    void readingsCarryTheirValue()
    {
        sim::InstrumentConfig config;
        config.mode = 1;
        config.resolution = 1;
        config.input = 2;
        m_sim->instrument().setConfig(config);
        m_sim->instrument().setSignalHz(10700031);
        QVERIFY(connectAndRead());
        QCOMPARE(m_spy->configurations, 1);
        QCOMPARE(m_spy->linkStatus.first(), QStringLiteral("Esperando respuesta..."));
        QVERIFY(m_spy->linkStatus.contains(QStringLiteral("Conectado  ")));
        const measure::ShownReading r = m_spy->readings.last();
        QCOMPARE(r.modeCode, 1);
        QCOMPARE(r.resolutionCode, 1);
        QCOMPARE(r.wireValue, qint32(m_sim->instrument().readingsSent().last()));
        QVERIFY2(r.text.startsWith(QStringLiteral("10,7000")), qPrintable(r.text)); // the signal drifts
        QCOMPARE(r.unit, QStringLiteral("MHz."));
        QVERIFY(!r.longRange);
        QTRY_VERIFY(m_spy->acknowledged >= 2);
        QCOMPARE(m_sim->slotLog().first().letter, 'C');
        QCOMPARE(m_sim->slotLog().last().letter, 'D');

        m_sim->queueStatusBytes("L");
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(m_spy->readings.cbegin(), m_spy->readings.cend(),
                                             [](const measure::ShownReading &x) { return x.longRange; }),
                                 10000);
    }

    // Each request puts its own values on the wire: the settings sequence, the generator code,
    // and a duty that follows the slider until its byte goes out.
    void requestsSendTheirValues()
    {
        QVERIFY(connectAndRead());
        m_session->requestSettings(4, 1, 4);
        QTRY_COMPARE_WITH_TIMEOUT(m_sim->instrument().config().mode, 4, 10000);
        QCOMPARE(m_sim->instrument().config().input, 4);
        QVERIFY(readingCycle());

        const int from = int(m_sim->slotLog().size());
        m_session->requestGenerator(77);
        QVERIFY(readingCycle());
        QCOMPARE(payloadOf('F', from), QByteArray(1, char(77)));

        m_session->requestPwm(20);
        m_session->followPwm(35);
        QVERIFY(readingCycle());
        QCOMPARE(payloadOf('P', from), QByteArray(1, char(35)));
        QCOMPARE(m_sim->instrument().config().pwmDuty, 35);
    }

    // Only the reading cycle takes a capture; the last request made before a slot is the one sent.
    void pendingCommandRule()
    {
        QVERIFY(connectAndRead());
        m_session->requestCounterReset();
        QVERIFY(!m_session->requestCapture({wire::kCaptureIr, 0, 16}));
        QCOMPARE(m_session->state().PendingCommand, QByteArray("R"));
        m_session->requestLcMeter(instrument::LcMeter::Inductance);
        QCOMPARE(m_session->state().PendingCommand, QByteArray("l"));
        QTRY_COMPARE_WITH_TIMEOUT(m_spy->lcLetters, QList<char> {'l'}, 10000);
        QVERIFY(readingCycle());
        QVERIFY(m_session->requestCapture({wire::kCaptureIr, 0, 16}));
        QCOMPARE(m_session->state().PendingCommand, QByteArray("i"));
    }

    // A period chosen while the frame is awaited applies to the next request: this capture is
    // decoded with the period its own request sent.
    void captureKeepsTheRequestedPeriod()
    {
        sim::InstrumentConfig config;
        config.mode = 128;
        m_sim->instrument().setConfig(config);
        m_sim->instrument().setRemote(sim::Instrument::Remote::Nec);
        m_sim->setCaptureDelayMs(300);
        QVERIFY(connectAndConfigure());
        QVERIFY(m_session->requestCapture({wire::kCaptureIr, 0, 16}));
        QTRY_COMPARE_WITH_TIMEOUT(m_spy->captureTexts, QStringList {QStringLiteral("Esperando señal de infrarrojos...")},
                                  10000);
        m_session->followCapture(0, 2);
        QTRY_COMPARE_WITH_TIMEOUT(m_spy->captures.size(), 1, 10000);
        const analyser::Capture c = m_spy->captures.first();
        QCOMPARE(c.samplePeriodUs, 16);
        QCOMPARE(c.input, wire::kCaptureIr);
        QCOMPARE(c.raw.size(), 96);
        // The leader of the NEC frame, to one sample period.
        QVERIFY2(qAbs(c.durations[1] - 9000) <= 16, qPrintable(QString::number(c.durations[1])));
        QVERIFY2(qAbs(c.durations[2] - 4500) <= 16, qPrintable(QString::number(c.durations[2])));
        QCOMPARE(m_sim->instrument().saltos(), 0);
        QCOMPARE(m_sim->instrument().samplePeriodCode(), 5);

        // The next request takes the new period.
        QVERIFY(readingCycle());
        QVERIFY(m_session->requestCapture({wire::kCaptureIr, 0, 2}));
        QTRY_COMPARE_WITH_TIMEOUT(m_spy->captures.size(), 2, 10000);
        QCOMPARE(m_spy->captures.last().samplePeriodUs, 2);
        QCOMPARE(m_sim->instrument().samplePeriodCode(), 2);
    }

    // The controls move after the request and before its bytes go out: a capture that follows
    // them sends their values, one made AsRequested (a remote client's) its own.
    void captureValuesBeforeTheyGoOut_data()
    {
        QTest::addColumn<instrument::Session::CaptureValues>("values");
        QTest::addColumn<int>("saltos");
        QTest::addColumn<int>("periodUs");
        QTest::addColumn<int>("periodCode");
        QTest::newRow("follows the controls") << instrument::Session::CaptureValues::FollowControls << 0 << 2 << 2;
        QTest::newRow("as requested") << instrument::Session::CaptureValues::AsRequested << 3 << 8 << 4;
    }

    void captureValuesBeforeTheyGoOut()
    {
        QFETCH(instrument::Session::CaptureValues, values);
        sim::InstrumentConfig config;
        config.mode = 128;
        m_sim->instrument().setConfig(config);
        m_sim->instrument().setRemote(sim::Instrument::Remote::Nec);
        QVERIFY(connectAndConfigure());
        QVERIFY(m_session->requestCapture({wire::kCaptureIr, 3, 8}, values));
        m_session->followCapture(0, 2);
        QTRY_COMPARE_WITH_TIMEOUT(m_spy->captures.size(), 1, 10000);
        QTEST(m_spy->captures.first().samplePeriodUs, "periodUs");
        QTEST(m_sim->instrument().saltos(), "saltos");
        QTEST(m_sim->instrument().samplePeriodCode(), "periodCode");
        // Once its bytes are out, the controls' values count again for what follows.
        m_session->followCapture(1, 4);
        QCOMPARE(m_session->pendingCapture().skipCount, 1);
    }

    // A request made as a slot opens is the one that slot sends.
    void requestAtSlotOpening()
    {
        QVERIFY(connectAndRead());
        const int from = int(m_sim->slotLog().size());
        bool asked = false;
        const QMetaObject::Connection c = connect(m_session.get(), &instrument::Session::slotOpening, this, [&] {
            if (!asked && m_session->inReadingCycle()) {
                asked = true;
                m_session->requestGenerator(55);
            }
        });
        QTRY_VERIFY_WITH_TIMEOUT(asked, 10000);
        disconnect(c);
        QVERIFY(readingCycle());
        QCOMPARE(payloadOf('F', from), QByteArray(1, char(55)));
    }

    // Disconnect: the status says so at once, the loop ends at its next wait, a second start
    // meanwhile is refused only while a loop runs.
    void stopAndRefuse()
    {
        QVERIFY(connectAndRead());
        m_session->start();
        QCOMPARE(m_spy->refusals, 1);
        m_session->stop();
        QCOMPARE(m_spy->lastLinkStatus(), QStringLiteral("Desconectado"));
        QTRY_COMPARE_WITH_TIMEOUT(m_spy->loopsEnded, 1, 5000);
        QVERIFY(!m_spy->lampLit);
        QVERIFY(!m_session->isActive());
    }

    // A port that cannot be opened is told once, as such.
    void openFailure()
    {
        m_session->setPortNumber(200);
        m_session->start();
        QTRY_COMPARE_WITH_TIMEOUT(m_spy->openFailures.size(), 1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(m_spy->loopsEnded, 1, 5000);
        QCOMPARE(m_spy->lastLinkStatus(), QStringLiteral("Desconectado"));
    }
};

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
