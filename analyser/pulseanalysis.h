#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace analyser {

// What a signal no decoder knows is made of: the widths its marks and spaces cluster into, the
// modulation they suggest and the bits that modulation reads. The bits follow rtl_433's flex
// decoder for the same modulation, so its -X line, run on the same pulses, prints the same rows.
enum class Modulation { Unknown, PulseWidth, PulsePosition, Manchester };

struct WidthCluster
{
    qint32 meanUs = 0;
    qint32 minUs = 0;
    qint32 maxUs = 0;
    int count = 0;
};

struct SignalAnalysis
{
    Modulation modulation = Modulation::Unknown;
    // The widths that carry the data, sorted by width.
    QList<WidthCluster> marks;
    QList<WidthCluster> spaces;
    // A frame's opening mark and space, when longer than the data's ones; the idle line that
    // separates frames.
    QList<WidthCluster> leaderMarks;
    QList<WidthCluster> leaderSpaces;
    QList<WidthCluster> frameGaps;
    int frames = 0;

    // The slicer's limits, in microseconds, as rtl_433's flex decoder takes them.
    int shortUs = 0;
    int longUs = 0;
    int gapLimitUs = 0;   // a space above it starts a new row; 0: none
    int resetUs = 0;      // a space above it ends the message
    int toleranceUs = 0;  // pulse width only

    // The rows of bits, first bit first, as rtl_433 prints them: "{25}5a3c0e8". Empty rows left out.
    QList<QString> rows;
    QString reason; // why the modulation is unknown

    bool recognised() const { return modulation != Modulation::Unknown; }
};

// Durations in microseconds, marks at even indexes, as DecodeIr takes them; tailUs is how long the
// line stayed idle after the last pulse.
SignalAnalysis AnalyseSignal(const QList<qint32> &durationsUs, qint64 tailUs);

// "OOK_PWM", "OOK_PPM", "OOK_MC_ZEROBIT"; empty for Unknown.
QString FlexModulationName(Modulation m);
// rtl_433's flex decoder line (its -X argument), "n=<name>,m=OOK_PPM,s=…,l=…,g=…,r=…"; empty for Unknown.
QString FlexDecoderLine(const SignalAnalysis &a, const QString &name);
// The same signal in IRP notation, the IR analysers' protocol language, with the first row's bits
// as a literal: "{38k,560,msb}<1,-1|1,-3>(16,-8,0x20DF10EF:32,1,-40m)".
QString IrpSketch(const SignalAnalysis &a, int carrierHz);

// The analysis as the decode window and meter-log show it, several lines; no IRP sketch for a
// carrier of 0 (a radio signal).
QString SignalAnalysisText(const SignalAnalysis &a, int carrierHz, const QString &carrierOrigin);

// rtl_433's pulse data file (-r FILE.ook): one "pulse gap" pair per line in microseconds, the last
// gap the idle line after the signal (at least resetUs, so the message ends there).
QByteArray FormatOokPulses(const QList<qint32> &durationsUs, qint64 tailUs, int resetUs);

} // namespace analyser
