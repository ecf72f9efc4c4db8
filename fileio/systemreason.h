#pragma once

#include <QString>

// The system's reasons for a failure in the user's words: the C library and Qt give them in
// English (or in whatever language the system speaks), inside messages that are Spanish. Every
// layer (files, the serial port, the MQTT client) turns its system texts into Spanish here.
namespace fileio {

// The reason for an errno value, in Spanish.
QString SystemReason(int errnoValue);

// A system or Qt text with the reasons it contains put into Spanish ("Permission denied",
// "Read-only file system", "No space left on device", "No such file or directory", Qt's
// "Existing file … is not writable", …); a text it does not know stays as it is.
QString InSpanish(QString text);

} // namespace fileio
