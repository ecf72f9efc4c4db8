#include "measure/recordingstats.h"

#include "measure/modeselect.h"

#include <QHash>
#include <QStringList>

#include <vector>

namespace measure {

QString ModeLabel(int modeCode)
{
    const QString name = ModeName(modeCode);
    return name.isEmpty() ? QStringLiteral("modo %1").arg(modeCode) : name;
}

RecordingSelection LoadRecordingMode(const QString &path, int modeCode, StatsReadings &into)
{
    RecordingSelection s;
    struct Kept
    {
        qint64 ms;
        double value;
        int mode;
    };
    std::vector<Kept> readings;
    QHash<int, QString> units;
    QHash<int, qsizetype> tallyAt;
    s.read = ReadRecordingFile(path, [&](const RecordedReading &r) {
        readings.push_back({r.msecsSinceEpoch, r.value, r.modeCode});
        units.insert(r.modeCode, r.unit);
        const auto at = tallyAt.constFind(r.modeCode);
        if (at == tallyAt.constEnd()) {
            tallyAt.insert(r.modeCode, s.modes.size());
            s.modes.append({r.modeCode, 1});
        } else {
            ++s.modes[*at].readings;
        }
    });
    into.stats.reset();
    into.unit.clear();
    if (!s.read.ok)
        return s;
    if (modeCode == 0) {
        qint64 most = -1;
        for (const ModeTally &t : std::as_const(s.modes)) {
            if (t.readings > most) {
                most = t.readings;
                modeCode = t.modeCode;
            }
        }
    } else if (!tallyAt.contains(modeCode)) {
        QStringList names;
        for (const ModeTally &t : std::as_const(s.modes))
            names << QStringLiteral("«%1»").arg(ModeLabel(t.modeCode));
        s.read.ok = false;
        s.read.error = names.isEmpty()
            ? QStringLiteral("no tiene lecturas del modo «%1»").arg(ModeLabel(modeCode))
            : QStringLiteral("no tiene lecturas del modo «%1»; tiene %2").arg(ModeLabel(modeCode), names.join(QStringLiteral(", ")));
        return s;
    }
    s.modeCode = modeCode;
    // From the first reading of the mode: intervals keep every millisecond the file has.
    qint64 firstMs = -1;
    for (const Kept &k : readings) {
        if (k.mode != modeCode) {
            ++s.leftOut;
            continue;
        }
        if (firstMs < 0)
            firstMs = k.ms;
        into.stats.add(double(k.ms - firstMs) / 1000.0, k.value, k.mode);
    }
    into.unit = units.value(modeCode);
    return s;
}

QString LeftOutText(const RecordingSelection &selection)
{
    if (selection.leftOut == 0)
        return {};
    QStringList parts;
    for (const ModeTally &t : selection.modes) {
        if (t.modeCode != selection.modeCode)
            parts << QStringLiteral("%1 %2").arg(ModeLabel(t.modeCode)).arg(t.readings);
    }
    return QStringLiteral("%1 lecturas de otros modos quedan fuera (%2)").arg(selection.leftOut).arg(parts.join(QStringLiteral(", ")));
}

} // namespace measure
