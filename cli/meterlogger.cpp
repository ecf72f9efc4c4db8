#include "cli/meterlogger.h"

#include "cli/influxline.h"
#include "cli/mqttdiscovery.h"
#include "cli/stabilityreport.h"
#include "fileio/systemreason.h"

#include "analyser/capture.h"
#include "link/portnames.h"
#include "link/wirecodec.h"
#include "measure/modeselect.h"
#include "measure/reading.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>

#include <cerrno>
#include <cmath>

namespace meterlog {

namespace {

// A reading takes a tenth of a second or so; this much silence is worth a word.
constexpr std::chrono::seconds kQuietNote {2};
constexpr int kQuietNoteMs = 2000;

QString Seconds(qint64 ms)
{
    return QString::number(ms / 1000.0);
}

void PrintLine(FILE *f, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), f);
    std::fputc('\n', f);
    std::fflush(f);
}

} // namespace

MeterLogger::MeterLogger(const LoggerOptions &options, FILE *out, FILE *err, QObject *parent)
    : QObject(parent), m_options(options), m_out(out), m_err(err)
{
    m_session.setPortNumber(options.portNumber);
    m_link.CommPortDriver.setDevicePath(options.devicePath);
    // Straight from the link: the run that ends with the loss reads the reason.
    connect(&m_link, &meterlink::SerialLink::portLost, this, [this](const QString &reason) { m_lostReason = reason; });
    connect(&m_session, &instrument::Session::openFailed, this, &MeterLogger::reportOpenFailure);
    connect(&m_session, &instrument::Session::readingReceived, this, &MeterLogger::takeReading);
    connect(&m_session, &instrument::Session::readingAcknowledged, this, &MeterLogger::logReading);
    connect(&m_session, &instrument::Session::configurationReceived, this, &MeterLogger::applyConfiguration);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &MeterLogger::stop);
    if (options.outlet.reconnect)
        m_reconnect = std::make_unique<PortReconnect>(options.port, err);
    m_quiet.setSingleShot(true);
    connect(&m_quiet, &QTimer::timeout, this, [this] {
        // A note that the run goes on waiting makes no sense right before it gives up.
        if (m_options.timeoutMs > 0 && m_timeout.isActive() && m_timeout.remainingTime() < 2 * kQuietNoteMs)
            return;
        m_quietNoted = true;
        PrintLine(m_err, QStringLiteral("meter-log: el frecuencímetro no responde por %1 desde hace %2 s; se sigue "
                                        "esperando%3")
                             .arg(deviceText())
                             .arg(kQuietNote.count())
                             .arg(m_options.timeoutMs > 0
                                      ? QStringLiteral(" hasta %1 s").arg(Seconds(m_options.timeoutMs))
                                      : QString()));
    });
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] { fail(ExitFailure, silenceMessage(m_options.timeoutMs)); });
    connect(&m_link.CommPortDriver, &::CommPortDriver::ReceiveData, this, &MeterLogger::heard);
}

// Where the port leads before it is opened.
QString MeterLogger::portDevice() const
{
    return m_options.devicePath.isEmpty() ? meterlink::DeviceForPort(m_options.portNumber, QDir::currentPath())
                                          : m_options.devicePath;
}

// The one message of a run that got no reading in time, whether --timeout or the run's end
// said so.
QString MeterLogger::silenceMessage(qint64 waitedMs) const
{
    return QStringLiteral("%1 por %2 en %3 s. Compruebe que el frecuencímetro está encendido, que el cable está "
                          "conectado y que %4 es su puerto.")
        .arg(m_heardAny ? QStringLiteral("no ha llegado ninguna lectura")
                        : QStringLiteral("el frecuencímetro no ha respondido"),
             deviceText(), Seconds(waitedMs), m_options.port);
}

QString MeterLogger::deviceText() const
{
    const QString device = m_link.CommPortDriver.device();
    return device.isEmpty() || device == m_options.port ? m_options.port
                                                        : QStringLiteral("%1 (%2)").arg(m_options.port, device);
}

void MeterLogger::heard()
{
    m_quietNoted = false;
    m_quiet.start(kQuietNote);
    if (!std::exchange(m_heardAny, true))
        armTimeout(); // from the first answer on
}

void MeterLogger::readingArrived()
{
    armTimeout();
}

void MeterLogger::armTimeout()
{
    if (m_options.timeoutMs > 0)
        m_timeout.start(std::chrono::milliseconds(m_options.timeoutMs));
}

MeterLogger::~MeterLogger() = default;

void MeterLogger::start()
{
    m_clock.start();
    if (!openOutput()) {
        finish();
        return;
    }
    if (m_options.outlet.mqtt.enabled) {
        m_mqtt = std::make_unique<MqttPublisher>(m_options.outlet.mqtt, m_options.port, m_err);
        connect(m_mqtt.get(), &MqttPublisher::failed, this,
                [this](const QString &message) { fail(ExitFailure, QStringLiteral("MQTT: ") + message); });
        const NetworkOptions &net = m_options.network;
        const DiscoveryTarget discovery { net.discoveryPrefix, m_mqtt->topicBase(),
                                          StablePortName(m_options.port, portDevice()),
                                          m_options.port, QCoreApplication::applicationVersion() };
        if (net.discovery) {
            m_mqtt->setAvailability(AvailabilityTopic(m_mqtt->topicBase()));
            m_mqtt->setOnConnect(DiscoveryConfigs(discovery));
        }
        if (net.discoveryRemove) {
            // Only the broker is needed: the configs and the availability go, nothing is logged.
            for (const MqttMessage &m : DiscoveryConfigs(discovery, true))
                m_mqtt->publish(m);
            m_mqtt->publish({ AvailabilityTopic(m_mqtt->topicBase()).toUtf8(), {}, true });
            if (const QString error = m_mqtt->start(); !error.isEmpty())
                fail(ExitFailure, QStringLiteral("MQTT: ") + error);
            m_recorder.stop();
            m_lineFile.stop();
            finish();
            return;
        }
        if (const QString error = m_mqtt->start(); !error.isEmpty()) {
            fail(ExitFailure, QStringLiteral("MQTT: ") + error);
            m_recorder.stop();
            m_lineFile.stop();
            finish();
            return;
        }
    }
    if (!startNetwork()) {
        m_recorder.stop();
        m_lineFile.stop();
        finish();
        return;
    }
    if (m_options.durationMs > 0)
        m_deadline.start(std::chrono::milliseconds(m_options.durationMs));
    m_quiet.start(kQuietNote);
    armTimeout();
    m_link.start(run());
}

void MeterLogger::stop()
{
    m_stopAsked = true;
    m_link.setStopRequested(true);
    if (m_reconnect)
        m_reconnect->cancel();
}

bool MeterLogger::startNetwork()
{
    const NetworkOptions &net = m_options.network;
    if (!net.scpi)
        return true;
    // No pages here: mode 64 is the L/C meter's text, as in the CSV.
    m_scpiLink = std::make_unique<scpi::LoopLink>(m_session, StablePortName(m_options.port, portDevice()));
    m_scpi = std::make_unique<scpi::Server>(*m_scpiLink, QCoreApplication::applicationVersion());
    connect(m_scpi.get(), &scpi::Server::note, this, [this](const QString &text) { PrintLine(m_err, QStringLiteral("meter-log: ") + text); });
    if (const QString error = m_scpi->listen(net.listen.address, net.listen.port); !error.isEmpty()) {
        fail(ExitFailure, QStringLiteral("SCPI: ") + error);
        return false;
    }
    PrintLine(m_err, QStringLiteral("meter-log: SCPI: servidor en %1:%2%3")
                         .arg(net.listen.address.protocol() == QAbstractSocket::IPv6Protocol
                                  ? QStringLiteral("[%1]").arg(net.listen.address.toString())
                                  : net.listen.address.toString())
                         .arg(m_scpi->port())
                         .arg(net.listen.address.isLoopback() ? QString()
                                                              : QStringLiteral(" (abierto a la red, sin contraseña)")));
    if (net.announce) {
        m_announce = std::make_unique<ServiceAnnounce>();
        connect(m_announce.get(), &ServiceAnnounce::failed, this, [this](const QString &reason) {
            PrintLine(m_err, QStringLiteral("meter-log: SCPI: no se puede anunciar el servidor por DNS-SD: %1; "
                                            "sigue atendiendo en el puerto %2")
                                 .arg(reason)
                                 .arg(m_scpi->port()));
        });
        connect(m_announce.get(), &ServiceAnnounce::announced, this, [this] {
            PrintLine(m_err, QStringLiteral("meter-log: SCPI: anunciado por DNS-SD como _scpi-raw._tcp"));
        });
        m_announce->start(QStringLiteral("Frecuencímetro %1").arg(m_options.port.section(u'/', -1)), m_scpi->port());
    }
    return true;
}

meterlink::Task<void> MeterLogger::run()
{
    m_session.start();
    co_await meterlink::SerialLink::FinishAwaiter(m_link.currentRun());
    if (m_scpiLink)
        m_scpiLink->runEnded(QStringLiteral("el registro del frecuencímetro ha terminado"));
    while (waitForPortAfterRun()) {
        // Waiting for the device is not the instrument being silent.
        m_quiet.stop();
        m_timeout.stop();
        co_await m_reconnect->deviceBack();
        if (m_stopAsked)
            break;
        prepareRunAfterReturn();
        m_quiet.start(kQuietNote);
        armTimeout();
        if (m_scpiLink)
            m_scpiLink->runStarting();
        m_session.start();
        co_await meterlink::SerialLink::FinishAwaiter(m_link.currentRun());
        if (m_scpiLink)
            m_scpiLink->runEnded(QStringLiteral("se ha perdido el frecuencímetro"));
    }
    m_deadline.stop();
    m_quiet.stop();
    m_timeout.stop();
    const bool lost = !m_lostReason.isEmpty();
    const QString device = m_link.CommPortDriver.device();
    m_link.CommPortDriver.close();
    if (lost && m_exitCode == ExitOk) {
        fail(ExitFailure, QStringLiteral("se ha perdido el puerto de comunicación: %1 (%2) ya no responde (%3). "
                                         "Compruebe el cable o el adaptador USB.")
                              .arg(m_options.port, device, m_lostReason));
    }
    // A run that logged nothing has not done its job, however it ended, unless its reader left
    // first (`| head -1` takes the header alone).
    if (m_written == 0 && m_exitCode == ExitOk && !m_readerGone)
        fail(ExitFailure, silenceMessage((m_clock.elapsed() + 50) / 100 * 100));
    if (m_options.stats)
        printStatistics();
    m_recorder.stop();
    m_lineFile.stop();
    m_stdout.close();
    finish();
}

// With --reconnect a run that had reached the instrument and ended without being asked to (the
// port lost, the instrument silent, a reopened port that does not answer yet) waits for the
// device to come back instead of ending.
bool MeterLogger::waitForPortAfterRun()
{
    if (!m_reconnect || m_stopAsked || m_exitCode != ExitOk || !m_everConfigured)
        return false;
    const QString device = m_link.CommPortDriver.device();
    m_link.CommPortDriver.close();
    // A reading shown but not acknowledged is never written.
    m_hasPending = false;
    if (!m_lostReason.isEmpty()) {
        m_reconnect->lost(device, m_lostReason);
        m_lostReason.clear();
        // The same path, even where a COMn link vanished with the device.
        if (!device.isEmpty())
            m_link.CommPortDriver.setDevicePath(device);
    } else if (!m_reconnect->isRecovering()) {
        m_reconnect->lost(device, QStringLiteral("el frecuencímetro no responde"));
    } else {
        m_reconnect->attemptFailed(QStringLiteral("no contesta al saludo"));
    }
    return true;
}

// The same settings as before: the instrument may have been switched off in between.
void MeterLogger::prepareRunAfterReturn()
{
    m_configured = false;
    m_link.setStopRequested(false);
}

// Always from the event loop: a port that fails to open ends the run inside start(). MQTT
// readings still queued are given a moment to reach the broker.
void MeterLogger::finish()
{
    if (m_mqtt && !m_mqttDrained) {
        m_mqttDrained = true;
        connect(m_mqtt.get(), &MqttPublisher::drained, this, [this](qint64 undelivered) {
            if (m_mqtt->dropped() > 0)
                PrintLine(m_err, QStringLiteral("meter-log: MQTT: %1 lecturas descartadas en total con la cola llena")
                                     .arg(m_mqtt->dropped()));
            if (undelivered > 0) {
                if (m_exitCode == ExitOk)
                    m_exitCode = ExitFailure;
                PrintLine(m_err, QStringLiteral("meter-log: MQTT: %1 mensajes sin entregar al servidor %2:%3: %4")
                                     .arg(undelivered)
                                     .arg(m_options.outlet.mqtt.host)
                                     .arg(m_options.outlet.mqtt.port)
                                     .arg(m_mqtt->undeliveredReason()));
            }
            finish();
        });
        m_mqtt->finish(10000);
        return;
    }
    QMetaObject::invokeMethod(this, [this] { Q_EMIT finished(m_exitCode); }, Qt::QueuedConnection);
}

void MeterLogger::fail(int exitCode, const QString &message)
{
    if (m_exitCode == ExitOk)
        m_exitCode = exitCode;
    PrintLine(m_err, QStringLiteral("meter-log: ") + message);
    stop();
}

bool MeterLogger::openOutput()
{
    const bool influx = m_options.outlet.format == OutputFormat::Influx;
    if (influx)
        m_options.header = false; // the line protocol has none
    if (influx && !m_options.outputPath.isEmpty()) {
        const fileio::WriteResult started = m_lineFile.start(m_options.outputPath);
        if (!started.ok)
            fail(ExitFailure, QStringLiteral("no se puede escribir en %1: %2").arg(m_options.outputPath, started.error));
        return started.ok;
    }
    if (m_options.outputPath.isEmpty()) {
        // Through the descriptor, unbuffered: every line is out before the next reading.
        if (!m_stdout.open(fileno(m_out), QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            fail(ExitFailure, QStringLiteral("no se puede escribir en la salida estándar"));
            return false;
        }
        m_headerPending = m_options.header;
        return true;
    }
    // The window's recorder: the same bytes, a header only at the start of the file.
    const fileio::WriteResult started = m_recorder.start(m_options.outputPath, m_options.header);
    if (!started.ok)
        fail(ExitFailure, QStringLiteral("no se puede escribir en %1: %2").arg(m_options.outputPath, started.error));
    return started.ok;
}

bool MeterLogger::writeLine(const QString &line)
{
    if (m_lineFile.isOpen()) {
        const fileio::WriteResult written = m_lineFile.append(line);
        if (!written.ok)
            fail(ExitFailure, QStringLiteral("no se puede escribir en %1: %2").arg(m_options.outputPath, written.error));
        return written.ok;
    }
    if (!m_options.outputPath.isEmpty()) {
        const fileio::WriteResult written = m_recorder.append(line);
        if (!written.ok)
            fail(ExitFailure, QStringLiteral("no se puede escribir en %1: %2").arg(m_options.outputPath, written.error));
        return written.ok;
    }
    // A terminal or a pipe gets its own encoding and line ends.
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    errno = 0;
    if (m_stdout.write(bytes) == bytes.size())
        return true;
    if (errno == EPIPE) {
        // The reader has gone (`| head`): that ends the run like --count would.
        m_readerGone = true;
        stop();
        return false;
    }
    fail(ExitFailure, QStringLiteral("no se puede escribir en la salida estándar: %1").arg(fileio::InSpanish(m_stdout.errorString())));
    return false;
}

void MeterLogger::reportOpenFailure(const QString &detail)
{
    if (m_reconnect && m_reconnect->isRecovering()) {
        m_reconnect->attemptFailed(detail);
        return;
    }
    fail(ExitFailure, QStringLiteral("No se puede activar el puerto de comunicación %1. %2").arg(m_options.port, detail));
}

void MeterLogger::applyConfiguration()
{
    // A mode byte above 128 counts as that value minus 128; readings count under the mode the
    // instrument reports.
    const MeterState &state = m_session.state();
    m_session.followMode(measure::ReduceModeCode(state.ModeCode));
    if (m_configured)
        return; // a change made at the instrument itself: follow it
    m_configured = true;
    m_everConfigured = true;
    if (m_reconnect)
        m_reconnect->linkUp();

    InstrumentCodes codes { state.ModeCode, state.ResolutionCode, state.InputCode };
    const QString refused = ApplySettingsRequest(codes, m_options.settings);
    if (!refused.isEmpty()) {
        fail(ExitUsage, refused);
        return;
    }
    // A server's clients may want the analyser, or take the instrument out of it.
    if (codes.mode == wire::kModeAnalyser && !m_scpiLink) {
        fail(ExitUsage, QStringLiteral("el frecuencímetro está en el modo «Analiz.», que no da lecturas; elija otro con --mode"));
        return;
    }
    if (!m_options.settings.isEmpty())
        m_session.requestSettings(codes.mode, codes.resolution, codes.input);
    // Only once the instrument has answered: a port that fails leaves no output behind.
    if (m_headerPending) {
        m_headerPending = false;
        writeLine(measure::CsvHeader());
    }
}

void MeterLogger::takeReading(const measure::ShownReading &reading)
{
    m_hasPending = false;
    // No pages here: mode 64 is the L/C meter's text.
    const measure::ShownReading r = reading.shownAs(true);
    if (!r.seen())
        return;
    m_pending = r.csv(QDateTime::currentDateTime());
    m_pendingSeconds = m_clock.nsecsElapsed() / 1e9; // the statistics' clock never jumps
    m_pendingResolution = r.resolutionCode;
    m_hasPending = true;
}

void MeterLogger::logReading()
{
    if (!m_hasPending || (m_options.count > 0 && m_written >= m_options.count))
        return;
    m_hasPending = false;
    const bool influx = m_options.outlet.format == OutputFormat::Influx;
    if (!writeLine(influx ? InfluxLine(m_options.port, m_pending) : measure::CsvLine(m_pending)))
        return;
    if (m_mqtt) {
        m_mqtt->publishReading(m_pending);
        if (m_options.network.discovery) {
            if (const std::optional<MqttMessage> state = DiscoveryState(m_mqtt->topicBase(), m_pending))
                m_mqtt->publish(*state);
        }
    }
    ++m_written;
    readingArrived();
    if (m_pending.si.isValid()) {
        m_stats.add(m_pendingSeconds, m_pending.si.value, m_pending.modeCode, m_pendingResolution);
        m_statsUnit = m_pending.si.unit;
    }
    if (m_options.count > 0 && m_written >= m_options.count)
        stop();
}

void MeterLogger::printStatistics()
{
    FILE *f = m_options.outputPath.isEmpty() ? m_err : m_out;
    QStringList lines = StatisticsLines(m_stats, m_statsUnit, m_options.stability);
    lines << QStringLiteral("tramas desalineadas: %1").arg(m_session.misalignedFrames())
          << QStringLiteral("respuestas fuera de plazo: %1").arg(m_session.missedReplies());
    for (const QString &line : lines)
        PrintLine(f, line);
    if (m_mqtt)
        m_mqtt->publishStatistics(lines.join(u'\n'));
}

} // namespace meterlog
