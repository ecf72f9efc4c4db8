#pragma once

#include "scpi/server.h"

#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <QStringList>

class QCommandLineParser;

// meter-log's network services: the SCPI server, its DNS-SD announcement and Home Assistant's
// MQTT discovery.
namespace meterlog {

struct NetworkOptions
{
    bool scpi = false;
    scpi::ListenAddress listen;
    bool announce = false;
    bool discovery = false;
    QString discoveryPrefix = QStringLiteral("homeassistant");
    bool discoveryRemove = false;
};

struct NetworkParser
{
    NetworkParser();
    QList<QCommandLineOption> options() const;
    // mqttEnabled: --mqtt was given, which discovery needs.
    QString read(const QCommandLineParser &parser, bool mqttEnabled, NetworkOptions &out) const;
    // "--mqtt-discovery=PREFIX" becomes the hidden option with its value, so that the prefix
    // may be left out without taking the port for it.
    static QStringList normalise(const QStringList &arguments);

    QCommandLineOption scpi;
    QCommandLineOption announce;
    QCommandLineOption discovery;
    QCommandLineOption discoveryPrefix;
    QCommandLineOption discoveryRemove;
};

} // namespace meterlog
