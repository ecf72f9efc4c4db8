#include "analyser/remote.h"

#include "analyser/capturefile.h"
#include "analyser/captureexport.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace analyser {

namespace {

const QByteArray kHeading = QByteArrayLiteral("Mando de infrarrojos aprendido, formato 1");

bool sameCode(const IrResult &a, const IrResult &b)
{
    return a.recognised() && a.protocol == b.protocol && a.bits == b.bits && a.address == b.address
        && a.command == b.command && a.extended == b.extended && a.digits == b.digits;
}

RemoteFileResult fileError(int line, const QString &what)
{
    RemoteFileResult r;
    r.error = line > 0 ? QStringLiteral("Línea %1: %2").arg(line).arg(what) : what;
    return r;
}

} // namespace

QString FamilyOf(const IrResult &decoded)
{
    switch (decoded.protocol) {
    case IrProtocol::None:
        return {};
    case IrProtocol::Nec:
    case IrProtocol::NecExtended:
    case IrProtocol::NecRepeat:
        return QStringLiteral("NEC");
    default:
        return IrProtocolTag(decoded);
    }
}

QString RemoteFamily(const Remote &remote)
{
    for (const RemoteButton &b : remote.buttons) {
        const IrResult d = b.decoded();
        if (d.recognised() && d.protocol != IrProtocol::NecRepeat)
            return FamilyOf(d);
    }
    return {};
}

namespace {

IrResult firstRecognised(const Remote &remote)
{
    for (const RemoteButton &b : remote.buttons) {
        const IrResult d = b.decoded();
        if (d.recognised())
            return d;
    }
    return {};
}

} // namespace

int RemoteCarrierHz(const Remote &remote)
{
    if (remote.measuredCarrierHz > 0)
        return remote.measuredCarrierHz;
    return CarrierHzFor(firstRecognised(remote));
}

QString RemoteCarrierText(const Remote &remote)
{
    if (remote.measuredCarrierHz > 0)
        return QStringLiteral("%1 Hz, medida").arg(remote.measuredCarrierHz);
    const QString family = RemoteFamily(remote);
    if (family.isEmpty())
        return QStringLiteral("%1 Hz, la habitual (ningún botón reconocido)").arg(RemoteCarrierHz(remote));
    return QStringLiteral("%1 Hz, la de la familia %2").arg(RemoteCarrierHz(remote)).arg(family);
}

QStringList LearnWarnings(const Remote &remote, const QString &name, const IrResult &decoded)
{
    QStringList warnings;
    if (!decoded.recognised())
        warnings << QStringLiteral("La captura no se reconoce: el botón se guarda en bruto.");
    else if (decoded.protocol == IrProtocol::NecRepeat)
        warnings << QStringLiteral("La captura es solo un código de repetición de NEC: falta la trama del botón.");
    for (const RemoteButton &b : remote.buttons) {
        if (b.name != name && sameCode(b.decoded(), decoded)) {
            warnings << QStringLiteral("«%1» da el mismo código que «%2».").arg(name, b.name);
            break;
        }
    }
    QString family;
    for (const RemoteButton &b : remote.buttons) {
        const IrResult d = b.decoded();
        if (b.name != name && d.recognised() && d.protocol != IrProtocol::NecRepeat) {
            family = FamilyOf(d);
            break;
        }
    }
    const QString mine = FamilyOf(decoded);
    if (!family.isEmpty() && !mine.isEmpty() && decoded.protocol != IrProtocol::NecRepeat && mine != family)
        warnings << QStringLiteral("La familia cambia: el mando es %1 y esta captura es %2.").arg(family, mine);
    return warnings;
}

void PutButton(Remote &remote, const RemoteButton &button)
{
    for (RemoteButton &b : remote.buttons) {
        if (b.name == button.name) {
            b = button;
            return;
        }
    }
    remote.buttons << button;
}

QString ButtonNameRefusal(const QString &name)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("El nombre del botón está vacío.");
    if (name != name.trimmed())
        return QStringLiteral("El nombre del botón empieza o acaba en blanco.");
    if (name.size() > kMaxButtonNameLength)
        return QStringLiteral("El nombre del botón tiene más de %1 caracteres.").arg(kMaxButtonNameLength);
    for (QChar c : name) {
        if (!c.isPrint())
            return QStringLiteral("El nombre del botón lleva un carácter de control.");
    }
    return {};
}

QByteArray FormatRemoteFile(const Remote &remote)
{
    QByteArray out = kHeading + "\r\n";
    out += "nombre: " + remote.name.toUtf8() + "\r\n";
    out += remote.measuredCarrierHz > 0 ? "portadora: " + QByteArray::number(remote.measuredCarrierHz) + "\r\n"
                                        : QByteArray("portadora: familia\r\n");
    for (const RemoteButton &b : remote.buttons) {
        out += "\r\nboton: " + b.name.toUtf8() + "\r\ntiempos:";
        for (qint32 d : b.durationsUs)
            out += ' ' + QByteArray::number(d);
        out += "\r\n";
        if (b.tailUs != kIrEndsInSilence)
            out += "cola: " + QByteArray::number(b.tailUs) + "\r\n";
    }
    return out;
}

RemoteFileResult ParseRemoteFile(const QByteArray &contents)
{
    // Written as UTF-8; a file edited elsewhere in Latin-1 still reads.
    const auto text = [](const QByteArray &bytes) {
        const QString utf8 = QString::fromUtf8(bytes);
        return utf8.contains(QChar::ReplacementCharacter) ? QString::fromLatin1(bytes) : utf8;
    };
    const QList<QByteArray> lines = contents.split('\n');
    if (lines.isEmpty() || lines.first().trimmed() != kHeading)
        return fileError(0, QStringLiteral("No es un archivo de mando: la primera línea no es «%1».")
                                .arg(QString::fromLatin1(kHeading)));
    Remote remote;
    bool haveName = false, haveCarrier = false;
    RemoteButton *open = nullptr;
    bool openHasTimes = false;
    QSet<QString> names;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const int number = int(i + 1);
        QByteArray line = lines.at(i);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith('#'))
            continue;
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            return fileError(number, QStringLiteral("falta «clave: valor»."));
        const QByteArray key = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (key == "nombre") {
            if (haveName || open)
                return fileError(number, QStringLiteral("«nombre» va una sola vez, antes de los botones."));
            remote.name = text(value);
            if (const QString refusal = ButtonNameRefusal(remote.name); !refusal.isEmpty())
                return fileError(number, QStringLiteral("nombre del mando: ") + refusal);
            haveName = true;
        } else if (key == "portadora") {
            if (haveCarrier || open)
                return fileError(number, QStringLiteral("«portadora» va una sola vez, antes de los botones."));
            haveCarrier = true;
            if (value != "familia") {
                bool ok = false;
                const int hz = value.toInt(&ok);
                if (!ok || hz < kMinCarrierHz || hz > kMaxCarrierHz)
                    return fileError(number, QStringLiteral("la portadora debe ser «familia» o de %1 a %2 Hz.")
                                                 .arg(kMinCarrierHz)
                                                 .arg(kMaxCarrierHz));
                remote.measuredCarrierHz = hz;
            }
        } else if (key == "boton") {
            if (open && !openHasTimes)
                return fileError(number, QStringLiteral("el botón «%1» no tiene «tiempos».").arg(open->name));
            const QString name = text(value);
            const QString refusal = ButtonNameRefusal(name);
            if (!refusal.isEmpty())
                return fileError(number, refusal);
            if (names.contains(name))
                return fileError(number, QStringLiteral("el botón «%1» ya está.").arg(name));
            if (remote.buttons.size() >= kMaxRemoteButtons)
                return fileError(number, QStringLiteral("más de %1 botones.").arg(kMaxRemoteButtons));
            names.insert(name);
            remote.buttons.append(RemoteButton {name, {}, kIrEndsInSilence});
            open = &remote.buttons.last();
            openHasTimes = false;
        } else if (key == "tiempos") {
            if (!open || openHasTimes)
                return fileError(number, QStringLiteral("«tiempos» va una vez tras cada «boton»."));
            for (const QByteArray &w : value.simplified().split(' ')) {
                bool ok = false;
                const qint32 us = w.toInt(&ok);
                if (!ok || us <= 0 || us > kMaxButtonDurationUs)
                    return fileError(number, QStringLiteral("«%1» no es una duración de 1 a %2 \u00B5s.")
                                                 .arg(text(w.left(16)))
                                                 .arg(kMaxButtonDurationUs));
                if (open->durationsUs.size() >= kMaxButtonDurations)
                    return fileError(number, QStringLiteral("más de %1 duraciones.").arg(kMaxButtonDurations));
                open->durationsUs << us;
            }
            openHasTimes = true;
        } else if (key == "cola") {
            bool ok = false;
            const qint64 tail = value.toLongLong(&ok);
            if (!open || !openHasTimes || open->tailUs != kIrEndsInSilence)
                return fileError(number, QStringLiteral("«cola» va una vez tras los «tiempos» de un botón."));
            if (!ok || tail < 0 || tail >= kIrEndsInSilence)
                return fileError(number, QStringLiteral("«cola» debe ser un número de microsegundos."));
            open->tailUs = tail;
        } else {
            return fileError(number, QStringLiteral("clave desconocida «%1».").arg(text(key.left(32))));
        }
    }
    if (open && !openHasTimes)
        return fileError(0, QStringLiteral("El botón «%1» no tiene «tiempos».").arg(open->name));
    RemoteFileResult r;
    r.ok = true;
    r.remote = remote;
    return r;
}

RemoteFileResult ReadRemoteFile(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return fileError(0, QStringLiteral("%1 no es un archivo normal.").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fileError(0, QStringLiteral("No se puede abrir %1.").arg(path));
    bool over = false;
    const QByteArray contents = ReadBoundedFile(file, kRemoteFileReadLimit, &over);
    if (over)
        return fileError(0, QStringLiteral("%1 es demasiado grande para un mando (más de %2 MB).")
                                .arg(path)
                                .arg(kRemoteFileReadLimit / (1024 * 1024)));
    return ParseRemoteFile(contents);
}

} // namespace analyser
