#pragma once

#include "measure/csvline.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Home Assistant's MQTT discovery for meter-log: one sensor per kind of reading, each with its
// own state topic (the plain SI number), a device block that groups them, and an availability
// topic that the broker sets to "offline" through the client's last will.
namespace meterlog {

struct MqttMessage
{
    QByteArray topic;
    QByteArray payload;
    bool retain = false;
};

struct DiscoverySensor
{
    QString key;         // object id and the state topic's last level
    QString name;
    QString siUnit;      // the SiValue unit whose readings it takes
    QString unit;        // unit_of_measurement
    QString deviceClass; // empty: none
    QString stateClass;
};
const QList<DiscoverySensor> &DiscoverySensors();

inline const QByteArray kOnline = QByteArrayLiteral("online");
inline const QByteArray kOffline = QByteArrayLiteral("offline");

// topicBase is the publisher's "PREFIX/PORT/".
QString AvailabilityTopic(const QString &topicBase);

// The port's name that stays when the device is plugged elsewhere: the /dev/serial/by-id link
// that leads to the device, else the port as given; characters outside [A-Za-z0-9_-] as '_'.
QString StablePortName(const QString &port, const QString &devicePath);

struct DiscoveryTarget
{
    QString discoveryPrefix; // "homeassistant"
    QString topicBase;       // "PREFIX/PORT/"
    QString stableName;
    QString port;            // as given, for the device's name
    QString version;
};

// The retained config message of every sensor; with remove, the same topics with empty payloads,
// which take them off again.
QList<MqttMessage> DiscoveryConfigs(const DiscoveryTarget &target, bool remove = false);

// The state message of a reading, when a sensor takes it.
std::optional<MqttMessage> DiscoveryState(const QString &topicBase, const measure::CsvReading &reading);

} // namespace meterlog
