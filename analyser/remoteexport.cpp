#include "analyser/remoteexport.h"

#include "analyser/captureexport.h"
#include "analyser/pulseanalysis.h"

#include <QFileInfo>
#include <QSet>

#include <cmath>

namespace analyser {

namespace {

quint64 reversed(quint64 v, int bits)
{
    quint64 r = 0;
    for (int i = 0; i < bits; ++i)
        r |= ((v >> i) & 1) << (bits - 1 - i);
    return r;
}

// A family's timings as lircd.conf spells them, from the protocols' published definitions.
struct LircForm
{
    const char *flags;
    int bits;
    int header[2]; // 0: none
    int one[2];
    int zero[2];
    int plead;
    int ptrail;
    int repeat[2];
    int gap;
    quint64 toggleMask;
    quint64 rc6Mask = 0; // the double-width bit
};

std::optional<LircForm> lircForm(const IrResult &d)
{
    switch (d.protocol) {
    case IrProtocol::Nec:
    case IrProtocol::NecExtended:
        return LircForm {"SPACE_ENC|CONST_LENGTH", 32, {9000, 4500}, {563, 1688}, {563, 563}, 0, 563, {9000, 2250},
                         108000, 0};
    case IrProtocol::Samsung:
        return LircForm {"SPACE_ENC|CONST_LENGTH", 32, {4500, 4500}, {560, 1690}, {560, 560}, 0, 560, {0, 0}, 108000, 0};
    case IrProtocol::Sirc:
        return LircForm {"SPACE_ENC|CONST_LENGTH", d.bits, {2400, 600}, {1200, 600}, {600, 600}, 0, 0, {0, 0}, 45000, 0};
    case IrProtocol::Rc5:
        // The first start bit's mark is the lead; the 13 bits that follow are the code.
        return LircForm {"RC5|CONST_LENGTH", 13, {0, 0}, {889, 889}, {889, 889}, 889, 0, {0, 0}, 113792, 0x800};
    case IrProtocol::Rc6:
        // Mode 0 only: start bit, 3 mode bits, the double-width toggle and 16 bits.
        if (d.bits != 16)
            return std::nullopt;
        return LircForm {"RC6|CONST_LENGTH", 21, {2664, 888}, {444, 444}, {444, 444}, 0, 0, {0, 0}, 107000, 0x10000,
                         0x10000};
    default:
        return std::nullopt;
    }
}

struct Named
{
    QString name; // as the tools take it, unique in the file
    const RemoteButton *button;
    IrResult decoded;
};

QList<Named> namedButtons(const Remote &remote)
{
    QList<Named> out;
    QSet<QString> taken;
    for (const RemoteButton &b : remote.buttons) {
        QString name = ToolName(b.name);
        // Names that only differ in what the tools cannot spell stay apart.
        for (int n = 2; taken.contains(name.toLower()); ++n)
            name = ToolName(b.name) + u'_' + QString::number(n);
        taken.insert(name.toLower());
        out.append({name, &b, b.decoded()});
    }
    return out;
}

QList<Pulse> pulsesOf(const QList<qint32> &runs)
{
    QList<Pulse> pulses;
    qint64 start = 0;
    for (qsizetype i = 0; i < runs.size(); ++i) {
        pulses.append({int(i + 1), i % 2 == 0, start, runs[i]});
        start += runs[i];
    }
    return pulses;
}

QByteArray hz(int carrierHz)
{
    return QByteArray::number(carrierHz);
}

QByteArray carrierComment(const Remote &remote)
{
    return "# Portadora: " + RemoteCarrierText(remote).toUtf8() + '\n';
}

QByteArray lircRaw(const QString &remoteName, const QList<Named> &buttons, int carrierHz)
{
    QByteArray out = "begin remote\n  name  " + remoteName.toUtf8() + "\n  flags RAW_CODES\n  eps            30\n"
                     "  aeps          100\n  frequency    " + hz(carrierHz) + "\n  gap          "
        + QByteArray::number(kLeadOutUs) + "\n\n      begin raw_codes\n";
    for (const Named &n : buttons) {
        const QList<qint32> runs = MarksAndSpaces(n.button->durationsUs);
        out += "\n          name " + n.name.toUtf8() + '\n';
        for (qsizetype i = 0; i < runs.size(); ++i) {
            if (i % 6 == 0)
                out += "            ";
            out += ' ' + QByteArray::number(runs.at(i)).rightJustified(7, ' ');
            if (i % 6 == 5 || i + 1 == runs.size())
                out += '\n';
        }
    }
    return out + "\n      end raw_codes\n\nend remote\n";
}

QByteArray pair(const int v[2])
{
    return QByteArray::number(v[0]).rightJustified(6, ' ') + QByteArray::number(v[1]).rightJustified(6, ' ');
}

QByteArray formatLirc(const Remote &remote)
{
    const QList<Named> buttons = namedButtons(remote);
    const int carrier = RemoteCarrierHz(remote);
    const QString family = RemoteFamily(remote);
    QList<Named> parsed, raw;
    std::optional<LircForm> form;
    IrResult model;
    for (const Named &n : buttons) {
        const bool fits = !family.isEmpty() && FamilyOf(n.decoded) == family && n.decoded.protocol != IrProtocol::NecRepeat
            && lircForm(n.decoded) && LircCode(n.decoded);
        if (fits && !form) {
            form = lircForm(n.decoded);
            model = n.decoded;
        }
        (fits ? parsed : raw) << n;
    }
    const QString name = ToolName(remote.name);
    QByteArray out = "# Mando aprendido con el analizador del frecuencímetro.\n" + carrierComment(remote);
    if (form) {
        out += "\nbegin remote\n  name  " + name.toUtf8() + "\n  bits         " + QByteArray::number(form->bits).rightJustified(5)
            + "\n  flags " + form->flags + "\n  eps            30\n  aeps          100\n";
        if (form->header[0] > 0)
            out += "  header     " + pair(form->header) + '\n';
        out += "  one        " + pair(form->one) + "\n  zero       " + pair(form->zero) + '\n';
        if (form->plead > 0)
            out += "  plead        " + QByteArray::number(form->plead).rightJustified(4) + '\n';
        if (form->ptrail > 0)
            out += "  ptrail       " + QByteArray::number(form->ptrail).rightJustified(4) + '\n';
        if (form->repeat[0] > 0)
            out += "  repeat     " + pair(form->repeat) + '\n';
        out += "  gap          " + QByteArray::number(form->gap) + '\n';
        if (form->toggleMask != 0)
            out += "  toggle_bit_mask 0x" + QByteArray::number(form->toggleMask, 16) + '\n';
        if (form->rc6Mask != 0)
            out += "  rc6_mask     0x" + QByteArray::number(form->rc6Mask, 16) + '\n';
        out += "  frequency    " + hz(carrier) + "\n\n      begin codes\n";
        const int digits = (form->bits + 3) / 4;
        for (const Named &n : parsed)
            out += "          " + n.name.toUtf8().leftJustified(24) + " 0x"
                + QByteArray::number(*LircCode(n.decoded), 16).toUpper().rightJustified(digits, '0') + '\n';
        out += "      end codes\n\nend remote\n";
    }
    if (!raw.isEmpty())
        out += '\n' + lircRaw(form ? name + QStringLiteral("_bruto") : name, raw, carrier);
    return out;
}

QByteArray bytes4(quint32 v)
{
    QByteArrayList b;
    for (int i = 0; i < 4; ++i)
        b << QByteArray::number((v >> (8 * i)) & 0xFF, 16).toUpper().rightJustified(2, '0');
    return b.join(' ');
}

// The firmware's parsed protocols and their address and command fields, little-endian bytes.
struct FlipperParsed
{
    const char *protocol;
    quint32 address;
    quint32 command;
};

std::optional<FlipperParsed> flipperParsed(const IrResult &d)
{
    switch (d.protocol) {
    case IrProtocol::Nec:
        return FlipperParsed {"NEC", d.address, d.command};
    case IrProtocol::NecExtended:
        // The command field holds both command bytes as sent.
        return FlipperParsed {"NECext", d.address, d.command | ((~d.command & 0xFF) << 8)};
    case IrProtocol::Samsung:
        return FlipperParsed {"Samsung32", d.address, d.command};
    case IrProtocol::Rc5:
        return FlipperParsed {d.command < 64 ? "RC5" : "RC5X", d.address, d.command};
    case IrProtocol::Rc6:
        // The firmware's RC6 is mode 0; the 32 bits of mode 6A go raw.
        if (d.bits != 16)
            return std::nullopt;
        return FlipperParsed {"RC6", d.address, d.command};
    case IrProtocol::Sirc:
        if (d.bits == 12)
            return FlipperParsed {"SIRC", d.address, d.command};
        if (d.bits == 15)
            return FlipperParsed {"SIRC15", d.address, d.command};
        return FlipperParsed {"SIRC20", d.address | (d.extended << 5), d.command};
    default:
        return std::nullopt;
    }
}

QByteArray formatFlipper(const Remote &remote)
{
    // Every button decodes to find the remote's carrier: once per file, not once per button.
    const int carrier = RemoteCarrierHz(remote);
    QByteArray out = "Filetype: IR signals file\nVersion: 1\n" + carrierComment(remote);
    for (const Named &n : namedButtons(remote)) {
        out += "#\nname: " + n.name.toUtf8() + '\n';
        if (const auto p = flipperParsed(n.decoded)) {
            out += QByteArray("type: parsed\nprotocol: ") + p->protocol + "\naddress: " + bytes4(p->address)
                + "\ncommand: " + bytes4(p->command) + '\n';
            continue;
        }
        QByteArrayList data;
        for (qint32 v : MarksAndSpaces(n.button->durationsUs))
            data << QByteArray::number(v);
        out += "type: raw\nfrequency: " + hz(carrier) + "\nduty_cycle: 0.330000\ndata: " + data.join(' ')
            + '\n';
    }
    return out;
}

QByteArray formatPronto(const Remote &remote)
{
    const int carrier = RemoteCarrierHz(remote);
    QByteArray out = "# Códigos Pronto Hex, uno por botón tras su nombre.\n" + carrierComment(remote);
    for (const Named &n : namedButtons(remote))
        out += '\n' + n.name.toUtf8() + '\n'
            + FormatPronto(pulsesOf(MarksAndSpaces(n.button->durationsUs)), carrier, n.decoded);
    return out;
}

QByteArray jsonString(const QString &s)
{
    QByteArray out = "\"";
    for (QChar c : s) {
        if (c == u'"' || c == u'\\')
            out += '\\' + QString(c).toUtf8();
        else if (c.unicode() < 0x20)
            out += "\\u" + QByteArray::number(c.unicode(), 16).rightJustified(4, '0');
        else
            out += QString(c).toUtf8();
    }
    return out + '"';
}

QByteArray formatBroadlink(const Remote &remote)
{
    // Broadlink's packet carries no carrier: the device sends at its own.
    QByteArray out = "{\n";
    const QList<Named> buttons = namedButtons(remote);
    for (qsizetype i = 0; i < buttons.size(); ++i)
        out += "  " + jsonString(buttons[i].button->name) + ": "
            + jsonString(QString::fromLatin1(BroadlinkBase64(MarksAndSpaces(buttons[i].button->durationsUs))))
            + (i + 1 < buttons.size() ? ",\n" : "\n");
    return out + "}\n";
}

QByteArray formatEsphome(const Remote &remote)
{
    QByteArray out = "# Mando " + jsonString(remote.name) + " para remote_transmitter.\n" + carrierComment(remote)
        + "button:\n";
    const int carrier = RemoteCarrierHz(remote);
    for (const Named &n : namedButtons(remote)) {
        QByteArrayList code;
        const QList<qint32> runs = MarksAndSpaces(n.button->durationsUs);
        for (qsizetype i = 0; i < runs.size(); ++i)
            code << QByteArray::number(i % 2 == 0 ? runs[i] : -runs[i]);
        out += "  - platform: template\n    name: " + jsonString(n.button->name)
            + "\n    on_press:\n      - remote_transmitter.transmit_raw:\n          carrier_frequency: "
            + hz(carrier) + "Hz\n          code: [" + code.join(", ") + "]\n";
    }
    return out;
}

constexpr qint64 kBroadlinkLongest = 0xFFFF; // ticks in the long form's two bytes

qint64 broadlinkTicks(qint32 us)
{
    // The published conversion: microseconds x 269 / 8192, ticks of about 30.45 us.
    return std::max<qint64>(1, qint64(us) * 269 / 8192);
}

} // namespace

QList<qint32> MarksAndSpaces(const QList<qint32> &durationsUs)
{
    QList<qint32> runs;
    bool high = true;
    for (qsizetype i = 0; i < durationsUs.size(); ++i, high = !high) {
        const qint32 v = durationsUs[i];
        if (v <= 0)
            continue;
        if (runs.isEmpty() && !high)
            continue;
        if (!runs.isEmpty() && (runs.size() % 2 == 1) == high)
            runs.last() += v;
        else
            runs << v;
    }
    if (runs.size() % 2 == 0 && !runs.isEmpty())
        runs.removeLast();
    return runs;
}

RemoteButton ButtonFromCapture(const QString &name, const Capture &capture)
{
    QList<qint32> all;
    for (const Pulse &p : ListPulses(capture.durations))
        all << p.durationUs;
    RemoteButton b;
    b.name = name;
    b.durationsUs = MarksAndSpaces(all);
    // Spaces after the last mark are idle line, as is the open run that ended the frame.
    qint64 total = 0, kept = 0;
    for (qint32 v : all)
        total += std::max(v, 0);
    for (qint32 v : b.durationsUs)
        kept += v;
    b.tailUs = capture.tailUs >= kIrEndsInSilence ? kIrEndsInSilence
                                                  : std::min<qint64>(kIrEndsInSilence - 1, capture.tailUs + total - kept);
    return b;
}

QString ToolName(const QString &name)
{
    QString out;
    for (QChar c : name.normalized(QString::NormalizationForm_D)) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue; // the accents, once apart from their letters
        if ((c.unicode() < 0x80 && c.isLetterOrNumber()) || c == u'_' || c == u'+' || c == u'-' || c == u'.')
            out += c;
        else
            out += u'_';
    }
    return out.isEmpty() ? QStringLiteral("boton") : out;
}

std::optional<quint64> LircCode(const IrResult &d)
{
    switch (d.protocol) {
    case IrProtocol::Nec:
    case IrProtocol::NecExtended: {
        const quint32 address = d.protocol == IrProtocol::Nec ? (d.address | ((~d.address & 0xFF) << 8)) : d.address;
        return reversed(address | (d.command << 16) | ((~d.command & 0xFF) << 24), 32);
    }
    case IrProtocol::Samsung:
        return reversed(d.address | (d.address << 8) | (d.command << 16) | ((~d.command & 0xFF) << 24), 32);
    case IrProtocol::Sirc:
        return reversed(d.command | (d.address << 7) | (quint64(d.extended) << 12), d.bits);
    case IrProtocol::Rc5: {
        const quint64 field = d.command < 64 ? 1 : 0;
        return field << 12 | quint64(d.address & 0x1F) << 6 | (d.command & 0x3F);
    }
    case IrProtocol::Rc6:
        if (d.bits != 16)
            return std::nullopt;
        // LIRC reads RC-6's bits the other way up: a space then a mark is its 1.
        return ~(quint64(1) << 20 | quint64(d.address & 0xFF) << 8 | (d.command & 0xFF)) & 0x1FFFFF;
    default:
        return std::nullopt;
    }
}

QByteArray BroadlinkPacket(const QList<qint32> &runs)
{
    QByteArray data;
    for (qint32 us : runs) {
        const qint64 t = std::min(broadlinkTicks(us), kBroadlinkLongest);
        if (t > 0xFF)
            data += '\0' + QByteArray(1, char(t >> 8)) + QByteArray(1, char(t & 0xFF));
        else
            data += char(t);
    }
    // The idle line after the last mark, as the devices' own captures end.
    data += QByteArray::fromHex("000D05");
    QByteArray packet = QByteArray::fromHex("2600");
    packet += char(data.size() & 0xFF);
    packet += char((data.size() >> 8) & 0xFF);
    return packet + data;
}

QByteArray BroadlinkBase64(const QList<qint32> &runs)
{
    return BroadlinkPacket(runs).toBase64();
}

QString RemoteExportRefusal(RemoteFormat format, const Remote &remote)
{
    if (remote.buttons.isEmpty())
        return QStringLiteral("El mando no tiene ningún botón.");
    const int carrier = format == RemoteFormat::Pronto ? RemoteCarrierHz(remote) : 0;
    for (const RemoteButton &b : remote.buttons) {
        const QList<qint32> runs = MarksAndSpaces(b.durationsUs);
        if (runs.isEmpty())
            return QStringLiteral("El botón «%1» no tiene ninguna marca.").arg(b.name);
        switch (format) {
        case RemoteFormat::Pronto: {
            const QString refusal = ProntoRefusal(pulsesOf(runs), carrier);
            if (!refusal.isEmpty())
                return QStringLiteral("Botón «%1»: %2").arg(b.name, refusal);
            break;
        }
        case RemoteFormat::Lirc: {
            const QString refusal = LircRefusal(pulsesOf(runs));
            if (!refusal.isEmpty())
                return QStringLiteral("Botón «%1»: %2").arg(b.name, refusal);
            break;
        }
        case RemoteFormat::Broadlink:
            for (qint32 us : runs)
                if (broadlinkTicks(us) > kBroadlinkLongest)
                    return QStringLiteral("Botón «%1»: una duración de %2 \u00B5s no cabe en un paquete de Broadlink.")
                        .arg(b.name)
                        .arg(us);
            break;
        case RemoteFormat::Flipper:
        case RemoteFormat::Esphome:
            break;
        }
    }
    return {};
}

QByteArray FormatRemote(RemoteFormat format, const Remote &remote)
{
    switch (format) {
    case RemoteFormat::Lirc:
        return formatLirc(remote);
    case RemoteFormat::Flipper:
        return formatFlipper(remote);
    case RemoteFormat::Pronto:
        return formatPronto(remote);
    case RemoteFormat::Broadlink:
        return formatBroadlink(remote);
    case RemoteFormat::Esphome:
        break;
    }
    return formatEsphome(remote);
}

namespace {

Remote oneButton(const QList<Pulse> &pulses, const IrResult &decoded)
{
    Remote one;
    one.name = QStringLiteral("captura");
    // The family's carrier, which the export says it is.
    QList<qint32> all;
    for (const Pulse &p : pulses)
        all << p.durationUs;
    one.buttons << RemoteButton {LircCodeName(decoded), MarksAndSpaces(all), kIrEndsInSilence};
    return one;
}

} // namespace

QByteArray FormatCodeAs(RemoteFormat format, const QList<Pulse> &pulses, const IrResult &decoded)
{
    const Remote one = oneButton(pulses, decoded);
    if (format == RemoteFormat::Broadlink)
        return BroadlinkBase64(one.buttons.first().durationsUs) + '\n';
    return FormatRemote(format, one);
}

QString CodeRefusal(RemoteFormat format, const QList<Pulse> &pulses, const IrResult &decoded)
{
    return RemoteExportRefusal(format, oneButton(pulses, decoded));
}

QByteArray FormatRtlPulses(const QList<Pulse> &pulses)
{
    QList<qint32> all;
    for (const Pulse &p : pulses)
        all << p.durationUs;
    const QList<qint32> runs = MarksAndSpaces(all);
    return FormatOokPulses(runs, kIrEndsInSilence, AnalyseSignal(runs, kIrEndsInSilence).resetUs);
}

QString AnalysisTextFor(const SignalAnalysis &analysis, const IrResult &decoded, bool rf)
{
    rf = rf || decoded.protocol == IrProtocol::Ev1527 || decoded.protocol == IrProtocol::Pt2262;
    if (rf)
        return SignalAnalysisText(analysis, 0, QString());
    const int hz = CarrierHzFor(decoded);
    const QString family = FamilyOf(decoded);
    return SignalAnalysisText(analysis, hz,
                              family.isEmpty() ? QStringLiteral("%1 kHz, la habitual").arg(hz / 1000)
                                               : QStringLiteral("%1 kHz, la de la familia %2").arg(hz / 1000).arg(family));
}

QStringList RemoteExportFilters()
{
    return {
        QStringLiteral("Mando LIRC (*.lircd.conf)"),
        QStringLiteral("Flipper Zero (*.ir)"),
        QStringLiteral("Lista Pronto Hex (*.pronto)"),
        QStringLiteral("Broadlink en base64 (*.json)"),
        QStringLiteral("ESPHome remote_transmitter (*.yaml)"),
    };
}

std::optional<RemoteFormat> RemoteFormatFor(const QString &path)
{
    const QString p = path.toLower();
    if (p.endsWith(QLatin1String(".lircd.conf")))
        return RemoteFormat::Lirc;
    if (p.endsWith(QLatin1String(".ir")))
        return RemoteFormat::Flipper;
    if (p.endsWith(QLatin1String(".pronto")))
        return RemoteFormat::Pronto;
    if (p.endsWith(QLatin1String(".json")) || p.endsWith(QLatin1String(".broadlink")))
        return RemoteFormat::Broadlink;
    if (p.endsWith(QLatin1String(".yaml")))
        return RemoteFormat::Esphome;
    return std::nullopt;
}

} // namespace analyser
