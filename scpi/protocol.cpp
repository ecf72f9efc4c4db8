/*
 * Turns the bytes of SCPI clients into parsed commands and values, and results and errors into
 * reply bytes. Input passes through LineFramer, which cuts it into lines, then ParseMessage, which
 * splits a line into units with resolved header paths; MatchesPattern compares such a path with a
 * command's pattern. The Parse functions read the parameters, which stay as text until then.
 * ErrorQueue and StatusRegisters hold the error and event state between messages, and the
 * remaining functions format replies and binary blocks.
 */
#include "scpi/protocol.h"

#include <QtEndian>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace scpi {

QString ErrorText(int code)
{
    switch (code) {
    case kNoError: return QStringLiteral("No error");
    case kCommandError: return QStringLiteral("Command error");
    case kSyntaxError: return QStringLiteral("Syntax error");
    case kParameterNotAllowed: return QStringLiteral("Parameter not allowed");
    case kMissingParameter: return QStringLiteral("Missing parameter");
    case kUndefinedHeader: return QStringLiteral("Undefined header");
    case kInvalidSuffix: return QStringLiteral("Invalid suffix");
    case kExecutionError: return QStringLiteral("Execution error");
    case kSettingsConflict: return QStringLiteral("Settings conflict");
    case kDataOutOfRange: return QStringLiteral("Data out of range");
    case kIllegalParameterValue: return QStringLiteral("Illegal parameter value");
    case kDataStale: return QStringLiteral("Data corrupt or stale");
    case kHardwareMissing: return QStringLiteral("Hardware missing");
    case kQueueOverflow: return QStringLiteral("Queue overflow");
    case kInputBufferOverrun: return QStringLiteral("Input buffer overrun");
    case kQueryInterrupted: return QStringLiteral("Query INTERRUPTED");
    // A code without a text of its own still gives a reply that can be read.
    default: return QStringLiteral("Error");
    }
}

QByteArray AsciiText(const QString &text)
{
    QByteArray out;
    // Decomposition splits an accented letter into its base and a combining mark. The base is kept
    // and the mark dropped, so "llegó" becomes "llego"; other characters outside ASCII become a
    // question mark.
    for (const QChar c : text.normalized(QString::NormalizationForm_D)) {
        if (c.unicode() < 0x80)
            out += char(c.unicode());
        else if (c == QChar(0xb5) || c == QChar(0x3bc))
            out += 'u'; // micro
        else if (c.category() != QChar::Mark_NonSpacing)
            out += '?';
    }
    return out;
}

QByteArray QuotedString(const QString &text)
{
    QByteArray out = AsciiText(text);
    // A quote inside the string is doubled, as SCPI strings require: a"b goes out as "a""b".
    out.replace('"', "\"\"");
    return '"' + out + '"';
}

QByteArray ErrorReply(const Error &error)
{
    QString text = ErrorText(error.code);
    // The detail goes inside the quotes after a semicolon, as in "Syntax error;FOO", so the reply
    // keeps its two fields.
    if (!error.detail.isEmpty())
        text += u';' + error.detail;
    return QByteArray::number(error.code) + ',' + QuotedString(text);
}

void ErrorQueue::push(const Error &error)
{
    if (error.code == kNoError)
        return;
    // The oldest errors are kept and the newest lost. The last place is reserved for the overflow
    // entry, so a queue of kCapacity holds kCapacity - 1 real errors. After one pop from a full
    // queue, the next push adds a second overflow entry.
    if (int(m_errors.size()) >= kCapacity)
        return; // the overflow entry is already there
    if (int(m_errors.size()) == kCapacity - 1) {
        m_errors.push_back({ kQueueOverflow, {} });
        return;
    }
    m_errors.push_back(error);
}

// An empty queue gives a default Error, so callers need not test for it first.
Error ErrorQueue::pop()
{
    if (m_errors.empty())
        return {};
    Error e = m_errors.front();
    m_errors.pop_front();
    return e;
}

// The hundreds of the code choose the event bit: -222 lies between -200 and -299 and is an
// execution error. Codes outside the four ranges set no bit.
int EsrBitOf(int code)
{
    if (code <= -100 && code > -200)
        return kEsrCommandError;
    if (code <= -200 && code > -300)
        return kEsrExecutionError;
    if (code <= -300 && code > -400)
        return kEsrDeviceError;
    if (code <= -400 && code > -500)
        return kEsrQueryError;
    return 0;
}

// Reading the event register clears it, so each event is reported once.
int StatusRegisters::takeEsr()
{
    const int value = esr;
    esr = 0;
    return value;
}

int StatusRegisters::statusByte(bool errorQueued, bool messageWaiting) const
{
    int stb = 0;
    if (errorQueued)
        stb |= kStbErrorQueue;
    if (messageWaiting)
        stb |= kStbMessageAvailable;
    if (esr & ese)
        stb |= kStbEventSummary;
    // Computed last, because it sums up the bits set above that sre enables. The method is const:
    // esr stays as it is until takeEsr.
    if (stb & sre & ~kStbMasterSummary)
        stb |= kStbMasterSummary;
    return stb;
}

// ---- framing ----------------------------------------------------------------------------------

LineFramer::Output LineFramer::push(const QByteArray &bytes)
{
    // A line may arrive in pieces: "SYS" and then "T:ERR?" with its line feed give one line,
    // because m_buffer and m_discarding last between calls.
    Output out;
    qsizetype from = 0;
    while (from < bytes.size()) {
        const qsizetype lf = bytes.indexOf('\n', from);
        const qsizetype end = lf < 0 ? bytes.size() : lf;
        if (!m_discarding) {
            m_buffer.append(bytes.constData() + from, end - from);
            // The limit is checked before the line feed is looked at, so an endless line cannot
            // grow the buffer. What follows is skipped up to the next line feed, and the overrun
            // is counted once.
            if (m_buffer.size() > kMaxLine) {
                m_buffer.clear();
                m_discarding = true;
                ++out.overruns;
                // The number of complete lines before the overrun, so the caller can place the
                // error among them: 2 means after the second line of this output.
                out.overrunAt << out.lines.size();
            }
        }
        // No line feed yet: the piece stays in the buffer for the next call.
        if (lf < 0)
            break;
        if (!m_discarding) {
            QByteArray line = std::exchange(m_buffer, {});
            if (line.endsWith('\r'))
                line.chop(1);
            out.lines << line;
        }
        // The line feed closes a discarded line as well, so the next one is read normally.
        m_discarding = false;
        from = lf + 1;
    }
    return out;
}

// ---- parsing ----------------------------------------------------------------------------------

namespace {

bool IsMnemonicStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsMnemonicChar(char c)
{
    return IsMnemonicStart(c) || (c >= '0' && c <= '9') || c == '_';
}

// Splits at separators outside quoted strings; false when a quote is left open.
bool SplitOutsideQuotes(const QByteArray &text, char separator, QList<QByteArray> &parts)
{
    // Quotes stay in the parts: A;"b;c" split at semicolons gives A and "b;c".
    QByteArray current;
    char quote = 0;
    for (const char c : text) {
        if (quote) {
            current += c;
            if (c == quote)
                quote = 0; // a doubled quote reopens at once on the next character
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            current += c;
        } else if (c == separator) {
            parts << current;
            current.clear();
        } else {
            current += c;
        }
    }
    // The last part is added even when empty, so empty text gives one part and "A;" gives two.
    parts << current;
    return quote == 0;
}

Error SyntaxError(const QByteArray &near)
{
    // Cut to 40 characters, so that a long line does not fill the error reply.
    return { kSyntaxError, QString::fromLatin1(near.trimmed().left(40)) };
}

// One unit: header, then white space and parameters. False with error set when unreadable.
bool ParseUnit(const QByteArray &raw, CommandUnit &unit, Error &error)
{
    const QByteArray text = raw.trimmed();
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Common commands such as *IDN? have a single name of letters only. A digit ends the name, so
    // "*ESE1" without a space fails at the check after the header.
    if (i < n && text.at(i) == '*') {
        unit.common = true;
        ++i;
        const qsizetype start = i;
        while (i < n && IsMnemonicStart(text.at(i)))
            ++i;
        if (i == start) {
            error = SyntaxError(text);
            return false;
        }
        unit.path << QString::fromLatin1(text.mid(start, i - start)).toUpper();
    } else {
        if (i < n && text.at(i) == ':') {
            unit.absolute = true;
            ++i;
        }
        for (;;) {
            const qsizetype start = i;
            // Reached at the start and again after each colon, so a header that ends in a colon,
            // such as "SYST:", is an error.
            if (i >= n || !IsMnemonicStart(text.at(i))) {
                error = SyntaxError(text);
                return false;
            }
            while (i < n && IsMnemonicChar(text.at(i)))
                ++i;
            unit.path << QString::fromLatin1(text.mid(start, i - start)).toUpper();
            if (i < n && text.at(i) == ':') {
                ++i;
                continue;
            }
            break;
        }
    }
    if (i < n && text.at(i) == '?') {
        unit.query = true;
        ++i;
    }
    // The header as the client wrote it, with its own case, colons and question mark, while path
    // is in capitals.
    unit.header = QString::fromLatin1(text.left(i));
    if (i < n && text.at(i) != ' ' && text.at(i) != '\t') {
        error = SyntaxError(text);
        return false;
    }
    const QByteArray rest = text.mid(i).trimmed();
    if (rest.isEmpty())
        return true;
    QList<QByteArray> parts;
    // The result can be ignored: ParseMessage has already refused a line with an open quote and
    // cut it only outside quotes.
    SplitOutsideQuotes(rest, ',', parts);
    for (const QByteArray &p : parts) {
        const QByteArray value = p.trimmed();
        // An empty place, as in "1,,2" or after a final comma, is an error and not a default
        // value.
        if (value.isEmpty()) {
            error = SyntaxError(text);
            return false;
        }
        for (const char c : value) {
            // Printable ASCII only: anything else is no parameter of this instrument.
            if (uchar(c) < 0x20 || uchar(c) > 0x7e) {
                error = SyntaxError(text);
                return false;
            }
        }
        unit.parameters << QString::fromLatin1(value);
    }
    return true;
}

// "[SENSe]" -> optional "SENSe"
struct PatternNode
{
    QString node;
    bool optional = false;
};

QList<PatternNode> PatternNodes(const QString &pattern)
{
    QList<PatternNode> nodes;
    // "ERRor[:NEXT]" is written with the separator inside the brackets.
    QString normal = pattern;
    // The colon moves out of the bracket, so "ERRor[:NEXT]" becomes "ERRor:[NEXT]" and splits into
    // ERRor and an optional NEXT.
    normal.replace(QLatin1String("[:"), QLatin1String(":["));
    for (QString part : normal.split(u':', Qt::SkipEmptyParts)) {
        PatternNode p;
        if (part.startsWith(u'[') && part.endsWith(u']')) {
            p.optional = true;
            part = part.mid(1, part.size() - 2);
        }
        p.node = part;
        nodes << p;
    }
    return nodes;
}

// Tries to use node i for path element j and, if the rest then fails, skips the node when it is
// optional. Both lists must end together: SYSTem:ERRor[:NEXT] accepts SYST:ERR by skipping NEXT at
// the end.
bool MatchFrom(const QList<PatternNode> &nodes, qsizetype i, const QStringList &path, qsizetype j)
{
    if (i == nodes.size())
        return j == path.size();
    if (j < path.size() && MatchesMnemonic(nodes.at(i).node, path.at(j)) && MatchFrom(nodes, i + 1, path, j + 1))
        return true;
    return nodes.at(i).optional && MatchFrom(nodes, i + 1, path, j);
}

} // namespace

// Stops at the first unreadable unit. The units before it stay in the result along with the error.
ParsedMessage ParseMessage(const QByteArray &line)
{
    ParsedMessage out;
    QList<QByteArray> units;
    if (!SplitOutsideQuotes(line, ';', units)) {
        out.error = Error { kSyntaxError, QStringLiteral("comillas sin cerrar") };
        return out;
    }
    // Only a wholly blank line counts as empty; in ";" both units are blank and the first is a
    // syntax error.
    if (units.size() == 1 && units.constFirst().trimmed().isEmpty())
        return out; // an empty message does nothing
    QStringList previous; // the header path that a relative unit after ';' continues
    for (const QByteArray &raw : units) {
        CommandUnit unit;
        Error error;
        if (!ParseUnit(raw, unit, error)) {
            out.error = error;
            return out;
        }
        unit.ownPath = unit.path;
        if (!unit.common) {
            // In "SYST:ERR?;VERS?" the second unit continues from SYST and becomes SYST:VERS,
            // while ownPath keeps VERS alone. A leading colon starts again from the root, and a
            // common command leaves the previous path untouched.
            if (!unit.absolute && !previous.isEmpty())
                unit.path = previous + unit.ownPath;
            previous = unit.path.mid(0, unit.path.size() - 1);
        }
        out.units << unit;
    }
    return out;
}

// The capitals and digits of the node form its short name: "FREQuency" accepts FREQ and FREQUENCY
// in either case, but nothing in between such as FREQU. The node must not be empty.
bool MatchesMnemonic(const QString &node, const QString &mnemonic)
{
    QString shortForm;
    for (const QChar c : node) {
        if (c.isUpper() || c.isDigit())
            shortForm += c;
    }
    // A numeric suffix (INPut1) selects the only instance there is.
    QString m = mnemonic.toUpper();
    // The suffix is kept when the node itself ends in a digit, since there it is part of the name.
    if (!node.back().isDigit()) {
        while (!m.isEmpty() && m.back().isDigit())
            m.chop(1);
    }
    return m == shortForm || m == node.toUpper();
}

bool MatchesPattern(const QString &pattern, const QStringList &path)
{
    return MatchFrom(PatternNodes(pattern), 0, path, 0);
}

// ---- parameters -------------------------------------------------------------------------------

NumberParse ParseNumber(const QString &text, Unit unit)
{
    // Reads a number and an optional suffix of the expected unit, and gives the value in the base
    // unit: "2.5 kHz" with Unit::Hertz is 2500. On failure ok is not set and error holds the SCPI
    // code.
    NumberParse out;
    const QByteArray t = text.trimmed().toLatin1();
    if (t.isEmpty()) {
        out.error = kSyntaxError;
        return out;
    }
    // The mantissa and exponent by the standard's grammar, then the suffix.
    qsizetype i = 0;
    const qsizetype n = t.size();
    if (i < n && (t.at(i) == '+' || t.at(i) == '-'))
        ++i;
    // Digits on both sides of the point are counted together, so "5." and ".5" pass and "." alone
    // does not.
    qsizetype digits = 0;
    while (i < n && std::isdigit(uchar(t.at(i)))) {
        ++i;
        ++digits;
    }
    if (i < n && t.at(i) == '.') {
        ++i;
        while (i < n && std::isdigit(uchar(t.at(i)))) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        out.error = kSyntaxError;
        return out;
    }
    if (i < n && (t.at(i) == 'e' || t.at(i) == 'E')) {
        qsizetype j = i + 1;
        while (j < n && t.at(j) == ' ')
            ++j;
        if (j < n && (t.at(j) == '+' || t.at(j) == '-'))
            ++j;
        const qsizetype expStart = j;
        while (j < n && std::isdigit(uchar(t.at(j))))
            ++j;
        // In "5E" the number ends before the E, which is then refused as a suffix.
        if (j > expStart)
            i = j;
        // "E" alone is not an exponent: it may start a suffix (none of ours does).
    }
    const QByteArray number = t.left(i);
    char *end = nullptr;
    const double value = std::strtod(number.constData(), &end);
    // strtod must use up exactly the text scanned above. An overflow such as 1e400 gives infinity
    // and is refused too.
    if (end != number.constData() + number.size() || !std::isfinite(value)) {
        out.error = kSyntaxError;
        return out;
    }
    const QString suffix = QString::fromLatin1(t.mid(i)).trimmed().toUpper();
    double scale = 1;
    if (!suffix.isEmpty()) {
        struct Suffix
        {
            Unit unit;
            const char *text;
            double scale;
        };
        // MHZ is megahertz, as the standard has it for frequencies; MAHZ too.
        static const Suffix suffixes[] = {
            { Unit::Hertz, "HZ", 1 },      { Unit::Hertz, "KHZ", 1e3 },  { Unit::Hertz, "MHZ", 1e6 },
            { Unit::Hertz, "MAHZ", 1e6 },  { Unit::Hertz, "GHZ", 1e9 },  { Unit::Second, "S", 1 },
            { Unit::Second, "MS", 1e-3 },  { Unit::Second, "US", 1e-6 }, { Unit::Second, "NS", 1e-9 },
            { Unit::Percent, "PCT", 1 },
        };
        bool found = false;
        for (const Suffix &s : suffixes) {
            // The unit must match as well as the text: "5 S" where hertz are expected is an
            // invalid suffix.
            if (s.unit == unit && suffix == QLatin1String(s.text)) {
                scale = s.scale;
                found = true;
            }
        }
        if (!found) {
            out.error = kInvalidSuffix;
            return out;
        }
    }
    out.ok = true;
    out.value = value * scale;
    return out;
}

// Takes only these four words; any other number, even "2", gives no value, so the caller can tell
// a bad parameter from OFF.
std::optional<bool> ParseBoolean(const QString &text)
{
    const QString t = text.trimmed().toUpper();
    if (t == QLatin1String("ON") || t == QLatin1String("1"))
        return true;
    if (t == QLatin1String("OFF") || t == QLatin1String("0"))
        return false;
    return std::nullopt;
}

std::optional<QString> ParseString(const QString &text)
{
    const QString t = text.trimmed();
    // Single or double quotes will do, but both ends must have the same kind.
    if (t.size() < 2 || (t.front() != u'"' && t.front() != u'\'') || t.back() != t.front())
        return std::nullopt;
    const QChar q = t.front();
    QString inner = t.mid(1, t.size() - 2);
    // A doubled delimiter stands for one: 'it''s' gives it's.
    inner.replace(QString(2, q), QString(q));
    return inner;
}

QByteArray NumberReply(double value)
{
    // Whole numbers go out without an exponent: 1000000 and not 1E+06. The limit keeps the value
    // well within qint64.
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QByteArray::number(qint64(value));
    // Looks for the fewest digits, from 6 up, that read back as the same double: 0.1 needs no more
    // than the first try, a third needs 16.
    for (int precision = 6; precision <= 17; ++precision) {
        char text[40];
        std::snprintf(text, sizeof text, "%.*G", precision, value);
        if (std::strtod(text, nullptr) == value)
            return QByteArray(text);
    }
    // Seventeen digits restore any finite double, so what gets here is NaN, which equals nothing.
    return QByteArray::number(value, 'G', 17);
}

// ---- blocks -----------------------------------------------------------------------------------

QByteArray DefiniteBlock(const QByteArray &data)
{
    // The header is #, the number of digits in the length, then the length: 12 bytes of data begin
    // with #212.
    const QByteArray length = QByteArray::number(data.size());
    return '#' + QByteArray::number(length.size()) + length + data;
}

std::optional<QByteArray> ReadDefiniteBlock(const QByteArray &bytes)
{
    // The digit after # must be 1 to 9; a block announced with #0 has no length to check.
    if (bytes.size() < 2 || bytes.at(0) != '#' || bytes.at(1) < '1' || bytes.at(1) > '9')
        return std::nullopt;
    const int digits = bytes.at(1) - '0';
    if (bytes.size() < 2 + digits)
        return std::nullopt;
    bool ok = false;
    const qsizetype length = bytes.mid(2, digits).toLongLong(&ok);
    // The size must fit exactly, so a block with a line feed still behind it is refused.
    if (!ok || length < 0 || bytes.size() != 2 + digits + length)
        return std::nullopt;
    return bytes.mid(2 + digits);
}

QByteArray Int32Block(const QList<qint32> &values, bool swapped)
{
    QByteArray data(values.size() * 4, '\0');
    for (qsizetype i = 0; i < values.size(); ++i) {
        // The byte order is set explicitly and does not depend on the host: 1 is sent as 00 00 00
        // 01, or as 01 00 00 00 when swapped.
        if (swapped)
            qToLittleEndian<qint32>(values.at(i), data.data() + 4 * i);
        else
            qToBigEndian<qint32>(values.at(i), data.data() + 4 * i);
    }
    return DefiniteBlock(data);
}

} // namespace scpi
