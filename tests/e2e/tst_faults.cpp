#include "tests/e2e/fixture.h"

#include "app/settingsfile.h"
#include "measure/view/formstats.h"
#include "measure/view/readingsout.h"
#include "widgets/led.h"
#include "tests/common/testsupport.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTimer>

// Faults on the line and at the controls, one row each. Whatever happens, the program lives on,
// leaves the processor idle once the fault is over, has its port closed where the link ended,
// shows one message where one is due and none elsewhere, and writes a whole settings file when
// its window closes.
namespace {

enum class Fault {
    HangUp,     // the device vanishes inside an exchange
    Garbage,    // a stray byte before every second status byte
    Flood,      // a megabyte of noise while a status byte is awaited
    Stall,      // the instrument falls silent
    ExtraByte,  // data frames one byte too long
    MissingByte, // data frames one byte short
    Hammer,     // Connect and Disconnect pressed over and over
    CloseDuring // the window is closed while the loop waits
};

// How the instrument's bytes of each exchange count: the handshake's answer, then what follows
// each command letter (go-aheads, frames).
const struct
{
    char letter;
    int bytes;
} kExchanges[] = {
    { 'O', 1 }, { 'C', 10 }, { 'D', 8 }, { 'V', 11 }, { 'F', 2 }, { 'P', 2 },
    { 'R', 1 }, { 'A', 1 },  { 'l', 1 }, { 'c', 1 },  { 'r', 3 + 96 },
};

// Faults after which the instrument starts over by itself and the front-end must follow.
enum class LineFault {
    CutReply,  // the instrument stops inside a reply and starts its handshake again
    Noise,     // a stray byte inside a reply
    LostIn,    // a data frame comes a byte short
    LostOut,   // a byte of the front-end's never reaches the instrument
};

} // namespace

Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(LineFault)

class TestFaults : public QObject
{
    Q_OBJECT
    E2eFixture f;

    // The button that queues a command letter; 'D' and 'C' need none.
    void request(char letter)
    {
        switch (letter) {
        case 'V': f.w->BitBtn14->click(); break;
        case 'F': f.w->BitBtn25->click(); break;
        case 'P': f.w->BitBtn23->click(); break;
        case 'R': f.w->BitBtn24->click(); break;
        case 'A': f.w->BitBtn30->click(); break;
        case 'l': f.w->BitBtn32->click(); break;
        case 'c': f.w->BitBtn31->click(); break;
        case 'r': f.w->Analyser->BitBtn12->click(); break;
        case 'C': f.sim->instrument().queueStatusBytes("$"); break;
        default: break;
        }
    }

    bool configurationRead()
    {
        return QTest::qWaitFor([&] { return f.sim->slotsServed() >= 1 && f.w->session().state().PendingCommand == "D"; }, 10000);
    }

    // Share of one processor the process used over a short window: a wait that spins takes all
    // it gets, an idle one next to nothing.
    static double cpuShare(int ms)
    {
        const double before = testsupport::processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QTest::qWait(ms);
        return (testsupport::processCpuSeconds() - before) / (double(wall.nsecsElapsed()) / 1e9);
    }

    bool loopOver() const { return !f.w->session().link().LoopActive && f.w->session().link().suspendedCount() == 0; }

    // The value column of every line of a recording.
    static QList<qint64> recordedValues(const QString &path, bool *ok)
    {
        QFile file(path);
        QList<qint64> values;
        *ok = file.open(QIODevice::ReadOnly);
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (const QByteArray &line : lines.mid(1)) {
            if (line.trimmed().isEmpty())
                continue;
            bool number = false;
            values << line.split(',').value(2).toLongLong(&number);
            *ok = *ok && number;
        }
        return values;
    }

private Q_SLOTS:
    void init() { QVERIFY(f.setUp()); }
    void cleanup() { f.tearDown(); }

    void resync_data();
    void resync();

    void fault_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<char>("letter");
        QTest::addColumn<int>("position");

        for (const auto &e : kExchanges)
            for (int at = 0; at <= e.bytes; ++at)
                QTest::addRow("hang-up in %c after %d bytes", e.letter, at) << Fault::HangUp << e.letter << at;
        QTest::newRow("garbage before status bytes") << Fault::Garbage << '\0' << 0;
        QTest::newRow("flood while a status byte is awaited") << Fault::Flood << '\0' << 0;
        QTest::newRow("stall after three slots") << Fault::Stall << '\0' << 0;
        QTest::newRow("data frames a byte too long") << Fault::ExtraByte << '\0' << 0;
        QTest::newRow("data frames a byte short") << Fault::MissingByte << '\0' << 0;
        QTest::newRow("Connect/Disconnect hammered, no events between") << Fault::Hammer << '\0' << 0;
        QTest::newRow("Connect/Disconnect hammered, events between") << Fault::Hammer << '\0' << 1;
        QTest::newRow("Disconnect/Connect hammered while polling") << Fault::Hammer << '\0' << 2;
        // 'H' is the handshake's answer, 'S' a status byte; the rest are the replies to letters.
        for (char wait : QByteArray("HSDCVFPRAlcr"))
            QTest::addRow("window closed awaiting %c", wait) << Fault::CloseDuring << wait << 0;
    }

    void fault()
    {
        QFETCH(Fault, fault);
        QFETCH(char, letter);
        QFETCH(int, position);
        // A lost frame costs the instrument this long before it starts over; it must stay well
        // above the front-end's turnaround on a loaded machine, or the two never meet again.
        f.sim->setResyncTimeoutMs(500);
        // A status byte right behind the "K" would reach the handshake's one-byte wait in the
        // same read and be discarded with it; a real instrument leaves a gap.
        f.sim->setSlotIntervalMs(5);
        bool boxDue = false;
        bool closed = false;

        switch (fault) {
        case Fault::HangUp:
            f.sim->setHangUpInExchange(letter, position);
            f.w->BitBtn3->click();
            if (letter != 'O' && letter != 'C') {
                QVERIFY(configurationRead());
                request(letter);
            }
            QVERIFY(QTest::qWaitFor([&] { return f.sim->isHungUp(); }, 10000));
            boxDue = true;
            break;
        case Fault::Garbage:
        case Fault::ExtraByte:
        case Fault::MissingByte: {
            if (fault == Fault::Garbage)
                f.sim->setGarbageEvery(2);
            else if (fault == Fault::ExtraByte)
                f.sim->setExtraByteEvery(2);
            else
                f.sim->setMissingByteEvery(2);
            QVERIFY(f.connectAndPoll(1));
            // The protocol has no time-outs: a lost frame may stall the exchange until Disconnect.
            // Once the instrument has had to start over, the front-end is still there, waiting.
            QTRY_VERIFY_WITH_TIMEOUT(f.sim->instrument().resyncs() >= 1, 10000);
            QVERIFY(f.w->session().link().LoopActive);
            break;
        }
        case Fault::Flood: {
            QVERIFY(f.connectAndPoll(2));
            f.sim->setStallAfterSlots(f.sim->slotsServed() + 1);
            QTRY_VERIFY_WITH_TIMEOUT(f.sim->isStalled(), 5000);
            const QByteArray noise(16 * 1024, char(0x5A));
            qint64 sent = 0;
            QElapsedTimer watchdog;
            watchdog.start();
            while (sent < 1024 * 1024 && watchdog.elapsed() < 20000) {
                sent += f.sim->sendRaw(noise);
                QTest::qWait(1);
                // More than awaited is dropped at once: the buffer never grows with the flood.
                QVERIFY2(f.w->session().link().RxBuffer.size() <= 64 * 1024, qPrintable(QString::number(f.w->session().link().RxBuffer.size())));
            }
            QCOMPARE_GE(sent, 1024 * 1024);
            QTest::qWait(50);
            QVERIFY(f.w->session().link().LoopActive);
            break;
        }
        case Fault::Stall: {
            f.sim->setStallAfterSlots(3);
            f.w->BitBtn3->click();
            QTRY_VERIFY_WITH_TIMEOUT(f.sim->isStalled(), 10000);
            QTest::qWait(20);
            QVERIFY(f.w->session().link().LoopActive);
            const double share = cpuShare(200);
            QVERIFY2(share < 0.25, qPrintable(QStringLiteral("%1 of a processor while waiting").arg(share)));
            break;
        }
        case Fault::Hammer:
            if (position == 2) {
                QVERIFY(f.connectAndPoll(2));
                for (int i = 0; i < 10; ++i) {
                    f.w->BitBtn10->click();
                    f.w->BitBtn3->click();
                    QTest::qWait(i % 3);
                }
            } else {
                for (int i = 0; i < 20; ++i) {
                    f.w->BitBtn3->click();
                    if (position == 1)
                        QTest::qWait(i % 4);
                    f.w->BitBtn10->click();
                    if (position == 1)
                        QTest::qWait(i % 3);
                }
                f.w->BitBtn3->click();
            }
            {
                // The last Connect wins and polls as usual.
                const int served = f.sim->slotsServed();
                QTRY_VERIFY_WITH_TIMEOUT(f.sim->slotsServed() >= served + 3, 10000);
                QCOMPARE(f.panel(1), QStringLiteral("Conectado  "));
            }
            break;
        case Fault::CloseDuring:
            if (letter == 'H') {
                f.sim->setHandshakeAnswers(QList<char>(10000, 'X'));
                f.w->BitBtn3->click();
                QTRY_VERIFY_WITH_TIMEOUT(f.sim->received().contains('O'), 10000);
            } else if (letter == 'S') {
                f.sim->setStallAfterSlots(2);
                f.w->BitBtn3->click();
                QTRY_VERIFY_WITH_TIMEOUT(f.sim->isStalled(), 10000);
            } else {
                QVERIFY(f.connectAndPoll(2));
                QVERIFY(configurationRead());
                if (letter == 'r')
                    f.sim->setCaptureDelayMs(60000);
                else
                    f.sim->setReplyDelayFor(letter, 60000);
                request(letter);
                if (letter == 'r')
                    QTRY_COMPARE_WITH_TIMEOUT(f.panel(2), QStringLiteral("Esperando señal de RF..."), 10000);
                else
                    QTRY_VERIFY_WITH_TIMEOUT(f.sim->received().endsWith(letter), 10000);
            }
            QVERIFY(f.w->session().link().LoopActive);
            f.w->close();
            closed = true;
            break;
        }

        // The link has ended, or Disconnect ends it now.
        if (!boxDue && !closed) {
            f.w->BitBtn10->click();
            QVERIFY(!f.w->session().link().CommPortDriver.isOpen());
        }
        QVERIFY(QTest::qWaitFor([&] { return loopOver(); }, 5000));
        QCOMPARE(f.panel(1), QStringLiteral("Desconectado"));
        if (!closed)
            QVERIFY(!f.w->session().link().CommPortDriver.isOpen());
        if (boxDue)
            QVERIFY(QTest::qWaitFor([&] { return !f.boxes.isEmpty(); }, 5000));
        // Counted when the link has ended: a port the closed window leaves open to the end of the
        // program may still report itself lost afterwards, which no user sees.
        const qsizetype boxesAtEnd = f.boxes.size();
        const double share = cpuShare(100);
        QVERIFY2(share < 0.25, qPrintable(QStringLiteral("%1 of a processor after the fault").arg(share)));
        QCOMPARE(boxesAtEnd, boxDue ? 1 : 0);
        if (boxDue)
            QCOMPARE(f.boxes.first().kind, ui::Box::Warning);

        if (!closed)
            f.w->close();
        QFile file(f.dir.filePath(SettingsFileName));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        QCOMPARE(written.count("\r\n"), 11);
        QVERIFY(written.endsWith("\r\n"));
        QCOMPARE(FormatSettingsFile(ParseSettings(written)), written);
    }
};

void TestFaults::resync_data()
{
    QTest::addColumn<LineFault>("fault");
    QTest::addColumn<char>("letter");
    QTest::addColumn<int>("position");

    QTest::newRow("data frame cut after 3 bytes") << LineFault::CutReply << 'D' << 3;
    QTest::newRow("data frame one byte long") << LineFault::CutReply << 'D' << 1;
    QTest::newRow("configuration frame cut after 3 bytes") << LineFault::CutReply << 'C' << 3;
    QTest::newRow("settings echo cut") << LineFault::CutReply << 'V' << 4;
    // The go-ahead and two echoes come first: 3 bytes.
    QTest::newRow("capture frame cut after 30 bytes") << LineFault::CutReply << 'r' << 3 + 30;
    QTest::newRow("capture frame cut after 70 bytes") << LineFault::CutReply << 'r' << 3 + 70;
    QTest::newRow("a byte lost on the way in") << LineFault::LostIn << 'D' << 0;
    QTest::newRow("a byte lost on the way out: the letter") << LineFault::LostOut << 'D' << 0;
    QTest::newRow("a byte lost on the way out: the acknowledgement") << LineFault::LostOut << 'D' << 1;
    QTest::newRow("a byte lost on the way out: a settings byte") << LineFault::LostOut << 'V' << 3;
    for (char letter : QByteArray("DCVFPRAlcr"))
        QTest::addRow("noise in the reply to %c", letter) << LineFault::Noise << letter << 1;
}

// A line that misbehaves once: nothing the instrument did not send is shown or recorded, and
// polling comes back by itself.
void TestFaults::resync()
{
    QFETCH(LineFault, fault);
    QFETCH(char, letter);
    QFETCH(int, position);
    f.sim->setResyncTimeoutMs(500);
    f.sim->setSlotIntervalMs(5);
    // Its own wake byte at the instrument's usual pace: bytes of a handshake that came quickly
    // enough to fill the rest of a cut frame inside its deadline could not be told from it.
    f.sim->setWakeRepeatMs(500);
    // What the display showed, looked at more often than a reading can come and go.
    QSet<QString> shown;
    QTimer look;
    connect(&look, &QTimer::timeout, f.w.get(), [&] { shown.insert(f.display()); });
    look.start(5);

    const QString path = f.dir.filePath(QStringLiteral("lecturas.csv"));
    QFile::remove(path); // the rows share the directory
    f.w->Readings->fileChooser = [&](const QString &) { return path; };
    f.w->Readings->RecordAction->trigger();
    QVERIFY(f.w->Readings->Recorder.isRecording());

    // The data frame's faults hit a later frame, so that readings are being recorded by then.
    const int nth = letter == 'D' ? 3 : 1;
    switch (fault) {
    case LineFault::CutReply: f.sim->setCutReply(letter, nth, position); break;
    case LineFault::Noise: f.sim->setNoiseInReply(letter, position); break;
    case LineFault::LostIn: f.sim->setMissingByteEvery(3); break;
    case LineFault::LostOut: f.sim->setLoseReceived(letter, position); break;
    }
    QVERIFY(f.connectAndPoll(1));
    QVERIFY(configurationRead());
    if (letter != 'D' && letter != 'C')
        request(letter);
    // The instrument has started over once.
    QTRY_VERIFY_WITH_TIMEOUT(f.sim->instrument().resyncs() >= 1, 10000);
    const int served = f.sim->slotsServed();
    f.sim->setMissingByteEvery(0);

    // Polling resumes within a few seconds, without a hand on Disconnect.
    QTRY_VERIFY_WITH_TIMEOUT(f.sim->slotsServed() >= served + 4, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(f.panel(1), QStringLiteral("Conectado  "), 5000);
    QVERIFY(f.w->session().link().LoopActive);
    // A lost acknowledgement costs no reply; the stray byte after a one-byte confirmation makes
    // the next status byte look like it, and the instrument's own restart ends that slot.
    const bool lateReply = !(fault == LineFault::LostOut && position == 1)
        && !(fault == LineFault::Noise && QByteArray("RAlc").contains(letter));
    if (lateReply) {
        // The reply that never came whole was given up: the display stopped showing a reading.
        QVERIFY(f.w->session().link().missedDeadlines() >= 1);
        QVERIFY2(shown.contains(QStringLiteral("- - - -  ")), qPrintable(shown.values().join(u'|')));
        QVERIFY2(f.linkStatuses.contains(QStringLiteral("Conectando... 2")), qPrintable(f.linkStatuses.join(u'|')));
    }
    // The frames that gave no reading are told where a user looks: the port lamp's tool tip and
    // the statistics' summary.
    const int dropped = f.w->session().link().droppedFrames();
    QCOMPARE(f.w->LEDLabel1->toolTip().startsWith(QStringLiteral("Tramas descartadas: %1 ").arg(dropped)), dropped > 0);
    TFormStats *stats = f.w->Readings->statsWindow();
    stats->refresh();
    QCOMPARE(stats->ModeLabel->text().contains(QStringLiteral("descartadas (fuera de plazo o desalineadas): %1.").arg(dropped)), dropped > 0);
    // Readings are shown again.
    QTRY_VERIFY_WITH_TIMEOUT(f.display().startsWith(QStringLiteral("10,")), 5000);
    QVERIFY(f.w->Readings->Recorder.isRecording());

    f.w->BitBtn10->click();
    QVERIFY(QTest::qWaitFor([&] { return loopOver(); }, 5000));
    f.w->Readings->RecordAction->trigger();

    // Every value recorded is one the instrument sent, at one of the resolutions.
    bool ok = false;
    const QList<qint64> recorded = recordedValues(path, &ok);
    QVERIFY(ok);
    QVERIFY(recorded.size() >= 2);
    QSet<qint64> sent;
    for (quint32 v : f.sim->instrument().readingsSent())
        for (qint64 step : {1, 10, 100, 1000})
            sent.insert(qint64(v) * step);
    for (qint64 v : recorded)
        QVERIFY2(sent.contains(v), qPrintable(QString::number(v)));
    QCOMPARE(f.boxes.size(), 0);
}

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
