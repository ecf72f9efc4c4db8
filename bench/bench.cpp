// bench: the front-end against meter-sim as a separate process, one line per figure. The figures
// are recorded in bench/README.md; nothing asserts them. A figure is one function in the table
// at the end of the Bench class.

#include "analyser/view/tiempos.h"
#include "app/mainform.h"
#include "app/startup.h"
#include "bench/childreport.h"
#include "bench/eventwait.h"
#include "bench/readingsload.h"
#include "measure/readingstats.h"
#include "measure/recordingstats.h"
#include "measure/view/conffi.h"
#include "measure/view/formlog.h"
#include "measure/view/formstats.h"
#include "measure/view/formtrend.h"
#include "widgets/messages.h"
#include "widgets/statusbar.h"

#include <QApplication>
#include <QColorDialog>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>
#include <memory>
#include <optional>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using childreport::line;
using childreport::noteStep;
using childreport::peakRssMiB;
using childreport::residentMiB;
// Started first thing in main(): a child's start-up counts from there too.
QElapsedTimer &g_sinceMain = childreport::sinceMain;

// 9600 baud, 8N1: ten bits a byte. A reading takes the status byte, the "D", the 8-byte frame
// and the "x", and meter-sim --pace-both charges the line for all of them.
constexpr double kLineBaud = 9600;
constexpr int kBytesPerReading = 1 + 1 + 8 + 1;
constexpr double kLineLimitPerSecond = kLineBaud / (10.0 * kBytesPerReading);
// The pause between slots that makes about ten readings a second: 100 ms less a reading's
// 11.5 ms on the line.
constexpr int kTenPerSecondSlotMs = 88;
constexpr int kDayMs = 24 * 3600 * 1000;

double seconds(const timeval &t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

double cpuSecondsSelf()
{
    rusage ru {};
    ::getrusage(RUSAGE_SELF, &ru);
    return seconds(ru.ru_utime) + seconds(ru.ru_stime);
}

// The part of it spent in the kernel: what no change to the program's own work can take away.
double kernelSecondsSelf()
{
    rusage ru {};
    ::getrusage(RUSAGE_SELF, &ru);
    return seconds(ru.ru_stime);
}

// Times this process went to sleep and was woken (voluntary context switches).
double wakeUps()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &l : f.readAll().split('\n'))
        if (l.startsWith("voluntary_ctxt_switches:"))
            return l.mid(24).trimmed().toDouble();
    return -1;
}

// CPU seconds of another process, from /proc; negative when it cannot be read.
double cpuSecondsOf(qint64 pid)
{
    if (pid <= 0)
        return -1;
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

// The X server of DISPLAY, from its lock file, so its share can be shown beside ours.
qint64 xServerPid()
{
    const QString display = qEnvironmentVariable("DISPLAY");
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^[^:]*:(\\d+)")).match(display);
    if (!m.hasMatch())
        return -1;
    QFile lock(QStringLiteral("/tmp/.X%1-lock").arg(m.captured(1)));
    if (!lock.open(QIODevice::ReadOnly))
        return -1;
    return lock.readAll().trimmed().toLongLong();
}

QString machineText()
{
    QString model;
    int processors = 0;
    QFile f(QStringLiteral("/proc/cpuinfo"));
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray &l : f.readAll().split('\n')) {
            if (l.startsWith("model name") && model.isEmpty())
                model = QString::fromUtf8(l.mid(l.indexOf(':') + 1).trimmed());
            processors += l.startsWith("processor");
        }
    }
    return QStringLiteral("machine: \"%1\", %2 processors, load %3; %4, Qt %5; platform %6; %7")
        .arg(model)
        .arg(processors)
        .arg([] {
            double load[3] = {};
            return ::getloadavg(load, 3) == 3 ? QString::number(load[0], 'f', 2) : QStringLiteral("?");
        }())
        .arg(QSysInfo::prettyProductName(), QString::fromLatin1(qVersion()), QGuiApplication::platformName(),
             QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
}

// The meter-sims running now: a failure ends them too, since exit() runs no destructors.
QList<QProcess *> g_meterSims;

[[noreturn]] void fail(const QString &text)
{
    std::fputs(("bench: " + text + "\n").toUtf8().constData(), stderr);
    for (QProcess *p : std::as_const(g_meterSims)) {
        p->kill();
        p->waitForFinished(2000);
    }
    std::exit(1);
}

QString pct(double v)
{
    return QString::number(v, 'f', v < 1 ? 2 : 1) + QStringLiteral(" %");
}

double median(QList<double> v)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    const qsizetype n = v.size();
    return n % 2 ? v.at(n / 2) : (v.at(n / 2 - 1) + v.at(n / 2)) / 2;
}

// What meter-sim measured: its "stats:" line.
struct SimStats
{
    int slotCount = 0;
    double slotsPerSecond = 0;
    double turnaroundMedianMs = 0;
    double turnaroundP99Ms = 0;
    int samples = 0;
};

std::optional<SimStats> parseStats(const QByteArray &text)
{
    static const QRegularExpression re(QStringLiteral(
        "stats: slots (\\d+), ([\\d.]+) slots/s, turnaround median ([\\d.]+) ms, p99 ([\\d.]+) ms \\((\\d+) samples\\)"));
    const QRegularExpressionMatch m = re.match(QString::fromUtf8(text));
    if (!m.hasMatch())
        return std::nullopt;
    return SimStats { m.captured(1).toInt(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                      m.captured(4).toDouble(), m.captured(5).toInt() };
}

// meter-sim in its own process, its pty linked as COM1 in the bench's working directory.
class MeterSim
{
public:
    MeterSim(const QString &program, const QString &dir, const QStringList &extra)
    {
        g_meterSims.append(&m_process);
        m_link = QDir(dir).filePath(QStringLiteral("COM1"));
        QFile::remove(m_link);
        m_process.setWorkingDirectory(dir);
        m_process.start(program, QStringList { QStringLiteral("--link"), m_link, QStringLiteral("--baud"),
                                               QStringLiteral("9600"), QStringLiteral("--pace-both"),
                                               QStringLiteral("--changing-readings") }
                                     + extra);
        if (!m_process.waitForStarted(5000))
            fail(QStringLiteral("cannot start %1: %2").arg(program, m_process.errorString()));
        if (!waitUntil([&] { return m_process.canReadLine() && QFileInfo(m_link).isSymLink(); }, 5000))
            fail(QStringLiteral("meter-sim made no link %1").arg(m_link));
        m_process.readLine();
    }

    ~MeterSim()
    {
        g_meterSims.removeOne(&m_process);
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

    qint64 pid() const { return m_process.processId(); }
    void resetStats() { ::kill(pid_t(m_process.processId()), SIGUSR1); }

    SimStats stats()
    {
        m_process.readAllStandardOutput();
        ::kill(pid_t(m_process.processId()), SIGUSR2);
        std::optional<SimStats> s;
        waitUntil([&] {
            while (!s && m_process.canReadLine())
                s = parseStats(m_process.readLine());
            return s.has_value();
        }, 5000);
        if (!s)
            fail(QStringLiteral("meter-sim reported no statistics"));
        return *s;
    }

private:
    QProcess m_process;
    QString m_link;
};

// Processor shares over one measured interval, taken in one-second slices: on a shared machine
// the median slice is steadier than the whole.
struct Shares
{
    double medianPct = 0; // this process
    double meanPct = 0;
    double kernelPct = 0; // of the mean, in the kernel
    double xServerPct = -1;
    double otherPct = -1; // meter-sim
    double wakeUpsPerSecond = 0;
    double wallS = 0;
    int sliceCount = 0;
};

Shares measureShares(int ms, qint64 xPid, qint64 otherPid)
{
    QList<double> slices;
    QElapsedTimer wall;
    const double cpu0 = cpuSecondsSelf();
    const double kernel0 = kernelSecondsSelf();
    const double x0 = cpuSecondsOf(xPid);
    const double other0 = cpuSecondsOf(otherPid);
    const double wake0 = wakeUps();
    wall.start();
    for (int done = 0; done < ms;) {
        const int slice = std::min(1000, ms - done);
        QElapsedTimer t;
        t.start();
        const double c = cpuSecondsSelf();
        runFor(slice);
        slices.append(100.0 * (cpuSecondsSelf() - c) / (double(t.nsecsElapsed()) / 1e9));
        done += slice;
    }
    Shares s;
    s.wallS = double(wall.nsecsElapsed()) / 1e9;
    s.medianPct = median(slices);
    s.meanPct = 100.0 * (cpuSecondsSelf() - cpu0) / s.wallS;
    s.kernelPct = 100.0 * (kernelSecondsSelf() - kernel0) / s.wallS;
    if (x0 >= 0)
        s.xServerPct = 100.0 * (cpuSecondsOf(xPid) - x0) / s.wallS;
    if (other0 >= 0)
        s.otherPct = 100.0 * (cpuSecondsOf(otherPid) - other0) / s.wallS;
    s.sliceCount = int(slices.size());
    s.wakeUpsPerSecond = (wakeUps() - wake0) / s.wallS;
    return s;
}

QString sharesText(const Shares &s)
{
    QString text = QStringLiteral("%1 of one core (median of %2 one-second slices; mean %3, %4 of it in the kernel")
                       .arg(pct(s.medianPct))
                       .arg(s.sliceCount)
                       .arg(pct(s.meanPct), pct(s.kernelPct));
    if (s.xServerPct >= 0)
        text += QStringLiteral("; X server %1").arg(pct(s.xServerPct));
    if (s.otherPct >= 0)
        text += QStringLiteral("; meter-sim %1").arg(pct(s.otherPct));
    return text + QStringLiteral("; %1 wake-ups/s)").arg(s.wakeUpsPerSecond, 0, 'f', 0);
}

struct PollingRun
{
    Shares shares;
    SimStats sim;
};

// ---- child processes: a start-up measured from outside ----------------------------------------

// The secondary windows made one by one, with the resident memory after each; the start-up's
// own children are the programs bench-bare and bench-front-end.
int runChild(const QString &kind)
{
    if (kind != QLatin1String("windows"))
        fail(QStringLiteral("no child \"%1\"").arg(kind));
    noteStep("application");
    InitialiseApplication();
    noteStep("fonts-and-translations");
    const std::pair<const char *, std::function<QWidget *()>> windows[] = {
        { "colour-dialog", [] { return new QColorDialog; } },
        { "data-log", [] { return new TFormLog; } },
        { "statistics", [] { return new TFormStats; } },
        { "trend-chart", [] { return new TFormTrend; } },
        { "timing-table", [] { return new Ttiempos; } },
        { "if-presets", [] { return new TConf_FI; } },
    };
    std::vector<std::unique_ptr<QWidget>> kept;
    for (const auto &[step, make] : windows) {
        kept.emplace_back(make());
        noteStep(step);
    }
    line(QStringLiteral("exposed 0 0 %1").arg(childreport::steps.join(QLatin1Char(';'))));
    std::_Exit(0);
}

struct ChildRun
{
    double wallMs = 0; // from starting the process to its report
    double mainMs = 0; // from its main() to its report
    double rssMiB = 0;
    QString steps;
};

ChildRun startChild(const QString &kind, const QString &dir)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    QElapsedTimer t;
    t.start();
    // The bare window and the front-end start as programs of their own, each linked to what it
    // needs alone: the bench's own program links the simulator and every window.
    if (kind == QLatin1String("bare") || kind == QLatin1String("front-end"))
        p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/bench-") + kind, {});
    else
        p.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--child"), kind });
    if (!p.waitForStarted(10000))
        fail(QStringLiteral("cannot start the %1 child").arg(kind));
    QByteArray out;
    while (!out.contains('\n') && p.waitForReadyRead(15000))
        out += p.readAllStandardOutput();
    const double wallMs = double(t.nsecsElapsed()) / 1e6;
    p.waitForFinished(5000);
    const QList<QByteArray> f = out.trimmed().split(' ');
    if (f.size() != 4 || f.at(0) != "exposed")
        fail(QStringLiteral("the %1 child reported \"%2\"").arg(kind, QString::fromUtf8(out)));
    return { wallMs, f.at(1).toDouble() / 1e6, f.at(2).toDouble(), QString::fromUtf8(f.at(3)) };
}

// ---- the benchmark ------------------------------------------------------------------------------

class Bench
{
public:
    int ms = 10000;
    int startUpRuns = 7;
    QString meterSimPath;
    QTemporaryDir dir;
    std::unique_ptr<TMainForm> w;
    qint64 xPid = -1;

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
        if (!waitUntil([&] { return !w->session().link().LoopActive; }, 5000))
            fail(QStringLiteral("the polling loop did not end"));
    }

    // Connects to a fresh meter-sim, lets the readings settle, runs prepare, measures.
    PollingRun poll(int slotMs, const std::function<void()> &prepare = {})
    {
        MeterSim sim(meterSimPath, dir.path(),
                     { QStringLiteral("--slot-ms"), QString::number(slotMs), QStringLiteral("--capture-ms"),
                       QString::number(kDayMs) });
        w->TabbedNotebook1->setCurrentIndex(0);
        w->FormLog->BitBtn2Click(); // "Borrar": the count below must not pass 1000 and start again
        connect();
        if (!waitUntil([&] { return w->FormLog->lineCount() >= 5; }, 15000))
            fail(QStringLiteral("no readings from meter-sim"));
        runFor(1000);
        if (prepare)
            prepare();
        sim.resetStats();
        PollingRun run;
        run.shares = measureShares(ms, xPid, sim.pid());
        run.sim = sim.stats();
        disconnect();
        return run;
    }

    std::optional<PollingRun> m_fullRate;
    const PollingRun &fullRate()
    {
        if (!m_fullRate)
            m_fullRate = poll(0);
        return *m_fullRate;
    }

    // ---- figures, one line each ----

    void startUp()
    {
        // As with scripts/run, the instrument is there before the window, so the port probe
        // finds it.
        MeterSim sim(meterSimPath, dir.path(), { QStringLiteral("--slot-ms"), QStringLiteral("100") });
        QList<double> front, bare, frontMain, bareMain, frontRss, bareRss;
        for (int i = 0; i < startUpRuns; ++i) {
            const ChildRun b = startChild(QStringLiteral("bare"), dir.path());
            const ChildRun f = startChild(QStringLiteral("front-end"), dir.path());
            bare << b.wallMs;
            bareMain << b.mainMs;
            bareRss << b.rssMiB;
            front << f.wallMs;
            frontMain << f.mainMs;
            frontRss << f.rssMiB;
        }
        line(QStringLiteral("start-up to the first shown window / a bare 520 x 335 window: %1 (front-end %2 ms, bare %3 ms, "
                            "from starting the process, medians of %4 alternate runs; from main(): %5 and %6 ms; "
                            "resident at that moment: %7 and %8 MiB)")
                 .arg(median(front) / median(bare), 0, 'f', 2)
                 .arg(median(front), 0, 'f', 1)
                 .arg(median(bare), 0, 'f', 1)
                 .arg(startUpRuns)
                 .arg(median(frontMain), 0, 'f', 1)
                 .arg(median(bareMain), 0, 'f', 1)
                 .arg(median(frontRss), 0, 'f', 1)
                 .arg(median(bareRss), 0, 'f', 1));
        m_bareRssMiB = median(bareRss);
    }

    // Where the memory of a start goes: resident after each step, front-end and bare window.
    void memoryAtStart()
    {
        MeterSim sim(meterSimPath, dir.path(), { QStringLiteral("--slot-ms"), QStringLiteral("100") });
        const ChildRun f = startChild(QStringLiteral("front-end"), dir.path());
        const ChildRun b = startChild(QStringLiteral("bare"), dir.path());
        const ChildRun parts = startChild(QStringLiteral("windows"), dir.path());
        const auto steps = [](const ChildRun &r) { return QString(r.steps).replace(QLatin1Char(';'), QLatin1String(", ")); };
        line(QStringLiteral("resident memory at start, MiB after each step: front-end %1; bare window %2; "
                            "secondary windows made one by one %3")
                 .arg(steps(f), steps(b), steps(parts)));
    }

    void cpuFullRate()
    {
        const PollingRun &r = fullRate();
        line(QStringLiteral("CPU share polling at full rate (slot pause 0, %1 readings/s): %2")
                 .arg(r.sim.slotsPerSecond, 0, 'f', 1)
                 .arg(sharesText(r.shares)));
    }

    void cpuWithLog()
    {
        // Near its end, so the measured interval crosses the log's 1000 lines and starts it afresh.
        const PollingRun r = poll(0, [&] {
            w->FormLog->show();
            waitUntil([&] { return w->FormLog->windowHandle() && w->FormLog->windowHandle()->isExposed(); }, 5000);
            while (w->FormLog->lineCount() < TFormLog::kMaxLineNumber - 200)
                w->FormLog->AppendLogLine(QStringLiteral("10.700.000"), QStringLiteral("Hz."));
            runFor(500);
        });
        w->FormLog->hide();
        line(QStringLiteral("CPU share polling at full rate with the data log shown, past its 1000 lines (%1 readings/s): %2")
                 .arg(r.sim.slotsPerSecond, 0, 'f', 1)
                 .arg(sharesText(r.shares)));
    }

    void cpuReadingsOut()
    {
        ReadingsLoad load;
        qint64 lines = 0;
        const PollingRun r = poll(0, [&] {
            if (!load.start(*w, dir.filePath(QStringLiteral("bench.csv"))))
                fail(QStringLiteral("the recording did not start"));
            runFor(500);
        });
        lines = load.stop(*w);
        line(QStringLiteral("CPU share polling at full rate, recording on, statistics and trend shown (%1 readings/s, %2 lines/s recorded): %3")
                 .arg(r.sim.slotsPerSecond, 0, 'f', 1)
                 .arg(double(lines) / r.shares.wallS, 0, 'f', 1)
                 .arg(sharesText(r.shares)));
    }

    void cpuTenPerSecond()
    {
        const PollingRun r = poll(kTenPerSecondSlotMs);
        line(QStringLiteral("CPU share polling at 10 readings/s (slot pause %1 ms, %2 readings/s): %3")
                 .arg(kTenPerSecondSlotMs)
                 .arg(r.sim.slotsPerSecond, 0, 'f', 1)
                 .arg(sharesText(r.shares)));
    }

    void turnaround()
    {
        const PollingRun &r = fullRate();
        line(QStringLiteral("turnaround (meter-sim: its last byte out to the front-end's next byte in), full rate: median %1 ms, p99 %2 ms (%3 samples)")
                 .arg(r.sim.turnaroundMedianMs, 0, 'f', 3)
                 .arg(r.sim.turnaroundP99Ms, 0, 'f', 3)
                 .arg(r.sim.samples));
    }

    void readingRate()
    {
        const PollingRun &r = fullRate();
        line(QStringLiteral("readings/s / line limit: %1 (%2/s of 9600 / (10 bits x %3 bytes) = %4/s, both directions paced)")
                 .arg(r.sim.slotsPerSecond / kLineLimitPerSecond, 0, 'f', 3)
                 .arg(r.sim.slotsPerSecond, 0, 'f', 1)
                 .arg(kBytesPerReading)
                 .arg(kLineLimitPerSecond, 0, 'f', 1));
    }

    void captureWait()
    {
        MeterSim sim(meterSimPath, dir.path(),
                     { QStringLiteral("--slot-ms"), QStringLiteral("100"), QStringLiteral("--capture-ms"),
                       QString::number(kDayMs) });
        w->TabbedNotebook1->setCurrentIndex(0);
        connect();
        w->TabbedNotebook1->setCurrentIndex(7);
        // The capture button is taken only while "D" is pending, and the page change's "V" and
        // the configuration read after it may still be on their way: press until it is taken.
        const QString waiting = QStringLiteral("Esperando señal de infrarrojos...");
        if (!waitUntil([&] {
                if (w->session().state().PendingCommand == "D" && panel(2) != waiting)
                    w->Analyser->BitBtn18->click();
                return panel(2) == waiting;
            }, 10000))
            fail(QStringLiteral("the capture did not start (panel 2 \"%1\")").arg(panel(2)));
        const Shares s = measureShares(std::min(ms, 5000), xPid, sim.pid());
        disconnect();
        w->TabbedNotebook1->setCurrentIndex(0);
        line(QStringLiteral("CPU share waiting for a capture: %1").arg(sharesText(s)));
    }

    // The four deviations with their intervals over 10^6 readings (a recording analysed
    // afterwards) and over the live window's 131072; medians of three, no meter-sim needed.
    void stabilityTable()
    {
        const auto tableMs = [](int n, int capacity, int *rows) {
            measure::ReadingStats stats(capacity);
            quint64 state = 88172645463325252ull;
            double walk = 0;
            for (int i = 0; i < n; ++i) {
                state ^= state << 13;
                state ^= state >> 7;
                state ^= state << 17;
                const double white = double(state >> 11) / double(1ull << 53) - 0.5;
                walk += white * 1e-3;
                stats.add(0.11 * i, 1e7 + white + walk, 1);
            }
            std::vector<double> times;
            for (int run = 0; run < 3; ++run) {
                QElapsedTimer t;
                t.start();
                const measure::StabilityAnalysis a = stats.stability();
                times.push_back(double(t.nsecsElapsed()) / 1e6);
                *rows = 0;
                for (measure::Deviation d : measure::kAllDeviations)
                    *rows += int(a.of(d).size());
            }
            std::sort(times.begin(), times.end());
            return times[1];
        };
        const double before = residentMiB();
        int rows = 0, liveRows = 0;
        const double big = tableMs(1000000, measure::ReadingStats::kRecordingCapacity, &rows);
        const double grew = peakRssMiB() - before;
        const double live = tableMs(measure::ReadingStats::kDeviationCapacity, measure::ReadingStats::kDeviationCapacity, &liveRows);
        // A recording of 10^6 readings as the recorders write it, read back for the statistics.
        QTemporaryDir scratch;
        const QString path = scratch.filePath(QStringLiteral("lecturas.csv"));
        double parseMs = 0;
        {
            QFile file(path);
            if (file.open(QIODevice::WriteOnly)) {
                file.write("hora,modo,valor,unidad,lectura,unidad_lectura\r\n");
                const QDateTime start = QDateTime::fromString(QStringLiteral("2026-12-22T03:00:00.000Z"), Qt::ISODateWithMs);
                quint64 state = 88172645463325252ull;
                QByteArray chunk;
                for (int i = 0; i < 1000000; ++i) {
                    state ^= state << 13;
                    state ^= state >> 7;
                    state ^= state << 17;
                    const double hz = 1e7 + double(state >> 11) / double(1ull << 53) - 0.5;
                    chunk += QStringLiteral("%1,Frecuencímetro,%2,Hz,\"%3\",MHz.\r\n")
                                 .arg(start.addMSecs(110 * qint64(i)).toString(Qt::ISODateWithMs), QString::number(hz, 'f', 3),
                                      QString::number(hz / 1e6, 'f', 6).replace(u'.', u','))
                                 .toUtf8();
                    if (chunk.size() > (1 << 20)) {
                        file.write(chunk);
                        chunk.clear();
                    }
                }
                file.write(chunk);
            }
            std::vector<double> runs;
            for (int run = 0; run < 3; ++run) {
                measure::StatsReadings readings {measure::ReadingStats(measure::ReadingStats::kRecordingCapacity), {}};
                QElapsedTimer t;
                t.start();
                measure::LoadRecordingMode(path, 0, readings);
                runs.push_back(double(t.nsecsElapsed()) / 1e6);
            }
            std::sort(runs.begin(), runs.end());
            parseMs = runs[1];
        }
        line(QStringLiteral("stability table, the eight deviations with 68 % intervals: 10^6 readings %1 ms (%2 rows), "
                            "131072 readings %3 ms (%4 rows); peak memory grew %5 MiB; reading a 10^6-line recording %6 ms")
                 .arg(big, 0, 'f', 0)
                 .arg(rows)
                 .arg(live, 0, 'f', 1)
                 .arg(liveRows)
                 .arg(grew, 0, 'f', 1)
                 .arg(parseMs, 0, 'f', 0));
    }

    void peakMemory()
    {
        if (m_bareRssMiB <= 0)
            m_bareRssMiB = startChild(QStringLiteral("bare"), dir.path()).rssMiB;
        line(QStringLiteral("peak resident memory (VmHWM, after the figures above): %1 MiB; a bare 520 x 335 window with a text box: %2 MiB")
                 .arg(peakRssMiB(), 0, 'f', 1)
                 .arg(m_bareRssMiB, 0, 'f', 1));
    }

    // Polls at full rate with the data log shown; resident memory every 30 s and its growth.
    void soak(double minutes)
    {
        MeterSim sim(meterSimPath, dir.path(), { QStringLiteral("--slot-ms"), QStringLiteral("0") });
        w->TabbedNotebook1->setCurrentIndex(0);
        connect();
        w->FormLog->show();
        QElapsedTimer t;
        t.start();
        const double start = residentMiB();
        double first = -1;
        const qint64 endMs = qint64(minutes * 60000);
        line(QStringLiteral("soak: %1 min at full rate, data log shown; resident %2 MiB at the start").arg(minutes).arg(start, 0, 'f', 1));
        while (t.elapsed() < endMs) {
            runFor(int(std::min<qint64>(30000, endMs - t.elapsed())));
            const double now = residentMiB();
            if (first < 0)
                first = now;
            const SimStats s = sim.stats();
            line(QStringLiteral("soak %1:%2 resident %3 MiB, %4 MiB since 0:30, %5 readings so far, %6 % CPU so far")
                     .arg(t.elapsed() / 60000)
                     .arg((t.elapsed() / 1000) % 60, 2, 10, QLatin1Char('0'))
                     .arg(now, 0, 'f', 1)
                     .arg(now - first, 0, 'f', 2)
                     .arg(s.slotCount)
                     .arg(100.0 * cpuSecondsSelf() / (double(g_sinceMain.nsecsElapsed()) / 1e9), 0, 'f', 1));
        }
        disconnect();
        line(QStringLiteral("soak: peak resident %1 MiB").arg(peakRssMiB(), 0, 'f', 1));
    }

private:
    double m_bareRssMiB = 0;
};

// The figures in the order printed; figures that share a run (full rate) measure it once.
struct Figure
{
    const char *name;
    void (Bench::*run)();
};
constexpr Figure kFigures[] = {
    { "start-up", &Bench::startUp },
    { "memory-at-start", &Bench::memoryAtStart },
    { "cpu-full-rate", &Bench::cpuFullRate },
    { "cpu-with-log", &Bench::cpuWithLog },
    { "cpu-10-per-second", &Bench::cpuTenPerSecond },
    { "cpu-readings-out", &Bench::cpuReadingsOut },
    { "turnaround", &Bench::turnaround },
    { "reading-rate", &Bench::readingRate },
    { "capture-wait", &Bench::captureWait },
    { "stability-table", &Bench::stabilityTable },
    { "peak-memory", &Bench::peakMemory },
};

} // namespace

int main(int argc, char *argv[])
{
    g_sinceMain.start();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    Bench b;
    QCommandLineParser parser;
    const QCommandLineOption seconds(QStringLiteral("seconds"), QStringLiteral("Length of each measured interval."),
                                     QStringLiteral("S"), QStringLiteral("10"));
    const QCommandLineOption only(QStringLiteral("only"), QStringLiteral("Only these figures (comma-separated names)."),
                                  QStringLiteral("NAMES"));
    const QCommandLineOption soak(QStringLiteral("soak"),
                                  QStringLiteral("Poll at full rate this long instead, printing resident memory every 30 s."),
                                  QStringLiteral("MINUTES"));
    const QCommandLineOption child(QStringLiteral("child"), QStringLiteral("(internal) Make the secondary windows one by one and report."),
                                   QStringLiteral("KIND"));
    // The bench's own front-end, for the polling figures; the start-up figure starts its own.
    std::optional<MeterSim> firstSim;

    StartPlan plan;
    plan.hidden = HiddenWindows::AtOnce;
    // The port appears with the first meter-sim, once the application runs.
    plan.probeBeforeApplication = false;
    plan.onApplication = [&](QApplication &app) -> std::optional<int> {
        parser.setApplicationDescription(QStringLiteral("Measures the front-end against meter-sim, one line per figure."));
        parser.addHelpOption();
        const QCommandLineOption meterSim(QStringLiteral("meter-sim"), QStringLiteral("The meter-sim program."),
                                          QStringLiteral("PATH"),
                                          QCoreApplication::applicationDirPath() + QStringLiteral("/../sim/meter-sim"));
        parser.addOptions({ seconds, meterSim, only, soak, child });
        parser.process(app);

        if (parser.isSet(child))
            return runChild(parser.value(child));

        b.ms = int(parser.value(seconds).toDouble() * 1000);
        if (b.ms <= 0)
            fail(QStringLiteral("--seconds needs a positive number"));
        b.meterSimPath = QDir::cleanPath(parser.value(meterSim));
        if (!QFileInfo(b.meterSimPath).isExecutable())
            fail(QStringLiteral("no meter-sim at %1 (--meter-sim PATH)").arg(b.meterSimPath));
        if (!b.dir.isValid())
            fail(QStringLiteral("no temporary directory"));
        QDir::setCurrent(b.dir.path());
        b.xPid = xServerPid();
        // A box would wait for a click that never comes.
        ui::setBoxHandler([](ui::Box, const QString &text, const QString &detail) {
            std::fprintf(stderr, "bench: box: %s %s\n", qPrintable(text), qPrintable(detail));
        });

        line(machineText());
        firstSim.emplace(b.meterSimPath, b.dir.path(), QStringList { QStringLiteral("--slot-ms"), QStringLiteral("100") });
        return std::nullopt;
    };
    plan.run = [&](std::unique_ptr<TMainForm> windows) {
        b.w = std::move(windows);
        b.w->show();
        if (!waitUntil([&] { return b.w->windowHandle() && b.w->windowHandle()->isExposed(); }, 10000))
            fail(QStringLiteral("the main window was never exposed"));
        firstSim.reset();

        if (parser.isSet(soak)) {
            const double minutes = parser.value(soak).toDouble();
            if (minutes <= 0)
                fail(QStringLiteral("--soak needs a positive number of minutes"));
            b.soak(minutes);
        } else {
            const QStringList wanted = parser.value(only).split(QLatin1Char(','), Qt::SkipEmptyParts);
            for (const Figure &f : kFigures)
                if (wanted.isEmpty() || wanted.contains(QLatin1String(f.name)))
                    (b.*f.run)();
        }

        b.w->close();
        b.w.reset();
        ui::setBoxHandler({});
        return 0;
    };
    return RunFrontEnd(argc, argv, plan);
}
