#include "cli/loggeroptions.h"

#include <QTest>

using meterlog::InstrumentCodes;
using meterlog::SettingsRequest;

class TestLoggerOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void names_data();
    void names();
    void settingsRequest_data();
    void settingsRequest();
    void refusedRequest_data();
    void refusedRequest();
    void outletOptions_data();
    void outletOptions();
    void mqttPortLevel_data();
    void mqttPortLevel();
    void networkOptions_data();
    void networkOptions();
};

void TestLoggerOptions::names_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("code");

    QTest::newRow("mode as the tab shows it") << "mode" << "Gen. frec." << 16;
    QTest::newRow("mode without dots, blanks or case") << "mode" << "genpwm" << 32;
    QTest::newRow("mode without its accent") << "mode" << "tacometro" << 8;
    QTest::newRow("mode L/C meter") << "mode" << "L/C meter" << 64;
    // The names meter-log and the recordings print, as printed and as typed on a plain keyboard.
    QTest::newRow("mode Frecuencímetro") << "mode" << "Frecuencímetro" << 1;
    QTest::newRow("mode frecuencimetro") << "mode" << "frecuencimetro" << 1;
    QTest::newRow("mode PERIODO") << "mode" << "PERIODO" << 2;
    QTest::newRow("mode Generador de frecuencia") << "mode" << "Generador de frecuencia" << 16;
    QTest::newRow("mode generador pwm") << "mode" << "generador pwm" << 32;
    QTest::newRow("mode Analizador") << "mode" << "Analizador" << 128;
    QTest::newRow("mode a prefix is no name") << "mode" << "Frec" << 0;
    QTest::newRow("resolution 1 KHz") << "resolution" << "1 KHz" << 8;
    QTest::newRow("resolution 1khz") << "resolution" << "1khz" << 8;
    QTest::newRow("resolution 10 is no name") << "resolution" << "10" << 0;
    QTest::newRow("input T T L") << "input" << "T T L" << 4;
    QTest::newRow("input ttl") << "input" << "ttl" << 4;
    QTest::newRow("input 0 - 50 MHz") << "input" << "0-50mhz" << 2;
    QTest::newRow("input Tacómetro") << "input" << "TACÓMETRO" << 8;
    QTest::newRow("input empty") << "input" << "" << 0;
    QTest::newRow("input unknown") << "input" << "RF" << 0;
}

void TestLoggerOptions::names()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(int, code);
    const int got = kind == QLatin1String("mode") ? meterlog::CodeOfMode(name)
        : kind == QLatin1String("resolution")     ? meterlog::CodeOfResolution(name)
                                                  : meterlog::CodeOfInput(name);
    QCOMPARE(got, code);
}

void TestLoggerOptions::settingsRequest_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("resolution");
    QTest::addColumn<int>("input");
    QTest::addColumn<int>("wantMode");
    QTest::addColumn<int>("wantResolution");
    QTest::addColumn<int>("wantInput");
    QTest::addColumn<int>("mode0");
    QTest::addColumn<int>("resolution0");
    QTest::addColumn<int>("input0");

    // Current state (mode0, resolution0, input0) of the instrument; request; result.
    QTest::newRow("prescaler moves 1 Hz to 100 Hz") << 0 << 0 << 1 << 1 << 4 << 1 << 1 << 1 << 2;
    QTest::newRow("prescaler moves 10 Hz to 1 kHz") << 0 << 0 << 1 << 1 << 8 << 1 << 1 << 2 << 2;
    QTest::newRow("prescaler keeps 100 Hz") << 0 << 0 << 1 << 1 << 4 << 1 << 1 << 4 << 2;
    QTest::newRow("prescaler on the period page keeps 1 Hz") << 0 << 0 << 1 << 2 << 1 << 1 << 2 << 1 << 2;
    QTest::newRow("TTL sets 100 Hz") << 0 << 0 << 4 << 1 << 4 << 4 << 1 << 1 << 2;
    QTest::newRow("tachometer input sets 1 kHz") << 0 << 0 << 8 << 2 << 8 << 8 << 2 << 1 << 2;
    QTest::newRow("TTL, then 10 Hz asked for") << 0 << 2 << 4 << 1 << 2 << 4 << 1 << 1 << 2;
    QTest::newRow("frequency page, then a resolution") << 1 << 8 << 0 << 1 << 8 << 2 << 2 << 1 << 2;
    QTest::newRow("a mode alone") << 32 << 0 << 0 << 32 << 1 << 2 << 1 << 1 << 2;
}

void TestLoggerOptions::settingsRequest()
{
    QFETCH(int, mode);
    QFETCH(int, resolution);
    QFETCH(int, input);
    QFETCH(int, mode0);
    QFETCH(int, resolution0);
    QFETCH(int, input0);
    InstrumentCodes codes { mode0, resolution0, input0 };
    QCOMPARE(meterlog::ApplySettingsRequest(codes, SettingsRequest { mode, resolution, input }), QString());
    QTEST(codes.mode, "wantMode");
    QTEST(codes.resolution, "wantResolution");
    QTEST(codes.input, "wantInput");
}

void TestLoggerOptions::refusedRequest_data()
{
    QTest::addColumn<int>("mode0");
    QTest::addColumn<int>("input0");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("resolution");
    QTest::addColumn<int>("input");
    QTest::addColumn<QString>("message");

    QTest::newRow("resolution on the period page") << 2 << 2 << 0 << 2 << 0 << "--resolution solo vale en el modo «Frecuenc.»";
    QTest::newRow("1 Hz while the prescaler is in")
        << 1 << 1 << 0 << 1 << 0 << "la resolución «1 Hz» no se puede elegir con la entrada «Prescaler»";
    QTest::newRow("1 Hz with the prescaler asked for")
        << 1 << 2 << 0 << 1 << 1 << "la resolución «1 Hz» no se puede elegir con la entrada «Prescaler»";
    QTest::newRow("input on the generator page")
        << 16 << 2 << 0 << 0 << 4
        << "--input no vale en el modo «Gen. frec.»; solo en «Frecuenc.», «Periodo», «Contador», «Tacómetro»";
    QTest::newRow("input with a move to the L/C page")
        << 1 << 2 << 64 << 0 << 2
        << "--input no vale en el modo «L/C meter»; solo en «Frecuenc.», «Periodo», «Contador», «Tacómetro»";
}

void TestLoggerOptions::refusedRequest()
{
    QFETCH(int, mode0);
    QFETCH(int, input0);
    QFETCH(int, mode);
    QFETCH(int, resolution);
    QFETCH(int, input);
    InstrumentCodes codes { mode0, 4, input0 };
    const InstrumentCodes before = codes;
    QTEST(meterlog::ApplySettingsRequest(codes, SettingsRequest { mode, resolution, input }), "message");
    QCOMPARE(codes.mode, before.mode);
    QCOMPARE(codes.resolution, before.resolution);
    QCOMPARE(codes.input, before.input);
}

// What the command line gives, in one text per row: the format, reconnect, and the broker as
// "tls host:port prefix user queue"; or the start of the usage error.
void TestLoggerOptions::outletOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("want");

    QTest::newRow("nothing: CSV, no broker") << QStringList {} << "csv once -";
    QTest::newRow("influx") << QStringList { "--format", "influx" } << "influx once -";
    QTest::newRow("format in capitals") << QStringList { "--format", "CSV" } << "csv once -";
    QTest::newRow("unknown format") << QStringList { "--format", "json" } << "error: formato desconocido «json»";
    QTest::newRow("reconnect") << QStringList { "--reconnect" } << "csv reconnect -";
    QTest::newRow("broker with a prefix of two levels")
        << QStringList { "--mqtt", "mqtt://broker.local/lab/b1" } << "csv once plain broker.local:1883 lab/b1 - 10000";
    QTest::newRow("TLS, port, slash at the end, user, queue")
        << QStringList { "--mqtt", "mqtts://10.0.0.2:9000/x/", "--mqtt-user", "ana", "--mqtt-queue", "50" }
        << "csv once tls 10.0.0.2:9000 x ana 50";
    QTest::newRow("password in the URL")
        << QStringList { "--mqtt", "mqtt://ana:secreto@broker/x" } << "error: la URL de --mqtt no lleva usuario";
    QTest::newRow("not an MQTT URL") << QStringList { "--mqtt", "http://broker/x" } << "error: --mqtt necesita una URL";
    QTest::newRow("no prefix") << QStringList { "--mqtt", "mqtt://broker" } << "error: falta el prefijo";
    QTest::newRow("wildcard in the prefix")
        << QStringList { "--mqtt", "mqtt://broker/a/+/b" } << "error: el prefijo «a/+/b» de --mqtt no vale";
    QTest::newRow("user without a broker") << QStringList { "--mqtt-user", "ana" } << "error: --mqtt-user solo vale con --mqtt";
    QTest::newRow("CA file without TLS")
        << QStringList { "--mqtt", "mqtt://b/x", "--mqtt-cafile", "ca.pem" } << "error: --mqtt-cafile solo vale con mqtts://";
    QTest::newRow("queue of 0") << QStringList { "--mqtt", "mqtt://b/x", "--mqtt-queue", "0" }
                                << "error: --mqtt-queue necesita un número entero";
}

void TestLoggerOptions::outletOptions()
{
    QFETCH(QStringList, args);
    QFETCH(QString, want);
    const meterlog::ParsedCommandLine parsed =
        meterlog::ParseCommandLine(QStringList { "meter-log", "COM1" } + args, QStringLiteral("1"));
    if (want.startsWith(QLatin1String("error: "))) {
        QCOMPARE(parsed.outcome, meterlog::ParsedCommandLine::UsageError);
        QVERIFY2(parsed.text.startsWith(QStringLiteral("meter-log: ") + want.mid(7)), qPrintable(parsed.text));
        return;
    }
    QCOMPARE(parsed.outcome, meterlog::ParsedCommandLine::Run);
    const meterlog::OutletOptions &o = parsed.options.outlet;
    QString got = QString::fromLatin1(o.format == meterlog::OutputFormat::Influx ? "influx" : "csv")
        + (o.reconnect ? " reconnect" : " once");
    if (!o.mqtt.enabled)
        got += QStringLiteral(" -");
    else
        got += QStringLiteral(" %1 %2:%3 %4 %5 %6")
                   .arg(o.mqtt.tls ? "tls" : "plain", o.mqtt.host)
                   .arg(o.mqtt.port)
                   .arg(o.mqtt.prefix, o.mqtt.user.isEmpty() ? QStringLiteral("-") : o.mqtt.user)
                   .arg(o.mqtt.queueLimit);
    QCOMPARE(got, want);
}

void TestLoggerOptions::mqttPortLevel_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("level");

    QTest::newRow("COMn as given") << "COM3" << "COM3";
    QTest::newRow("a device path: its name")
        << "/dev/serial/by-id/usb-FTDI_FT232R_A1B2-if00-port0" << "usb-FTDI_FT232R_A1B2-if00-port0";
    QTest::newRow("wildcards") << "/tmp/a+b#c" << "a_b_c";
}

void TestLoggerOptions::mqttPortLevel()
{
    QFETCH(QString, port);
    QFETCH(QString, level);
    QCOMPARE(meterlog::MqttPortLevel(port), level);
}

void TestLoggerOptions::networkOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("want"); // scpi address, announce, discovery and its prefix, timeout

    QTest::newRow("nothing") << QStringList {} << "- - - 10000";
    QTest::newRow("port alone: loopback, no time-out") << QStringList { "--scpi", "5025" } << "127.0.0.1:5025 - - 0";
    QTest::newRow("every address, announced")
        << QStringList { "--scpi", "0.0.0.0:6000", "--announce" } << "0.0.0.0:6000 announce - 0";
    QTest::newRow("time-out kept when given") << QStringList { "--scpi", "5025", "--timeout", "3" } << "127.0.0.1:5025 - - 3000";
    QTest::newRow("discovery, default prefix")
        << QStringList { "--mqtt", "mqtt://b/x", "--mqtt-discovery" } << "- - discovery:homeassistant 10000";
    QTest::newRow("discovery with a prefix, port after it")
        << QStringList { "--mqtt", "mqtt://b/x", "--mqtt-discovery=casa/ha" } << "- - discovery:casa/ha 10000";
    QTest::newRow("removal under a prefix")
        << QStringList { "--mqtt", "mqtt://b/x", "--mqtt-discovery-remove", "--mqtt-discovery=casa" } << "- - remove:casa 10000";
    QTest::newRow("wildcard prefix") << QStringList { "--mqtt", "mqtt://b/x", "--mqtt-discovery=a/#" }
                                     << "error: prefijo de descubrimiento «a/#» no válido";
    QTest::newRow("host name") << QStringList { "--scpi", "banco.local:5025" } << "error: --scpi: «banco.local» no es una dirección IP";
    QTest::newRow("removal without a broker") << QStringList { "--mqtt-discovery-remove" }
                                              << "error: --mqtt-discovery-remove solo vale con --mqtt";
}

void TestLoggerOptions::networkOptions()
{
    QFETCH(QStringList, args);
    QFETCH(QString, want);
    const meterlog::ParsedCommandLine parsed =
        meterlog::ParseCommandLine(QStringList { "meter-log" } + args + QStringList { "COM1" }, QStringLiteral("1"));
    if (want.startsWith(QLatin1String("error: "))) {
        QCOMPARE(parsed.outcome, meterlog::ParsedCommandLine::UsageError);
        QVERIFY2(parsed.text.startsWith(QStringLiteral("meter-log: ") + want.mid(7)), qPrintable(parsed.text));
        return;
    }
    QCOMPARE(parsed.outcome, meterlog::ParsedCommandLine::Run);
    const meterlog::NetworkOptions &n = parsed.options.network;
    const QString got = QStringLiteral("%1 %2 %3 %4")
                            .arg(n.scpi ? QStringLiteral("%1:%2").arg(n.listen.address.toString()).arg(n.listen.port)
                                        : QStringLiteral("-"),
                                 n.announce ? QStringLiteral("announce") : QStringLiteral("-"),
                                 n.discovery         ? QStringLiteral("discovery:") + n.discoveryPrefix
                                     : n.discoveryRemove ? QStringLiteral("remove:") + n.discoveryPrefix
                                                         : QStringLiteral("-"))
                            .arg(parsed.options.timeoutMs);
    QCOMPARE(got, want);
}

QTEST_GUILESS_MAIN(TestLoggerOptions)
#include "tst_loggeroptions.moc"
