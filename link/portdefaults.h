#pragma once

#include <QtGlobal>

// The port used until the settings file names one (and when it is missing or unreadable): COM1.
inline constexpr int kDefaultPortNumber = 1;
// The analyser's sample period until the settings file gives one, in microseconds.
inline constexpr quint8 kDefaultSamplePeriodUs = 2;
