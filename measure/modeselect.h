#pragma once

#include <QList>
#include <QString>

// Pure decisions behind the notebook pages and the resolution buttons.
namespace measure {

inline const QString kNoReadingText = QStringLiteral("- - - -  ");

// Notebook pages the window treats apart; pages 0 to 3 are the measuring pages, whose readings
// go to the data log.
inline constexpr int kLcMeterPage = 6;
inline constexpr int kAnalyserPage = 7;
bool IsMeasuringPage(int page);

// Mode code 1, 2, 4, ..., 128 <-> notebook page 0 .. 7.
int PageOfModeCode(int modeCode); // -1 for a code of no page
int ModeCodeOfPage(int page);     // 0 for a page of no mode

// The status-bar name of a mode code; empty for a code of no mode (the panel then keeps its text).
QString ModeName(int modeCode);

// A mode byte above 128 counts as that value minus 128.
int ReduceModeCode(int modeCode);

// The mode code after the notebook turned to page: pages of no mode keep the current code.
int ModeCodeAfterPage(int page, int currentModeCode);

struct PageView
{
    bool displayShown = true;
    bool plotShown = false;
    bool scrollShown = false;
    bool logButtonShown = false;
    bool inputsEnabled = false;
    QString displayText;
    QString unitText;
};

PageView PageViewFor(int page);

enum class ResolutionPress { Accept, Beep, Ignore };

// A resolution button (code 1, 2, 4, 8) needs frequency mode, else it beeps; "1 Hz" is silently
// ignored while the prescaler input is selected.
ResolutionPress DecideResolutionPress(int modeCode, int inputCode, int buttonCode);

// A caption of the window and the code its choice sends.
struct CodeCaption
{
    QString caption;
    int code = 0;
};

// A name compared as users type it: without accents, case, blanks or dots ("Tacómetro",
// "tacometro" and "TACÓMETRO" are one name; so are "T T L" and "ttl").
QString FoldedName(const QString &name);

// The mode a user names: a tab caption ("Frecuenc.") or the name the status bar, the
// recordings and meter-log print ("Frecuencímetro"), folded; 0 for no mode.
int ModeCodeOfName(const QString &name);

// The notebook's mode tabs in page order, the resolution buttons and the input buttons.
const QList<CodeCaption> &ModeCaptions();
const QList<CodeCaption> &ResolutionCaptions();
const QList<CodeCaption> &InputCaptions();

// What an input button (code 1, 2, 4, 8) does to the resolution besides selecting its input.
struct InputPress
{
    int resolutionSet = 0;    // TTL and the tachometer input set this code, without marking it
    int resolutionButton = 0; // the prescaler presses this resolution button (its own rules apply)
};

InputPress DecideInputPress(int inputButtonCode, int resolutionCode);

} // namespace measure
