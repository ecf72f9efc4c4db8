#pragma once

#include "link/wirecodec.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <array>

namespace analyser {

// Pulse durations in microseconds; entry 0 is unused so the entries keep their numbers 1..96.
using DurationArray = std::array<qint32, wire::kCaptureFrameSize + 1>;

inline constexpr int kMinSamplePeriodUs = 2;
inline constexpr int kMaxSamplePeriodUs = 64;

// Each duration is a run of zero bytes (256 samples each) closed by one non-zero byte that adds
// its own value. A trailing run that no byte closes belongs to no duration and is dropped.
DurationArray DecodeCapture(const QByteArray &raw96, int samplePeriodUs);

int SamplePeriodDown(int us);
int SamplePeriodUp(int us);
QString SamplePeriodText(int us);

} // namespace analyser
