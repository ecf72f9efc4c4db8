#include "tests/e2e/fixture.h"

#include "link/wirecodec.h"
#include "measure/view/formlog.h"
#include "tests/common/testsupport.h"
#include "widgets/led.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QTabBar>

class TestPolling : public QObject
{
    Q_OBJECT
    E2eFixture f;

    void clickTab(int page)
    {
        QTabBar *bar = f.w->TabbedNotebook1->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
    }

private Q_SLOTS:
    void init() { QVERIFY(f.setUp()); }
    void cleanup() { f.tearDown(); }

    void handshakeCountsAttemptsUntilK()
    {
        f.sim->setHandshakeAnswers({ 'X', 'X', 'K' });
        f.w->BitBtn3->click();
        QTRY_VERIFY_WITH_TIMEOUT(f.panel(1) == QStringLiteral("Conectado  "), 10000);
        const QStringList expected { QStringLiteral("Esperando respuesta..."), QStringLiteral("Conectando... 1"),
                                     QStringLiteral("Conectando... 2"), QStringLiteral("Conectando... 3"),
                                     QStringLiteral("Conectado  ") };
        QCOMPARE(f.linkStatuses.mid(0, 5), expected);
        QVERIFY(f.sim->received().startsWith("OOO"));
    }

    void firstSlotReadsTheConfigurationThenReadings()
    {
        QVERIFY(f.connectAndPoll(4));
        const QList<char> cmds = f.sim->commands();
        QCOMPARE(cmds.at(0), 'C');
        for (int i = 1; i < 4; ++i)
            QCOMPARE(cmds.at(i), 'D');
        QCOMPARE(f.w->session().state().PendingCommand, QByteArray("D"));
        // Every frame was acknowledged and nothing unexpected reached the instrument.
        QCOMPARE(f.sim->payloadOf(0), QByteArray("x"));
        QCOMPARE(f.sim->payloadOf(1), QByteArray("x"));
        QVERIFY2(f.sim->problems().isEmpty(), qPrintable(f.sim->problems().join('\n')));
        QTRY_VERIFY(f.display().contains(QLatin1Char(',')));
        QCOMPARE(f.w->Edit3->text(), f.w->UnitText);
    }

    void configurationFrameIfFlags_data()
    {
        QTest::addColumn<bool>("applied");
        QTest::addColumn<bool>("plus");
        QTest::addColumn<bool>("lamp");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("sign");
        QTest::newRow("flags 0x00: applied, minus") << true << false << true << "Invalidar F.I." << "-";
        QTest::newRow("flags 0xC0: not applied, plus") << false << true << false << "Validar F.I." << "+";
    }
    void configurationFrameIfFlags()
    {
        QFETCH(bool, applied);
        QFETCH(bool, plus);
        QFETCH(bool, lamp);
        QFETCH(QString, caption);
        QFETCH(QString, sign);
        sim::InstrumentConfig c = f.sim->instrument().config();
        c.ifApplied = applied;
        c.ifPlus = plus;
        c.ifOffsetHz = 10700000;
        f.sim->instrument().setConfig(c);
        QVERIFY(f.connectAndPoll(2));
        QCOMPARE(f.w->LED1->lit(), lamp);
        QCOMPARE(f.w->BitBtn11->text(), caption);
        QCOMPARE(f.w->session().state().IfSign, sign);
        QCOMPARE(f.w->session().state().IfOffsetHz, 10700000);
        QCOMPARE(f.w->StaticText5->text(), QStringLiteral(" F.I. = ") + sign + QStringLiteral("10,700 MHz"));
    }

    void configurationFrameModes_data()
    {
        QTest::addColumn<int>("modeByte");
        QTest::addColumn<int>("startPage");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("modeName");
        QTest::newRow("128 turns to the analyser") << 128 << 0 << 7 << 128 << "Analizador";
        QTest::newRow("129 is frequency") << 129 << 2 << 0 << 1 << "Frecuencímetro";
        QTest::newRow("3 leaves the page; mode follows it") << 3 << 2 << 2 << 4 << "Contador";
    }
    void configurationFrameModes()
    {
        QFETCH(int, modeByte);
        QFETCH(int, startPage);
        QFETCH(int, page);
        QFETCH(int, mode);
        QFETCH(QString, modeName);
        sim::InstrumentConfig c = f.sim->instrument().config();
        c.mode = modeByte;
        f.sim->instrument().setConfig(c);
        f.w->TabbedNotebook1->setCurrentIndex(startPage);
        f.w->SelectModeFromPage();
        f.w->BitBtn3->click();
        QTRY_VERIFY_WITH_TIMEOUT(f.sim->slotsServed() >= 1 && f.w->session().state().PendingCommand == "D", 10000);
        QCOMPARE(f.w->TabbedNotebook1->currentIndex(), page);
        QCOMPARE(f.w->session().state().ModeCode, mode);
        QCOMPARE(f.panel(2), modeName);
        const bool analyser = page == 7;
        QCOMPARE(f.w->RichEdit1->isVisibleTo(f.w.get()), !analyser);
        QCOMPARE(f.w->Image1->isVisibleTo(f.w.get()), analyser);
        QCOMPARE(f.w->StaticText11->isVisibleTo(f.w.get()), analyser);
        QCOMPARE(f.w->ScrollBar3->isVisibleTo(f.w.get()), analyser);
        QCOMPARE(f.w->BitBtn28->isVisibleTo(f.w.get()), page <= 3);
        // The program turned the page: no "V" was queued for it.
        QVERIFY(!f.sim->commands().contains('V'));
    }

    void longRangeStatusHoldsForOneSlot()
    {
        f.w->TabbedNotebook1->setCurrentIndex(1);
        sim::InstrumentConfig c = f.sim->instrument().config();
        c.mode = 2;
        f.sim->instrument().setConfig(c);
        f.sim->instrument().setPeriodNs(20'000'000);
        f.sim->setSlotIntervalMs(20);
        QVERIFY(f.connectAndPoll(3));
        const int before = f.w->FormLog->lineCount();
        f.sim->instrument().queueStatusBytes("L");
        QTRY_VERIFY_WITH_TIMEOUT(f.w->FormLog->lineCount() >= before + 3, 10000);
        const QStringList lines = f.w->FormLog->Memo1->toPlainText().split(QLatin1Char('\n'));
        QStringList units;
        for (int i = before; i < before + 3; ++i)
            units << lines.at(i).section(QLatin1Char(' '), -1);
        QCOMPARE(units, (QStringList { "Segundos", "miliSeg.", "miliSeg." }));
    }

    void lowStatusByteReturnsToTheHandshake()
    {
        f.sim->setSlotIntervalMs(20);
        QVERIFY(f.connectAndPoll(2));
        const int count = f.w->session().state().PollCount;
        f.sim->instrument().queueStatusBytes(QByteArray("\x0e", 1));
        QTRY_VERIFY_WITH_TIMEOUT(f.linkStatuses.contains(QStringLiteral("Conectando... %1").arg(count + 1)), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(f.panel(1), QStringLiteral("Conectado  "), 10000);
        const int served = f.sim->slotsServed();
        QTRY_VERIFY_WITH_TIMEOUT(f.sim->slotsServed() > served + 1, 10000);
        QVERIFY2(f.sim->problems().isEmpty(), qPrintable(f.sim->problems().join('\n')));
    }

    void dollarStatusReplacesPendingSettingsByConfiguration()
    {
        f.sim->setSlotIntervalMs(100);
        QVERIFY(f.connectAndPoll(2));
        // Between two served: a "V" is queued and the instrument's next status byte is "$".
        QVERIFY(QTest::qWaitFor([&] { return f.sim->slotsServed() >= 3; }, 10000));
        const int slot = f.sim->slotsServed();
        f.w->session().stateForTest().PendingCommand = "V";
        f.sim->instrument().queueStatusBytes("$");
        QTRY_VERIFY_WITH_TIMEOUT(f.sim->slotsServed() > slot + 1, 10000);
        QCOMPARE(f.sim->slotLog().at(slot).status, '$');
        QCOMPARE(f.sim->slotLog().at(slot).letter, 'C');
        QVERIFY(!f.sim->commands().contains('V'));
    }

    void pageChangeSendsTheSettings()
    {
        f.sim->setSlotIntervalMs(20);
        QVERIFY(f.connectAndPoll(2));
        clickTab(1);
        QCOMPARE(f.w->session().state().PendingCommand, QByteArray("V"));
        QCOMPARE(f.w->session().state().ModeCode, 2);
        QTRY_VERIFY_WITH_TIMEOUT(f.sim->commands().contains('V') && f.w->session().state().PendingCommand == "D", 10000);
        const auto bytes = wire::EncodeWireValue(f.w->session().state().IfOffsetHz);
        QByteArray expected;
        expected += char(f.w->session().state().ResolutionCode);
        expected += char(2);
        expected += char(f.w->session().state().InputCode);
        for (quint8 b : bytes)
            expected += char(b);
        expected += char(wire::EncodeIfFlags(f.w->session().state().IfApplied, f.w->session().state().IfSign == "+"));
        expected += char(f.w->session().state().GeneratorCode);
        expected += char(f.w->session().state().PwmDuty);
        QCOMPARE(f.payloadOfFirst('V').toHex(' '), expected.toHex(' '));
        QTRY_COMPARE_WITH_TIMEOUT(f.sim->instrument().config().mode, 2, 5000);
        QVERIFY2(f.sim->problems().isEmpty(), qPrintable(f.sim->problems().join('\n')));
    }

    void disconnectDuringDataFrameSendsNoAcknowledgement()
    {
        QVERIFY(f.connectAndPoll(2));
        f.sim->setThinkMs(600);
        const int slot = f.sim->slotsServed();
        // Wait for the next "D" to go out, then disconnect while its frame is awaited.
        QVERIFY(QTest::qWaitFor([&] { return f.sim->received().size() > 0 && f.sim->received().endsWith('D'); }, 10000));
        const QByteArray sentSoFar = f.sim->received();
        f.w->BitBtn10->click();
        QCOMPARE(f.panel(1), QStringLiteral("Desconectado"));
        QTRY_VERIFY_WITH_TIMEOUT(!f.w->session().link().LoopActive && f.panel(2).isEmpty(), 5000);
        QTest::qWait(800);
        QCOMPARE(f.sim->received(), sentSoFar);
        QVERIFY(!f.w->LEDLabel1->lit());
        QVERIFY(f.sim->slotsServed() <= slot + 1);
    }

    void readingsAreLoggedOnlyOnMeasuringPages()
    {
        f.sim->setSlotIntervalMs(10);
        QVERIFY(f.connectAndPoll(3));
        QTRY_VERIFY_WITH_TIMEOUT(f.w->FormLog->lineCount() >= 2, 10000);
        QVERIFY(f.w->FormLog->Memo1->toPlainText().startsWith(QStringLiteral("0  ")));
        clickTab(4);
        QTRY_VERIFY_WITH_TIMEOUT(f.sim->instrument().config().mode == 16, 10000);
        const int lines = f.w->FormLog->lineCount();
        const int served = f.sim->slotsServed();
        QTRY_VERIFY_WITH_TIMEOUT(f.sim->slotsServed() >= served + 3, 10000);
        QCOMPARE(f.w->FormLog->lineCount(), lines);
        QVERIFY(!f.w->BitBtn28->isVisibleTo(f.w.get()));
    }

    void portThatCannotBeOpenedEndsTheLoop()
    {
        f.w->session().stateForTest().PortNumber = 200;
        f.w->BitBtn3->click();
        QTRY_COMPARE_WITH_TIMEOUT(f.panel(1), QStringLiteral("Desconectado"), 5000);
        QCOMPARE(f.boxes.size(), 1);
        QCOMPARE(f.boxes.first().text, QStringLiteral("No se puede activar el puerto de comunicación"));
        QVERIFY(!f.w->session().link().LoopActive);
        QVERIFY(!f.w->LEDLabel1->lit());
    }

    void connectWhileRunningOnlyBeeps()
    {
        QVERIFY(f.connectAndPoll(2));
        const int beeps = ui::beepCount();
        f.w->BitBtn3->click();
        QCOMPARE(ui::beepCount(), beeps + 1);
        const int served = f.sim->slotsServed();
        QTRY_VERIFY_WITH_TIMEOUT(f.sim->slotsServed() > served + 2, 10000);
        QVERIFY2(f.sim->problems().isEmpty(), qPrintable(f.sim->problems().join('\n')));
    }

    void disconnectThenConnectAtOnceStartsCleanly()
    {
        QVERIFY(f.connectAndPoll(2));
        f.w->BitBtn10->click();
        f.w->BitBtn3->click();
        QTRY_COMPARE_WITH_TIMEOUT(f.panel(1), QStringLiteral("Conectado  "), 10000);
        const int served = f.sim->slotsServed();
        QTRY_VERIFY_WITH_TIMEOUT(f.sim->slotsServed() > served + 3, 10000);
        QVERIFY(f.w->session().link().LoopActive);
        QCOMPARE(f.w->session().link().suspendedCount() <= 1, true);
    }

    void hangUpEndsTheLoopAndLeavesTheProcessIdle()
    {
        f.sim->setHangUpAfterSlots(3);
        f.w->BitBtn3->click();
        QTRY_VERIFY_WITH_TIMEOUT(f.sim->isHungUp(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(f.panel(1), QStringLiteral("Desconectado"), 5000);
        QVERIFY(!f.w->session().link().LoopActive);
        QVERIFY(!f.w->session().link().CommPortDriver.isOpen());
        QTRY_VERIFY_WITH_TIMEOUT(!f.boxes.isEmpty(), 5000);
        QVERIFY(f.boxes.last().text.startsWith(QStringLiteral("Se ha perdido el puerto")));
        const double before = testsupport::processCpuSeconds();
        QTest::qWait(1000);
        const double cpu = testsupport::processCpuSeconds() - before;
        QVERIFY2(cpu < 0.2, qPrintable(QStringLiteral("%1 s of CPU in 1 s after the hang-up").arg(cpu)));
    }

    void connectedSessionIdlesBetweenSlots()
    {
        f.sim->setBaud(9600);
        f.sim->setSlotIntervalMs(200);
        QVERIFY(f.connectAndPoll(2));
        const double before = testsupport::processCpuSeconds();
        QTest::qWait(1500);
        const double cpu = testsupport::processCpuSeconds() - before;
        // The simulator shares this process, so this bounds both sides together.
        QVERIFY2(cpu < 0.5, qPrintable(QStringLiteral("%1 s of CPU in 1.5 s of polling").arg(cpu)));
    }

    void closingTheWindowEndsTheLoopAndWritesSettings()
    {
        QVERIFY(f.connectAndPoll(2));
        f.w->close();
        QTRY_VERIFY_WITH_TIMEOUT(!f.w->session().link().LoopActive, 5000);
        QVERIFY(QFile::exists(f.dir.filePath(QStringLiteral("Frecs1.cfg"))));
    }
};

QTEST_MAIN(TestPolling)
#include "tst_polling.moc"
