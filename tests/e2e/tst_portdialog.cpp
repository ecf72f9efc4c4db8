// Port selection with the real probe: a second simulator as COM3 beside the fixture's COM1.
#include "tests/e2e/fixture.h"

#include "app/settingsfile.h"
#include "app/confpuerto.h"
#include "widgets/led.h"

#include <QFile>
#include <QListWidget>

class TestPortDialog : public QObject
{
    Q_OBJECT
    E2eFixture f;
    std::unique_ptr<sim::Simulator> com3;

    // The fixture's COM1, a second instrument as COM3, and the window with the real probe.
    bool setUpTwoPorts()
    {
        if (!f.setUp(false))
            return false;
        meterlink::SetPortProbe({});
        com3 = std::make_unique<sim::Simulator>();
        com3->setWakeRepeatMs(50);
        sim::Simulator::Result ready = com3->start();
        if (ready.ok)
            ready = com3->linkAs(f.dir.filePath(QStringLiteral("COM3")));
        if (!ready.ok) {
            qWarning("second simulator: %s", qPrintable(ready.error));
            return false;
        }
        return f.createWindow();
    }

    int rowOf(const QString &name) const
    {
        const QList<QListWidgetItem *> found = f.w->Conf_Puerto->ListBox1->findItems(name, Qt::MatchExactly);
        return found.isEmpty() ? -1 : f.w->Conf_Puerto->ListBox1->row(found.first());
    }

    void clickEntry(const QString &name)
    {
        QListWidget *list = f.w->Conf_Puerto->ListBox1;
        QListWidgetItem *item = list->item(rowOf(name));
        QVERIFY(item);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    }

    void verifyPortUnchanged()
    {
        QCOMPARE(f.w->session().state().PortNumber, 1);
        QCOMPARE(f.w->PortName, QStringLiteral("COM1"));
        QCOMPARE(f.panel(0), QStringLiteral("COM1"));
        QCOMPARE(f.w->LEDLabel1->caption(), QStringLiteral(" COM1"));
    }

private Q_SLOTS:
    void cleanup()
    {
        f.tearDown();
        com3.reset();
        // The temporary directory lives as long as the fixture: each test starts without settings.
        QFile::remove(f.dir.filePath(SettingsFileName));
    }

    void probedPortIsChosenUsedAndKept()
    {
        QVERIFY(setUpTwoPorts());
        QVERIFY2(f.boxes.isEmpty(), f.boxes.isEmpty() ? "" : qPrintable(f.boxes.first().text));
        const int row1 = rowOf(QStringLiteral("COM1"));
        const int row3 = rowOf(QStringLiteral("COM3"));
        QVERIFY(row1 >= 0);
        QVERIFY(row3 > row1);
        QListWidget *list = f.w->Conf_Puerto->ListBox1;
        QVERIFY(list->item(row1)->toolTip().contains(f.dir.filePath(QStringLiteral("COM1"))));
        QVERIFY(list->item(row1)->toolTip().contains(f.sim->ptyPath()));
        QVERIFY(list->item(row3)->toolTip().contains(f.dir.filePath(QStringLiteral("COM3"))));
        QVERIFY(list->item(row3)->toolTip().contains(com3->ptyPath()));
        QCOMPARE(f.w->Conf_Puerto->Edit1->text(), QStringLiteral("COM1"));

        f.w->BitBtn5->click();
        QVERIFY(f.w->Conf_Puerto->isVisible());
        clickEntry(QStringLiteral("COM3"));
        QCOMPARE(f.w->Conf_Puerto->Edit1->text(), QStringLiteral("COM3"));
        verifyPortUnchanged();
        f.w->Conf_Puerto->BitBtn1->click();
        QCOMPARE(f.w->session().state().PortNumber, 3);
        QCOMPARE(f.w->PortName, QStringLiteral("COM3"));
        QCOMPARE(f.panel(0), QStringLiteral("COM3"));
        QCOMPARE(f.w->LEDLabel1->caption(), QStringLiteral(" COM3"));
        QVERIFY(!f.w->Conf_Puerto->isVisible());
        QCOMPARE(TMainForm::ButtonMark(f.w->BitBtn5), 0u);

        f.w->BitBtn3->click();
        QTRY_VERIFY_WITH_TIMEOUT(com3->slotsServed() >= 2, 10000);
        QCOMPARE(f.panel(1), QStringLiteral("Conectado  "));
        QCOMPARE(f.sim->slotsServed(), 0);
        QCOMPARE(f.sim->received(), QByteArray());

        // Closing writes the choice; the next start comes up on it.
        f.w->close();
        QTRY_VERIFY_WITH_TIMEOUT(!f.w->session().link().LoopActive && f.panel(1) == QStringLiteral("Desconectado"), 5000);
        QVERIFY(QFile::exists(f.dir.filePath(QStringLiteral("Frecs1.cfg"))));
        f.w.reset();
        QVERIFY(f.createWindow());
        QCOMPARE(f.panel(0), QStringLiteral("COM3"));
        QCOMPARE(f.w->session().state().PortNumber, 3);
        QCOMPARE(f.w->PortName, QStringLiteral("COM3"));
        QCOMPARE(f.w->LEDLabel1->caption(), QStringLiteral(" COM3"));
        QCOMPARE(f.w->Conf_Puerto->Edit1->text(), QStringLiteral("COM3"));
        QVERIFY(rowOf(QStringLiteral("COM3")) > rowOf(QStringLiteral("COM1")));
    }

    void cancelKeepsThePortAndTheClickedText()
    {
        QVERIFY(setUpTwoPorts());
        f.w->BitBtn5->click();
        clickEntry(QStringLiteral("COM3"));
        f.w->Conf_Puerto->BitBtn2->click();
        QVERIFY(!f.w->Conf_Puerto->isVisible());
        QCOMPARE(TMainForm::ButtonMark(f.w->BitBtn5), 0u);
        verifyPortUnchanged();
        f.w->BitBtn5->click();
        QVERIFY(f.w->Conf_Puerto->isVisible());
        QCOMPARE(f.w->Conf_Puerto->Edit1->text(), QStringLiteral("COM3"));
        // And the link still goes to COM1.
        f.w->BitBtn3->click();
        QTRY_VERIFY_WITH_TIMEOUT(f.sim->slotsServed() >= 2, 10000);
        QCOMPARE(com3->slotsServed(), 0);
    }

    void textWithoutDigitsOnlyBeeps_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("letters") << QStringLiteral("COM");
        QTest::newRow("device path without number") << QStringLiteral("/dev/ttyUSB");
    }
    void textWithoutDigitsOnlyBeeps()
    {
        QFETCH(QString, text);
        QVERIFY(setUpTwoPorts());
        f.w->BitBtn5->click();
        f.w->Conf_Puerto->Edit1->setText(text);
        const int beeps = ui::beepCount();
        f.w->Conf_Puerto->BitBtn1->click();
        QCOMPARE(ui::beepCount(), beeps + 1);
        QVERIFY(f.boxes.isEmpty());
        verifyPortUnchanged();
        // The dialog stays open with the text, so it can be corrected.
        QVERIFY(f.w->Conf_Puerto->isVisible());
        QCOMPARE(f.w->Conf_Puerto->Edit1->text(), text);
    }

    void noPortAtAllIsToldOnceAtStartUp()
    {
        QVERIFY(f.setUp(false));
        meterlink::SetPortProbe([](const QString &) { return QList<meterlink::ProbedPort> {}; });
        QVERIFY(f.createWindow());
        QCOMPARE(f.boxes.size(), 1);
        QCOMPARE(f.boxes.first().kind, ui::Box::Plain);
        QCOMPARE(f.boxes.first().text, QStringLiteral(" NO HAY PUERTOS DE COMUNICACIÓN DISPONIBLES"));
        QCOMPARE(f.w->Conf_Puerto->ListBox1->count(), 0);
        QCOMPARE(f.w->Conf_Puerto->Edit1->text(), QStringLiteral("COM1"));
        // Showing the dialog probes nothing again; a typed name is still accepted.
        f.w->BitBtn5->click();
        f.w->Conf_Puerto->Edit1->setText(QStringLiteral("COM7"));
        f.w->Conf_Puerto->BitBtn1->click();
        QCOMPARE(f.w->session().state().PortNumber, 7);
        QCOMPARE(f.panel(0), QStringLiteral("COM7"));
        f.w->BitBtn5->click();
        f.w->BitBtn5->click();
        QCOMPARE(f.boxes.size(), 1);
    }
};

QTEST_MAIN(TestPortDialog)
#include "tst_portdialog.moc"
