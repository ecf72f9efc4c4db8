// bench: the front-end against the instrument simulator, one line per figure. The figures are
// recorded in bench/README.md; nothing asserts them.

#include "app/mainform.h"
#include "bench/eventwait.h"
#include "bench/readingsload.h"
#include "measure/formlog.h"
#include "sim/simulator.h"
#include "widgets/messages.h"
#include "widgets/statusbar.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QExposeEvent>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <functional>
#include <memory>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Started first thing in main(): start-up counts from there.
QElapsedTimer g_sinceMain;

// 9600 baud, 8N1: ten bits a byte. A reading takes the status byte, the "D", the 8-byte frame
// and the "x".
constexpr double kLineBaud = 9600;
constexpr int kBytesPerReading = 1 + 1 + 8 + 1;
constexpr double kLineLimitPerSecond = kLineBaud / (10.0 * kBytesPerReading);
// The simulator paces only what it sends (status byte and frame); the front-end's bytes arrive
// at once, so its own ceiling is higher.
constexpr int kSimPacedBytes = 1 + 8;
constexpr double kSimLimitPerSecond = kLineBaud / (10.0 * kSimPacedBytes);

double cpuSeconds()
{
    rusage ru {};
    ::getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

long peakRssKiB()
{
    rusage ru {};
    ::getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

// CPU seconds of another process, from /proc; negative when it cannot be read.
double cpuSecondsOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = f.readAll();
    // The command name may hold blanks: the fields are counted from after its ")".
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const double ticks = double(::sysconf(_SC_CLK_TCK));
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) / ticks;
}

void line(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void fail(const QString &text)
{
    std::fputs(("bench: " + text + "\n").toUtf8().constData(), stderr);
    std::exit(1);
}

struct Interval
{
    double wallS = 0;
    double cpuS = 0;
    double share() const { return wallS > 0 ? 100.0 * cpuS / wallS : 0; }
};

Interval measure(int ms)
{
    QElapsedTimer wall;
    const double before = cpuSeconds();
    wall.start();
    runFor(ms);
    return { double(wall.nsecsElapsed()) / 1e9, cpuSeconds() - before };
}

// The first expose of any window: the moment something can be seen.
class ExposeWatch : public QObject
{
public:
    qint64 firstExposeNs = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (firstExposeNs < 0 && event->type() == QEvent::Expose) {
            if (auto *w = qobject_cast<QWindow *>(watched); w && w->isExposed())
                firstExposeNs = g_sinceMain.nsecsElapsed();
        }
        return QObject::eventFilter(watched, event);
    }
};

int countLetter(const sim::Simulator &s, int from, char letter)
{
    int n = 0;
    const auto &log = s.slotLog();
    for (int i = from; i < log.size(); ++i)
        n += log.at(i).letter == letter;
    return n;
}

QString pct(double v)
{
    return QString::number(v, 'f', v < 1 ? 2 : 1) + QStringLiteral(" %");
}

class Bench
{
public:
    int ms = 5000;
    QString meterSimPath;
    QTemporaryDir dir;
    std::unique_ptr<sim::Simulator> sim;
    std::unique_ptr<TMainForm> w;

    QString panel(int i) const { return w->StatusBar->panelText(i); }

    void connect()
    {
        w->BitBtn3->click();
        if (!waitUntil([&] { return panel(1) == QStringLiteral("Conectado  "); }, 15000))
            fail(QStringLiteral("no connection (status \"%1\")").arg(panel(1)));
    }

    void disconnect()
    {
        w->BitBtn10->click();
        if (!waitUntil([&] { return !w->Link.LoopActive; }, 5000))
            fail(QStringLiteral("the polling loop did not end"));
    }

    // Turns the notebook page as a click would and waits until the instrument was told.
    void turnPage(int page)
    {
        w->TabbedNotebook1->setCurrentIndex(page);
        if (!waitUntil([&] { return w->PendingCommand == "D"; }, 10000))
            fail(QStringLiteral("page %1 was not sent").arg(page));
    }

    void startIrCaptureAndWait()
    {
        turnPage(7);
        w->BitBtn18->click();
        if (!waitUntil([&] { return panel(2) == QStringLiteral("Esperando señal de infrarrojos..."); }, 10000))
            fail(QStringLiteral("the capture did not start (panel 2 \"%1\")").arg(panel(2)));
    }

    void inProcess()
    {
        sim->setBaud(int(kLineBaud));
        sim->setSlotIntervalMs(0);
        sim->setThinkMs(0);
        connect();
        if (!waitUntil([&] { return sim->slotsServed() >= 20; }, 15000))
            fail(QStringLiteral("no readings from the in-process simulator"));

        sim->resetStats();
        int from = int(sim->slotLog().size());
        const Interval full = measure(ms);
        const sim::Simulator::Stats st = sim->stats();
        const double readings = countLetter(*sim, from, 'D') / full.wallS;
        line(QStringLiteral("readings per second, 9600 baud, slot interval 0: %1/s of the line's %2/s (%3; %4 bytes x 10 bits a reading); "
                            "the simulator paces only its %5 bytes, ceiling %6/s (%7)")
                 .arg(readings, 0, 'f', 1)
                 .arg(kLineLimitPerSecond, 0, 'f', 1)
                 .arg(pct(100.0 * readings / kLineLimitPerSecond))
                 .arg(kBytesPerReading)
                 .arg(kSimPacedBytes)
                 .arg(kSimLimitPerSecond, 0, 'f', 1)
                 .arg(pct(100.0 * readings / kSimLimitPerSecond)));
        line(QStringLiteral("front-end turnaround, 9600 baud, slot interval 0: median %1 ms, p99 %2 ms (%3 samples)")
                 .arg(st.turnaroundMedianMs, 0, 'f', 3)
                 .arg(st.turnaroundP99Ms, 0, 'f', 3)
                 .arg(st.turnarounds));
        line(QStringLiteral("CPU share polling, slot interval 0, front-end and in-process simulator: %1 of one core")
                 .arg(pct(full.share())));

        ReadingsLoad load;
        if (!load.start(*w, dir.filePath(QStringLiteral("bench.csv"))))
            fail(QStringLiteral("the recording did not start"));
        const Interval recording = measure(ms);
        line(QStringLiteral("CPU share polling, slot interval 0, recording on, statistics and trend shown, front-end and in-process simulator: %1 of one core (%2 lines/s recorded)")
                 .arg(pct(recording.share()))
                 .arg(double(load.stop(*w)) / recording.wallS, 0, 'f', 1));

        sim->setSlotIntervalMs(100);
        runFor(500);
        sim->resetStats();
        from = int(sim->slotLog().size());
        const Interval paced = measure(ms);
        line(QStringLiteral("CPU share polling, slot interval 100 ms, front-end and in-process simulator: %1 of one core (%2 readings/s)")
                 .arg(pct(paced.share()))
                 .arg(countLetter(*sim, from, 'D') / paced.wallS, 0, 'f', 1));

        sim->setCaptureDelayMs(24 * 3600 * 1000);
        startIrCaptureAndWait();
        const Interval capture = measure(ms);
        line(QStringLiteral("CPU share waiting for a capture, front-end and in-process simulator: %1 of one core")
                 .arg(pct(capture.share())));
        disconnect();
        sim.reset();
    }

    void separateProcess()
    {
        // Disconnected: the page change waits for the next Connect, whose configuration comes first.
        w->TabbedNotebook1->setCurrentIndex(0);
        const QString link = dir.filePath(QStringLiteral("COM1"));
        QFile::remove(link);
        QProcess meterSim;
        meterSim.setWorkingDirectory(dir.path());
        meterSim.setProcessChannelMode(QProcess::SeparateChannels);
        meterSim.start(meterSimPath, { QStringLiteral("--link"), link, QStringLiteral("--slot-ms"), QStringLiteral("100"),
                                       QStringLiteral("--baud"), QStringLiteral("9600"), QStringLiteral("--capture-ms"),
                                       QString::number(24 * 3600 * 1000) });
        if (!meterSim.waitForStarted(5000))
            fail(QStringLiteral("cannot start %1: %2").arg(meterSimPath, meterSim.errorString()));
        if (!waitUntil([&] { return meterSim.canReadLine(); }, 5000))
            fail(QStringLiteral("meter-sim printed no pty path"));
        meterSim.readLine();
        if (!waitUntil([&] { return QFileInfo(link).isSymLink(); }, 5000))
            fail(QStringLiteral("meter-sim made no link %1").arg(link));

        connect();
        if (!waitUntil([&] { return w->FormLog->lineCount() >= 5; }, 15000))
            fail(QStringLiteral("no readings from meter-sim"));
        runFor(500);
        w->FormLog->BitBtn2Click();
        const qint64 pid = meterSim.processId();
        double simBefore = cpuSecondsOf(pid);
        const Interval polling = measure(ms);
        double simCpu = cpuSecondsOf(pid) - simBefore;
        line(QStringLiteral("CPU share polling, front-end alone, meter-sim at 9600 baud, slot 100 ms: %1 of one core (%2 readings/s; meter-sim %3)")
                 .arg(pct(polling.share()))
                 .arg(w->FormLog->lineCount() / polling.wallS, 0, 'f', 1)
                 .arg(simBefore < 0 ? QStringLiteral("?") : pct(100.0 * simCpu / polling.wallS)));

        startIrCaptureAndWait();
        simBefore = cpuSecondsOf(pid);
        const Interval capture = measure(ms);
        simCpu = cpuSecondsOf(pid) - simBefore;
        line(QStringLiteral("CPU share waiting for a capture, front-end alone, meter-sim: %1 of one core (meter-sim %2)")
                 .arg(pct(capture.share()))
                 .arg(simBefore < 0 ? QStringLiteral("?") : pct(100.0 * simCpu / capture.wallS)));
        disconnect();

        meterSim.terminate();
        if (!meterSim.waitForFinished(5000)) {
            meterSim.kill();
            meterSim.waitForFinished(2000);
        }
        for (const QByteArray &l : meterSim.readAllStandardOutput().split('\n'))
            if (l.startsWith("stats:"))
                line(QStringLiteral("meter-sim's own report over the whole run: ") + QString::fromUtf8(l.mid(7)));
    }
};

} // namespace

int main(int argc, char *argv[])
{
    g_sinceMain.start();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    PinPixelScale();
    QApplication app(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Measures the front-end against the instrument simulator."));
    parser.addHelpOption();
    const QCommandLineOption seconds(QStringLiteral("seconds"), QStringLiteral("Length of each measured interval."),
                                     QStringLiteral("S"), QStringLiteral("5"));
    const QCommandLineOption meterSim(QStringLiteral("meter-sim"), QStringLiteral("The meter-sim program."),
                                      QStringLiteral("PATH"),
                                      QCoreApplication::applicationDirPath() + QStringLiteral("/../sim/meter-sim"));
    parser.addOptions({ seconds, meterSim });
    parser.process(app);

    Bench b;
    b.ms = int(parser.value(seconds).toDouble() * 1000);
    if (b.ms <= 0)
        fail(QStringLiteral("--seconds needs a positive number"));
    b.meterSimPath = QDir::cleanPath(parser.value(meterSim));
    if (!b.dir.isValid())
        fail(QStringLiteral("no temporary directory"));
    QDir::setCurrent(b.dir.path());
    // A box would wait for a click that never comes.
    ui::setBoxHandler([](ui::Box, const QString &text, const QString &detail) {
        std::fprintf(stderr, "bench: box: %s %s\n", qPrintable(text), qPrintable(detail));
    });

    // The instrument is there before the window, as with scripts/run, so the port probe finds it.
    QElapsedTimer simSetUp;
    simSetUp.start();
    b.sim = std::make_unique<sim::Simulator>();
    b.sim->setWakeRepeatMs(50);
    QString error;
    if (!b.sim->start(&error) || !b.sim->linkAs(b.dir.filePath(QStringLiteral("COM1"))))
        fail(QStringLiteral("simulator: ") + error);
    const qint64 simSetUpNs = simSetUp.nsecsElapsed();

    ExposeWatch expose;
    app.installEventFilter(&expose);
    InitialiseApplication();
    b.w = CreateApplicationWindows();
    b.w->show();
    if (!waitUntil([&] { return expose.firstExposeNs >= 0; }, 10000))
        fail(QStringLiteral("the main window was never exposed"));
    app.removeEventFilter(&expose);
    line(QStringLiteral("start-up to the first shown window (%1): %2 ms from main(), less %3 ms setting up the simulator")
             .arg(QGuiApplication::platformName())
             .arg((expose.firstExposeNs - simSetUpNs) / 1e6, 0, 'f', 1)
             .arg(simSetUpNs / 1e6, 0, 'f', 1));

    b.inProcess();
    b.separateProcess();

    line(QStringLiteral("peak memory (ru_maxrss, with the in-process simulator): %1 MiB").arg(peakRssKiB() / 1024.0, 0, 'f', 1));

    b.w->close();
    b.w.reset();
    ui::setBoxHandler({});
    return 0;
}
