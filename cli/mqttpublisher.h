#pragma once

#include "cli/mqttdiscovery.h"
#include "cli/outletoptions.h"
#include "measure/csvline.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <cstdio>
#include <deque>
#include <mutex>

struct mosquitto;

namespace meterlog {

// One reading as the JSON object published to PREFIX/PORT/lectura: the CSV's columns as keys
// and its texts as values, "valor" as a number (every digit of the CSV's text) or null.
QByteArray ReadingJson(const measure::CsvReading &reading);

// Publishes readings to an MQTT broker, QoS 1, in order. libmosquitto runs its network loop in
// its own thread (mosquitto_loop_start), which also reconnects when the broker goes away; its
// callbacks come back to this object's thread as queued calls, so the state below is only ever
// touched there. Readings wait in a bounded queue of their own until the broker acknowledges
// them; only a window of them is handed to the library at a time, which resends those itself
// after a reconnection.
class MqttPublisher : public QObject
{
    Q_OBJECT
public:
    MqttPublisher(const MqttTarget &target, const QString &port, FILE *err, QObject *parent = nullptr);
    ~MqttPublisher() override;

    // Reads the password and starts connecting; returns why it cannot, or an empty string.
    QString start();
    void publishReading(const measure::CsvReading &reading);
    void publishStatistics(const QString &text);
    void publish(const MqttMessage &message);
    // Before start(): the topic the broker sets to "offline" when this client vanishes (its last
    // will), "online" on every connection and "offline" at a clean end; and messages that go out
    // on every connection before the readings waiting (discovery configs).
    void setAvailability(const QString &topic) { m_availability = topic.toUtf8(); }
    void setOnConnect(const QList<MqttMessage> &messages) { m_onConnect = messages; }
    // Waits (up to timeoutMs) for the broker to acknowledge what is queued, then disconnects
    // and emits drained() with the count left undelivered.
    void finish(int timeoutMs);

    QString topicBase() const { return m_topicBase; }
    QString readingTopic() const { return m_topicBase + QStringLiteral("lectura"); }
    QString statisticsTopic() const { return m_topicBase + QStringLiteral("estadistica"); }
    qint64 dropped() const { return m_dropped; }
    // Why messages are still undelivered at the end: not connected (and what the library last
    // said), or the broker not acknowledging.
    QString undeliveredReason();

Q_SIGNALS:
    // The broker refused the login, or could not be reached at all at the start.
    void failed(const QString &message);
    void drained(qint64 undelivered);

private:
    struct Message
    {
        QByteArray topic;
        QByteArray payload;
        bool retain = false;
        int mid = 0; // handed to the library and awaiting its acknowledgement
    };

    void enqueue(Message m);
    void pump();
    void onConnected(int rc);
    void onDisconnected(int rc);
    void onPublished(int mid);
    void checkDrained();
    void giveUp(const QString &message);
    void stopClient();
    void say(const QString &text);
    QString where() const;
    QString noAnswer(int ms) const;

    static void connectCallback(mosquitto *, void *self, int rc);
    static void disconnectCallback(mosquitto *, void *self, int rc);
    static void publishCallback(mosquitto *, void *self, int mid);
    static void logCallback(mosquitto *, void *self, int level, const char *text);
    void onLibraryError(const QString &text);
    QString lastLibraryError();

    MqttTarget m_target;
    QString m_topicBase;
    QByteArray m_availability;
    QList<MqttMessage> m_onConnect;
    FILE *m_err;
    mosquitto *m_client = nullptr;
    bool m_threadStarted = false;
    bool m_connected = false;
    bool m_everConnected = false;
    bool m_failed = false;
    bool m_finishing = false;
    bool m_drainedSent = false;
    bool m_droppedSinceReport = false;
    std::deque<Message> m_queue; // in order; the first m_inFlight ones are with the library
    int m_inFlight = 0;
    qint64 m_dropped = 0;
    qint64 m_droppedReported = 0;
    QTimer m_finishDeadline;
    QTimer m_firstConnectDeadline;
    std::mutex m_errorLock; // the library's thread writes the last error it logged
    QString m_lastError;
};

} // namespace meterlog
