// "Reconectar automáticamente" on the port lamp's menu: the window against the simulator, whose
// pty goes away with its COM1 link and comes back under the same name from a new simulator.

#include "tests/e2e/fixture.h"

#include "app/autoreconnect.h"
#include "tests/common/testsupport.h"
#include "widgets/led.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QSettings>

class TestAutoReconnect : public QObject
{
    Q_OBJECT
    E2eFixture f;

    // The lamp's menu as a user opens it: a right click, then the entry.
    QAction *lampMenuEntry()
    {
        TLEDLabel *lamp = f.w->LEDLabel1;
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), lamp->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(lamp, &event);
        QMenu *menu = nullptr;
        if (!QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())); }, 5000))
            return nullptr;
        const QList<QAction *> actions = menu->actions();
        menu->close();
        for (QAction *a : actions) {
            if (a->text() == QStringLiteral("Reconectar automáticamente"))
                return a;
        }
        return nullptr;
    }

    bool replugSimulator()
    {
        auto next = std::make_unique<sim::Simulator>();
        next->setWakeRepeatMs(50);
        if (!next->start().ok || !next->linkAs(f.dir.filePath(QStringLiteral("COM1"))).ok)
            return false;
        f.sim = std::move(next);
        return true;
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(f.setUp()); // without the program's user settings
    }
    void cleanup() { f.tearDown(); }

    void entryIsCheckableAndKeptInTheUserSettings()
    {
        QAction *entry = lampMenuEntry();
        QVERIFY(entry);
        QVERIFY(entry->isCheckable());
        QVERIFY(!entry->isChecked());
        entry->trigger();
        QVERIFY(entry->isChecked());
        QSettings settings(QSettings::UserScope, QStringLiteral("frecuencimetro"), QStringLiteral("Frecuencimetro"));
        QCOMPARE(settings.value(QStringLiteral("puerto/reconectar")).toBool(), true);
        // A new window starts with it on; the instrument's settings file knows nothing of it.
        f.w->close();
        QVERIFY(f.createWindow());
        QVERIFY(f.w->Reconnect->Action->isChecked());
        QFile cfg(f.dir.filePath(QStringLiteral("Frecs1.cfg")));
        QVERIFY(!cfg.open(QIODevice::ReadOnly) || !cfg.readAll().contains("reconectar"));
    }

    void portComesBack()
    {
        QAction *entry = lampMenuEntry();
        QVERIFY(entry);
        entry->trigger();
        f.sim->setHangUpAfterSlots(4);
        f.w->BitBtn3->click();
        QTRY_VERIFY_WITH_TIMEOUT(f.sim->isHungUp(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(f.panel(1), QStringLiteral("Esperando a COM1"), 5000);
        QVERIFY(f.w->Reconnect->isWaiting());
        QVERIFY(!f.w->session().link().LoopActive);

        // Waiting costs nothing; the simulator sharing this process is hung up and idle too.
        const double before = testsupport::processCpuSeconds();
        QTest::qWait(1500);
        const double cpu = testsupport::processCpuSeconds() - before;
        QVERIFY2(cpu < 0.2, qPrintable(QStringLiteral("%1 s of CPU in 1.5 s of waiting").arg(cpu)));

        QVERIFY(replugSimulator());
        QTRY_COMPARE_WITH_TIMEOUT(f.panel(1), QStringLiteral("Conectado  "), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(f.sim->slotsServed() >= 3, 10000);
        QVERIFY(f.w->session().link().LoopActive);
        QVERIFY(f.w->LEDLabel1->lit());
        QVERIFY2(f.boxes.isEmpty(), qPrintable(f.boxes.value(0).text)); // no box for a loss taken care of
    }

    void disconnectWhileWaitingStaysDisconnected()
    {
        QAction *entry = lampMenuEntry();
        QVERIFY(entry);
        entry->trigger();
        f.sim->setHangUpAfterSlots(4);
        f.w->BitBtn3->click();
        QTRY_VERIFY_WITH_TIMEOUT(f.w->Reconnect->isWaiting(), 10000);
        f.w->BitBtn1->click();
        QVERIFY(!f.w->Reconnect->isWaiting());
        QVERIFY(replugSimulator());
        QTest::qWait(1500);
        QVERIFY(!f.w->session().link().LoopActive);
        QCOMPARE(f.sim->slotsServed(), 0);
    }
};

QTEST_MAIN(TestAutoReconnect)
#include "tst_autoreconnect.moc"
