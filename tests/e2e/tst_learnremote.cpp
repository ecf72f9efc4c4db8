// "Aprender mando" end to end: buttons learned from the simulator's IR captures through the
// analyser page's own capture, the warnings while learning, the carrier from the frequency page,
// and the remote saved, opened and exported.
#include "tests/e2e/fixture.h"

#include "analyser/remote.h"
#include "analyser/view/capturetools.h"
#include "analyser/view/learnremote.h"

#include <QAction>
#include <QListWidget>
#include <QTabBar>

// Drives the button-learning window of the main window against a simulated instrument, from the
// button press to the files written. pollOnAnalyserPage() brings the program to the state a
// capture needs, openWindow() shows the window, and learn() makes one capture through it. The
// tests then compare the window's labels, its remote() and its files with what the simulator was
// told to send. init() and cleanup() set the fixture up and tear it down around each test, so none
// may count on a button learned in another.
class TestLearnRemote : public QObject
{
    Q_OBJECT
    E2eFixture f;

    void clickTab(int page)
    {
        // The click goes to the middle of the tab's rectangle, so the page changes the way a user
        // changes it, not through a direct call to the notebook.
        QTabBar *bar = f.w->TabbedNotebook1->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
    }

    // Reports failure by its return value because QVERIFY leaves with a bare return and cannot
    // stand in a bool function; callers wrap the call in QVERIFY.
    bool pollOnAnalyserPage()
    {
        f.sim->setSlotIntervalMs(20);
        f.sim->setCaptureDelayMs(100);
        if (!f.connectAndPoll(2))
            return false;
        clickTab(7);
        // Both sides must have settled: the instrument runs in the page's mode (page 7 gives 1 <<
        // 7 = 128) and the front-end has no command queued but the ordinary "D". The mode alone
        // could be right while another command is still on its way.
        if (!QTest::qWaitFor([&] { return f.sim->instrument().config().mode == 128 && f.w->session().state().PendingCommand == "D"; },
                             10000))
            return false;
        // 16 us a sample: a whole remote frame fits the capture.
        for (int i = 0; i < 3; ++i)
            f.w->Analyser->SpinButton1UpClick();
        // Three steps up must land on exactly 16; another starting period or step size makes the
        // helper fail here instead of confusing the decoding later.
        return f.w->Analyser->SamplePeriodUs == 16;
    }

    TAprenderMando *openWindow()
    {
        f.w->captureTools->LearnAction->trigger();
        return f.w->captureTools->LearnWindow;
    }

    // Types the name, presses "Capturar" and waits for the button to be learned.
    bool learn(TAprenderMando *window, const QString &name)
    {
        window->ButtonEdit->setText(name);
        // The log's length before the press. Searching from here finds only an 'i' slot that this
        // press caused, not one left by an earlier learn().
        const int before = f.sim->slotLog().size();
        window->CaptureButton->click();
        if (!window->awaitingCapture())
            return false;
        // The end of the wait does not tell how it ended, so the 'i' slot must also be in the log.
        // What was learned is left to the caller to check.
        return QTest::qWaitFor([&] { return !window->awaitingCapture(); }, 15000) && f.indexOfFirst('i', before) >= 0;
    }

private Q_SLOTS:
    void init() { QVERIFY(f.setUp()); }
    void cleanup() { f.tearDown(); }

    // The steps build on each other: the first button makes the remote NEC, the second repeats its
    // code, and the third capture is RC5 and so departs from both.
    void learnsButtonsAndWarns()
    {
        f.sim->instrument().setRemote(sim::Instrument::Remote::Nec);
        QVERIFY(pollOnAnalyserPage());
        TAprenderMando *window = openWindow();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Aprender mando"));

        QVERIFY(learn(window, QStringLiteral("Encendido")));
        QCOMPARE(window->ButtonList->count(), 1);
        QCOMPARE(window->ButtonList->item(0)->text(), QStringLiteral("Encendido \u2014 NEC 0x10 0x5A"));
        QVERIFY(window->DecodingLabel->text().startsWith(QStringLiteral("Protocolo: NEC\nDirección: 16 (0x10)")));
        QCOMPARE(window->StatusLabel->text(), QStringLiteral("«Encendido» aprendido."));
        // Nothing has been measured yet, so the carrier comes from the family of the learned
        // button.
        QCOMPARE(window->CarrierLabel->text(), QStringLiteral("38000 Hz, la de la familia NEC"));

        // The simulated remote sends one code: a second button with it is told.
        const int beeps = ui::beepCount();
        QVERIFY(learn(window, QStringLiteral("Vol +")));
        QCOMPARE(window->StatusLabel->text(),
                 QStringLiteral("«Vol +» aprendido. «Vol +» da el mismo código que «Encendido»."));
        // Counted from just before the second learn(), so exactly one beep belongs to the
        // duplicate warning.
        QCOMPARE(ui::beepCount(), beeps + 1);

        f.sim->instrument().setRemote(sim::Instrument::Remote::Rc5);
        // The same name again replaces the button: the count stays 2 and entry 1 now decodes as
        // RC5. The duplicate warning goes with the old code, leaving only the one about the
        // family.
        QVERIFY(learn(window, QStringLiteral("Vol +")));
        QCOMPARE(window->ButtonList->count(), 2);
        QCOMPARE(window->StatusLabel->text(),
                 QStringLiteral("«Vol +» aprendido. La familia cambia: el mando es NEC y esta captura es RC5."));
        QCOMPARE(window->remote().buttons[1].decoded().protocol, analyser::IrProtocol::Rc5);

        // An RF capture or a loaded file is no button press.
        window->ButtonEdit->setText(QStringLiteral("Menú"));
        window->CaptureButton->click();
        QVERIFY(window->awaitingCapture());
        QCOMPARE(window->CaptureButton->text(), QStringLiteral("Cancelar"));
        // A copy of a good capture with only its input changed, so a refusal can come only from
        // where it says it was taken. The next one is likewise built from the same durations.
        analyser::Capture rf = f.w->Analyser->ShownCapture;
        rf.input = 'r';
        window->captureArrived(rf);
        window->captureArrived(analyser::CaptureFromFile(f.w->Analyser->Durations));
        // No events run between the two calls and this check, so the real capture cannot have
        // interfered. The window must still be waiting, and the simulator's own capture then ends
        // the wait below.
        QVERIFY(window->awaitingCapture());
        QTRY_VERIFY_WITH_TIMEOUT(!window->awaitingCapture(), 15000);
        QCOMPARE(window->ButtonList->count(), 3);
        QVERIFY2(f.sim->problems().isEmpty(), qPrintable(f.sim->problems().join('\n')));
    }

    void captureRefused()
    {
        TAprenderMando *window = openWindow();
        QVERIFY(window);
        // A valid name, so that the first refusal is due to the page alone.
        window->ButtonEdit->setText(QStringLiteral("A"));
        const int beeps = ui::beepCount();
        window->CaptureButton->click();
        QVERIFY(!window->awaitingCapture());
        QCOMPARE(ui::beepCount(), beeps + 1);
        QCOMPARE(window->StatusLabel->text(), QStringLiteral("Las capturas se hacen en la página «Analiz.»: vuelva a ella para capturar."));
        clickTab(7);
        window->CaptureButton->click();
        QCOMPARE(window->StatusLabel->text(),
                 QStringLiteral("No se puede capturar ahora: conecte el frecuencímetro y espere a que lea."));
        // Still not connected, yet the message is about the name: a blank name is reported ahead
        // of the missing connection. Spaces count as empty.
        window->ButtonEdit->setText(QStringLiteral("  "));
        window->CaptureButton->click();
        QCOMPARE(window->StatusLabel->text(), QStringLiteral("El nombre del botón está vacío."));
        QVERIFY(!window->awaitingCapture());
    }

    // The carrier: the family's until a measured one is given, typed or read from the frequency page.
    void carrier()
    {
        f.sim->setSlotIntervalMs(20);
        TAprenderMando *window = openWindow();
        window->MeasureCarrierButton->click();
        QVERIFY(window->StatusLabel->text().startsWith(QStringLiteral("Aún no hay ninguna lectura en la página de frecuencia")));
        // The simulator's signal is around 10,7 MHz: no infrared carrier.
        QVERIFY(f.connectAndPoll(4));
        // No tab is clicked in this test, so the readings are those of the page shown at start.
        QTRY_VERIFY_WITH_TIMEOUT(f.w->Analyser->LastFrequencyHz.has_value(), 10000);
        window->MeasureCarrierButton->click();
        QVERIFY2(window->StatusLabel->text().contains(QStringLiteral("no es una portadora de infrarrojos")),
                 qPrintable(window->StatusLabel->text()));
        // Zero stands for no measured carrier; the refused reading must leave it so.
        QCOMPARE(window->remote().measuredCarrierHz, 0);
        // Set by hand and used at once: no events run before the click, so a new 10,7 MHz reading
        // cannot overwrite it. The fraction is dropped, 37912.4 becoming 37912.
        f.w->Analyser->LastFrequencyHz = 37912.4;
        window->MeasureCarrierButton->click();
        QCOMPARE(window->remote().measuredCarrierHz, 37912);
        QCOMPARE(window->CarrierLabel->text(), QStringLiteral("37912 Hz, medida"));
        QCOMPARE(window->CarrierEdit->text(), QStringLiteral("37912"));
        window->FamilyCarrierButton->click();
        QCOMPARE(window->remote().measuredCarrierHz, 0);
        window->CarrierEdit->setText(QStringLiteral("40000"));
        // setText() does not emit editingFinished, so the signal is sent by hand; without it the
        // window would not take up the number.
        Q_EMIT window->CarrierEdit->editingFinished();
        QCOMPARE(window->remote().measuredCarrierHz, 40000);
        window->CarrierEdit->setText(QStringLiteral("12"));
        Q_EMIT window->CarrierEdit->editingFinished();
        // A refused entry keeps the last good carrier, 40000, instead of falling back to the
        // family's.
        QCOMPARE(window->remote().measuredCarrierHz, 40000);
        QVERIFY(window->StatusLabel->text().startsWith(QStringLiteral("La portadora es un número de hercios")));
    }

    void saveOpenExport()
    {
        f.sim->instrument().setRemote(sim::Instrument::Remote::Nec);
        QVERIFY(pollOnAnalyserPage());
        TAprenderMando *window = openWindow();
        QVERIFY(learn(window, QStringLiteral("Encendido")));
        window->NameEdit->setText(QStringLiteral("tele"));
        Q_EMIT window->NameEdit->editingFinished();

        const QString saved = f.dir.filePath(QStringLiteral("tele.mando"));
        // Takes the place of the file dialog. The choosers hold locals of this test by reference
        // and must not be called after it returns.
        window->saveChooser = [&](const QString &, const QStringList &) { return std::make_optional(std::make_pair(saved, 0)); };
        window->Save();
        QCOMPARE(window->StatusLabel->text(), QStringLiteral("Mando guardado en %1.").arg(saved));

        const QString conf = f.dir.filePath(QStringLiteral("tele.lircd.conf"));
        window->saveChooser = [&](const QString &, const QStringList &) { return std::make_optional(std::make_pair(conf, 1)); };
        window->Export();
        QFile c(conf);
        QVERIFY(c.open(QIODevice::ReadOnly));
        const QByteArray text = c.readAll();
        // NEC sends the lowest bit first and this code is written in the order sent: address 0x10
        // reversed is 0x08, its complement 0xF7, command 0x5A reads the same both ways, its
        // complement is 0xA5.
        QVERIFY2(text.contains("  name  tele\n") && text.contains("Encendido                0x08F75AA5"), text.constData());

        // Emptied first, so that the button counted after Open() can only come from the file.
        window->Remove();
        QCOMPARE(window->ButtonList->count(), 0);
        window->openChooser = [&] { return saved; };
        window->Open();
        QCOMPARE(window->ButtonList->count(), 1);
        QCOMPARE(window->NameEdit->text(), QStringLiteral("tele"));

        QFile bad(f.dir.filePath(QStringLiteral("malo.mando")));
        QVERIFY(bad.open(QIODevice::WriteOnly) && bad.write("otra cosa\n") > 0);
        // Closing flushes the buffered bytes, so Open() reads the text and not an empty file.
        bad.close();
        window->openChooser = [&] { return bad.fileName(); };
        f.boxes.clear();
        window->Open();
        QCOMPARE(f.boxes.size(), 1);
        QCOMPARE(f.boxes[0].text, QStringLiteral("No se puede abrir el mando %1").arg(bad.fileName()));
        QVERIFY(f.boxes[0].detail.startsWith(QStringLiteral("No es un archivo de mando")));
        // A file that cannot be read leaves the remote already open as it was.
        QCOMPARE(window->ButtonList->count(), 1);

        // Nothing to export from an empty remote.
        window->ButtonList->setCurrentRow(0);
        window->Remove();
        f.boxes.clear();
        window->Export();
        QCOMPARE(f.boxes.size(), 1);
        QCOMPARE(f.boxes[0].detail, QStringLiteral("El mando no tiene ningún botón."));
    }
};

QTEST_MAIN(TestLearnRemote)
#include "tst_learnremote.moc"
