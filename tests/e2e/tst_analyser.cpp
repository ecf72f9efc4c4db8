// Captures and capture files on the analyser page, end to end against the simulator.
#include "tests/e2e/fixture.h"

#include "analyser/capture.h"
#include "analyser/view/capturetools.h"
#include "analyser/view/tiempos.h"
#include "widgets/led.h"

#include <QAction>
#include <QFile>
#include <QScreen>
#include <QSpinBox>
#include <QTabBar>

#include <algorithm>

Q_DECLARE_METATYPE(sim::Instrument::Remote)
Q_DECLARE_METATYPE(sim::Instrument::RfRemote)

class TestAnalyser : public QObject
{
    Q_OBJECT
    E2eFixture f;

    void clickTab(int page)
    {
        QTabBar *bar = f.w->TabbedNotebook1->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
    }

    // Polling on the analyser page, the instrument in mode 128, sampling every 16 us.
    bool pollOnAnalyserPage()
    {
        f.sim->setSlotIntervalMs(20);
        if (!f.connectAndPoll(2))
            return false;
        clickTab(7);
        if (!QTest::qWaitFor([&] {
                return f.sim->instrument().config().mode == 128 && f.w->session().state().PendingCommand == "D";
            }, 10000))
            return false;
        for (int i = 0; i < 3; ++i)
            f.w->Analyser->SpinButton1UpClick();
        return f.w->Analyser->SamplePeriodUs == 16 && f.panel(2) == QStringLiteral("Analizador");
    }

    static analyser::DurationArray pattern(int base)
    {
        analyser::DurationArray d {};
        for (int i = 1; i <= 96; ++i)
            d[size_t(i)] = base + 7 * i;
        return d;
    }

    QStringList tableTexts() const
    {
        QStringList out;
        for (int r = 0; r < Ttiempos::kRows; ++r)
            for (int c = 0; c < Ttiempos::kColumns; ++c)
                out << f.w->tiempos->cellText(r, c);
        return out;
    }

    static QStringList textsOf(const analyser::DurationArray &d)
    {
        QStringList out;
        for (int i = 1; i <= 96; ++i)
            out << QString::number(d[size_t(i)]);
        return out;
    }

    // A black trace pixel on the high or the low level.
    bool traceDrawn() const
    {
        const QImage &img = f.w->Image1->picture();
        for (int y : { analyser::kTraceHighY, analyser::kTraceLowY })
            for (int x = 0; x < img.width(); ++x)
                if ((img.pixel(x, y) & 0xFFFFFF) == 0)
                    return true;
        return false;
    }

    // The plot's own background, not the display colour that a capture button clears it to.
    bool plotDrawn() const
    {
        const QImage &img = f.w->Image1->picture();
        return (img.pixel(img.width() - 1, 2) & 0xFFFFFF) == 0x00FF00;
    }

    void verifyNoProblems() { QVERIFY2(f.sim->problems().isEmpty(), qPrintable(f.sim->problems().join('\n'))); }

private Q_SLOTS:
    void init() { QVERIFY(f.setUp()); }
    void cleanup() { f.tearDown(); }

    void captureWhilePolling_data()
    {
        QTest::addColumn<char>("letter");
        QTest::addColumn<int>("saltos");
        QTest::addColumn<QByteArray>("saltosBytes");
        QTest::addColumn<QString>("waiting");
        QTest::newRow("RF, 300") << 'r' << 300 << QByteArray("\x2c\x01", 2) << "Esperando señal de RF...";
        QTest::newRow("IR, -5") << 'i' << -5 << QByteArray("\x00\x00", 2) << "Esperando señal de infrarrojos...";
        QTest::newRow("TTL, 3") << 't' << 3 << QByteArray("\x03\x00", 2) << "Esperando señal TTL...";
        QTest::newRow("RF, 70000 loses its upper bytes") << 'r' << 70000 << QByteArray("\x70\x11", 2) << "Esperando señal de RF...";
    }
    void captureWhilePolling()
    {
        QFETCH(char, letter);
        QFETCH(int, saltos);
        QFETCH(QByteArray, saltosBytes);
        QFETCH(QString, waiting);
        QVERIFY(pollOnAnalyserPage());
        f.w->Analyser->Durations = pattern(100);
        f.w->Analyser->FillTimingTable();
        f.sim->setCaptureDelayMs(300);
        f.w->Analyser->SpinEdit1->setValue(saltos);
        const int from = f.sim->slotsServed();
        const qsizetype statuses = f.modeStatuses.size();
        QPushButton *button = letter == 'r' ? f.w->Analyser->BitBtn12 : letter == 'i' ? f.w->Analyser->BitBtn18 : f.w->Analyser->BitBtn29;
        button->click();
        QCOMPARE(f.w->session().state().PendingCommand, QByteArray(1, letter));
        QCOMPARE(f.w->StaticText11->text(), QStringLiteral("1"));
        QVERIFY(!plotDrawn());

        QTRY_COMPARE_WITH_TIMEOUT(f.panel(2), waiting, 10000);
        // IR keeps the previous durations listed until its capture arrives.
        QCOMPARE(tableTexts(), letter == 'i' ? textsOf(pattern(100)) : QStringList(96, QString()));
        QTRY_COMPARE_WITH_TIMEOUT(f.panel(2), QStringLiteral("Analizador"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(f.w->session().state().PendingCommand, QByteArray("D"), 5000);
        QCOMPARE(f.modeStatuses.mid(statuses), (QStringList { waiting, QStringLiteral("Analizador") }));

        const int slot = f.indexOfFirst(letter, from);
        QVERIFY(slot >= 0);
        for (int i = from; i < slot; ++i)
            QCOMPARE(f.sim->slotLog().at(i).letter, 'D');
        const sim::SlotRecord &rec = f.sim->slotLog().at(slot);
        QCOMPARE(rec.received.toHex(' '), (saltosBytes + char(5)).toHex(' '));
        QCOMPARE(f.sim->instrument().captureInput(), letter);
        const QByteArray frame = rec.sent.right(96);
        QCOMPARE(frame.size(), 96);
        QCOMPARE(f.w->Analyser->RawCapture, frame);
        const analyser::DurationArray expected = analyser::DecodeCapture(frame, 16);
        QVERIFY(f.w->Analyser->Durations == expected);
        QCOMPARE(tableTexts(), textsOf(expected));
        QVERIFY(plotDrawn());
        if (std::any_of(expected.begin() + 1, expected.end(), [](qint32 d) { return d != 0; }))
            QVERIFY(traceDrawn());
        // Polling goes on after the frame, which is never acknowledged.
        QTRY_VERIFY_WITH_TIMEOUT(f.sim->slotsServed() > slot + 2, 10000);
        QCOMPARE(f.sim->slotLog().at(slot + 1).letter, 'D');
        verifyNoProblems();
    }

    void irCaptureHoldsTheRemoteFrame()
    {
        QVERIFY(pollOnAnalyserPage());
        f.w->Analyser->BitBtn18->click();
        QTRY_VERIFY_WITH_TIMEOUT(f.w->Analyser->RawCapture.size() == 96 && f.w->session().state().PendingCommand == "D", 10000);
        // Leader mark and space of the remote, to one sample period.
        QVERIFY(qAbs(f.w->Analyser->Durations[1] - 9000) <= 16);
        QVERIFY(qAbs(f.w->Analyser->Durations[2] - 4500) <= 16);
        QVERIFY(traceDrawn());
    }

    // The period buttons stay live while a capture is awaited: the frame is decoded with the
    // period its request told the instrument, and the new one goes out with the next request.
    void periodChangedWhileAwaitedAppliesToTheNextCapture()
    {
        QVERIFY(pollOnAnalyserPage());
        f.sim->setCaptureDelayMs(400);
        f.w->Analyser->BitBtn18->click();
        QTRY_COMPARE_WITH_TIMEOUT(f.panel(2), QStringLiteral("Esperando señal de infrarrojos..."), 10000);
        for (int i = 0; i < 3; ++i)
            f.w->Analyser->SpinButton1DownClick();
        QCOMPARE(f.w->Analyser->SamplePeriodUs, quint8(2));
        QCOMPARE(f.w->Analyser->Edit1->text(), QStringLiteral("2 µS"));
        QTRY_VERIFY_WITH_TIMEOUT(f.w->Analyser->RawCapture.size() == 96 && f.w->session().state().PendingCommand == "D", 10000);
        QCOMPARE(f.sim->instrument().samplePeriodCode(), 5);
        QCOMPARE(f.w->Analyser->ShownCapture.samplePeriodUs, 16);
        // The NEC leader, 9 ms and 4.5 ms, not an eighth of it.
        QVERIFY2(qAbs(f.w->Analyser->Durations[1] - 9000) <= 16, qPrintable(QString::number(f.w->Analyser->Durations[1])));
        QVERIFY2(qAbs(f.w->Analyser->Durations[2] - 4500) <= 16, qPrintable(QString::number(f.w->Analyser->Durations[2])));

        f.sim->setCaptureDelayMs(0);
        f.w->Analyser->BitBtn18->click();
        QTRY_VERIFY_WITH_TIMEOUT(f.w->Analyser->ShownCapture.samplePeriodUs == 2 && f.w->session().state().PendingCommand == "D",
                                 10000);
        QCOMPARE(f.sim->instrument().samplePeriodCode(), 2);
        QVERIFY(qAbs(f.w->Analyser->Durations[1] - 9000) <= 2);
        verifyNoProblems();
    }

    // Each remote the simulator can play, captured on the IR input and decoded from the plot's
    // menu.
    void remoteFramesDecodedInTheWindow_data()
    {
        using Remote = sim::Instrument::Remote;
        using RfRemote = sim::Instrument::RfRemote;
        QTest::addColumn<Remote>("remote");
        QTest::addColumn<RfRemote>("rfRemote"); // what the RF input sees instead
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("NEC") << Remote::Nec << RfRemote::None
            << QStringList {"Protocolo: NEC\n", "Dirección: 16 (0x10)", "Comando: 90 (0x5A)", "Repeticiones: 1"};
        QTest::newRow("NEC extended") << Remote::NecExtended << RfRemote::None
            << QStringList {"Protocolo: NEC extendido", "Dirección: 4660 (0x1234)", "Comando: 90 (0x5A)"};
        QTest::newRow("RC-5") << Remote::Rc5 << RfRemote::None
            << QStringList {"Protocolo: RC-5", "Dirección: 5 (0x05)", "Comando: 12 (0x0C)", "Conmutación: 1",
                            "Repeticiones: 1"};
        QTest::newRow("SIRC 12") << Remote::Sirc12 << RfRemote::None
            << QStringList {"Protocolo: Sony SIRC de 12 bits", "Dirección: 1 (0x01)", "Comando: 21 (0x15)",
                            "Repeticiones: 2"};
        QTest::newRow("SIRC 15") << Remote::Sirc15 << RfRemote::None
            << QStringList {"Protocolo: Sony SIRC de 15 bits", "Dirección: 164 (0xA4)", "Comando: 58 (0x3A)"};
        QTest::newRow("SIRC 20") << Remote::Sirc20 << RfRemote::None
            << QStringList {"Protocolo: Sony SIRC de 20 bits", "Dirección: 26 (0x1A)", "Comando: 57 (0x39)",
                            "Extensión: 92 (0x5C)"};
        QTest::newRow("RC-6") << Remote::Rc6 << RfRemote::None
            << QStringList {"Protocolo: RC-6, modo 0", "Dirección: 4 (0x04)", "Comando: 12 (0x0C)", "Conmutación: 1",
                            "Repeticiones: 1", "Pulsos: 1 a "};
        QTest::newRow("Samsung") << Remote::Samsung << RfRemote::None
            << QStringList {"Protocolo: Samsung", "Dirección: 7 (0x07)", "Comando: 2 (0x02)", "Pulsos: 1 a 67"};
        QTest::newRow("JVC") << Remote::Jvc << RfRemote::None
            << QStringList {"Protocolo: JVC", "Dirección: 3 (0x03)", "Comando: 23 (0x17)", "Repeticiones: 1"};
        QTest::newRow("Sharp") << Remote::Sharp << RfRemote::None
            << QStringList {"Protocolo: Sharp", "Dirección: 1 (0x01)", "Comando: 17 (0x11)", "Pulsos: 1 a 63"};
        QTest::newRow("EV1527 on the RF input") << Remote::Nec << RfRemote::Ev1527
            << QStringList {"Protocolo: EV1527 (433 MHz, código fijo)", "Código: 74565 (0x12345)", "Datos: 6 (0x6)",
                            "Periodo T: 352 µs", "Repeticiones: 1 (1 cortada por el borde de la captura)", "Pulsos: 1 a 49"};
        QTest::newRow("PT2262 on the RF input") << Remote::Nec << RfRemote::Pt2262
            << QStringList {"Protocolo: PT2262 (433 MHz, código fijo)", "Código: 0F0F0F0F1100", "Periodo T: 420 µs"};
    }
    void remoteFramesDecodedInTheWindow()
    {
        QFETCH(sim::Instrument::Remote, remote);
        QFETCH(sim::Instrument::RfRemote, rfRemote);
        QFETCH(QStringList, lines);
        f.sim->instrument().setRemote(remote);
        f.sim->instrument().setRfRemote(rfRemote);
        QVERIFY(pollOnAnalyserPage());
        // An RF capture is decoded as a 433 MHz remote without being asked.
        const bool rf = rfRemote != sim::Instrument::RfRemote::None;
        (rf ? f.w->Analyser->BitBtn12 : f.w->Analyser->BitBtn18)->click();
        QTRY_VERIFY_WITH_TIMEOUT(f.w->Analyser->RawCapture.size() == 96 && f.w->session().state().PendingCommand == "D", 10000);
        QAction *decode = f.w->Image1->actions().at(1);
        QCOMPARE(decode->text(), QStringLiteral("Decodificar"));
        decode->trigger();
        const TDecodificacionIR *window = f.w->captureTools->DecodeWindow;
        QVERIFY(window && window->isVisible());
        for (const QString &line : lines)
            QVERIFY2(window->resultText().contains(line), qPrintable(window->resultText()));
        QCOMPARE(window->windowTitle(), rf ? QStringLiteral("Decodificación RF 433 MHz") : QStringLiteral("Decodificación IR"));
        verifyNoProblems();
    }

    // The same burst loaded from a file (no record of its input): "Decodificar" tries every
    // family and finds it, and so does the radio decoding asked for itself.
    void radioDecodingOnRequest()
    {
        QList<int> burst = sim::Instrument::rfFrameUs(sim::Instrument::RfRemote::Ev1527);
        // A capture taken late: it starts inside the first frame.
        burst.remove(0, 20);
        analyser::DurationArray d {};
        for (int i = 0; i < 96 && i < burst.size(); ++i)
            d[size_t(i + 1)] = burst.at(i);
        f.w->Analyser->PresentCapture(analyser::CaptureFromFile(d));
        f.w->captureTools->DecodeIr();
        const TDecodificacionIR *window = f.w->captureTools->DecodeWindow;
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Decodificación RF 433 MHz"));
        QVERIFY2(window->resultText().startsWith(QStringLiteral("Protocolo: EV1527 (433 MHz, código fijo)")), qPrintable(window->resultText()));
        QAction *rf = f.w->Image1->actions().at(4);
        QCOMPARE(rf->text(), QStringLiteral("Decodificar RF 433 MHz"));
        rf->trigger();
        QCOMPARE(window->windowTitle(), QStringLiteral("Decodificación RF 433 MHz"));
        QVERIFY2(window->resultText().contains(QStringLiteral("Código: 74565 (0x12345)\nDatos: 6 (0x6)\nPeriodo T: 350 µs")),
                 qPrintable(window->resultText()));
        QVERIFY2(window->resultText().endsWith(QStringLiteral("Pulsos: 31 a 79")), qPrintable(window->resultText()));
    }

    // Without a window manager to place it, the decoding window still opens where it was put,
    // beside the main window (here the 800-pixel screen of the offscreen platform leaves room
    // only below it), never over the waveform.
    void decodeWindowOpensBesideTheMainWindow_data()
    {
        QTest::addColumn<bool>("mainAtRightEdge");
        QTest::newRow("main window at the left edge") << false;
        QTest::newRow("main window at the right edge") << true;
    }
    void decodeWindowOpensBesideTheMainWindow()
    {
        QFETCH(bool, mainAtRightEdge);
        f.w->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.w.get()));
        const QRect screen = f.w->screen()->availableGeometry();
        const QPoint to = mainAtRightEdge ? QPoint(screen.right() + 1 - f.w->frameGeometry().width(), screen.top() + 10)
                                          : QPoint(screen.left(), screen.top() + 10);
        f.w->move(to);
        QTRY_COMPARE_WITH_TIMEOUT(f.w->frameGeometry().topLeft(), to, 5000);
        f.w->captureTools->DecodeIr();
        TDecodificacionIR *window = f.w->captureTools->DecodeWindow;
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QRect main = f.w->frameGeometry();
        const QRect decode = window->frameGeometry();
        QVERIFY(!decode.intersects(main));
        QCOMPARE(decode.topLeft(), analyser::DecodeWindowPlace(main, decode.size(), screen));
        QVERIFY(screen.contains(decode));
        window->hide();
    }

    void disconnectDuringTheCaptureWaitKeepsThePreviousData()
    {
        QVERIFY(pollOnAnalyserPage());
        const analyser::DurationArray before = pattern(40);
        f.w->Analyser->Durations = before;
        f.w->Analyser->RawCapture = QByteArray(96, '\x05');
        f.w->Analyser->FillTimingTable();
        f.sim->setCaptureDelayMs(5000);
        f.w->Analyser->BitBtn18->click();
        QTRY_COMPARE_WITH_TIMEOUT(f.panel(2), QStringLiteral("Esperando señal de infrarrojos..."), 10000);
        f.w->BitBtn10->click();
        QCOMPARE(f.panel(1), QStringLiteral("Desconectado"));
        // The loop ends at its wait and clears the capture state it showed.
        QTRY_COMPARE_WITH_TIMEOUT(f.panel(2), QString(), 5000);
        QVERIFY(!f.w->session().link().LoopActive);
        QVERIFY(f.w->Analyser->Durations == before);
        QCOMPARE(f.w->Analyser->RawCapture, QByteArray(96, '\x05'));
        QCOMPARE(tableTexts(), textsOf(before));
        QVERIFY(!plotDrawn());
        QVERIFY(!f.w->LEDLabel1->lit());
    }

    void saveAndLoadWhilePolling()
    {
        QVERIFY(pollOnAnalyserPage());
        f.w->Analyser->BitBtn18->click();
        QTRY_VERIFY_WITH_TIMEOUT(f.w->Analyser->RawCapture.size() == 96 && f.w->session().state().PendingCommand == "D", 10000);
        const analyser::DurationArray captured = f.w->Analyser->Durations;
        const QString path = f.dir.filePath(QStringLiteral("captura.txt"));
        f.w->Analyser->fileChooser = [path](bool) { return path; };

        const int servedBeforeSave = f.sim->slotsServed();
        f.w->Analyser->BitBtn26->click();
        QCOMPARE(f.boxes.size(), 1);
        QCOMPARE(f.boxes.first().kind, ui::Box::Information);
        QCOMPARE(f.boxes.first().text, QStringLiteral("      ¡Datos salvados!        "));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray contents = file.readAll();
        file.close();
        QCOMPARE(contents, textsOf(captured).join(QStringLiteral("\r\n")).toLatin1() + "\r\n");

        // Something else on screen, then the file brings the capture back.
        f.w->Analyser->Durations = pattern(1);
        f.w->Analyser->ClearTimingTable();
        f.w->ClearPlot();
        f.w->Analyser->BitBtn4->click();
        QCOMPARE(f.boxes.size(), 1);
        QVERIFY(f.w->Analyser->Durations == captured);
        QVERIFY(f.w->Analyser->RawCapture.isEmpty());
        QCOMPARE(tableTexts(), textsOf(captured));
        QVERIFY(traceDrawn());

        QTRY_VERIFY_WITH_TIMEOUT(f.sim->slotsServed() > servedBeforeSave + 3, 10000);
        QVERIFY(f.w->session().link().LoopActive);
        QCOMPARE(f.panel(1), QStringLiteral("Conectado  "));
        verifyNoProblems();
    }
};

QTEST_MAIN(TestAnalyser)
#include "tst_analyser.moc"
