// meter-sim: plays the bench frequency counter on a pseudo-terminal.

#include "sim/simulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalFd[2] = { -1, -1 };

void onSignal(int signal)
{
    const char c = char(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_signalFd[1], &c, 1);
}

void printLine(FILE *f, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), f);
    std::fputc('\n', f);
    std::fflush(f);
}

QString statsLine(const sim::Simulator &s)
{
    const sim::Simulator::Stats st = s.stats();
    return QStringLiteral("stats: slots %1, %2 slots/s, turnaround median %3 ms, p99 %4 ms (%5 samples)")
        .arg(st.slotCount)
        .arg(st.slotsPerSecond, 0, 'f', 2)
        .arg(st.turnaroundMedianMs, 0, 'f', 3)
        .arg(st.turnaroundP99Ms, 0, 'f', 3)
        .arg(st.turnarounds);
}

// "L,$,0x0e": single characters or hexadecimal byte values.
bool parseStatusBytes(const QString &text, QByteArray *out)
{
    for (const QString &item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (item.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
            bool ok = false;
            const uint v = item.mid(2).toUInt(&ok, 16);
            if (!ok || v > 255)
                return false;
            out->append(char(v));
        } else if (item.size() == 1 && item.at(0).unicode() < 256) {
            out->append(char(item.at(0).unicode()));
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("meter-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(FRECUENCIMETRO_VERSION));

    // The parser's own words ("Uso", "Opciones") in Spanish, like the rest, when installed.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Spanish), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTranslator);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Hace de frecuencímetro en un pseudoterminal; escribe primero su ruta."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Muestra esta ayuda y termina."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Muestra la versión y termina."));
    parser.addOption(help);
    parser.addOption(version);
    const auto intOption = [](const char *name, const char *text, const char *def = nullptr) {
        QCommandLineOption o(QLatin1String(name), QString::fromUtf8(text), QStringLiteral("N"));
        if (def)
            o.setDefaultValue(QLatin1String(def));
        return o;
    };
    const QCommandLineOption link(QStringLiteral("link"), QStringLiteral("Crea un enlace simbólico RUTA al pty (por ejemplo COM1)."), QStringLiteral("RUTA"));
    const QCommandLineOption baud = intOption("baud", "Marca el ritmo de la línea a N baudios; 0, sin ritmo.", "9600");
    const QCommandLineOption think = intOption("think-ms", "Espera antes de cada respuesta (ms).", "0");
    const QCommandLineOption slot = intOption("slot-ms", "Pausa entre un intercambio y el siguiente byte de estado (ms).", "100");
    const QCommandLineOption capture = intOption("capture-ms", "Tiempo hasta que una captura ve una señal (ms).", "1000");
    const QCommandLineOption startDelay = intOption("start-delay-ms", "Espera antes del primer byte de aviso (ms).", "0");
    const QCommandLineOption resync = intOption("resync-ms", "Vuelve al saludo inicial cuando un byte esperado se retrasa tanto (ms); 0, nunca.", "1500");
    const QCommandLineOption mode = intOption("mode", "Código del modo inicial (1, 2, 4, ..., 128).", "1");
    const QCommandLineOption resolution = intOption("resolution", "Código de la resolución inicial (1, 2, 4, 8).", "1");
    const QCommandLineOption handshake(QStringLiteral("handshake"), QStringLiteral("Respuestas a los primeros sondeos, por ejemplo XXK; después, K."), QStringLiteral("RESPUESTAS"));
    const QCommandLineOption status(QStringLiteral("status-bytes"), QStringLiteral("Bytes de estado de los próximos turnos, por ejemplo L,$,0x0e."), QStringLiteral("LISTA"));
    const QCommandLineOption lcReply(QStringLiteral("lc-reply"), QStringLiteral("Respuesta a \"c\" y \"l\" en lugar de la letra."), QStringLiteral("CARÁCTER"));
    const QCommandLineOption calibrated(QStringLiteral("lc-calibrated"), QStringLiteral("Empieza con el medidor L/C calibrado."));
    const QCommandLineOption stall = intOption("stall-after", "No envía nada más tras N turnos.");
    const QCommandLineOption hangup = intOption("hangup-after", "Cierra el dispositivo tras N turnos.");
    const QCommandLineOption garbage = intOption("garbage-every", "Un byte suelto antes de cada N-ésimo byte de estado.");
    const QCommandLineOption extra = intOption("extra-every", "Cada N-ésima trama de datos, con un byte de más.");
    const QCommandLineOption missing = intOption("missing-every", "Cada N-ésima trama de datos, con un byte de menos.");
    const QCommandLineOption cut(QStringLiteral("cut-reply"),
        QStringLiteral("Corta la N-ésima respuesta a la letra L tras K bytes y vuelve a empezar el saludo inicial (por ejemplo D:3:3)."),
        QStringLiteral("L:N:K"));
    const QCommandLineOption stats(QStringLiteral("stats"), QStringLiteral("Escribe la estadística cada 5 segundos (SIGUSR1 la empieza de nuevo, SIGUSR2 la escribe)."));
    const QCommandLineOption remote(QStringLiteral("ir-protocol"),
        QStringLiteral("El mando que ve una captura: nec (por omisión), nec-ext, rc5, sirc12, sirc15, sirc20, rc6, samsung, jvc o sharp."),
        QStringLiteral("NOMBRE"));
    const QCommandLineOption rfRemote(QStringLiteral("rf-protocol"),
        QStringLiteral("Una captura de RF ve una ráfaga de código fijo de 433 MHz: ev1527 o pt2262."),
        QStringLiteral("NOMBRE"));
    const QCommandLineOption ttlTrain(QStringLiteral("ttl-train"),
        QStringLiteral("Una captura TTL ve una onda cuadrada de 500 Hz (1 ms alto, 1 ms bajo) en lugar del mando."));
    const QCommandLineOption paceBoth(QStringLiteral("pace-both"), QStringLiteral("Marca el ritmo también a los bytes de la interfaz: cada sentido lleva un byte cada diez tiempos de bit."));
    const QCommandLineOption changing(QStringLiteral("changing-readings"), QStringLiteral("Cada lectura difiere de la anterior."));
    parser.addOptions({ link, baud, think, slot, capture, startDelay, resync, mode, resolution, handshake,
        status, lcReply, calibrated, stall, hangup, garbage, extra, missing, cut, stats, remote, rfRemote, ttlTrain, paceBoth, changing });
    // A bad command line is a usage error: one line and status 2, as for the other options.
    if (!parser.parse(QCoreApplication::arguments())) {
        printLine(stderr, QStringLiteral("meter-sim: ") + parser.errorText());
        return 2;
    }
    if (parser.isSet(help)) {
        std::fputs(parser.helpText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        printLine(stdout, QStringLiteral("meter-sim ") + QCoreApplication::applicationVersion());
        return 0;
    }

    const auto number = [&](const QCommandLineOption &o, int fallback) {
        if (!parser.isSet(o) && o.defaultValues().isEmpty())
            return fallback;
        bool ok = false;
        const int v = parser.value(o).toInt(&ok);
        if (!ok) {
            printLine(stderr, QStringLiteral("meter-sim: --%1 necesita un número").arg(o.names().constFirst()));
            std::exit(2);
        }
        return v;
    };

    sim::Simulator sim;
    sim.setBaud(number(baud, 9600));
    sim.setPaceReceived(parser.isSet(paceBoth));
    sim.instrument().setChangingReadings(parser.isSet(changing));
    sim.setThinkMs(number(think, 0));
    sim.setSlotIntervalMs(number(slot, 100));
    sim.setCaptureDelayMs(number(capture, 1000));
    sim.setStartDelayMs(number(startDelay, 0));
    sim.setResyncTimeoutMs(number(resync, 1500));
    sim.setStallAfterSlots(number(stall, -1));
    sim.setHangUpAfterSlots(number(hangup, -1));
    sim.setGarbageEvery(number(garbage, 0));
    sim.setExtraByteEvery(number(extra, 0));
    sim.setMissingByteEvery(number(missing, 0));
    if (parser.isSet(cut)) {
        const QStringList parts = parser.value(cut).split(u':');
        bool nthOk = false;
        bool atOk = false;
        const int nth = parts.size() == 3 ? parts.at(1).toInt(&nthOk) : 0;
        const int at = parts.size() == 3 ? parts.at(2).toInt(&atOk) : 0;
        if (parts.size() != 3 || parts.at(0).toLatin1().size() != 1 || !nthOk || !atOk || nth < 1 || at < 0) {
            printLine(stderr, QStringLiteral("meter-sim: --cut-reply admite una letra, un número de respuesta desde 1 y un número de bytes, por ejemplo D:3:3"));
            return 2;
        }
        sim.setCutReply(parts.at(0).toLatin1().at(0), nth, at);
    }

    sim::InstrumentConfig config = sim.instrument().config();
    config.mode = number(mode, 1);
    config.resolution = number(resolution, 1);
    sim.instrument().setConfig(config);
    sim.instrument().setLcCalibrated(parser.isSet(calibrated));
    sim.instrument().setTtlTrain(parser.isSet(ttlTrain));
    if (parser.isSet(remote)) {
        sim::Instrument::Remote r {};
        if (!sim::Instrument::remoteFromName(parser.value(remote), &r)) {
            printLine(stderr, QStringLiteral("meter-sim: --ir-protocol admite nec, nec-ext, rc5, sirc12, sirc15, sirc20, rc6, samsung, jvc o sharp"));
            return 2;
        }
        sim.instrument().setRemote(r);
    }
    if (parser.isSet(rfRemote)) {
        sim::Instrument::RfRemote r {};
        if (!sim::Instrument::rfRemoteFromName(parser.value(rfRemote), &r)) {
            printLine(stderr, QStringLiteral("meter-sim: --rf-protocol admite ev1527 o pt2262"));
            return 2;
        }
        sim.instrument().setRfRemote(r);
    }
    if (parser.isSet(handshake)) {
        QList<char> answers;
        for (char c : parser.value(handshake).toLatin1())
            answers.append(c);
        sim.setHandshakeAnswers(answers);
    }
    if (parser.isSet(status)) {
        QByteArray bytes;
        if (!parseStatusBytes(parser.value(status), &bytes)) {
            printLine(stderr, QStringLiteral("meter-sim: --status-bytes admite caracteres o 0xNN separados por comas"));
            return 2;
        }
        sim.queueStatusBytes(bytes);
    }
    if (parser.isSet(lcReply)) {
        const QByteArray c = parser.value(lcReply).toLatin1();
        if (c.size() != 1) {
            printLine(stderr, QStringLiteral("meter-sim: --lc-reply admite un solo carácter"));
            return 2;
        }
        sim.setLcReply(c.at(0));
    }

    if (const sim::Simulator::Result started = sim.start(); !started.ok) {
        printLine(stderr, QStringLiteral("meter-sim: no se puede abrir un pty: %1").arg(started.error));
        return 1;
    }
    printLine(stdout, sim.ptyPath());
    if (parser.isSet(link)) {
        if (const sim::Simulator::Result linked = sim.linkAs(parser.value(link)); !linked.ok) {
            printLine(stderr, QStringLiteral("meter-sim: %1").arg(linked.error));
            return 1;
        }
    }

    QObject::connect(&sim, &sim::Simulator::problem, &app,
        [](const QString &text) { printLine(stderr, QStringLiteral("problem: ") + text); });

    // SIGINT/SIGTERM end the event loop, so the link is removed and the summary printed;
    // SIGUSR1 starts the statistics afresh and SIGUSR2 prints them (a benchmark's interval).
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFd) != 0) {
        printLine(stderr, QStringLiteral("meter-sim: no se pueden atender las señales"));
        return 1;
    }
    QSocketNotifier signalNotifier(g_signalFd[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [&] {
        char c = 0;
        if (::read(g_signalFd[0], &c, 1) == 1 && c == char(SIGUSR1)) {
            sim.resetStats();
            return;
        }
        if (c == char(SIGUSR2)) {
            printLine(stdout, statsLine(sim));
            return;
        }
        app.quit();
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGUSR1, &sa, nullptr);
    ::sigaction(SIGUSR2, &sa, nullptr);

    QTimer statsTimer;
    if (parser.isSet(stats)) {
        QObject::connect(&statsTimer, &QTimer::timeout, &app, [&] { printLine(stdout, statsLine(sim)); });
        statsTimer.start(5000);
    }

    const int rc = app.exec();
    statsTimer.stop();
    printLine(stdout, statsLine(sim));
    const QStringList problems = sim.problems();
    printLine(stdout, QStringLiteral("problems: %1").arg(problems.size()));
    for (const QString &p : problems)
        printLine(stdout, QStringLiteral("problem: ") + p);
    sim.hangUp();
    return rc;
}
