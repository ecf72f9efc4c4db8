#pragma once

#include "fileio/filewriter.h"
#include "link/portdefaults.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <array>

// The program's settings as stored in the 11-line settings file. Colours are 0x00BBGGRR.
struct Settings
{
    int PortNumber = kDefaultPortNumber;
    std::array<QString, 4> IfPresets { QStringLiteral("+455"), QStringLiteral("-455"),
                                       QStringLiteral("+10700"), QStringLiteral("-10700") };
    QString IfPresetIndex = QStringLiteral("1"); // "1".."4", or empty when no preset is selected
    quint32 DisplayColor = 0xFF0000;
    quint32 DigitColor = 65280;
    quint32 HighlightColor = 65280;
    quint8 SamplePeriodUs = kDefaultSamplePeriodUs;
    int ZoomLevel = 1;

    friend bool operator==(const Settings &, const Settings &) = default;
};

// What the program starts with before a settings file is read, and what a missing or unreadable
// line gives: the one home of these defaults.
inline const Settings kDefaultSettings {};

inline const QString SettingsFileName = QStringLiteral("Frecs1.cfg");

// Far more than any line the program writes; a longer line is not read whole.
inline constexpr qsizetype kSettingsLineLimit = 4096;

// A file that is missing, unreadable or not a regular file gives the defaults. At most 11 lines
// (and never more than 16 MiB) are looked at; lines may end in CR LF, LF or CR. A line longer
// than kSettingsLineLimit reads as holding nothing valid: its own setting takes its default (a
// colour line as a bad colour line, which resets all three), and the lines after it are read as
// usual.
Settings ReadSettingsFile(const QString &path);

// Parses file contents as ReadSettingsFile does.
Settings ParseSettings(const QByteArray &contents);

// The 11 lines, Latin-1, each ended by CR LF.
QByteArray FormatSettingsFile(const Settings &settings);

// Written through fileio::WriteFileSafely; a failure comes back with a readable reason.
fileio::WriteResult WriteSettingsFile(const QString &path, const Settings &settings);
