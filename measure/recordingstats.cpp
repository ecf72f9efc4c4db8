#include "measure/recordingstats.h"

#include "measure/modeselect.h"

#include <QHash>
#include <QStringList>

#include <map>
#include <memory>

namespace measure {

QString ModeLabel(int modeCode)
{
    const QString name = ModeName(modeCode);
    return name.isEmpty() ? QStringLiteral("modo %1").arg(modeCode) : name;
}

RecordingSelection LoadRecordingMode(const QString &path, int modeCode, StatsReadings &into, const RecordingProgress &progress)
{
    RecordingSelection s;
    // Every mode into statistics of its own as the file goes by: memory stays that of the kept
    // readings whatever the file's length, and the mode with the most is known at the end.
    struct ModeSeries
    {
        StatsReadings readings;
        qint64 firstMs = -1;
    };
    std::map<int, std::unique_ptr<ModeSeries>> series;
    const int capacity = into.stats.capacity();
    QHash<int, qsizetype> tallyAt;
    ModeSeries *last = nullptr;
    int lastMode = -1;
    s.read = ReadRecordingFile(path, [&](const RecordedReading &r) {
        if (r.modeCode != lastMode) {
            std::unique_ptr<ModeSeries> &slot = series[r.modeCode];
            if (!slot)
                slot = std::make_unique<ModeSeries>(ModeSeries {StatsReadings {ReadingStats(capacity), {}}, -1});
            last = slot.get();
            lastMode = r.modeCode;
        }
        const auto at = tallyAt.constFind(r.modeCode);
        if (at == tallyAt.constEnd()) {
            tallyAt.insert(r.modeCode, s.modes.size());
            s.modes.append({r.modeCode, 1});
        } else {
            ++s.modes[*at].readings;
        }
        // From the first reading of the mode: intervals keep every millisecond the file has.
        if (last->firstMs < 0)
            last->firstMs = r.msecsSinceEpoch;
        last->readings.stats.add(double(r.msecsSinceEpoch - last->firstMs) / 1000.0, r.value, r.modeCode);
        last->readings.unit = r.unit;
    }, progress);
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
    for (const ModeTally &t : std::as_const(s.modes)) {
        if (t.modeCode != modeCode)
            s.leftOut += t.readings;
    }
    const auto chosen = series.find(modeCode);
    if (chosen != series.end()) {
        into.stats = std::move(chosen->second->readings.stats);
        into.unit = chosen->second->readings.unit;
    }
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
