#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <optional>

// The pieces of a raw-socket SCPI instrument that need no socket and no instrument: line framing,
// program message parsing with the short and long forms of the mnemonics, the error queue, the
// IEEE 488.2 status registers and the definite-length block. Qt Core only (library scpicore).
namespace scpi {

// ---- errors -----------------------------------------------------------------------------------

// The standard codes this server reports; the text of each is the standard's own.
enum ErrorCode {
    kNoError = 0,
    kCommandError = -100,
    kSyntaxError = -102,
    kParameterNotAllowed = -108,
    kMissingParameter = -109,
    kUndefinedHeader = -113,
    kInvalidSuffix = -131,
    kExecutionError = -200,
    kSettingsConflict = -221,
    kDataOutOfRange = -222,
    kIllegalParameterValue = -224,
    kDataStale = -230,
    kHardwareMissing = -241,
    kQueueOverflow = -350,
    kInputBufferOverrun = -363,
    kQueryInterrupted = -410,
};

QString ErrorText(int code);

struct Error
{
    int code = kNoError;
    QString detail; // after the standard text, behind a ';'
};

// `-113,"Undefined header;FOO"`: the reply of SYST:ERR?, quotes inside doubled.
QByteArray ErrorReply(const Error &error);

// SCPI's error/event queue: first in, first out; when full, the newest entry becomes -350 and
// later ones are lost until there is room again.
class ErrorQueue
{
public:
    static constexpr int kCapacity = 16;
    void push(const Error &error);
    Error pop(); // 0 "No error" when empty
    void clear() { m_errors.clear(); }
    bool isEmpty() const { return m_errors.empty(); }
    int size() const { return int(m_errors.size()); }

private:
    std::deque<Error> m_errors;
};

// ---- status -----------------------------------------------------------------------------------

// IEEE 488.2 standard event status register bits.
enum EsrBit {
    kEsrOperationComplete = 0x01,
    kEsrQueryError = 0x04,
    kEsrDeviceError = 0x08,
    kEsrExecutionError = 0x10,
    kEsrCommandError = 0x20,
    kEsrPowerOn = 0x80,
};
// Status byte bits: the error queue holds something (SCPI), a message is waiting, the event
// summary, the master summary.
enum StbBit { kStbErrorQueue = 0x04, kStbMessageAvailable = 0x10, kStbEventSummary = 0x20, kStbMasterSummary = 0x40 };

// The ESR bit an error sets by its class.
int EsrBitOf(int errorCode);

struct StatusRegisters
{
    int esr = kEsrPowerOn;
    int ese = 0;
    int sre = 0;
    // Read and cleared by *ESR?.
    int takeEsr();
    int statusByte(bool errorQueued, bool messageWaiting) const;
};

// ---- framing ----------------------------------------------------------------------------------

// Cuts a client's byte stream into program messages at LF (a CR before it goes too). A message
// longer than kMaxLine is dropped up to its LF and counted as one overrun, so one client cannot
// make the server keep without bound what it never ends.
class LineFramer
{
public:
    static constexpr qsizetype kMaxLine = 64 * 1024;

    struct Output
    {
        QList<QByteArray> lines;
        int overruns = 0;
        // Where each overrun stands among the lines: the number of lines before it.
        QList<qsizetype> overrunAt;
    };
    Output push(const QByteArray &bytes);
    // What waits for its LF (a client that goes away leaves it unexecuted).
    qsizetype pending() const { return m_buffer.size(); }

private:
    QByteArray m_buffer;
    bool m_discarding = false;
};

// ---- parsing ----------------------------------------------------------------------------------

// One program message unit: a header with its parameters. path holds the mnemonics as sent
// (upper-cased), without the '?' and without a leading ':'.
struct CommandUnit
{
    QStringList path;
    // After a ';' a header continues the path of the one before (MEAS:FREQ?;PER?); ownPath is
    // the header as sent, which a server may try when the continued path names nothing.
    QStringList ownPath;
    bool common = false;   // *IDN?, *RST, ...
    bool query = false;
    bool absolute = false; // began with ':'
    QStringList parameters; // trimmed; strings keep their quotes
    QString header;         // as sent, for error details
};

struct ParsedMessage
{
    QList<CommandUnit> units;
    // A unit that could not be read ends the message there; the units before it still run.
    std::optional<Error> error;
};

ParsedMessage ParseMessage(const QByteArray &line);

// A pattern node is written as in the standard, short form in capitals: "FREQuency"; an optional
// node in brackets: "[SENSe]". The whole pattern: "[SENSe]:FREQuency:RESolution".
bool MatchesMnemonic(const QString &node, const QString &mnemonic);
bool MatchesPattern(const QString &pattern, const QStringList &path);

// ---- parameters -------------------------------------------------------------------------------

enum class Unit { None, Hertz, Second, Percent };

// NR1, NR2 or NR3 with an optional suffix in the unit given ("10.7MHZ", "2US", "5e-6 S"). MIN
// and MAX are the caller's; nothing when the text is no number, an error when the suffix is wrong.
struct NumberParse
{
    bool ok = false;
    double value = 0;
    int error = kNoError; // kSyntaxError or kInvalidSuffix when !ok
};
NumberParse ParseNumber(const QString &text, Unit unit);

// ON/OFF/1/0.
std::optional<bool> ParseBoolean(const QString &text);

// A string parameter without its quotes; nothing when it is not quoted.
std::optional<QString> ParseString(const QString &text);

// Replies are ASCII, as VISA clients read them by default: accents go, the micro sign is "u".
QByteArray AsciiText(const QString &text);

// A quoted string for a reply, in ASCII: quotes inside doubled.
QByteArray QuotedString(const QString &text);

// A number as SCPI replies carry it: the shortest text that reads back exactly.
QByteArray NumberReply(double value);

// ---- blocks -----------------------------------------------------------------------------------

// "#<n><length><data>": IEEE 488.2 definite-length arbitrary block.
QByteArray DefiniteBlock(const QByteArray &data);
// The data of a block, or nothing when the bytes are not one whole block.
std::optional<QByteArray> ReadDefiniteBlock(const QByteArray &bytes);

// 32-bit integers, most significant byte first unless swapped (FORMat:BORDer SWAPped).
QByteArray Int32Block(const QList<qint32> &values, bool swapped);

} // namespace scpi
