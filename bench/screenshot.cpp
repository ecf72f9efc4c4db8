// screenshot: the front-end with live readings, every window saved as a PNG, so anyone can look
// at what a user sees. Runs in the working directory it is started in: a COMn link there (from
// meter-sim, as scripts/screenshot makes) is used; without COM1 an in-process simulator plays the
// instrument. Usage: screenshot [FOLDER]   (default: shots)

#include "analyser/view/capturetools.h"
#include "analyser/view/learnremote.h"
#include "analyser/view/tiempos.h"
#include "app/formconex.h"
#include "app/mainform.h"
#include "app/startup.h"
#include "bench/eventwait.h"
#include "app/confpuerto.h"
#include "measure/view/conffi.h"
#include "measure/view/formlog.h"
#include "measure/view/formstats.h"
#include "measure/view/formtrend.h"
#include "measure/view/readingsout.h"
#include "sim/simulator.h"
#include "widgets/messages.h"
#include "widgets/statusbar.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

int g_failures = 0;

void say(const QString &text)
{
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

void warn(const QString &text)
{
    ++g_failures;
    std::fputs(("screenshot: " + text + "\n").toUtf8().constData(), stderr);
}

// "Gen. frec." -> "gen_frec", "Frecuenc." -> "frecuenc"
QString slug(const QString &caption)
{
    QString out;
    for (const QChar c : caption.normalized(QString::NormalizationForm_D).toLower()) {
        if (c.unicode() < 128 && c.isLetterOrNumber())
            out += c;
        else if (c.unicode() < 128 && !out.endsWith(QLatin1Char('_')))
            out += QLatin1Char('_');
    }
    while (out.endsWith(QLatin1Char('_')))
        out.chop(1);
    return out;
}

class Shooter
{
public:
    QDir out;
    std::unique_ptr<sim::Simulator> sim;
    std::unique_ptr<TMainForm> w;
    int chunksReceived = 0;

    QString panel(int i) const { return w->StatusBar->panelText(i); }

    void save(QWidget *widget, const QString &name)
    {
        // A shown window gets its first paint from the event loop; let it settle.
        if (widget->isWindow() && widget->windowHandle())
            waitUntil([&] { return widget->windowHandle()->isExposed(); }, 3000);
        runFor(150);
        const QString path = out.filePath(name + QStringLiteral(".png"));
        if (widget->grab().save(path))
            say(path);
        else
            warn(QStringLiteral("cannot write %1").arg(path));
    }

    // A window with its right-click menu open at a point, as one picture.
    void saveWithMenu(QWidget *window, QMenu *menu, QPoint at, const QString &name)
    {
        menu->popup(window->mapToGlobal(at));
        runFor(300);
        QPixmap shot = window->grab();
        QPainter painter(&shot);
        painter.drawPixmap(window->mapFromGlobal(menu->pos()), menu->grab());
        painter.end();
        menu->close();
        delete menu;
        const QString path = out.filePath(name + QStringLiteral(".png"));
        if (shot.save(path))
            say(path);
        else
            warn(QStringLiteral("cannot write %1").arg(path));
    }

    // Two windows next to each other, top-aligned, as one picture.
    void saveSideBySide(QWidget *left, QWidget *right, const QString &name)
    {
        runFor(150);
        const QPixmap a = left->grab(), b = right->grab();
        constexpr int kMargin = 8;
        QPixmap both(a.width() + b.width() + 3 * kMargin, std::max(a.height(), b.height()) + 2 * kMargin);
        both.fill(QColor(0x80, 0x80, 0x80));
        QPainter painter(&both);
        painter.drawPixmap(kMargin, kMargin, a);
        painter.drawPixmap(a.width() + 2 * kMargin, kMargin, b);
        painter.end();
        const QString path = out.filePath(name + QStringLiteral(".png"));
        if (both.save(path))
            say(path);
        else
            warn(QStringLiteral("cannot write %1").arg(path));
    }

    // Turns the page as a click would, waits until the instrument took it and a few readings
    // were shown.
    bool turnPage(int page)
    {
        w->TabbedNotebook1->setCurrentIndex(page);
        if (!waitUntil([&] { return w->session().state().PendingCommand == "D"; }, 10000)) {
            warn(QStringLiteral("page %1 was not sent to the instrument").arg(page));
            return false;
        }
        // Counted by what the instrument sends: the display is only repainted when its text
        // changes, and a generator's or the L/C meter's reading may stay the same.
        const int seen = chunksReceived;
        if (page != 7 && !waitUntil([&] { return chunksReceived >= seen + 6; }, 10000))
            warn(QStringLiteral("no readings on page %1").arg(page));
        return true;
    }

    QString pageName(int page) const
    {
        return QStringLiteral("main_p%1_%2").arg(page).arg(slug(w->TabbedNotebook1->tabText(page)));
    }

    int run()
    {
        w->BitBtn3->click();
        if (!waitUntil([&] { return panel(1) == QStringLiteral("Conectado  "); }, 15000)) {
            warn(QStringLiteral("no connection: status \"%1\"").arg(panel(1)));
            return 1;
        }
        if (!waitUntil([&] { return w->FormLog->lineCount() >= 3; }, 10000))
            warn(QStringLiteral("no readings after connecting"));

        // The main window as the X server shows it, in device pixels: its size at any Xft.dpi.
        if (QScreen *screen = QGuiApplication::primaryScreen(); screen && QGuiApplication::platformName() != QLatin1String("offscreen")) {
            const QRect frame = w->frameGeometry();
            const QPixmap shot = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
            const QString path = out.filePath(QStringLiteral("screen_main.png"));
            if (!shot.isNull() && shot.save(path))
                say(path);
        }

        for (int page : { 0, 1, 2, 3, 4, 5, 6, 8 }) {
            if (!turnPage(page))
                continue;
            save(w.get(), pageName(page));
            if (page == 2) {
                // The data log holds the readings of pages 0 to 2 by now.
                w->BitBtn28->click();
                save(w->FormLog.get(), QStringLiteral("formlog"));
                w->BitBtn28->click();
            }
        }

        // The two dialogs, opened by their buttons on the configuration page.
        w->BitBtn5->click();
        save(w->Conf_Puerto.get(), QStringLiteral("conf_puerto"));
        save(w.get(), QStringLiteral("main_p8_config_marked"));
        w->BitBtn5->click();
        w->BitBtn6->click();
        save(w->Conf_FI.get(), QStringLiteral("conf_fi"));
        w->BitBtn6->click();

        w->FormConex->show();
        save(w->FormConex.get(), QStringLiteral("formconex"));
        w->FormConex->hide();

        // The quick start's analyser: meter-sim as scripts/run starts it answers each capture
        // button with a signal of its own (scripts/screenshot starts it so).
        if (turnPage(7)) {
            const auto capture = [&](QPushButton *button, const QString &waiting) {
                button->click();
                if (!waitUntil([&] { return panel(2) == waiting; }, 10000))
                    warn(QStringLiteral("the capture did not start: panel 2 \"%1\"").arg(panel(2)));
                else if (!waitUntil([&] { return panel(2) == QStringLiteral("Analizador"); }, 15000))
                    warn(QStringLiteral("no capture arrived after \"%1\"").arg(waiting));
                runFor(300);
            };
            // IR at the default 2 us a sample: the remote's frame fits.
            capture(w->Analyser->BitBtn18, QStringLiteral("Esperando señal de infrarrojos..."));
            save(w.get(), pageName(7));
            w->Analyser->BitBtn27->click(); // the timing window
            save(w->tiempos.get(), QStringLiteral("tiempos"));
            w->Analyser->BitBtn27->click();
            w->captureTools->DecodeAction->trigger(); // "Decodificar" of the plot's menu
            save(w->captureTools->DecodeWindow, QStringLiteral("decodificacion_ir"));
            saveSideBySide(w.get(), w->captureTools->DecodeWindow, QStringLiteral("inicio_ir"));
            saveSideBySide(w.get(), w->captureTools->DecodeWindow, QStringLiteral("captura_decodificada"));

            // Learning a remote: two buttons captured from the simulator's remote, which sends one
            // code only, so the second is told to be the first one's.
            w->captureTools->LearnAction->trigger(); // Ctrl+L
            TAprenderMando *learn = w->captureTools->LearnWindow;
            for (const QString &name : {QStringLiteral("Encendido"), QStringLiteral("Vol +")}) {
                learn->ButtonEdit->setText(name);
                learn->CaptureButton->click();
                if (!waitUntil([&] { return !learn->awaitingCapture(); }, 15000))
                    warn(QStringLiteral("no capture for the button %1: %2").arg(name, learn->StatusLabel->text()));
            }
            learn->ButtonList->setCurrentRow(0);
            learn->ButtonEdit->setText(QStringLiteral("Menú"));
            runFor(300);
            save(learn, QStringLiteral("aprender_mando"));
            saveSideBySide(w.get(), learn, QStringLiteral("aprender_mando_junto"));
            learn->hide();

            // RF at 2 us: too short a period for a 433 MHz frame, and the decoding says which fits.
            capture(w->Analyser->BitBtn12, QStringLiteral("Esperando señal de RF..."));
            save(w->captureTools->DecodeWindow, QStringLiteral("decodificacion_rf433_2us"));
            saveSideBySide(w.get(), w->captureTools->DecodeWindow, QStringLiteral("inicio_rf_2us"));
            w->Analyser->SpinButton1UpClick(); // 4 us
            capture(w->Analyser->BitBtn12, QStringLiteral("Esperando señal de RF..."));
            save(w->captureTools->DecodeWindow, QStringLiteral("decodificacion_rf433"));
            saveSideBySide(w.get(), w->captureTools->DecodeWindow, QStringLiteral("inicio_rf"));
            // Where the window opened, as the screen shows both (the timing window aside).
            QScreen *screen = QGuiApplication::primaryScreen();
            if (screen && QGuiApplication::platformName() != QLatin1String("offscreen")) {
                const QRect both = w->frameGeometry().united(w->captureTools->DecodeWindow->frameGeometry());
                const QPixmap shot = screen->grabWindow(0, both.x(), both.y(), both.width(), both.height());
                const QString path = out.filePath(QStringLiteral("rf433_decodificado.png"));
                if (!shot.isNull() && shot.save(path))
                    say(path);
            } else {
                saveSideBySide(w.get(), w->captureTools->DecodeWindow, QStringLiteral("rf433_decodificado"));
            }

            // TTL at 2 us again: the pulse train, listed in the timing window.
            w->Analyser->SpinButton1DownClick();
            w->captureTools->hideWindows();
            capture(w->Analyser->BitBtn29, QStringLiteral("Esperando señal TTL..."));
            w->Analyser->BitBtn27->click();
            saveSideBySide(w.get(), w->tiempos.get(), QStringLiteral("inicio_ttl"));
            w->Analyser->BitBtn27->click();

            // A loaded capture of a remote 35 % slow: decoded by its structure, saying how far off.
            analyser::DurationArray slow {};
            const quint32 bits = 0x10 | 0xEFu << 8 | 0x5Au << 16 | 0xA5u << 24;
            QList<qint32> train {9000, 4500};
            for (int i = 0; i < 32; ++i)
                train << 563 << ((bits >> i) & 1 ? 1688 : 563);
            train << 563;
            for (qsizetype i = 0; i < train.size(); ++i)
                slow[std::size_t(i + 1)] = qint32(train.at(i) * 1.35);
            w->Analyser->PresentCapture(analyser::CaptureFromFile(slow));
            runFor(300);
            save(w->captureTools->DecodeWindow, QStringLiteral("decodificacion_fuera_de_tolerancia"));
            // Nothing in it: the infrared reason and the 433 MHz one, all of both in view.
            analyser::DurationArray none {};
            none.fill(100);
            w->Analyser->PresentCapture(analyser::CaptureFromFile(none));
            runFor(300);
            save(w->captureTools->DecodeWindow, QStringLiteral("decodificacion_no_reconocida"));
        }

        // Statistics and trend of half a minute of frequency readings.
        if (turnPage(0)) {
            w->Readings->StatsClick();
            w->Readings->FormStats->ResetClick();
            w->Readings->TrendClick();
            w->Readings->FormTrend->clear();
            runFor(30000);
            save(w->Readings->FormStats, QStringLiteral("estadisticas"));
            save(w->Readings->FormTrend, QStringLiteral("grafico"));
            saveWithMenu(w->Readings->FormTrend, w->Readings->FormTrend->makeMenu(),
                         w->Readings->FormTrend->TrendChart->geometry().topLeft() + QPoint(120, 90),
                         QStringLiteral("grafico_menu"));
            w->Readings->FormStats->hide();
            w->Readings->FormTrend->hide();
        }

        // A recording opened in the statistics window: an oscillator with white and random-walk
        // frequency noise, 20000 readings 110 ms apart; the Allan deviation's V with error bars.
        {
            const QString path = QDir::current().filePath(QStringLiteral("oscilador.csv"));
            QFile file(path);
            if (file.open(QIODevice::WriteOnly)) {
                file.write("hora,modo,valor,unidad,lectura,unidad_lectura\r\n");
                quint64 state = 88172645463325252ull;
                const auto gauss = [&state] {
                    double sum = 0; // twelve uniforms: near enough to normal for a picture
                    for (int k = 0; k < 12; ++k) {
                        state ^= state << 13;
                        state ^= state >> 7;
                        state ^= state << 17;
                        sum += double(state >> 11) / double(1ull << 53);
                    }
                    return sum - 6;
                };
                double walk = 0;
                const QDateTime start = QDateTime::fromString(QStringLiteral("2026-12-22T03:00:00.000Z"), Qt::ISODateWithMs);
                for (int i = 0; i < 20000; ++i) {
                    walk += 0.004 * gauss();
                    const double hz = 10000000.0 + 0.5 * gauss() + walk;
                    file.write(QStringLiteral("%1,Frecuencímetro,%2,Hz,\"%3\",MHz.\r\n")
                                   .arg(start.addMSecs(110 * qint64(i)).toString(Qt::ISODateWithMs), QString::number(hz, 'f', 3),
                                        QString::number(hz / 1e6, 'f', 6).replace(u'.', u','))
                                   .toUtf8());
                }
                file.close();
            }
            w->Readings->StatsClick();
            QString error;
            if (w->Readings->FormStats->openRecording(path, &error)) {
                runFor(500);
                save(w->Readings->FormStats, QStringLiteral("estadisticas_grabacion"));
                // Each deviation at the window's default size.
                TFormStats *stats = w->Readings->FormStats;
                for (int i = 0; i < stats->DeviationBox->count(); ++i) {
                    stats->DeviationBox->setCurrentIndex(i);
                    runFor(300);
                    save(stats, QStringLiteral("estadisticas_%1").arg(stats->DeviationBox->currentText().toLower().remove(u' ')));
                }
                stats->DeviationBox->setCurrentIndex(0);
            } else {
                warn(QStringLiteral("the recording did not open: %1").arg(error));
            }
            w->Readings->FormStats->ResetClick();
            w->Readings->FormStats->hide();
        }

        // A recording with a pause (the port lost for half a minute): the trend's line leaves
        // the gap open.
        {
            const QString path = QDir::current().filePath(QStringLiteral("pausa.csv"));
            QFile file(path);
            if (file.open(QIODevice::WriteOnly)) {
                file.write("hora,modo,valor,unidad,lectura,unidad_lectura\r\n");
                const QDateTime start = QDateTime::fromString(QStringLiteral("2026-12-22T03:00:00.000Z"), Qt::ISODateWithMs);
                for (int i = 0; i < 1200; ++i) {
                    const qint64 ms = 110 * qint64(i) + (i >= 500 ? 30000 : 0) + (i >= 900 ? 12000 : 0);
                    const double hz = 10000000.0 + 3.0 * std::sin(i * 0.05) + (i * 7919 % 13) * 0.2;
                    file.write(QStringLiteral("%1,Frecuencímetro,%2,Hz,\"%3\",MHz.\r\n")
                                   .arg(start.addMSecs(ms).toString(Qt::ISODateWithMs), QString::number(hz, 'f', 1),
                                        QString::number(hz / 1e6, 'f', 7).replace(u'.', u','))
                                   .toUtf8());
                }
                file.close();
            }
            QString error;
            if (TFormTrend *trend = TFormTrend::openRecording(path, &error)) {
                trend->show();
                save(trend, QStringLiteral("grafico_hueco"));
                trend->close();
            } else {
                warn(QStringLiteral("the recording did not open in the trend: %1").arg(error));
            }
        }

        // A 1 Hz counter (1 s gate) read every 1.2 s: whole counts of an oscillator with white
        // and random-walk frequency noise. The floor, the dead-time corrected ADEV and a plan.
        // Then the same file with a stretch of period readings in it: the mode choice.
        {
            const QString path = QDir::current().filePath(QStringLiteral("contador_1hz.csv"));
            const QString mixed = QDir::current().filePath(QStringLiteral("dos_modos.csv"));
            QFile file(path), both(mixed);
            if (file.open(QIODevice::WriteOnly) && both.open(QIODevice::WriteOnly)) {
                const QByteArray header = "hora,modo,valor,unidad,lectura,unidad_lectura\r\n";
                file.write(header);
                both.write(header);
                quint64 state = 2463534242ull;
                const auto uniform = [&state] {
                    state ^= state << 13;
                    state ^= state >> 7;
                    state ^= state << 17;
                    return double(state >> 11) / double(1ull << 53);
                };
                const auto gauss = [&uniform] {
                    double sum = 0;
                    for (int k = 0; k < 12; ++k)
                        sum += uniform();
                    return sum - 6;
                };
                double walk = 0;
                const QDateTime start = QDateTime::fromString(QStringLiteral("2026-12-22T03:00:00.000Z"), Qt::ISODateWithMs);
                for (int i = 0; i < 20000; ++i) {
                    walk += 0.01 * gauss();
                    const double hz = 10000000.3 + 0.05 * gauss() + walk;
                    const double phase = uniform();
                    const double count = std::floor(phase + hz) - std::floor(phase);
                    const QByteArray line = QStringLiteral("%1,Frecuencímetro,%2,Hz,\"%3\",MHz.\r\n")
                                                .arg(start.addMSecs(1200 * qint64(i)).toString(Qt::ISODateWithMs), QString::number(count, 'f', 0),
                                                     QString::number(count / 1e6, 'f', 6).replace(u'.', u','))
                                                .toUtf8();
                    file.write(line);
                    if (i < 3000 || i >= 5000)
                        both.write(line);
                    else if (i < 3700)
                        both.write(QStringLiteral("%1,Periodo,0.0001%2,s,\"100,%2\",us\r\n")
                                       .arg(start.addMSecs(1200 * qint64(i)).toString(Qt::ISODateWithMs)).arg(i % 7)
                                       .toUtf8());
                }
                file.close();
                both.close();
            }
            TFormStats *stats = w->Readings->FormStats;
            w->Readings->StatsClick();
            QString error;
            if (stats->openRecording(path, &error)) {
                stats->PlanTauBox->setValue(1000);
                runFor(500);
                save(stats, QStringLiteral("estadisticas_contador"));
            } else {
                warn(QStringLiteral("the counter's recording did not open: %1").arg(error));
            }
            if (stats->openRecording(mixed, &error)) {
                runFor(300);
                save(stats, QStringLiteral("estadisticas_modos"));
                stats->ModeBox->setCurrentIndex(1);
                Q_EMIT stats->ModeBox->activated(1);
                runFor(300);
                save(stats, QStringLiteral("estadisticas_modos_periodo"));
            } else {
                warn(QStringLiteral("the two-mode recording did not open: %1").arg(error));
            }
            stats->ResetClick();
            stats->hide();
        }

        // The longest durations a capture can hold, as the timing table lists them.
        {
            const analyser::DurationArray kept = w->Analyser->Durations;
            for (std::size_t i = 1; i < w->Analyser->Durations.size(); ++i)
                w->Analyser->Durations[i] = qint32(i % 2 ? 100000 + 15331 * i : 1572800 - 7919 * i);
            w->Analyser->FillTimingTable();
            save(w->tiempos.get(), QStringLiteral("tiempos_long"));
            w->Analyser->Durations = kept;
            w->Analyser->FillTimingTable();
        }

        // The toolkit's colour dialog, in Spanish.
        w->colorDialog()->show();
        runFor(100);
        save(w->colorDialog(), QStringLiteral("colordialog"));
        w->colorDialog()->hide();

        // What the screen shows, windows overlapping as they are; only a real display has one.
        if (QScreen *screen = QGuiApplication::primaryScreen(); screen && QGuiApplication::platformName() != QLatin1String("offscreen")) {
            w->FormLog->show();
            w->FormLog->move(0, 0);
            w->tiempos->raise();
            runFor(300);
            const QPixmap shot = screen->grabWindow(0);
            const QString path = out.filePath(QStringLiteral("screen.png"));
            if (!shot.isNull() && shot.save(path))
                say(path);
        }

        w->BitBtn10->click();
        waitUntil([&] { return !w->session().link().LoopActive; }, 5000);
        return g_failures ? 1 : 0;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Shooter s;
    StartPlan plan;
    plan.hidden = HiddenWindows::AtOnce;
    // The port appears with the simulator, once the application runs.
    plan.probeBeforeApplication = false;
    plan.onApplication = [&s](QApplication &) -> std::optional<int> {
        const QStringList args = QCoreApplication::arguments();
        if (args.size() > 2 || (args.size() == 2 && args.at(1).startsWith(QLatin1Char('-')))) {
            std::fputs("usage: screenshot [FOLDER]\n", stderr);
            return 2;
        }

        const QString folder = args.size() == 2 ? args.at(1) : QStringLiteral("shots");
        if (!QDir().mkpath(folder)) {
            warn(QStringLiteral("cannot make the folder %1").arg(folder));
            return 1;
        }
        s.out = QDir(QFileInfo(folder).absoluteFilePath());

        // A box would wait for a click nobody gives.
        ui::setBoxHandler([](ui::Box, const QString &text, const QString &detail) {
            warn(QStringLiteral("message box: %1 %2").arg(text, detail));
        });

        if (!QFileInfo::exists(QStringLiteral("COM1"))) {
            s.sim = std::make_unique<sim::Simulator>();
            s.sim->setBaud(9600);
            s.sim->setSlotIntervalMs(100);
            s.sim->setCaptureDelayMs(300);
            s.sim->setWakeRepeatMs(50);
            sim::Simulator::Result ready = s.sim->start();
            if (ready.ok)
                ready = s.sim->linkAs(QDir::current().filePath(QStringLiteral("COM1")));
            if (!ready.ok) {
                warn(QStringLiteral("simulator: %1").arg(ready.error));
                s.sim.reset(); // before the application ends
                return 1;
            }
        }
        return std::nullopt;
    };
    plan.run = [&s](std::unique_ptr<TMainForm> windows) {
        s.w = std::move(windows);
        QObject::connect(&s.w->session().link().CommPortDriver, &CommPortDriver::ReceiveData, s.w.get(),
                         [&s] { ++s.chunksReceived; });
        s.w->show();
        const int rc = s.run();

        s.w->close();
        s.w.reset();
        s.sim.reset();
        ui::setBoxHandler({});
        return rc;
    };
    return RunFrontEnd(argc, argv, plan);
}
