#include "cli/mqttpublisher.h"

#include "fileio/systemreason.h"
#include "measure/modeselect.h"

#include <QFile>

#include <mosquitto.h>

#include <cerrno>
#include <mutex>

namespace meterlog {

namespace {

// What the library hands over at once; the rest waits in our own queue, in order.
constexpr int kWindow = 16;
constexpr int kKeepAliveSeconds = 30;
constexpr int kReconnectDelayMaxSeconds = 2;
// A broker that takes longer than this to accept the first connection counts as not reachable.
constexpr int kFirstConnectMs = 15000;

void LibraryInit()
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

QByteArray JsonString(const QString &text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QStringLiteral("\\\""); break;
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += u'"';
    return out.toUtf8();
}

// Every text of the MQTT layer that reaches the user goes through these three: the library's
// error codes, the broker's refusals and the library's own log lines, in Spanish.
QString ConnackText(int rc)
{
    switch (rc) {
    case 1:
        return QStringLiteral("no admite la versión 3.1.1 del protocolo");
    case 2:
        return QStringLiteral("no admite el identificador de cliente");
    case 3:
        return QStringLiteral("el servicio no está disponible");
    case 4:
        return QStringLiteral("usuario o contraseña incorrectos");
    case 5:
        return QStringLiteral("no autorizado: compruebe el usuario y la contraseña");
    default:
        return QStringLiteral("código de rechazo %1").arg(rc);
    }
}

QString ErrorText(int rc)
{
    switch (rc) {
    case MOSQ_ERR_ERRNO:
        return fileio::SystemReason(errno);
    case MOSQ_ERR_NOMEM:
        return QStringLiteral("no queda memoria");
    case MOSQ_ERR_PROTOCOL:
        return QStringLiteral("error de protocolo");
    case MOSQ_ERR_INVAL:
        return QStringLiteral("parámetros no válidos");
    case MOSQ_ERR_NO_CONN:
        return QStringLiteral("sin conexión con el servidor");
    case MOSQ_ERR_CONN_REFUSED:
        return QStringLiteral("el servidor rechaza la conexión");
    case MOSQ_ERR_CONN_LOST:
        return QStringLiteral("se ha perdido la conexión");
    case MOSQ_ERR_TLS:
        return QStringLiteral("error de TLS");
    case MOSQ_ERR_TLS_HANDSHAKE:
        return QStringLiteral("falla el saludo TLS");
    case MOSQ_ERR_PAYLOAD_SIZE:
        return QStringLiteral("mensaje demasiado grande");
    case MOSQ_ERR_NOT_SUPPORTED:
        return QStringLiteral("no admitido");
    case MOSQ_ERR_AUTH:
        return QStringLiteral("autenticación rechazada");
    case MOSQ_ERR_ACL_DENIED:
        return QStringLiteral("acceso denegado");
    case MOSQ_ERR_EAI:
    case MOSQ_ERR_LOOKUP:
        return QStringLiteral("no se encuentra el nombre del servidor");
    case MOSQ_ERR_KEEPALIVE:
        return QStringLiteral("el servidor no ha contestado a tiempo");
    case MOSQ_ERR_TIMEOUT:
        return QStringLiteral("se ha agotado el tiempo");
    case MOSQ_ERR_MALFORMED_PACKET:
    case MOSQ_ERR_MALFORMED_UTF8:
        return QStringLiteral("paquete mal formado");
    default:
        return QStringLiteral("error %1 del cliente MQTT").arg(rc);
    }
}

// The library logs "Error: ..." with the system's reason or OpenSSL's.
QString LogText(QString text, const QString &host)
{
    if (text.startsWith(QLatin1String("Error: ")))
        text.remove(0, 7);
    if (text.contains(QLatin1String("certificate verify failed")))
        return QStringLiteral("no se puede verificar el certificado del servidor: no lo firma una autoridad de "
                              "confianza (compruebe --mqtt-cafile)");
    if (text.contains(QLatin1String("hostname verification failed"), Qt::CaseInsensitive)
        || text.contains(QLatin1String("host name verification failed"), Qt::CaseInsensitive))
        return QStringLiteral("el certificado del servidor no es para %1").arg(host);
    return fileio::InSpanish(text);
}

} // namespace

QByteArray ReadingJson(const measure::CsvReading &r)
{
    // The SI text is digits with an optional sign and point: a JSON number as it stands.
    const QByteArray valor = r.si.isValid() ? r.si.text.toLatin1() : QByteArrayLiteral("null");
    return "{\"hora\":" + JsonString(measure::CsvTimestamp(r.time)) + ",\"modo\":"
        + JsonString(measure::ModeName(r.modeCode)) + ",\"valor\":" + valor + ",\"unidad\":" + JsonString(r.si.unit)
        + ",\"lectura\":" + JsonString(r.displayText) + ",\"unidad_lectura\":" + JsonString(r.displayUnit) + "}";
}

MqttPublisher::MqttPublisher(const MqttTarget &target, const QString &port, FILE *err, QObject *parent)
    : QObject(parent),
      m_target(target),
      m_topicBase(target.prefix + u'/' + MqttPortLevel(port) + u'/'),
      m_err(err)
{
    m_firstConnectDeadline.setSingleShot(true);
    connect(&m_firstConnectDeadline, &QTimer::timeout, this, [this] {
        if (m_everConnected || m_failed)
            return;
        const QString detail = lastLibraryError();
        giveUp(QStringLiteral("no se puede conectar con el servidor %1: %2")
                   .arg(where(), detail.isEmpty() ? noAnswer(kFirstConnectMs) : detail));
    });
    m_finishDeadline.setSingleShot(true);
    connect(&m_finishDeadline, &QTimer::timeout, this, [this] {
        if (!m_drainedSent) {
            m_drainedSent = true;
            stopClient();
            Q_EMIT drained(qint64(m_queue.size()));
        }
    });
}

MqttPublisher::~MqttPublisher()
{
    stopClient();
}

QString MqttPublisher::noAnswer(int ms) const
{
    return QStringLiteral("no contesta a la petición de conexión MQTT (no envía CONNACK) en %1 s").arg(ms / 1000);
}

QString MqttPublisher::undeliveredReason()
{
    if (m_connected)
        return QStringLiteral("el servidor no ha confirmado su recepción a tiempo");
    const QString detail = lastLibraryError();
    if (!m_everConnected)
        return detail.isEmpty() ? QStringLiteral("el servidor no contesta a la petición de conexión MQTT (no envía "
                                                 "CONNACK)")
                                : QStringLiteral("no se ha podido conectar: %1").arg(detail);
    return detail.isEmpty() ? QStringLiteral("se había perdido la conexión")
                            : QStringLiteral("se había perdido la conexión: %1").arg(detail);
}

QString MqttPublisher::where() const
{
    return QStringLiteral("%1:%2").arg(m_target.host).arg(m_target.port);
}

void MqttPublisher::say(const QString &text)
{
    std::fputs((QStringLiteral("meter-log: MQTT: ") + text + u'\n').toLocal8Bit().constData(), m_err);
    std::fflush(m_err);
}

QString MqttPublisher::start()
{
    LibraryInit();
    QByteArray password;
    bool hasPassword = false;
    if (!m_target.passwordFile.isEmpty()) {
        QFile f(m_target.passwordFile);
        if (!f.open(QIODevice::ReadOnly))
            return QStringLiteral("no se puede leer la contraseña de %1: %2").arg(m_target.passwordFile, fileio::InSpanish(f.errorString()));
        password = f.readLine();
        while (password.endsWith('\n') || password.endsWith('\r'))
            password.chop(1);
        hasPassword = true;
    } else if (qEnvironmentVariableIsSet(kMqttPasswordVariable)) {
        password = qgetenv(kMqttPasswordVariable);
        hasPassword = true;
    }
    if (hasPassword && m_target.user.isEmpty())
        return QStringLiteral("hay contraseña para el servidor MQTT pero falta --mqtt-user");

    m_client = mosquitto_new(nullptr, true, this);
    if (!m_client)
        return QStringLiteral("no se puede crear el cliente MQTT");
    mosquitto_int_option(m_client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(m_client, &MqttPublisher::connectCallback);
    mosquitto_disconnect_callback_set(m_client, &MqttPublisher::disconnectCallback);
    mosquitto_publish_callback_set(m_client, &MqttPublisher::publishCallback);
    mosquitto_log_callback_set(m_client, &MqttPublisher::logCallback);
    // A broker back after a restart is found again within about 2 s.
    mosquitto_reconnect_delay_set(m_client, 1, kReconnectDelayMaxSeconds, false);
    if (!m_availability.isEmpty()) {
        const int rc = mosquitto_will_set(m_client, m_availability.constData(), int(kOffline.size()),
                                          kOffline.constData(), 1, true);
        if (rc != MOSQ_ERR_SUCCESS)
            return QStringLiteral("no se puede dejar el último deseo en %1: %2")
                .arg(QString::fromUtf8(m_availability), ErrorText(rc));
    }
    if (!m_target.user.isEmpty()) {
        const QByteArray user = m_target.user.toUtf8();
        mosquitto_username_pw_set(m_client, user.constData(), hasPassword ? password.constData() : nullptr);
    }
    password.fill('\0');
    if (m_target.tls) {
        // The broker's certificate and name are checked: against the given authorities, or the
        // system's store.
        const QByteArray caFile = QFile::encodeName(m_target.caFile);
        const int rc = m_target.caFile.isEmpty()
            ? mosquitto_tls_set(m_client, nullptr, "/etc/ssl/certs", nullptr, nullptr, nullptr)
            : mosquitto_tls_set(m_client, caFile.constData(), nullptr, nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS)
            return QStringLiteral("no se puede preparar TLS%1: %2")
                .arg(m_target.caFile.isEmpty() ? QString() : QStringLiteral(" con ") + m_target.caFile, ErrorText(rc));
    }
    const QByteArray host = m_target.host.toUtf8();
    int rc = mosquitto_connect_async(m_client, host.constData(), m_target.port, kKeepAliveSeconds);
    if (rc != MOSQ_ERR_SUCCESS) {
        QString reason = ErrorText(rc);
        if (const QString detail = lastLibraryError(); !detail.isEmpty())
            reason += QStringLiteral(" (%1)").arg(detail);
        return QStringLiteral("no se puede conectar con el servidor %1: %2").arg(where(), reason);
    }
    rc = mosquitto_loop_start(m_client);
    if (rc != MOSQ_ERR_SUCCESS)
        return QStringLiteral("no se puede arrancar el cliente MQTT: %1").arg(ErrorText(rc));
    m_threadStarted = true;
    m_firstConnectDeadline.start(kFirstConnectMs);
    return {};
}

void MqttPublisher::stopClient()
{
    if (!m_client)
        return;
    mosquitto_disconnect(m_client);
    if (m_threadStarted)
        mosquitto_loop_stop(m_client, false);
    m_threadStarted = false;
    mosquitto_destroy(m_client);
    m_client = nullptr;
    m_connected = false;
}

// The library's thread: nothing but a queued call into ours.
void MqttPublisher::connectCallback(mosquitto *, void *self, int rc)
{
    auto *p = static_cast<MqttPublisher *>(self);
    QMetaObject::invokeMethod(p, [p, rc] { p->onConnected(rc); }, Qt::QueuedConnection);
}

void MqttPublisher::disconnectCallback(mosquitto *, void *self, int rc)
{
    auto *p = static_cast<MqttPublisher *>(self);
    QMetaObject::invokeMethod(p, [p, rc] { p->onDisconnected(rc); }, Qt::QueuedConnection);
}

void MqttPublisher::publishCallback(mosquitto *, void *self, int mid)
{
    auto *p = static_cast<MqttPublisher *>(self);
    QMetaObject::invokeMethod(p, [p, mid] { p->onPublished(mid); }, Qt::QueuedConnection);
}

void MqttPublisher::logCallback(mosquitto *, void *self, int level, const char *text)
{
    if (!(level & MOSQ_LOG_ERR) || !text)
        return;
    auto *p = static_cast<MqttPublisher *>(self);
    const QString message = LogText(QString::fromUtf8(text), p->m_target.host);
    {
        const std::lock_guard<std::mutex> lock(p->m_errorLock);
        p->m_lastError = message;
    }
    QMetaObject::invokeMethod(p, [p, message] { p->onLibraryError(message); }, Qt::QueuedConnection);
}

QString MqttPublisher::lastLibraryError()
{
    const std::lock_guard<std::mutex> lock(m_errorLock);
    return m_lastError;
}

// Before the first connection an error (a certificate refused, say) means it will not come.
void MqttPublisher::onLibraryError(const QString &text)
{
    if (m_everConnected || m_failed || !m_client)
        return;
    giveUp(QStringLiteral("no se puede conectar con el servidor %1: %2").arg(where(), text));
}

void MqttPublisher::onConnected(int rc)
{
    if (m_failed || !m_client)
        return;
    if (rc != 0) {
        const QString message = QStringLiteral("el servidor MQTT %1 rechaza la conexión: %2").arg(where(), ConnackText(rc));
        giveUp(message);
        return;
    }
    if (m_everConnected) {
        QString text = QStringLiteral("de nuevo conectado a %1").arg(where());
        if (m_dropped > m_droppedReported)
            text += QStringLiteral("; %1 lecturas descartadas con la cola llena").arg(m_dropped - m_droppedReported);
        m_droppedReported = m_dropped;
        say(text);
    }
    m_everConnected = true;
    m_firstConnectDeadline.stop();
    m_connected = true;
    // Ahead of the readings that waited: the broker may have lost what we said before.
    QList<Message> first;
    if (!m_availability.isEmpty())
        first << Message { m_availability, kOnline, true, 0 };
    for (const MqttMessage &m : std::as_const(m_onConnect))
        first << Message { m.topic, m.payload, m.retain, 0 };
    m_queue.insert(m_queue.begin() + m_inFlight, first.cbegin(), first.cend());
    pump();
}

void MqttPublisher::onDisconnected(int rc)
{
    if (m_failed || !m_client)
        return;
    const bool wasConnected = m_connected;
    m_connected = false;
    if (!m_everConnected) {
        m_failed = true;
        const QString message = QStringLiteral("no se puede conectar con el servidor %1 (%2)")
                                    .arg(where(), ErrorText(rc));
        giveUp(message);
        return;
    }
    if (wasConnected && rc != 0)
        say(QStringLiteral("se ha perdido la conexión con %1; las lecturas esperan en la cola (hasta %2) y se "
                           "vuelve a intentar")
                .arg(where())
                .arg(m_target.queueLimit));
}

void MqttPublisher::giveUp(const QString &message)
{
    m_failed = true;
    stopClient();
    Q_EMIT failed(message);
    if (m_finishing && !m_drainedSent) {
        m_drainedSent = true;
        m_finishDeadline.stop();
        Q_EMIT drained(qint64(m_queue.size()));
    }
}

void MqttPublisher::onPublished(int mid)
{
    for (int i = 0; i < m_inFlight; ++i) {
        if (m_queue[size_t(i)].mid == mid) {
            m_queue.erase(m_queue.begin() + i);
            --m_inFlight;
            break;
        }
    }
    pump();
    checkDrained();
}

void MqttPublisher::enqueue(Message m)
{
    // Beyond the bound the oldest reading not yet with the library makes room.
    qsizetype waiting = qsizetype(m_queue.size()) - m_inFlight;
    while (waiting >= m_target.queueLimit && waiting > 0) {
        m_queue.erase(m_queue.begin() + m_inFlight);
        --waiting;
        ++m_dropped;
        if (!m_droppedSinceReport) {
            m_droppedSinceReport = true;
            say(QStringLiteral("la cola de %1 lecturas está llena: se descartan las más antiguas")
                    .arg(m_target.queueLimit));
        }
    }
    m_queue.push_back(std::move(m));
    pump();
}

void MqttPublisher::pump()
{
    if (!m_connected || !m_client)
        return;
    while (m_inFlight < kWindow && size_t(m_inFlight) < m_queue.size()) {
        Message &m = m_queue[size_t(m_inFlight)];
        int mid = 0;
        const int rc = mosquitto_publish(m_client, &mid, m.topic.constData(), int(m.payload.size()),
                                         m.payload.constData(), 1, m.retain);
        if (rc != MOSQ_ERR_SUCCESS) {
            // Not connected after all, or the library's own queue refuses: try again on the next
            // acknowledgement or connection.
            if (rc == MOSQ_ERR_NO_CONN) {
                // The library keeps a QoS 1 message it could not send yet and sends it once
                // connected; it counts as handed over.
                m.mid = mid;
                ++m_inFlight;
            }
            break;
        }
        m.mid = mid;
        ++m_inFlight;
    }
    if (m_queue.size() - size_t(m_inFlight) < size_t(m_target.queueLimit) / 2)
        m_droppedSinceReport = false;
}

void MqttPublisher::publishReading(const measure::CsvReading &reading)
{
    enqueue({ readingTopic().toUtf8(), ReadingJson(reading), false, 0 });
}

void MqttPublisher::publishStatistics(const QString &text)
{
    enqueue({ statisticsTopic().toUtf8(), text.toUtf8(), true, 0 });
}

void MqttPublisher::publish(const MqttMessage &message)
{
    enqueue({ message.topic, message.payload, message.retain, 0 });
}

void MqttPublisher::finish(int timeoutMs)
{
    // A clean end leaves no will behind: say it ourselves.
    if (!m_availability.isEmpty() && !m_failed && !m_finishing)
        enqueue({ m_availability, kOffline, true, 0 });
    m_finishing = true;
    if (m_failed) {
        m_drainedSent = true;
        QMetaObject::invokeMethod(this, [this] { Q_EMIT drained(qint64(m_queue.size())); }, Qt::QueuedConnection);
        return;
    }
    m_finishDeadline.start(timeoutMs);
    checkDrained();
}

void MqttPublisher::checkDrained()
{
    if (!m_finishing || m_drainedSent || !m_queue.empty())
        return;
    m_drainedSent = true;
    m_finishDeadline.stop();
    stopClient();
    QMetaObject::invokeMethod(this, [this] { Q_EMIT drained(0); }, Qt::QueuedConnection);
}

} // namespace meterlog
