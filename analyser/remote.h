#pragma once

#include "analyser/irdecode.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace analyser {

// One learned button: the capture it was learned from, marks first. Its decoding follows from
// the durations, so a file never holds a decoding that disagrees with them.
struct RemoteButton
{
    QString name;
    QList<qint32> durationsUs;
    qint64 tailUs = kIrEndsInSilence;

    IrResult decoded() const { return DecodeIr(durationsUs, tailUs); }
};

// A whole remote as learned button by button.
struct Remote
{
    QString name = QStringLiteral("mando");
    int measuredCarrierHz = 0; // 0: the family's carrier
    QList<RemoteButton> buttons;
};

inline constexpr int kMinCarrierHz = 1000;
inline constexpr int kMaxCarrierHz = 1000000;
// More buttons than any remote has, and a button is one capture: a file past these is no remote,
// and every export decodes each button, which must stay quick.
inline constexpr int kMaxRemoteButtons = 200;
inline constexpr int kMaxButtonDurations = 96;
inline constexpr qint32 kMaxButtonDurationUs = 10000000;
inline constexpr int kMaxButtonNameLength = 64;
inline constexpr qint64 kRemoteFileReadLimit = 4 * 1024 * 1024;

// The family a decoding belongs to: NEC and extended NEC share theirs. Empty when nothing was
// recognised.
QString FamilyOf(const IrResult &decoded);
// The family of the remote's first recognised button; empty when none is.
QString RemoteFamily(const Remote &remote);

// The carrier every export of the remote uses: the measured one, or else its family's.
int RemoteCarrierHz(const Remote &remote);
// Which one it is, for the exports to say: "38000 Hz, medida" or "36000 Hz, la de la familia RC5".
QString RemoteCarrierText(const Remote &remote);

// What to tell the user before a capture becomes button `name`: the same code as another button,
// a family other than the remote's, a capture that is no button.
QStringList LearnWarnings(const Remote &remote, const QString &name, const IrResult &decoded);

// Replaces the button of that name, or adds it at the end.
void PutButton(Remote &remote, const RemoteButton &button);

// Why a name cannot be a button's, or an empty text.
QString ButtonNameRefusal(const QString &name);

// The program's own remote file: UTF-8, CR LF, a heading line and "key: value" lines.
QByteArray FormatRemoteFile(const Remote &remote);

struct RemoteFileResult
{
    bool ok = false;
    Remote remote;
    QString error; // with the line number where the file goes wrong
};
RemoteFileResult ParseRemoteFile(const QByteArray &contents);
RemoteFileResult ReadRemoteFile(const QString &path);

} // namespace analyser
