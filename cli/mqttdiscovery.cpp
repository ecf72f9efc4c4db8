/*
 * Turns the counter's readings into MQTT messages that Home Assistant can discover. One static
 * sensor table drives both halves: DiscoveryConfigs builds a retained config per sensor, and
 * DiscoveryState picks the sensor for a reading by its unit. Both join the topic base and the
 * sensor's key, so states arrive where the configs point. The stable port name identifies the
 * instrument in the config topics and ids.
 */
#include "cli/mqttdiscovery.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace meterlog {

namespace {

// Replaces one character at a time, so different names can come out equal: "a.b" and "a b" both
// give "a_b". Slashes and MQTT wildcards go too, which keeps the result a single topic level.
QString Sanitised(const QString &text)
{
    QString out;
    for (const QChar c : text)
        out += (c.isLetterOrNumber() && c.unicode() < 128) || c == u'_' || c == u'-' ? c : QChar(u'_');
    return out;
}

QString NodeId(const QString &stableName)
{
    return QStringLiteral("frecuencimetro_") + Sanitised(stableName);
}

} // namespace

// A key is part of the config topic, the unique_id and the state topic, so renaming one leaves the
// old retained config behind at the broker.
const QList<DiscoverySensor> &DiscoverySensors()
{
    // Units and classes from Home Assistant's sensor schema: frequency in Hz, duration in s; the
    // counter only grows until it is reset, which total_increasing takes as a new cycle.
    static const QList<DiscoverySensor> sensors {
        { QStringLiteral("frecuencia"), QStringLiteral("Frecuencia"), QStringLiteral("Hz"), QStringLiteral("Hz"),
          QStringLiteral("frequency"), QStringLiteral("measurement") },
        { QStringLiteral("periodo"), QStringLiteral("Periodo"), QStringLiteral("s"), QStringLiteral("s"),
          QStringLiteral("duration"), QStringLiteral("measurement") },
        { QStringLiteral("contador"), QStringLiteral("Contador"), QStringLiteral("pulses"), QStringLiteral("pulsos"),
          QString(), QStringLiteral("total_increasing") },
        { QStringLiteral("tacometro"), QStringLiteral("Tacómetro"), QStringLiteral("rpm"), QStringLiteral("rpm"),
          QString(), QStringLiteral("measurement") },
        { QStringLiteral("capacidad"), QStringLiteral("Capacidad"), QStringLiteral("F"), QStringLiteral("F"),
          QString(), QStringLiteral("measurement") },
        { QStringLiteral("inductancia"), QStringLiteral("Inductancia"), QStringLiteral("H"), QStringLiteral("H"),
          QString(), QStringLiteral("measurement") },
    };
    return sensors;
}

// No separator is added: the base must already end in one, and no sensor key may be "estado".
QString AvailabilityTopic(const QString &topicBase)
{
    return topicBase + QStringLiteral("estado");
}

QString StablePortName(const QString &port, const QString &devicePath)
{
    // Empty when the path does not exist; the name then comes from the port alone, "/dev/ttyUSB0"
    // giving "ttyUSB0".
    const QString device = QFileInfo(devicePath).canonicalFilePath();
    if (!device.isEmpty()) {
        const QDir byId(QStringLiteral("/dev/serial/by-id"));
        // These entries are links to character devices, which QDir lists only with System.
        for (const QFileInfo &link : byId.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
            if (link.canonicalFilePath() == device)
                return Sanitised(link.fileName());
        }
    }
    return Sanitised(port.section(u'/', -1));
}

QList<MqttMessage> DiscoveryConfigs(const DiscoveryTarget &t, bool remove)
{
    const QString node = NodeId(t.stableName);
    const QJsonObject device {
        { QStringLiteral("identifiers"), QJsonArray { node } },
        { QStringLiteral("name"), QStringLiteral("Frecuencímetro %1").arg(t.port.section(u'/', -1)) },
        { QStringLiteral("model"), QStringLiteral("Frecuencímetro por puerto serie") },
        { QStringLiteral("sw_version"), t.version },
    };
    QList<MqttMessage> out;
    for (const DiscoverySensor &s : DiscoverySensors()) {
        MqttMessage m;
        m.topic = QStringLiteral("%1/sensor/%2/%3/config").arg(t.discoveryPrefix, node, s.key).toUtf8();
        m.retain = true;
        // An empty retained payload makes the broker drop the stored config, so removal must build
        // exactly the topics that were announced.
        if (!remove) {
            QJsonObject config {
                { QStringLiteral("name"), s.name },
                { QStringLiteral("unique_id"), node + u'_' + s.key },
                { QStringLiteral("state_topic"), t.topicBase + s.key },
                { QStringLiteral("unit_of_measurement"), s.unit },
                { QStringLiteral("state_class"), s.stateClass },
                { QStringLiteral("availability_topic"), AvailabilityTopic(t.topicBase) },
                { QStringLiteral("payload_available"), QString::fromLatin1(kOnline) },
                { QStringLiteral("payload_not_available"), QString::fromLatin1(kOffline) },
                { QStringLiteral("device"), device },
                { QStringLiteral("origin"), QJsonObject { { QStringLiteral("name"), QStringLiteral("meter-log") },
                                                          { QStringLiteral("sw_version"), t.version } } },
            };
            // Left out rather than sent empty, since an empty string is not a valid class.
            if (!s.deviceClass.isEmpty())
                config.insert(QStringLiteral("device_class"), s.deviceClass);
            m.payload = QJsonDocument(config).toJson(QJsonDocument::Compact);
        }
        out << m;
    }
    return out;
}

std::optional<MqttMessage> DiscoveryState(const QString &topicBase, const measure::CsvReading &reading)
{
    if (!reading.si.isValid())
        return std::nullopt;
    for (const DiscoverySensor &s : DiscoverySensors()) {
        // Matches siUnit, not the advertised unit: the two differ for the counter. The message is
        // not retained, so a late subscriber waits for the next reading.
        if (s.siUnit == reading.si.unit)
            return MqttMessage { (topicBase + s.key).toUtf8(), reading.si.text.toLatin1(), false };
    }
    return std::nullopt;
}

} // namespace meterlog
