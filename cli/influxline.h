#pragma once

#include "measure/csvline.h"

#include <QString>

// meter-log --format influx: one reading as one line of the time-series line protocol, e.g.
//
//   frecuencimetro,puerto=COM1,modo=Frecuencímetro valor=10700123,lectura="10,700123" 1766700245123000000
//
// Tags: the port as given and the mode name as the CSV writes it. Fields: valor, the SI value (a
// float, left out when the reading has none) and lectura, the display text as shown (a string:
// it is what the window shows, with its decimal comma and its blanks). The timestamp counts
// nanoseconds since the epoch (the reading's time, which has milliseconds).
namespace meterlog {

// A backslash is escaped everywhere: left alone before a comma or a blank it would escape that
// one, and a port name ending in one would run into the next tag.
// Measurement names: commas, blanks and backslashes get a backslash.
QString InfluxMeasurement(const QString &name);
// Tag keys, tag values and field keys: commas, equals signs, blanks and backslashes get a backslash.
QString InfluxKey(const QString &text);
// String field values: double-quoted, with '"' and '\' escaped.
QString InfluxString(const QString &text);

// The line, without a line end.
QString InfluxLine(const QString &port, const measure::CsvReading &reading);

} // namespace meterlog
