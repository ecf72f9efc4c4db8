#include "cli/loggeroptions.h"

#include "analyser/captureexport.h"
#include "cli/capturedecode.h"
#include "link/portnames.h"
#include "link/wirecodec.h"
#include "measure/modeselect.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QRegularExpression>

#include <cmath>

namespace meterlog {

namespace {

int CodeOf(const QList<measure::CodeCaption> &captions, const QString &name)
{
    const QString folded = measure::FoldedName(name);
    if (folded.isEmpty())
        return 0;
    for (const measure::CodeCaption &c : captions) {
        if (measure::FoldedName(c.caption) == folded)
            return c.code;
    }
    return 0;
}

QString Quoted(const QString &caption)
{
    return QStringLiteral("«%1»").arg(caption);
}

QString CaptionList(const QList<measure::CodeCaption> &captions, int excludedCode = -1)
{
    QStringList names;
    for (const measure::CodeCaption &c : captions) {
        if (c.code != excludedCode)
            names << Quoted(c.caption);
    }
    return names.join(QStringLiteral(", "));
}

QString CaptionOf(const QList<measure::CodeCaption> &captions, int code)
{
    for (const measure::CodeCaption &c : captions) {
        if (c.code == code)
            return c.caption;
    }
    return QString::number(code);
}

QString MeasuringModeList()
{
    QStringList names;
    for (const measure::CodeCaption &c : measure::ModeCaptions()) {
        if (measure::PageViewFor(measure::PageOfModeCode(c.code)).inputsEnabled)
            names << Quoted(c.caption);
    }
    return names.join(QStringLiteral(", "));
}

// The message quotes what was typed; a line break or another control character in it would break
// the one-line rule of usage errors, so it is shown escaped.
QString Printable(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line
                 || c.category() == QChar::Separator_Paragraph)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

QString HelpText(QCommandLineParser &parser)
{
    return parser.helpText()
        + QStringLiteral("\nCada lectura es una línea CSV: hora,modo,valor,unidad,lectura,unidad_lectura\n"
                         "(con --format influx, una línea del protocolo de líneas).\n"
                         "Estado de salida: 0 al terminar, 1 si el puerto no se abre o se pierde (sin --reconnect),\n"
                         "si el frecuencímetro no responde, si no llega ninguna lectura o si el servidor MQTT no se\n"
                         "alcanza o rechaza la conexión, 2 si la orden está mal escrita o si --analyse no puede leer\n"
                         "el fichero.\n"
                         "Con --decode: 0 si se reconoce un código, 1 si no se reconoce ninguno o la exportación falla,\n"
                         "2 si el fichero no es una captura.\n"
                         "Con --analyse-capture: 0 si se reconoce la modulación, 1 si no, 2 si el fichero no es una\n"
                         "captura.\n");
}

} // namespace

int CodeOfMode(const QString &name)
{
    return measure::ModeCodeOfName(name);
}

int CodeOfResolution(const QString &name)
{
    return CodeOf(measure::ResolutionCaptions(), name);
}

int CodeOfInput(const QString &name)
{
    return CodeOf(measure::InputCaptions(), name);
}

QString ApplySettingsRequest(InstrumentCodes &codes, const SettingsRequest &request)
{
    InstrumentCodes next = codes;
    if (request.mode != 0)
        next.mode = request.mode;
    if (request.input != 0) {
        // The input buttons are disabled outside the measuring pages.
        if (!measure::PageViewFor(measure::PageOfModeCode(next.mode)).inputsEnabled) {
            return QStringLiteral("--input no vale en el modo %1; solo en %2")
                .arg(Quoted(CaptionOf(measure::ModeCaptions(), next.mode)), MeasuringModeList());
        }
        next.input = request.input;
        const measure::InputPress press = measure::DecideInputPress(request.input, next.resolution);
        // Outside frequency mode the prescaler's step only beeps in the window: nothing changes.
        if (press.resolutionButton != 0
            && measure::DecideResolutionPress(next.mode, next.input, press.resolutionButton)
                == measure::ResolutionPress::Accept)
            next.resolution = press.resolutionButton;
        if (press.resolutionSet != 0)
            next.resolution = press.resolutionSet;
    }
    if (request.resolution != 0) {
        switch (measure::DecideResolutionPress(next.mode, next.input, request.resolution)) {
        case measure::ResolutionPress::Beep:
            return QStringLiteral("--resolution solo vale en el modo %1")
                .arg(Quoted(CaptionOf(measure::ModeCaptions(), 1)));
        case measure::ResolutionPress::Ignore:
            return QStringLiteral("la resolución %1 no se puede elegir con la entrada %2")
                .arg(Quoted(CaptionOf(measure::ResolutionCaptions(), request.resolution)),
                     Quoted(CaptionOf(measure::InputCaptions(), next.input)));
        case measure::ResolutionPress::Accept:
            next.resolution = request.resolution;
            break;
        }
    }
    codes = next;
    return {};
}

ParsedCommandLine ParseCommandLine(const QStringList &arguments, const QString &version)
{
    ParsedCommandLine result;
    const auto usage = [&](const QString &message) {
        result.outcome = ParsedCommandLine::UsageError;
        result.text = QStringLiteral("meter-log: %1 (meter-log --help lo explica)").arg(Printable(message));
        return result;
    };

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Registra las lecturas del frecuencímetro: una línea CSV por lectura en la salida estándar o en un fichero."));
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({ QStringLiteral("h"), QStringLiteral("help") },
                                  QStringLiteral("Muestra esta ayuda y termina."));
    const QCommandLineOption versionOption({ QStringLiteral("v"), QStringLiteral("version") },
                                           QStringLiteral("Muestra la versión y termina."));
    const QCommandLineOption count({ QStringLiteral("n"), QStringLiteral("count") },
                                   QStringLiteral("Termina tras N lecturas."), QStringLiteral("N"));
    const QCommandLineOption seconds({ QStringLiteral("s"), QStringLiteral("seconds") },
                                     QStringLiteral("Termina S segundos después de empezar (admite decimales)."),
                                     QStringLiteral("S"));
    const QCommandLineOption timeout(QStringLiteral("timeout"),
                                     QStringLiteral("Termina con estado 1 si el frecuencímetro no da la primera respuesta, o "
                                                    "una lectura tras otra, en S segundos (admite decimales; 10 si no se dice; "
                                                    "sin límite con --reconnect o --scpi si no se dice)."),
                                     QStringLiteral("S"));
    const QCommandLineOption output({ QStringLiteral("o"), QStringLiteral("output") },
                                    QStringLiteral("Añade las líneas al final de FICHERO (UTF-8, CR LF, como las "
                                                   "grabaciones del programa) en vez de escribirlas en la salida estándar."),
                                    QStringLiteral("FICHERO"));
    const QCommandLineOption noHeader(QStringLiteral("no-header"), QStringLiteral("Sin la línea de cabecera."));
    const QCommandLineOption stats(QStringLiteral("stats"),
                                   QStringLiteral("Al terminar, la estadística de las lecturas con las desviaciones de Allan, "
                                                  "de Allan modificada, de tiempo, de Hadamard y total, Theo1, MTIE y TIE rms, "
                                                  "sus intervalos de confianza y el suelo del contador "
                                                  "(en la salida estándar, o en la de errores si las lecturas van a la estándar)."));
    const QCommandLineOption mode(QStringLiteral("mode"),
                                  QStringLiteral("Antes de registrar, pasa al modo MODO: %1.")
                                      .arg(CaptionList(measure::ModeCaptions(), wire::kModeAnalyser)),
                                  QStringLiteral("MODO"));
    const QCommandLineOption resolution(QStringLiteral("resolution"),
                                        QStringLiteral("Antes de registrar, elige la resolución RES: %1 (modo «Frecuenc.»).")
                                            .arg(CaptionList(measure::ResolutionCaptions())),
                                        QStringLiteral("RES"));
    const QCommandLineOption input(QStringLiteral("input"),
                                   QStringLiteral("Antes de registrar, elige la entrada ENTRADA: %1.")
                                       .arg(CaptionList(measure::InputCaptions())),
                                   QStringLiteral("ENTRADA"));
    const QCommandLineOption analyse(QStringLiteral("analyse"),
                                     QStringLiteral("Sin instrumento: lee la grabación FICHERO (del programa o de meter-log) "
                                                    "y escribe su estadística en la salida estándar."),
                                     QStringLiteral("FICHERO"));
    const QCommandLineOption drift(QStringLiteral("drift"),
                                   QStringLiteral("Con --stats o --analyse, quita antes una deriva lineal de la lectura "
                                                  "y dice cuánta era por día."));
    const QCommandLineOption ci95(QStringLiteral("ci95"),
                                  QStringLiteral("Con --stats o --analyse, intervalos de confianza del 95 % en vez del 68 %."));
    const QCommandLineOption decode(QStringLiteral("decode"),
                                    QStringLiteral("Sin instrumento: decodifica la captura FICHERO (96 líneas de duraciones, "
                                                   "como las guarda el programa) probando todas las familias, de infrarrojos "
                                                   "y de 433 MHz, y escribe el resultado en la salida estándar."),
                                    QStringLiteral("FICHERO"));
    const QCommandLineOption exportTo(QStringLiteral("export"),
                                      QStringLiteral("Con --decode, exporta además la captura a SALIDA en el formato que "
                                                     "dice su extensión: %1.")
                                          .arg(ExportSuffixList()),
                                      QStringLiteral("SALIDA"));
    const QCommandLineOption analyseCapture(
        QStringLiteral("analyse-capture"),
        QStringLiteral("Sin instrumento: analiza la señal de la captura FICHERO aunque ningún decodificador la "
                       "conozca: anchuras de marcas y espacios, modulación, bits en hexadecimal, la línea -X del "
                       "decodificador flexible de rtl_433 y un esbozo IRP del protocolo."),
        QStringLiteral("FICHERO"));
    const QCommandLineOption deadTime(QStringLiteral("dead-time"),
                                      QStringLiteral("Con --stats o --analyse, la desviación de Allan también corregida del "
                                                     "tiempo muerto entre lecturas (sesgo de Barnes del ruido identificado)."));
    const QCommandLineOption gate(QStringLiteral("gate"),
                                  QStringLiteral("Tiempo de puerta del contador en segundos, si no es el de la resolución "
                                                 "(1 Hz: 1 s … 1 KHz: 1 ms)."),
                                  QStringLiteral("S"));
    const QCommandLineOption plan(QStringLiteral("plan"),
                                  QStringLiteral("Con --stats o --analyse, cuánto hay que grabar para un intervalo de ±--width "
                                                 "por ciento en tau = TAU segundos, con el ruido identificado."),
                                  QStringLiteral("TAU"));
    const QCommandLineOption width(QStringLiteral("width"),
                                   QStringLiteral("Con --plan, la semianchura relativa del intervalo en por ciento (10 si no se da)."),
                                   QStringLiteral("PCT"));
    const QCommandLineOption phase(QStringLiteral("phase"),
                                   QStringLiteral("Con --analyse, FICHERO es de fase en segundos de otra herramienta: un número "
                                                  "por línea o columnas."));
    const QCommandLineOption frequency(QStringLiteral("frequency"),
                                       QStringLiteral("Con --analyse, FICHERO es de frecuencia (en Hz, o fraccional) de otra "
                                                      "herramienta: un número por línea o columnas."));
    const QCommandLineOption tau0(QStringLiteral("tau0"),
                                  QStringLiteral("Con --phase o --frequency, segundos entre puntos (1 si no se da)."), QStringLiteral("S"));
    const QCommandLineOption column(QStringLiteral("column"),
                                    QStringLiteral("Con --phase o --frequency, la columna de los datos, desde 1 (1 si no se da)."),
                                    QStringLiteral("N"));
    parser.addOptions({ help, versionOption, count, seconds, timeout, output, noHeader, stats, mode, resolution, input,
                        analyse, drift, ci95, deadTime, gate, plan, width, phase, frequency, tau0, column, decode,
                        exportTo, analyseCapture });
    const OutletParser outlet;
    parser.addOptions(outlet.options());
    const NetworkParser network;
    parser.addOptions(network.options());
    parser.addPositionalArgument(
        QStringLiteral("PUERTO"),
        QStringLiteral("COMn, con la misma correspondencia que el programa (un enlace COMn en el directorio de "
                       "trabajo, o /dev/ttyS, ttyUSB, ttyACM), o la ruta de un dispositivo serie."));

    if (!parser.parse(NetworkParser::normalise(arguments))) {
        if (!parser.unknownOptionNames().isEmpty()) {
            const QString name = parser.unknownOptionNames().constFirst();
            return usage(QStringLiteral("opción desconocida: %1%2")
                             .arg(name.size() > 1 ? QStringLiteral("--") : QStringLiteral("-"), name));
        }
        return usage(parser.errorText());
    }
    if (parser.isSet(help)) {
        result.outcome = ParsedCommandLine::Help;
        result.text = HelpText(parser);
        return result;
    }
    if (parser.isSet(versionOption)) {
        result.outcome = ParsedCommandLine::Version;
        result.text = QStringLiteral("meter-log %1\n").arg(version);
        return result;
    }

    LoggerOptions &o = result.options;
    const QStringList positional = parser.positionalArguments();
    o.stability.removeDrift = parser.isSet(drift);
    o.stability.wide = parser.isSet(ci95);
    if (parser.isSet(exportTo) && !parser.isSet(decode))
        return usage(QStringLiteral("--export solo vale con --decode"));
    if (parser.isSet(analyseCapture)) {
        o.analyseCapturePath = parser.value(analyseCapture);
        if (o.analyseCapturePath.isEmpty())
            return usage(QStringLiteral("--analyse-capture necesita el nombre de un fichero"));
        if (!positional.isEmpty())
            return usage(QStringLiteral("con --analyse-capture no hay puerto: sobra «%1»").arg(positional.constFirst()));
        for (const QCommandLineOption *other : { &count, &seconds, &timeout, &output, &noHeader, &stats, &mode,
                                                 &resolution, &input, &drift, &ci95, &analyse, &decode, &exportTo, &deadTime, &gate, &plan, &width, &phase, &frequency, &tau0, &column }) {
            if (parser.isSet(*other))
                return usage(QStringLiteral("--%1 no vale con --analyse-capture").arg(other->names().constLast()));
        }
        result.outcome = ParsedCommandLine::Run;
        return result;
    }
    if (parser.isSet(decode)) {
        o.decodePath = parser.value(decode);
        if (o.decodePath.isEmpty())
            return usage(QStringLiteral("--decode necesita el nombre de un fichero"));
        if (!positional.isEmpty())
            return usage(QStringLiteral("con --decode no hay puerto: sobra «%1»").arg(positional.constFirst()));
        if (parser.isSet(analyse))
            return usage(QStringLiteral("--decode y --analyse no van juntos"));
        o.exportPath = parser.value(exportTo);
        if (parser.isSet(exportTo) && !analyser::ExportWriterForName(o.exportPath))
            return usage(QStringLiteral("--export: «%1» no acaba en ninguna de las extensiones %2")
                             .arg(o.exportPath, ExportSuffixList()));
        for (const QCommandLineOption *live : { &count, &seconds, &timeout, &output, &noHeader, &stats, &mode,
                                                &resolution, &input, &drift, &ci95, &deadTime, &gate, &plan, &width, &phase, &frequency, &tau0, &column }) {
            if (parser.isSet(*live))
                return usage(QStringLiteral("--%1 no vale con --decode").arg(live->names().constLast()));
        }
        for (const QCommandLineOption &live : outlet.options()) {
            if (parser.isSet(live))
                return usage(QStringLiteral("--%1 no vale con --decode").arg(live.names().constLast()));
        }
        result.outcome = ParsedCommandLine::Run;
        return result;
    }
    o.stability.deadTime = parser.isSet(deadTime);
    if (parser.isSet(gate)) {
        bool ok = false;
        o.stability.gateTime = parser.value(gate).toDouble(&ok);
        if (!ok || !(o.stability.gateTime > 0) || !std::isfinite(o.stability.gateTime))
            return usage(QStringLiteral("--gate necesita un tiempo en segundos mayor que cero, no «%1»").arg(parser.value(gate)));
    }
    if (parser.isSet(width) && !parser.isSet(plan))
        return usage(QStringLiteral("--width solo vale con --plan"));
    if (parser.isSet(plan)) {
        bool ok = false;
        o.stability.planTau = parser.value(plan).toDouble(&ok);
        if (!ok || !(o.stability.planTau > 0) || !std::isfinite(o.stability.planTau))
            return usage(QStringLiteral("--plan necesita un tau en segundos mayor que cero, no «%1»").arg(parser.value(plan)));
        double pct = 10;
        if (parser.isSet(width)) {
            pct = parser.value(width).toDouble(&ok);
            if (!ok || !(pct > 0 && pct < 100))
                return usage(QStringLiteral("--width necesita un por ciento entre 0 y 100, no «%1»").arg(parser.value(width)));
        }
        o.stability.planWidth = pct / 100;
    }
    if (parser.isSet(analyse)) {
        o.analysePath = parser.value(analyse);
        if (o.analysePath.isEmpty())
            return usage(QStringLiteral("--analyse necesita el nombre de un fichero"));
        if (!positional.isEmpty())
            return usage(QStringLiteral("con --analyse no hay puerto: sobra «%1»").arg(positional.constFirst()));
        for (const QCommandLineOption *live : { &count, &seconds, &output, &noHeader, &resolution, &input }) {
            if (parser.isSet(*live))
                return usage(QStringLiteral("--%1 no vale con --analyse").arg(live->names().constLast()));
        }
        if (parser.isSet(phase) && parser.isSet(frequency))
            return usage(QStringLiteral("--phase o --frequency, no las dos"));
        o.stability.plain = parser.isSet(phase) || parser.isSet(frequency);
        o.stability.plainKind = parser.isSet(phase) ? measure::PlainKind::Phase : measure::PlainKind::Frequency;
        if (parser.isSet(tau0)) {
            bool ok = false;
            o.stability.tau0 = parser.value(tau0).toDouble(&ok);
            if (!ok || !(o.stability.tau0 > 0) || !std::isfinite(o.stability.tau0))
                return usage(QStringLiteral("--tau0 necesita un tiempo en segundos mayor que cero, no «%1»").arg(parser.value(tau0)));
        }
        if (parser.isSet(column)) {
            bool ok = false;
            o.stability.column = parser.value(column).toInt(&ok);
            if (!ok || o.stability.column < 1)
                return usage(QStringLiteral("--column necesita un número desde 1, no «%1»").arg(parser.value(column)));
        }
        if (!o.stability.plain && (parser.isSet(tau0) || parser.isSet(column)))
            return usage(QStringLiteral("--tau0 y --column solo valen con --phase o --frequency"));
        if (o.stability.plain && parser.isSet(mode))
            return usage(QStringLiteral("--mode no vale con --phase o --frequency: esos datos no tienen modo"));
        // With a recording, --mode picks the mode to analyse.
        if (parser.isSet(mode)) {
            o.stability.modeCode = CodeOfMode(parser.value(mode));
            if (o.stability.modeCode == 0)
                return usage(QStringLiteral("modo desconocido «%1»; valen: %2")
                                 .arg(parser.value(mode), CaptionList(measure::ModeCaptions(), wire::kModeAnalyser)));
        }
        o.stats = true;
        result.outcome = ParsedCommandLine::Run;
        return result;
    }
    for (const QCommandLineOption *plain : { &phase, &frequency, &tau0, &column }) {
        if (parser.isSet(*plain))
            return usage(QStringLiteral("--%1 solo vale con --analyse").arg(plain->names().constLast()));
    }
    if (positional.isEmpty())
        return usage(QStringLiteral("falta el puerto (COMn o la ruta de un dispositivo)"));
    if (positional.size() > 1)
        return usage(QStringLiteral("sobra el argumento «%1»").arg(positional.at(1)));
    o.port = positional.constFirst();
    static const QRegularExpression comName(QStringLiteral("^COM([0-9]{1,9})$"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (comName.match(o.port).hasMatch()) {
        o.portNumber = meterlink::PortNumberFromName(o.port);
        if (o.portNumber <= 0)
            return usage(QStringLiteral("«%1» no es un puerto").arg(o.port));
    } else if (o.port.contains(QLatin1Char('/'))) {
        o.devicePath = o.port;
    } else {
        return usage(QStringLiteral("«%1» no es un puerto: escriba COMn o la ruta de un dispositivo").arg(o.port));
    }

    if (parser.isSet(count)) {
        bool ok = false;
        o.count = parser.value(count).toLongLong(&ok);
        if (!ok || o.count <= 0)
            return usage(QStringLiteral("--count necesita un número entero mayor que 0, no «%1»").arg(parser.value(count)));
    }
    if (parser.isSet(seconds)) {
        bool ok = false;
        const double s = parser.value(seconds).toDouble(&ok);
        // Up to about a century; beyond that the timer's range ends.
        if (!ok || !std::isfinite(s) || s <= 0 || s > 3e9)
            return usage(QStringLiteral("--seconds necesita un número de segundos mayor que 0, no «%1»")
                             .arg(parser.value(seconds)));
        o.durationMs = qint64(std::llround(s * 1000));
        // Shorter than the timer's millisecond ended the run before anything could happen.
        if (o.durationMs < 1)
            return usage(QStringLiteral("--seconds %1 es menos de un milisegundo, lo más corto que se mide")
                             .arg(parser.value(seconds)));
    }
    if (parser.isSet(timeout)) {
        bool ok = false;
        const double s = parser.value(timeout).toDouble(&ok);
        const qint64 ms = ok && std::isfinite(s) && s > 0 && s <= 2e6 ? qint64(std::llround(s * 1000)) : 0;
        if (ms < 1)
            return usage(QStringLiteral("--timeout necesita un número de segundos mayor que 0, no «%1»")
                             .arg(parser.value(timeout)));
        o.timeoutMs = ms;
    }
    if (parser.isSet(output)) {
        o.outputPath = parser.value(output);
        if (o.outputPath.isEmpty())
            return usage(QStringLiteral("--output necesita el nombre de un fichero"));
    }
    o.header = !parser.isSet(noHeader);
    o.stats = parser.isSet(stats);
    if (const QString error = outlet.read(parser, o.outlet); !error.isEmpty())
        return usage(error);
    if (const QString error = network.read(parser, o.outlet.mqtt.enabled, o.network); !error.isEmpty())
        return usage(error);
    // A run that rides out a lost port rides out a silent instrument too, unless told otherwise.
    // A server waits for its clients: a capture awaits its signal without a limit, and readings
    // pause meanwhile.
    if ((o.outlet.reconnect || o.network.scpi) && !parser.isSet(timeout))
        o.timeoutMs = 0;

    if (parser.isSet(mode)) {
        o.settings.mode = CodeOfMode(parser.value(mode));
        if (o.settings.mode == wire::kModeAnalyser)
            return usage(QStringLiteral("el modo «Analiz.» captura trenes de impulsos y no da lecturas; valen: %1")
                             .arg(CaptionList(measure::ModeCaptions(), wire::kModeAnalyser)));
        if (o.settings.mode == 0)
            return usage(QStringLiteral("modo desconocido «%1»; valen: %2")
                             .arg(parser.value(mode), CaptionList(measure::ModeCaptions(), wire::kModeAnalyser)));
    }
    if (parser.isSet(resolution)) {
        o.settings.resolution = CodeOfResolution(parser.value(resolution));
        if (o.settings.resolution == 0)
            return usage(QStringLiteral("resolución desconocida «%1»; valen: %2")
                             .arg(parser.value(resolution), CaptionList(measure::ResolutionCaptions())));
    }
    if (parser.isSet(input)) {
        o.settings.input = CodeOfInput(parser.value(input));
        if (o.settings.input == 0)
            return usage(QStringLiteral("entrada desconocida «%1»; valen: %2")
                             .arg(parser.value(input), CaptionList(measure::InputCaptions())));
    }
    // What is refused whatever the instrument's state is known now; the rest once it has answered.
    InstrumentCodes probe;
    probe.mode = o.settings.mode != 0 ? o.settings.mode : wire::kModeFrequency;
    const QString refused = ApplySettingsRequest(probe, o.settings);
    if (!refused.isEmpty())
        return usage(refused);

    result.outcome = ParsedCommandLine::Run;
    return result;
}

} // namespace meterlog
