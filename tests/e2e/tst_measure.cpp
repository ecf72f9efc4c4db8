// IF presets, generators, counter reset and the L/C meter, end to end against the simulator.
#include "tests/e2e/fixture.h"

#include "measure/view/conffi.h"
#include "widgets/led.h"

#include <QRadioButton>
#include <QTabBar>

class TestMeasure : public QObject
{
    Q_OBJECT
    E2eFixture f;
    QStringList displayTexts; // every text the big display showed, repeats folded

    void clickTab(int page)
    {
        QTabBar *bar = f.w->TabbedNotebook1->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
    }

    // Turns the page and waits until the instrument runs in its mode.
    bool turnTo(int page, int mode)
    {
        clickTab(page);
        return QTest::qWaitFor([&] {
            return f.sim->instrument().config().mode == mode && f.w->session().state().PendingCommand == "D";
        }, 10000);
    }

    // Returns right after a slot has ended: the loop is waiting for the next status byte, so a
    // command requested now goes out in the next slot and nothing else touches the display.
    bool atSlotBoundary()
    {
        const int served = f.sim->slotsServed();
        return QTest::qWaitFor([&] { return f.sim->slotsServed() > served; }, 10000);
    }

    void recordDisplay()
    {
        displayTexts.clear();
        QObject::connect(f.w->RichEdit1, &QTextEdit::textChanged, f.w.get(), [this] {
            const QString text = f.w->RichEdit1->toPlainText();
            if (!text.isEmpty() && (displayTexts.isEmpty() || displayTexts.last() != text))
                displayTexts << text;
        });
    }

    void verifyNoProblems() { QVERIFY2(f.sim->problems().isEmpty(), qPrintable(f.sim->problems().join('\n'))); }

private Q_SLOTS:
    void init() { QVERIFY(f.setUp()); }
    void cleanup()
    {
        f.tearDown();
        displayTexts.clear();
    }

    // ---- IF offset -----------------------------------------------------------------------------

    void ifPresetAcceptedWhilePollingIsSentAndReadBack_data()
    {
        QTest::addColumn<bool>("applied");
        QTest::addColumn<int>("flags");
        QTest::newRow("offset applied") << true << 0x40;
        QTest::newRow("offset not applied") << false << 0xC0;
    }
    void ifPresetAcceptedWhilePollingIsSentAndReadBack()
    {
        QFETCH(bool, applied);
        QFETCH(int, flags);
        sim::InstrumentConfig c = f.sim->instrument().config();
        c.ifOffsetHz = 455000;
        c.ifPlus = false;
        c.ifApplied = applied;
        f.sim->instrument().setConfig(c);
        f.sim->setSlotIntervalMs(20);
        QVERIFY(f.connectAndPoll(2));
        QCOMPARE(f.w->StaticText5->text(), QStringLiteral(" F.I. = -455 KHz"));
        QCOMPARE(f.w->session().state().IfApplied, applied);

        QVERIFY(f.w->Conf_FI->maskText(3).startsWith(QStringLiteral("+10700")));
        f.w->BitBtn6->click();
        QVERIFY(f.w->Conf_FI->isVisible());
        f.w->Conf_FI->RadioButton3->click();
        const int from = f.sim->slotsServed();
        f.w->Conf_FI->BitBtn1->click();
        QCOMPARE(f.w->session().state().PendingCommand, QByteArray("V"));
        QVERIFY(f.w->session().state().RereadConfig);
        QCOMPARE(f.w->session().state().IfOffsetHz, 10700000);
        QCOMPARE(f.w->session().state().IfSign, QStringLiteral("+"));
        QVERIFY(!f.w->Conf_FI->isVisible());
        QVERIFY(f.boxes.isEmpty());

        QTRY_VERIFY_WITH_TIMEOUT(f.indexOfFirst('V', from) >= 0, 10000);
        const int v = f.indexOfFirst('V', from);
        QTRY_VERIFY_WITH_TIMEOUT(f.sim->slotsServed() > v + 1, 10000);
        // Nothing else went out between the press and the settings.
        for (int i = from; i < v; ++i)
            QCOMPARE(f.sim->slotLog().at(i).letter, 'D');
        const QByteArray settings = f.sim->slotLog().at(v).received;
        QCOMPARE(settings.size(), 10);
        QCOMPARE(settings.mid(3, 4).toHex(' '), QByteArray("e0 44 a3 00"));
        QCOMPARE(quint8(settings.at(7)), quint8(flags));
        QCOMPARE(f.sim->slotLog().at(v + 1).letter, 'C');

        QTRY_COMPARE_WITH_TIMEOUT(f.w->StaticText5->text(), QStringLiteral(" F.I. = +10,700 MHz"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(f.w->session().state().PendingCommand == "D" && !f.w->session().state().RereadConfig, 5000);
        QCOMPARE(f.w->session().state().IfApplied, applied);
        QCOMPARE(f.w->LED1->lit(), applied);
        QCOMPARE(f.sim->instrument().config().ifOffsetHz, 10700000u);
        QVERIFY(f.sim->instrument().config().ifPlus);
        // The slot after the read-back is an ordinary reading again.
        QTRY_VERIFY_WITH_TIMEOUT(f.sim->slotsServed() > v + 2, 10000);
        QCOMPARE(f.sim->slotLog().at(v + 2).letter, 'D');
        verifyNoProblems();
    }

    void ifButtonTogglesTheOffsetOnTheInstrument()
    {
        sim::InstrumentConfig c = f.sim->instrument().config();
        c.ifOffsetHz = 10700000;
        c.ifPlus = true;
        c.ifApplied = false;
        f.sim->instrument().setConfig(c);
        f.sim->instrument().setSignalHz(10'000'000);
        f.sim->setSlotIntervalMs(20);
        QVERIFY(f.connectAndPoll(3));
        QTRY_VERIFY_WITH_TIMEOUT(f.w->session().state().WireValue > 9'990'000 && f.w->session().state().WireValue < 10'010'000, 5000);

        struct Press
        {
            bool applied;
            int flags;
            qint32 low, high; // the readings that follow
        };
        const Press presses[] = { { true, 0x40, 20'690'000, 20'710'000 }, { false, 0xC0, 9'990'000, 10'010'000 } };
        for (const Press &p : presses) {
            const int from = f.sim->slotsServed();
            f.w->BitBtn11->click();
            QCOMPARE(f.w->session().state().IfApplied, p.applied);
            QCOMPARE(f.w->LED1->lit(), p.applied);
            QCOMPARE(f.w->BitBtn11->text(), p.applied ? QStringLiteral("Invalidar F.I.") : QStringLiteral("Validar F.I."));
            QCOMPARE(f.display(), QStringLiteral("- - - -  "));
            QCOMPARE(f.w->session().state().PendingCommand, QByteArray("V"));
            QTRY_VERIFY_WITH_TIMEOUT(f.indexOfFirst('V', from) >= 0, 10000);
            const int v = f.indexOfFirst('V', from);
            QCOMPARE(quint8(f.sim->slotLog().at(v).received.at(7)), quint8(p.flags));
            QCOMPARE(f.sim->instrument().config().ifApplied, p.applied);
            // The instrument took the settings as sent and announces nothing: no read-back.
            QTRY_VERIFY_WITH_TIMEOUT(f.sim->slotsServed() > v + 1, 10000);
            QCOMPARE(f.sim->slotLog().at(v + 1).letter, 'D');
            QCOMPARE(f.w->LED1->lit(), p.applied);
            QTRY_VERIFY_WITH_TIMEOUT(f.w->session().state().WireValue > p.low && f.w->session().state().WireValue < p.high, 5000);
        }
        verifyNoProblems();
    }

    // ---- generators and counter ----------------------------------------------------------------

    void generatorSendsTheSliderNotTheConfiguration()
    {
        sim::InstrumentConfig c = f.sim->instrument().config();
        c.generator = 10;
        f.sim->instrument().setConfig(c);
        f.sim->setSlotIntervalMs(20);
        QVERIFY(f.connectAndPoll(2));
        // The configuration frame sets the field but leaves the slider and its label alone.
        QCOMPARE(f.w->session().state().GeneratorCode, quint8(10));
        QCOMPARE(f.w->ScrollBar2->value(), 0);
        QCOMPARE(f.w->StaticText2->text(), QStringLiteral(" 976"));
        QVERIFY(turnTo(4, 16));

        struct Send
        {
            int position;
            quint8 code;
        };
        for (const Send s : { Send { 0, 255 }, Send { 100, 155 } }) {
            f.w->ScrollBar2->setValue(s.position);
            const int from = f.sim->slotsServed();
            f.w->BitBtn25->click();
            QCOMPARE(f.w->session().state().GeneratorCode, s.code);
            QCOMPARE(f.w->session().state().PendingCommand, QByteArray("F"));
            QTRY_VERIFY_WITH_TIMEOUT(f.indexOfFirst('F', from) >= 0, 10000);
            QCOMPARE(f.payloadOfFirst('F', from), QByteArray(1, char(s.code)));
            QCOMPARE(f.sim->instrument().config().generator, s.code);
            QTRY_COMPARE_WITH_TIMEOUT(f.w->session().state().PendingCommand, QByteArray("D"), 5000);
            // The instrument now generates that frequency and reports it as its reading.
            QTRY_COMPARE_WITH_TIMEOUT(QStringLiteral(" ") + f.display(), f.w->StaticText2->text(), 5000);
        }
        QCOMPARE(f.w->StaticText2->text(), QStringLiteral(" 1.602"));
        verifyNoProblems();
    }

    void pwmSendsTheSliderPositionAtTheMomentOfSending()
    {
        f.sim->setSlotIntervalMs(20);
        QVERIFY(f.connectAndPoll(2));
        QVERIFY(turnTo(5, 32));
        f.w->ScrollBar1->setValue(37);
        QCOMPARE(f.w->StaticText1->text(), QStringLiteral("  37 %"));
        // The instrument takes its time to answer the letter; the slider moves meanwhile.
        f.sim->setThinkMs(300);
        QVERIFY(atSlotBoundary());
        const int from = f.sim->slotsServed();
        f.w->BitBtn23->click();
        QCOMPARE(f.w->session().state().PendingCommand, QByteArray("P"));
        QVERIFY(QTest::qWaitFor([&] { return f.sim->received().endsWith('P'); }, 10000));
        f.w->ScrollBar1->setValue(60);
        QCOMPARE(f.w->StaticText1->text(), QStringLiteral("  60 %"));
        QTRY_VERIFY_WITH_TIMEOUT(f.indexOfFirst('P', from) >= 0, 10000);
        QCOMPARE(f.payloadOfFirst('P', from), QByteArray(1, char(60)));
        QCOMPARE(f.sim->instrument().config().pwmDuty, quint8(60));
        QTRY_COMPARE_WITH_TIMEOUT(f.w->session().state().PendingCommand, QByteArray("D"), 5000);
        QCOMPARE(f.w->session().state().PwmDuty, quint8(60));
        f.sim->setThinkMs(0);
        QTRY_COMPARE_WITH_TIMEOUT(f.display(), QStringLiteral("40 KHz. 60 %"), 5000);
        verifyNoProblems();
    }

    void resetRestartsTheCounter()
    {
        f.sim->instrument().setCounter(500000);
        f.sim->setSlotIntervalMs(20);
        QVERIFY(f.connectAndPoll(2));
        QVERIFY(turnTo(2, 4));
        QTRY_VERIFY_WITH_TIMEOUT(f.w->session().state().WireValue >= 500000, 5000);
        QVERIFY(atSlotBoundary());
        const QString shown = f.display();
        const int from = f.sim->slotsServed();
        f.w->BitBtn24->click();
        QCOMPARE(f.w->session().state().PendingCommand, QByteArray("R"));
        QCOMPARE(f.display(), shown);
        QTRY_VERIFY_WITH_TIMEOUT(f.indexOfFirst('R', from) >= 0, 10000);
        const int r = f.indexOfFirst('R', from);
        QCOMPARE(f.sim->slotLog().at(r).received, QByteArray());
        QTRY_VERIFY_WITH_TIMEOUT(f.sim->slotsServed() > r + 2, 10000);
        QCOMPARE(f.sim->slotLog().at(r + 1).letter, 'D');
        QTRY_VERIFY_WITH_TIMEOUT(f.w->session().state().WireValue < 100, 5000);
        QVERIFY(f.sim->instrument().counter() < 500000);
        verifyNoProblems();
    }

    // ---- L/C meter -----------------------------------------------------------------------------

    void lcMeterSwitch_data()
    {
        QTest::addColumn<int>("button"); // 31 "C meter", 32 "L meter"
        QTest::addColumn<char>("startFunction");
        QTest::addColumn<char>("reply"); // 0: the instrument confirms with the letter
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("L meter confirmed") << 32 << 'C' << char(0) << "L meter " << "Lx = ";
        QTest::newRow("C meter confirmed") << 31 << 'L' << char(0) << "C meter " << "Cx = ";
        QTest::newRow("C meter, other reply") << 31 << 'L' << 'z' << QString() << "Cx = ";
    }
    void lcMeterSwitch()
    {
        QFETCH(int, button);
        QFETCH(char, startFunction);
        QFETCH(char, reply);
        QFETCH(QString, confirmation);
        QFETCH(QString, prefix);
        f.sim->instrument().setLcCalibrated(true);
        f.sim->instrument().setLcFunction(startFunction);
        f.sim->setLcReply(reply);
        // Slow slots keep every state of the display apart.
        f.sim->setSlotIntervalMs(150);
        QVERIFY(f.connectAndPoll(2));
        QVERIFY(turnTo(6, 64));
        const QString startPrefix = startFunction == 'L' ? QStringLiteral("Lx = ") : QStringLiteral("Cx = ");
        QTRY_VERIFY_WITH_TIMEOUT(f.display().startsWith(startPrefix), 5000);
        QPushButton *pressed = button == 32 ? f.w->BitBtn32 : f.w->BitBtn31;
        QPushButton *other = button == 32 ? f.w->BitBtn31 : f.w->BitBtn32;
        QCOMPARE(TMainForm::ButtonMark(other), f.w->HighlightColor);
        QCOMPARE(TMainForm::ButtonMark(pressed), 0u);

        QVERIFY(atSlotBoundary());
        recordDisplay();
        const int from = f.sim->slotsServed();
        pressed->click();
        QCOMPARE(f.display(), QStringLiteral("Calibrating..."));
        const char letter = button == 32 ? 'l' : 'c';
        QCOMPARE(f.w->session().state().PendingCommand, QByteArray(1, letter));
        QTRY_VERIFY_WITH_TIMEOUT(f.display().startsWith(prefix), 10000);

        QCOMPARE(f.sim->slotLog().at(from).letter, letter);
        QCOMPARE(f.sim->slotLog().at(from).sent, QByteArray(1, reply ? reply : letter));
        QStringList expected { QStringLiteral("Calibrating...") };
        if (!confirmation.isEmpty())
            expected << confirmation;
        QCOMPARE(displayTexts.mid(0, expected.size()), expected);
        QVERIFY(displayTexts.size() > expected.size());
        for (const QString &text : displayTexts.mid(expected.size()))
            QVERIFY2(text.startsWith(prefix), qPrintable(text));
        QCOMPARE(f.w->session().state().PendingCommand, QByteArray("D"));
        QCOMPARE(TMainForm::ButtonMark(pressed), f.w->HighlightColor);
        QCOMPARE(TMainForm::ButtonMark(other), 0u);
        verifyNoProblems();
    }

    void calibrateSendsAAndKeepsTheDisplayUntilTheNextReading()
    {
        f.sim->setSlotIntervalMs(150);
        QVERIFY(f.connectAndPoll(2));
        QVERIFY(turnTo(6, 64));
        // An uncalibrated instrument sends no reading text yet.
        QTRY_COMPARE_WITH_TIMEOUT(f.display(), QStringLiteral("L/C meter "), 5000);
        QVERIFY(atSlotBoundary());
        recordDisplay();
        const int from = f.sim->slotsServed();
        f.w->BitBtn30->click();
        QCOMPARE(f.w->session().state().PendingCommand, QByteArray("A"));
        QCOMPARE(f.display(), QStringLiteral("Calibrating..."));
        QTRY_VERIFY_WITH_TIMEOUT(f.display().startsWith(QStringLiteral("Cx = ")), 10000);
        QCOMPARE(f.sim->slotLog().at(from).letter, 'A');
        QVERIFY(f.sim->instrument().lcCalibrated());
        QVERIFY(displayTexts.size() >= 2);
        QCOMPARE(displayTexts.first(), QStringLiteral("Calibrating..."));
        for (const QString &text : displayTexts.mid(1))
            QVERIFY2(text.startsWith(QStringLiteral("Cx = ")), qPrintable(text));
        QCOMPARE(f.w->session().state().PendingCommand, QByteArray("D"));
        verifyNoProblems();
    }
};

QTEST_MAIN(TestMeasure)
#include "tst_measure.moc"
