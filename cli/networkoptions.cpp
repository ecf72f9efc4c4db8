/*
 * Declares the command-line options for the SCPI server and the MQTT discovery and turns what was
 * given into a NetworkOptions. The arguments go through normalise() first, then through a
 * QCommandLineParser that has the options() added, and read() finally checks the combinations and
 * fills the result. Errors come back as Spanish texts, an empty string meaning success.
 */
#include "cli/networkoptions.h"

#include <QCommandLineParser>
#include <QRegularExpression>

namespace meterlog {

NetworkParser::NetworkParser()
    : scpi(QStringLiteral("scpi"),
           QStringLiteral("Atiende órdenes SCPI por TCP (conexión directa, «socket» de VISA) en [DIRECCIÓN:]PUERTO; "
                          "sin dirección, solo en 127.0.0.1. Otra dirección deja medir y cambiar los ajustes del "
                          "aparato a cualquiera que llegue a ella, sin contraseña."),
           QStringLiteral("[DIRECCIÓN:]PUERTO")),
      announce(QStringLiteral("announce"),
               QStringLiteral("Anuncia el servidor SCPI por DNS-SD (_scpi-raw._tcp) a través de Avahi, si su demonio "
                              "está en marcha.")),
      discovery(QStringLiteral("mqtt-discovery"),
                QStringLiteral("Con --mqtt, publica al conectar la configuración de descubrimiento de Home Assistant "
                               "(retenida, un sensor por tipo de lectura) bajo homeassistant, u otro prefijo con "
                               "--mqtt-discovery=PREFIJO, y la disponibilidad («online»; «offline» como último deseo) "
                               "en el tema PREFIJO/PUERTO/estado de --mqtt.")),
      discoveryPrefix(QStringLiteral("mqtt-discovery-prefix"), QString(), QStringLiteral("PREFIJO")),
      discoveryRemove(QStringLiteral("mqtt-discovery-remove"),
                      QStringLiteral("Con --mqtt, borra la configuración de descubrimiento de este puerto del "
                                     "servidor y termina, sin abrir el puerto."))
{
    // Still parsed, but left out of the help, which describes only the --mqtt-discovery=PREFIJO
    // form that normalise() translates.
    discoveryPrefix.setFlags(QCommandLineOption::HiddenFromHelp);
}

QList<QCommandLineOption> NetworkParser::options() const
{
    return { scpi, announce, discovery, discoveryPrefix, discoveryRemove };
}

// Splits "--mqtt-discovery=ha/lab" into "--mqtt-discovery", "--mqtt-discovery-prefix" and
// "ha/lab", and copies other arguments unchanged. It has to run before parsing, because the
// discovery option is declared without a value.
QStringList NetworkParser::normalise(const QStringList &arguments)
{
    QStringList out;
    for (const QString &a : arguments) {
        static const QRegularExpression withPrefix(QStringLiteral("^--?mqtt-discovery=(.*)$"));
        const QRegularExpressionMatch m = withPrefix.match(a);
        // An empty prefix matches as well; it is passed on as an empty value and refused later by
        // read().
        if (m.hasMatch())
            out << QStringLiteral("--mqtt-discovery") << QStringLiteral("--mqtt-discovery-prefix") << m.captured(1);
        else
            out << a;
    }
    return out;
}

// Writes into out as it goes, so after an error out may be partly filled and should not be used.
QString NetworkParser::read(const QCommandLineParser &parser, bool mqttEnabled, NetworkOptions &out) const
{
    if (parser.isSet(scpi)) {
        out.scpi = true;
        if (const QString error = scpi::ParseListenAddress(parser.value(scpi), out.listen); !error.isEmpty())
            return QStringLiteral("--scpi: ") + error;
    }
    out.announce = parser.isSet(announce);
    if (out.announce && !out.scpi)
        return QStringLiteral("--announce solo vale con --scpi");
    out.discovery = parser.isSet(discovery);
    out.discoveryRemove = parser.isSet(discoveryRemove);
    // When both options are present without --mqtt, the message names --mqtt-discovery.
    if ((out.discovery || out.discoveryRemove) && !mqttEnabled)
        return QStringLiteral("--%1 solo vale con --mqtt").arg(out.discovery ? discovery.names().constFirst()
                                                                            : discoveryRemove.names().constFirst());
    // --mqtt-discovery=PREFIX may name where the configs to remove are.
    if (out.discoveryRemove)
        out.discovery = false;
    // Without the option the default prefix in out stays. A prefix given together with
    // --mqtt-discovery-remove is kept although discovery itself has just been switched off.
    if (parser.isSet(discoveryPrefix)) {
        out.discoveryPrefix = parser.value(discoveryPrefix);
        // One or more non-empty levels: "ha" and "ha/lab" pass, while "/ha", "ha/" and "ha//lab"
        // do not. "+" and "#" are wildcards for subscriptions, which MQTT forbids in a topic to
        // publish to.
        static const QRegularExpression topicLevels(QStringLiteral("^[^/+#\\s]+(/[^/+#\\s]+)*$"));
        if (!topicLevels.match(out.discoveryPrefix).hasMatch())
            return QStringLiteral("prefijo de descubrimiento «%1» no válido: niveles de tema sin «+», «#» ni blancos")
                .arg(out.discoveryPrefix);
    }
    return {};
}

} // namespace meterlog
