// "Servidor SCPI" on the port lamp's menu: the window against the simulator, and a client on a
// loopback socket reading and changing what the window shows.

#include "tests/e2e/fixture.h"

#include "analyser/captureexport.h"
#include "app/scpiaction.h"
#include "scpi/protocol.h"
#include "widgets/led.h"
#include "widgets/tabbednotebook.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>

class TestScpiWindow : public QObject
{
    Q_OBJECT
    E2eFixture f;

    QList<QAction *> lampMenu()
    {
        TLEDLabel *lamp = f.w->LEDLabel1;
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), lamp->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(lamp, &event);
        QMenu *menu = nullptr;
        if (!QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())); }, 5000))
            return {};
        const QList<QAction *> actions = menu->actions();
        menu->close();
        return actions;
    }

    QAction *serverEntry()
    {
        for (QAction *a : lampMenu()) {
            if (a->text() == QStringLiteral("Servidor SCPI"))
                return a;
        }
        return nullptr;
    }

    // The window, the simulator and this client share one event loop: wait by spinning it.
    static QByteArray query(QTcpSocket &s, const QByteArray &line)
    {
        s.write(line + '\n');
        if (!QTest::qWaitFor([&] { return s.canReadLine(); }, 20000))
            return "no reply";
        return s.readLine().chopped(1);
    }

    static quint16 freePort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    void serveOn(quint16 port)
    {
        QSettings settings(QSettings::UserScope, QStringLiteral("frecuencimetro"), QStringLiteral("Frecuencimetro"));
        settings.setValue(QStringLiteral("scpi/direccion"), QStringLiteral("127.0.0.1:%1").arg(port));
    }

private Q_SLOTS:
    void init() { QVERIFY(f.setUp()); }
    void cleanup() { f.tearDown(); }

    void entryIsOffAndAfterReconnect()
    {
        const QList<QAction *> actions = lampMenu();
        QCOMPARE(actions.size(), 2);
        QCOMPARE(actions.at(0)->text(), QStringLiteral("Reconectar automáticamente"));
        QCOMPARE(actions.at(1)->text(), QStringLiteral("Servidor SCPI"));
        QVERIFY(actions.at(1)->isCheckable());
        QVERIFY(!actions.at(1)->isChecked());
        QVERIFY(!f.w->Scpi->isServing());
    }

    void clientReadsAndChangesWhatTheWindowShows()
    {
        const quint16 port = freePort();
        serveOn(port);
        QAction *entry = serverEntry();
        QVERIFY(entry);
        entry->trigger();
        QVERIFY(f.w->Scpi->isServing());
        QCOMPARE(f.w->Scpi->port(), port);

        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(QTest::qWaitFor([&] { return client.state() == QAbstractSocket::ConnectedState; }, 5000));
        // Not connected yet: the instrument is missing, said at once.
        client.write("READ?\n");
        QCOMPARE(query(client, "SYST:ERR?").left(5), QByteArray("-241,"));

        f.w->BitBtn3->click();
        QTRY_COMPARE_WITH_TIMEOUT(f.panel(1), QStringLiteral("Conectado  "), 10000);
        const QByteArray period = query(client, "MEAS:PER?");
        QVERIFY2(period.toDouble() > 0, period.constData());
        // The window turned to the page of the mode the client chose.
        QTRY_COMPARE_WITH_TIMEOUT(f.w->TabbedNotebook1->currentIndex(), 1, 10000);
        QCOMPARE(f.sim->instrument().config().mode, 2);

        // A capture at the client's period, shown on the analyser page; the window's own period stays.
        const quint8 windowPeriod = f.w->Analyser->SamplePeriodUs;
        QVERIFY(windowPeriod != 8);
        client.write("CAPT:INP TTL;PER 8US;SKIP 2\nCAPT:INIT\n");
        const QByteArray block = query(client, "CAPT:DATA?");
        QTRY_COMPARE_WITH_TIMEOUT(f.w->TabbedNotebook1->currentIndex(), 7, 10000);
        QCOMPARE(f.sim->instrument().samplePeriodCode(), 4);
        QCOMPARE(f.sim->instrument().saltos(), 2);
        QCOMPARE(f.w->Analyser->ShownCapture.samplePeriodUs, 8);
        QCOMPARE(f.w->Analyser->SamplePeriodUs, windowPeriod);
        QList<qint32> shown;
        for (const analyser::Pulse &p : analyser::ListPulses(f.w->Analyser->Durations))
            shown << p.durationUs;
        QVERIFY(!shown.isEmpty());
        QCOMPARE(block, scpi::Int32Block(shown, false));
        QCOMPARE(query(client, "SYST:ERR?"), QByteArray("0,\"No error\""));

        // Disconnect answers what waits; switching the server off closes the client.
        client.write("READ?\n");
        f.w->BitBtn1->click();
        QCOMPARE(query(client, "SYST:ERR?").left(5), QByteArray("-241,"));
        entry->trigger();
        QVERIFY(!f.w->Scpi->isServing());
        QVERIFY(QTest::qWaitFor([&] { return client.state() == QAbstractSocket::UnconnectedState; }, 5000));
        QVERIFY2(f.boxes.isEmpty(), qPrintable(f.boxes.value(0).text));
    }

    void portInUseIsAWarningAndStaysOff()
    {
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
        serveOn(holder.serverPort());
        QAction *entry = serverEntry();
        QVERIFY(entry);
        entry->trigger();
        QVERIFY(!entry->isChecked());
        QVERIFY(!f.w->Scpi->isServing());
        QCOMPARE(f.boxes.size(), 1);
        QCOMPARE(f.boxes.at(0).text, QStringLiteral("No se puede abrir el servidor SCPI"));
    }
};

QTEST_MAIN(TestScpiWindow)
#include "tst_scpiwindow.moc"
