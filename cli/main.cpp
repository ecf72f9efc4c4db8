// meter-log: the frequency counter's readings as CSV lines, for scripts and unattended runs.

#include "cli/capturedecode.h"
#include "cli/loggeroptions.h"
#include "cli/meterlogger.h"
#include "cli/stabilityreport.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTranslator>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace meterlog {
namespace {

int g_signalFd[2] = { -1, -1 };

// Only async-signal-safe work here: the event loop reads the byte and ends the run.
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalFd[1], &c, 1);
}

} // namespace
} // namespace meterlog

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The link's warnings are for developers; meter-log says what went wrong in its own words.
    // QT_LOGGING_RULES still turns them, and the wire trace, on.
    QLoggingCategory::setFilterRules(QStringLiteral("frecuencimetro.link.warning=false"));
    QCoreApplication::setApplicationName(QStringLiteral("meter-log"));
    QCoreApplication::setApplicationVersion(QStringLiteral(FRECUENCIMETRO_VERSION));
    // The parser's own words ("Usage", "Options") in Spanish, like the rest, when installed.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Spanish), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTranslator);

    const meterlog::ParsedCommandLine cmd =
        meterlog::ParseCommandLine(QCoreApplication::arguments(), QStringLiteral(FRECUENCIMETRO_VERSION));
    switch (cmd.outcome) {
    case meterlog::ParsedCommandLine::Help:
    case meterlog::ParsedCommandLine::Version:
        std::fputs(cmd.text.toLocal8Bit().constData(), stdout);
        return meterlog::ExitOk;
    case meterlog::ParsedCommandLine::UsageError:
        std::fputs((cmd.text + u'\n').toLocal8Bit().constData(), stderr);
        return meterlog::ExitUsage;
    case meterlog::ParsedCommandLine::Run:
        break;
    }

    if (!cmd.options.analyseCapturePath.isEmpty())
        return meterlog::AnalyseCaptureFile(cmd.options.analyseCapturePath, stdout, stderr);
    if (!cmd.options.decodePath.isEmpty())
        return meterlog::DecodeCaptureFile(cmd.options.decodePath, cmd.options.exportPath, stdout, stderr);
    if (!cmd.options.analysePath.isEmpty())
        return meterlog::AnalyseRecording(cmd.options.analysePath, cmd.options.stability, stdout, stderr);

    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, meterlog::g_signalFd) != 0) {
        std::fputs("meter-log: no se pueden atender las señales\n", stderr);
        return meterlog::ExitFailure;
    }
    meterlog::MeterLogger logger(cmd.options, stdout, stderr);
    QSocketNotifier signalNotifier(meterlog::g_signalFd[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &logger, [&logger] {
        char c;
        [[maybe_unused]] const ssize_t n = ::read(meterlog::g_signalFd[0], &c, 1);
        logger.stop();
    });
    struct sigaction sa {};
    sa.sa_handler = meterlog::onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    // A closed terminal or a session that ends: the same clean end, statistics included.
    ::sigaction(SIGHUP, &sa, nullptr);
    // A reader that goes away (`| head`) shows up as a failed write, which ends the run cleanly.
    std::signal(SIGPIPE, SIG_IGN);

    QObject::connect(&logger, &meterlog::MeterLogger::finished, &app, [](int code) { QCoreApplication::exit(code); });
    logger.start();
    return app.exec();
}
