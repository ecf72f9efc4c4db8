/*
 * Runs one client's SCPI messages against the shared instrument, strictly one unit after another.
 * receive() turns bytes into a queue of units, errors and message ends; pump() takes them in order
 * and stops while m_busy says that a request is out. execute() answers from the session or the
 * instrument's view, or hands requests to run(), whose callback sets the pump going again. Answers
 * gather in m_responses and leave as one line at the message end, while failures go to the error
 * queue and the ESR.
 */
#include "scpi/session.h"

#include "analyser/captureexport.h"
#include "link/wirecodec.h"
#include "measure/ifpreset.h"
#include "measure/modeselect.h"

#include <QMetaObject>

#include <cmath>

namespace scpi {

namespace {

// The common commands (*IDN? and the rest) are read apart.
enum class Cmd {
    SystErr, SystErrCount, SystVers,
    MeasFreq, MeasPer, MeasTot, MeasRpm, MeasCap, MeasInd,
    ConfFreq, ConfPer, ConfTot, ConfRpm, ConfCap, ConfInd, ConfQuery,
    Fetch, Read,
    Resolution, ResolutionQuery, Input, InputQuery, Offset, OffsetQuery, OffsetState, OffsetStateQuery,
    SourFreq, SourFreqQuery, PwmDuty, PwmDutyQuery, TotClear, Calibrate,
    CaptInput, CaptInputQuery, CaptPeriod, CaptPeriodQuery, CaptSkip, CaptSkipQuery, CaptInit,
    CaptData, CaptDecode, FormBorder, FormBorderQuery,
};

// The query flag is part of the key, so one pattern may stand twice, as a command and as its
// query.
struct Entry
{
    const char *pattern;
    bool query;
    Cmd cmd;
};

// Lookup() takes the first row that fits. A new row needs its own Cmd and a case in the switch of
// execute(), which has no default to catch it.
const Entry kCommands[] = {
    { "SYSTem:ERRor[:NEXT]", true, Cmd::SystErr },
    { "SYSTem:ERRor:COUNt", true, Cmd::SystErrCount },
    { "SYSTem:VERSion", true, Cmd::SystVers },
    { "MEASure[:SCALar]:FREQuency", true, Cmd::MeasFreq },
    { "MEASure[:SCALar]:PERiod", true, Cmd::MeasPer },
    { "MEASure[:SCALar]:TOTalize", true, Cmd::MeasTot },
    { "MEASure[:SCALar]:RPM", true, Cmd::MeasRpm },
    { "MEASure[:SCALar]:CAPacitance", true, Cmd::MeasCap },
    { "MEASure[:SCALar]:INDuctance", true, Cmd::MeasInd },
    { "CONFigure[:SCALar]:FREQuency", false, Cmd::ConfFreq },
    { "CONFigure[:SCALar]:PERiod", false, Cmd::ConfPer },
    { "CONFigure[:SCALar]:TOTalize", false, Cmd::ConfTot },
    { "CONFigure[:SCALar]:RPM", false, Cmd::ConfRpm },
    { "CONFigure[:SCALar]:CAPacitance", false, Cmd::ConfCap },
    { "CONFigure[:SCALar]:INDuctance", false, Cmd::ConfInd },
    { "CONFigure", true, Cmd::ConfQuery },
    { "FETCh[:SCALar]", true, Cmd::Fetch },
    { "READ[:SCALar]", true, Cmd::Read },
    { "[SENSe]:FREQuency:RESolution", false, Cmd::Resolution },
    { "[SENSe]:FREQuency:RESolution", true, Cmd::ResolutionQuery },
    { "INPut[:SELect]", false, Cmd::Input },
    { "INPut[:SELect]", true, Cmd::InputQuery },
    { "[SENSe]:FREQuency:OFFSet", false, Cmd::Offset },
    { "[SENSe]:FREQuency:OFFSet", true, Cmd::OffsetQuery },
    { "[SENSe]:FREQuency:OFFSet:STATe", false, Cmd::OffsetState },
    { "[SENSe]:FREQuency:OFFSet:STATe", true, Cmd::OffsetStateQuery },
    { "SOURce:FREQuency", false, Cmd::SourFreq },
    { "SOURce:FREQuency", true, Cmd::SourFreqQuery },
    { "SOURce:PWM:DCYCle", false, Cmd::PwmDuty },
    { "SOURce:PWM:DCYCle", true, Cmd::PwmDutyQuery },
    { "[SENSe]:TOTalize:CLEar", false, Cmd::TotClear },
    { "CALibration[:ALL]", false, Cmd::Calibrate },
    { "CAPTure:INPut", false, Cmd::CaptInput },
    { "CAPTure:INPut", true, Cmd::CaptInputQuery },
    { "CAPTure:PERiod", false, Cmd::CaptPeriod },
    { "CAPTure:PERiod", true, Cmd::CaptPeriodQuery },
    { "CAPTure:SKIP", false, Cmd::CaptSkip },
    { "CAPTure:SKIP", true, Cmd::CaptSkipQuery },
    { "CAPTure:INITiate", false, Cmd::CaptInit },
    { "CAPTure:DATA", true, Cmd::CaptData },
    { "CAPTure:DECode", true, Cmd::CaptDecode },
    { "FORMat:BORDer", false, Cmd::FormBorder },
    { "FORMat:BORDer", true, Cmd::FormBorderQuery },
};

// The path must come without its '?', since the query flag is compared apart. Nothing is returned
// when no row has both the flag and the pattern.
std::optional<Cmd> Lookup(const QStringList &path, bool query)
{
    for (const Entry &e : kCommands) {
        if (e.query == query && MatchesPattern(QLatin1String(e.pattern), path))
            return e.cmd;
    }
    return std::nullopt;
}

// SCPI's "not a number".
constexpr char kNotANumber[] = "9.91E+37";

// The four inputs by their short and long forms; the wire's codes.
struct Choice
{
    const char *node;
    int code;
};
const Choice kInputs[] = { { "PRESCaler", 1 }, { "DIRect", 2 }, { "TTL", 4 }, { "TACHometer", 8 } };
const Choice kCaptureInputs[] = { { "IR", wire::kCaptureIr }, { "RF", wire::kCaptureRf }, { "TTL", wire::kCaptureTtl } };
// These codes are compared with the view's mode for CONF?. The names are all capitals already, so
// ChoiceName() gives them back whole, colon included.
const Choice kFunctions[] = { { "FREQ", 1 }, { "PER", 2 }, { "TOT", 4 }, { "RPM", 8 },
                              { "SOUR:FREQ", 16 }, { "SOUR:PWM", 32 }, { "CAP", 64 }, { "CAPT", 128 } };

// The array's length is deduced, so a table can grow without touching its callers. Short and long
// forms both match; for other text the result is empty and the callers report -224.
template <size_t N>
std::optional<int> ChoiceOf(const Choice (&choices)[N], const QString &text)
{
    for (const Choice &c : choices) {
        if (MatchesMnemonic(QLatin1String(c.node), text.trimmed()))
            return c.code;
    }
    return std::nullopt;
}

// The short form is what remains when the lower-case letters go: "PRESCaler" becomes PRESC and
// "TACHometer" becomes TACH.
template <size_t N>
QByteArray ChoiceName(const Choice (&choices)[N], int code)
{
    for (const Choice &c : choices) {
        if (c.code == code) {
            QByteArray shortForm;
            for (const char ch : QByteArray(c.node)) {
                if (!(ch >= 'a' && ch <= 'z'))
                    shortForm += ch;
            }
            return shortForm;
        }
    }
    // A code outside the table still gets a word, so the query is never left without its answer.
    return QByteArrayLiteral("NONE");
}

// The frequency falls as the code rises: code 0 gives 4000000 / 16 = 250000 Hz and code 255 gives
// 4000000 / 4096 = 976.5625 Hz.
double GeneratorHz(int code)
{
    return 4000000.0 / (16.0 * (code + 1));
}

// The codes double while the steps grow tenfold: 1, 2, 4 and 8 stand for 1, 10, 100 and 1000 Hz.
// The relative tolerance absorbs the rounding of a value written with a multiplier; other values
// give 0, which is no code.
int ResolutionCodeOfHz(double hz)
{
    for (int code = 1; code <= 8; code *= 2) {
        const double step = code == 1 ? 1 : code == 2 ? 10 : code == 4 ? 100 : 1000;
        if (std::fabs(hz - step) < 1e-9 * step)
            return code;
    }
    return 0;
}

// The inverse of ResolutionCodeOfHz(); a code that isn't one of the four gives 0.
double ResolutionHz(int code)
{
    switch (code) {
    case 1: return 1;
    case 2: return 10;
    case 4: return 100;
    case 8: return 1000;
    default: return 0;
    }
}

// The result says whether the text was MIN or MAX at all; max is written only then. Callers try
// this before ParseNumber(), which leaves these words to them.
bool IsMinMax(const QString &text, bool &max)
{
    const QString t = text.trimmed();
    if (MatchesMnemonic(QStringLiteral("MINimum"), t)) {
        max = false;
        return true;
    }
    if (MatchesMnemonic(QStringLiteral("MAXimum"), t)) {
        max = true;
        return true;
    }
    return false;
}

} // namespace

// The instrument is held by reference and must outlive the session.
Session::Session(Instrument &instrument, const QString &version, QObject *parent)
    : QObject(parent), m_instrument(instrument), m_version(version)
{
}

// Callbacks still held by the instrument have only a weak_ptr to m_alive. Once the member is gone
// they see it expired and leave the session alone.
Session::~Session()
{
    *m_alive = false;
}

// The bytes may hold part of a message or several. Everything complete is parsed and queued now,
// even while a request is out: "CONF:FREQ;READ?" becomes two units and one end of message.
void Session::receive(const QByteArray &bytes)
{
    const LineFramer::Output out = m_framer.push(bytes);
    qsizetype overrun = 0;
    // The loop goes one step past the last line to catch an overrun that follows it: with two
    // lines and an overrun at 2, the error is queued when i is 2, and then the loop ends.
    for (qsizetype i = 0; i <= out.lines.size(); ++i) {
        // An overrun takes the place of the line it cut short.
        while (overrun < out.overrunAt.size() && out.overrunAt.at(overrun) == i) {
            Work w;
            w.kind = Work::Kind::Error;
            w.error = { kInputBufferOverrun,
                        QStringLiteral("mensaje de más de %1 bytes descartado").arg(LineFramer::kMaxLine) };
            m_work.push_back(w);
            ++overrun;
        }
        if (i == out.lines.size())
            break;
        const ParsedMessage parsed = ParseMessage(out.lines.at(i));
        for (const CommandUnit &unit : parsed.units) {
            Work w;
            w.unit = unit;
            m_work.push_back(w);
        }
        // The error is queued behind the good units, so it enters the error queue after any errors
        // of theirs, and before the end, so their answers are still sent.
        if (parsed.error) {
            Work w;
            w.kind = Work::Kind::Error;
            w.error = *parsed.error;
            m_work.push_back(w);
        }
        // Each line gets its end, even one with no query; pump() sends nothing when no answer has
        // gathered.
        Work end;
        end.kind = Work::Kind::EndOfMessage;
        m_work.push_back(end);
    }
    pump();
}

// Called by receive() and, through the event loop, after a request's outcome. It looks at m_busy
// again before each item, because execute() may just have sent a request; the rest of the queue
// then waits.
void Session::pump()
{
    if (m_pumping)
        return; // an outcome that came at once: the loop below goes on
    m_pumping = true;
    while (!m_busy && !m_work.empty()) {
        Work w = std::move(m_work.front());
        m_work.pop_front();
        switch (w.kind) {
        case Work::Kind::Unit: execute(w.unit); break;
        case Work::Kind::Error: fail(w.error.code, w.error.detail); break;
        case Work::Kind::EndOfMessage:
            // The list is emptied before the signal goes out, so the next message starts with
            // none. "*OPC?;*TST?" leaves as one line, "1;0"; a message of commands alone sends
            // nothing.
            if (!m_responses.isEmpty())
                Q_EMIT reply(std::exchange(m_responses, {}).join(';') + '\n');
            break;
        }
    }
    m_pumping = false;
}

// Nothing is sent to the client, which has to ask with SYST:ERR? or *ESR?, and the units that
// follow still run. The two records empty apart: reading the queue leaves the ESR bit set, and
// *CLS clears both.
void Session::fail(int code, const QString &detail)
{
    m_errors.push({ code, detail });
    m_status.esr |= EsrBitOf(code);
}

// The text waits for the end of its message. A query that fails adds nothing, not even an empty
// place: "FOO?;*OPC?" answers just "1".
void Session::respond(const QByteArray &text)
{
    m_responses << text;
}

// Sends the requests one at a time, each after the one before has succeeded, and gives finish the
// last outcome. The first failure is recorded and ends the chain: the rest aren't sent and finish
// isn't called, so a query then has no answer.
void Session::run(QList<Request> requests, std::function<void(const Outcome &)> finish)
{
    // Happens when a CONF command finds its mode already set: finish runs at once, m_busy stays
    // false and pump() simply goes on.
    if (requests.isEmpty()) {
        finish(Outcome {});
        return;
    }
    // Must be set before submit(), since the outcome may come inside that call; set afterwards, it
    // would undo the callback's reset and the queue would stand still.
    m_busy = true;
    const Request first = requests.takeFirst();
    std::weak_ptr<bool> alive = m_alive;
    m_instrument.submit(first, [this, alive, requests, finish](const Outcome &outcome) {
        // The client may have gone meanwhile: its answer goes nowhere.
        if (alive.expired())
            return;
        if (!outcome.ok) {
            fail(outcome.error, outcome.detail);
            // The failed unit is over, so the units after it get their turn.
            m_busy = false;
            QMetaObject::invokeMethod(this, &Session::pump, Qt::QueuedConnection);
            return;
        }
        // m_busy stays true between the steps, so no unit from the queue can slip in among the
        // requests of this one.
        if (!requests.isEmpty()) {
            run(requests, finish);
            return;
        }
        // finish() runs before the queued pump(), so this answer is in m_responses before the next
        // unit or the message end is taken. That keeps the answers in the order of the queries.
        m_busy = false;
        finish(outcome);
        // Later work runs from the event loop, never inside the instrument's own call.
        QMetaObject::invokeMethod(this, &Session::pump, Qt::QueuedConnection);
    });
}

// When it returns false the error is already recorded, so the caller only has to leave.
bool Session::needsNoParameter(const CommandUnit &unit)
{
    if (unit.parameters.isEmpty())
        return true;
    fail(kParameterNotAllowed, unit.header);
    return false;
}

// None gives -109 and more than one gives -108. value is written only when the result is true, and
// the text is still unparsed.
bool Session::oneParameter(const CommandUnit &unit, QString &value)
{
    if (unit.parameters.isEmpty()) {
        fail(kMissingParameter, unit.header);
        return false;
    }
    if (unit.parameters.size() > 1) {
        fail(kParameterNotAllowed, unit.header);
        return false;
    }
    value = unit.parameters.constFirst();
    return true;
}

// An invalid reading is answered with 9.91E+37 instead of an error, so the client still gets a
// number.
QByteArray Session::readingReply(const Reading &reading) const
{
    // Every digit the instrument counted, as the SI text has them.
    return reading.si.isValid() ? reading.si.text.toLatin1() : QByteArray(kNotANumber);
}

// This session's own capture comes first and stays until its next successful CAPT:INIT. Without
// one, the instrument's last capture serves, whoever asked for it.
std::optional<analyser::Capture> Session::capture() const
{
    return m_capture ? m_capture : m_instrument.lastCapture();
}

// The settings request that puts the instrument in modeCode with everything else as it is.
bool Session::settingsFor(int modeCode, Request &request)
{
    // A settings request carries all these fields together, so those the caller doesn't mean to
    // change are copied from the current view.
    const InstrumentView v = m_instrument.view();
    request.kind = Request::Kind::Settings;
    request.mode = modeCode;
    request.resolution = v.resolution;
    request.input = v.input;
    request.ifOffsetHz = v.ifOffsetHz;
    request.ifApplied = v.ifApplied;
    request.ifPlus = v.ifPlus;
    // The request is filled in either way. Callers that change the mode skip it on false; those
    // that change another field pass the current mode, ignore the result and send it.
    return v.mode != modeCode;
}

// Serves any single request that has no answer, the generator, PWM, counter and calibration ones
// included. Success is silent, and run() records a failure.
void Session::sendSettings(Request request)
{
    run({ request }, [](const Outcome &) {});
}

// Sends up to three requests: the mode if it differs, the LC letter if there is one, and a fresh
// reading. From frequency mode MEAS:CAP? needs all three, and MEAS:FREQ? only the last.
void Session::measure(int modeCode, char lcLetter, const CommandUnit &unit)
{
    if (!needsNoParameter(unit))
        return;
    QList<Request> requests;
    Request settings;
    if (settingsFor(modeCode, settings))
        requests << settings;
    // Sent even when the mode is already right, because settingsFor() compares only the mode and
    // can't tell capacitance from inductance.
    if (lcLetter) {
        Request lc;
        lc.kind = Request::Kind::LcMeter;
        lc.value = lcLetter;
        requests << lc;
    }
    Request reading;
    reading.fresh = true;
    requests << reading;
    run(requests, [this](const Outcome &o) { respond(readingReply(o.reading)); });
}

// Names arrive without their '*'. Where a branch tests the query flag, the other form falls
// through to the end, so "*RST?" is an undefined header.
void Session::commonCommand(const CommandUnit &unit)
{
    const QString name = unit.path.constFirst();
    // Reads a register mask, a whole number from 0 to 255. The target changes only on success:
    // "*ESE 256" reports -222 and leaves the old mask.
    const auto number = [&](int &target) {
        QString value;
        if (!oneParameter(unit, value))
            return;
        const NumberParse n = ParseNumber(value, Unit::None);
        if (!n.ok) {
            fail(n.error, unit.header);
            return;
        }
        if (n.value < 0 || n.value > 255 || n.value != std::floor(n.value)) {
            fail(kDataOutOfRange, unit.header);
            return;
        }
        target = int(n.value);
    };
    if (name == QLatin1String("IDN") && unit.query) {
        if (needsNoParameter(unit)) {
            QString serial = m_instrument.serial();
            // Commas part the fields of this answer and semicolons part the answers of a message,
            // so neither may come from the serial: "A,1" goes out as "A_1".
            serial.replace(u',', u'_').replace(u';', u'_');
            respond(AsciiText(QStringLiteral("FRECUENCIMETRO,METER-LOG,%1,%2").arg(serial, m_version)));
        }
    } else if (name == QLatin1String("RST") && !unit.query) {
        // Only this session's byte order and capture settings return to their defaults. No request
        // is sent to the instrument, which other clients share, and the errors, the status
        // registers and the stored capture stay.
        if (needsNoParameter(unit)) {
            m_swapped = false;
            m_captureLetter = wire::kCaptureIr;
            m_capturePeriodUs = 2;
            m_captureSkip = 0;
        }
    } else if (name == QLatin1String("CLS") && !unit.query) {
        // The ESE and SRE masks aren't touched.
        if (needsNoParameter(unit)) {
            m_errors.clear();
            m_status.esr = 0;
        }
    } else if (name == QLatin1String("OPC")) {
        // Every command before it has finished: a client's commands run one after the other.
        if (needsNoParameter(unit)) {
            if (unit.query)
                respond("1");
            else
                m_status.esr |= kEsrOperationComplete;
        }
    } else if (name == QLatin1String("WAI") && !unit.query) {
        // Nothing to wait for: pump() doesn't start a unit before the one ahead has finished. Only
        // a stray parameter is reported.
        needsNoParameter(unit);
    } else if (name == QLatin1String("ESR") && unit.query) {
        if (needsNoParameter(unit))
            respond(QByteArray::number(m_status.takeEsr()));
    } else if (name == QLatin1String("ESE")) {
        if (unit.query)
            respond(QByteArray::number(m_status.ese));
        else
            number(m_status.ese);
    } else if (name == QLatin1String("SRE")) {
        if (unit.query) {
            respond(QByteArray::number(m_status.sre));
        } else {
            number(m_status.sre);
            // The master summary is made from the other bits and can't enable itself, so "*SRE
            // 255" is kept as 191.
            m_status.sre &= ~kStbMasterSummary;
        }
    } else if (name == QLatin1String("STB") && unit.query) {
        if (needsNoParameter(unit))
            respond(QByteArray::number(m_status.statusByte(!m_errors.isEmpty(), false)));
    } else if (name == QLatin1String("TST") && unit.query) {
        // A fixed answer; no request goes to the instrument.
        if (needsNoParameter(unit))
            respond("0");
    } else {
        fail(kUndefinedHeader, unit.header);
    }
}

void Session::execute(const CommandUnit &unit)
{
    if (unit.common) {
        commonCommand(unit);
        return;
    }
    // The continued path is tried before the header as sent. In "SYST:ERR?;MEAS:FREQ?" the second
    // unit continues as SYST:MEAS:FREQ, which is in no row, and is then found as MEAS:FREQ. If
    // both fail, a match in the other form gives -100, as for "MEAS:FREQ" without '?', and none
    // gives -113.
    std::optional<Cmd> cmd = Lookup(unit.path, unit.query);
    if (!cmd && unit.path != unit.ownPath)
        cmd = Lookup(unit.ownPath, unit.query);
    if (!cmd) {
        // A header this instrument has, in the other form: a command asked as a query or the
        // other way round.
        if (Lookup(unit.path, !unit.query) || Lookup(unit.ownPath, !unit.query))
            fail(kCommandError, unit.query ? QStringLiteral("%1 no es una consulta").arg(unit.header)
                                           : QStringLiteral("%1 solo es una consulta").arg(unit.header));
        else
            fail(kUndefinedHeader, unit.header);
        return;
    }
    // Taken when the unit runs, not when it was parsed, so the requests of the units before it
    // have already ended.
    const InstrumentView v = m_instrument.view();
    QString value;
    switch (*cmd) {
    // Each query removes the oldest error, so a client repeats it until the code is 0.
    case Cmd::SystErr:
        if (needsNoParameter(unit))
            respond(ErrorReply(m_errors.pop()));
        break;
    case Cmd::SystErrCount:
        if (needsNoParameter(unit))
            respond(QByteArray::number(m_errors.size()));
        break;
    case Cmd::SystVers:
        if (needsNoParameter(unit))
            respond("1999.0");
        break;
    case Cmd::MeasFreq: measure(wire::kModeFrequency, 0, unit); break;
    case Cmd::MeasPer: measure(wire::kModePeriod, 0, unit); break;
    case Cmd::MeasTot: measure(wire::kModeCounter, 0, unit); break;
    case Cmd::MeasRpm: measure(wire::kModeTachometer, 0, unit); break;
    case Cmd::MeasCap: measure(wire::kModeLcMeter, wire::kCMeter, unit); break;
    case Cmd::MeasInd: measure(wire::kModeLcMeter, wire::kLMeter, unit); break;
    // The same steps as measure() without the reading, so there is no answer. When nothing has to
    // change, run() gets an empty list.
    case Cmd::ConfFreq:
    case Cmd::ConfPer:
    case Cmd::ConfTot:
    case Cmd::ConfRpm:
    case Cmd::ConfCap:
    case Cmd::ConfInd: {
        if (!needsNoParameter(unit))
            break;
        // The last branch stands for both CAP and IND; the letter sent below tells them apart.
        const int mode = *cmd == Cmd::ConfFreq ? wire::kModeFrequency
            : *cmd == Cmd::ConfPer             ? wire::kModePeriod
            : *cmd == Cmd::ConfTot             ? wire::kModeCounter
            : *cmd == Cmd::ConfRpm             ? wire::kModeTachometer
                                               : wire::kModeLcMeter;
        QList<Request> requests;
        Request settings;
        if (settingsFor(mode, settings))
            requests << settings;
        if (*cmd == Cmd::ConfCap || *cmd == Cmd::ConfInd) {
            Request lc;
            lc.kind = Request::Kind::LcMeter;
            lc.value = *cmd == Cmd::ConfCap ? wire::kCMeter : wire::kLMeter;
            requests << lc;
        }
        run(requests, [](const Outcome &) {});
        break;
    }
    case Cmd::ConfQuery:
        if (needsNoParameter(unit))
            respond(ChoiceName(kFunctions, v.mode));
        break;
    case Cmd::Fetch:
    case Cmd::Read: {
        if (!needsNoParameter(unit))
            break;
        Request reading;
        // The only difference between the two queries: READ? asks for a fresh reading and FETCh?
        // doesn't.
        reading.fresh = *cmd == Cmd::Read;
        run({ reading }, [this](const Outcome &o) { respond(readingReply(o.reading)); });
        break;
    }
    case Cmd::Resolution: {
        if (!oneParameter(unit, value))
            break;
        int code = 0;
        bool max = false;
        if (IsMinMax(value, max)) {
            // MAX is 1000 Hz. MIN is 1 Hz, except on the prescaler input (code 1), where 1 Hz
            // can't be chosen and MIN means 10 Hz.
            code = max ? 8 : (v.input == 1 ? 2 : 1);
        } else {
            const NumberParse n = ParseNumber(value, Unit::Hertz);
            if (!n.ok) {
                fail(n.error, unit.header);
                break;
            }
            code = ResolutionCodeOfHz(n.value);
            if (code == 0) {
                fail(kDataOutOfRange, QStringLiteral("la resolución es 1, 10, 100 o 1000 Hz"));
                break;
            }
        }
        // The decision depends on the mode and input in use, and each refusal becomes a settings
        // conflict with its own text, with no request sent.
        switch (measure::DecideResolutionPress(v.mode, v.input, code)) {
        case measure::ResolutionPress::Beep:
            fail(kSettingsConflict, QStringLiteral("la resolución solo se elige midiendo frecuencia (CONF:FREQ)"));
            break;
        case measure::ResolutionPress::Ignore:
            fail(kSettingsConflict, QStringLiteral("1 Hz no se puede elegir con la entrada del preescalador"));
            break;
        case measure::ResolutionPress::Accept: {
            Request settings;
            settingsFor(v.mode, settings);
            settings.resolution = code;
            sendSettings(settings);
            break;
        }
        }
        break;
    }
    case Cmd::ResolutionQuery:
        if (needsNoParameter(unit))
            respond(NumberReply(ResolutionHz(v.resolution)));
        break;
    case Cmd::Input: {
        if (!oneParameter(unit, value))
            break;
        const std::optional<int> code = ChoiceOf(kInputs, value);
        if (!code) {
            fail(kIllegalParameterValue, QStringLiteral("entradas: PRESCaler, DIRect, TTL, TACHometer"));
            break;
        }
        // The input can be changed only in modes whose page has its inputs enabled; this is
        // checked before any request is built.
        if (!measure::PageViewFor(measure::PageOfModeCode(v.mode)).inputsEnabled) {
            fail(kSettingsConflict, QStringLiteral("la entrada solo se elige en los modos de medida"));
            break;
        }
        Request settings;
        settingsFor(v.mode, settings);
        settings.input = *code;
        // The window's rules: the prescaler steps 1 and 10 Hz up; TTL and the tachometer set theirs.
        const measure::InputPress press = measure::DecideInputPress(*code, v.resolution);
        // Zero means no change in both fields. The button's value counts only if it would be
        // accepted with the new input, not the old one; resolutionSet skips that test and, coming
        // last, wins.
        if (press.resolutionButton != 0
            && measure::DecideResolutionPress(v.mode, *code, press.resolutionButton) == measure::ResolutionPress::Accept)
            settings.resolution = press.resolutionButton;
        if (press.resolutionSet != 0)
            settings.resolution = press.resolutionSet;
        sendSettings(settings);
        break;
    }
    case Cmd::InputQuery:
        if (needsNoParameter(unit))
            respond(ChoiceName(kInputs, v.input));
        break;
    case Cmd::Offset: {
        if (!oneParameter(unit, value))
            break;
        const NumberParse n = ParseNumber(value, Unit::Hertz);
        if (!n.ok) {
            fail(n.error, unit.header);
            break;
        }
        // Fractions of a hertz are refused, not rounded, and the limit holds for both signs. It
        // also comes before the cast to qint32 below.
        if (std::fabs(n.value) > measure::kMaxIfOffsetKHz * 1000.0 || n.value != std::floor(n.value)) {
            fail(kDataOutOfRange, QStringLiteral("la F.I. va en hercios enteros, hasta %1 Hz").arg(measure::kMaxIfOffsetKHz * 1000LL));
            break;
        }
        Request settings;
        settingsFor(v.mode, settings);
        // Size and sign travel apart: -1000 goes as 1000 with ifPlus false, and zero counts as
        // plus. ifApplied stays as it is, so setting an offset doesn't switch it on.
        settings.ifOffsetHz = qint32(std::fabs(n.value));
        settings.ifPlus = n.value >= 0;
        sendSettings(settings);
        break;
    }
    case Cmd::OffsetQuery:
        // Puts the sign back on the stored size, the reverse of what the command does.
        if (needsNoParameter(unit))
            respond(QByteArray::number(v.ifPlus ? qint64(v.ifOffsetHz) : -qint64(v.ifOffsetHz)));
        break;
    case Cmd::OffsetState: {
        if (!oneParameter(unit, value))
            break;
        const std::optional<bool> on = ParseBoolean(value);
        if (!on) {
            fail(kIllegalParameterValue, QStringLiteral("ON u OFF"));
            break;
        }
        // Only the switch changes; the stored offset and its sign are sent again as they are.
        Request settings;
        settingsFor(v.mode, settings);
        settings.ifApplied = *on;
        sendSettings(settings);
        break;
    }
    case Cmd::OffsetStateQuery:
        if (needsNoParameter(unit))
            respond(v.ifApplied ? "1" : "0");
        break;
    case Cmd::SourFreq: {
        if (!oneParameter(unit, value))
            break;
        int code = 0;
        bool max = false;
        if (IsMinMax(value, max)) {
            // Turned round because the frequency falls as the code rises: MAX is code 0 and MIN is
            // code 255.
            code = max ? 0 : 255;
        } else {
            const NumberParse n = ParseNumber(value, Unit::Hertz);
            if (!n.ok) {
                fail(n.error, unit.header);
                break;
            }
            // The code whose frequency is nearest; outside the codes' span is out of range.
            const double hz = n.value;
            // The small margin lets in the end values after rounding. Written as a negated range,
            // the test also refuses a NaN, and it keeps zero and negative values out of the
            // division below.
            if (!(hz >= GeneratorHz(255) * (1 - 1e-9) && hz <= GeneratorHz(0) * (1 + 1e-9))) {
                fail(kDataOutOfRange, QStringLiteral("el generador da de %1 a %2 Hz")
                                          .arg(QString::fromLatin1(NumberReply(GeneratorHz(255))),
                                               QString::fromLatin1(NumberReply(GeneratorHz(0)))));
                break;
            }
            // Solves GeneratorHz() for the code, 250000 / hz - 1, so it rounds in terms of the
            // divisor and may miss the nearest frequency by one code.
            code = std::clamp(int(std::lround(250000.0 / hz)) - 1, 0, 255);
            // Compares the neighbours in hertz. For 170000 Hz the quotient 1.47 rounds to 1, code
            // 0, whose 250000 Hz is 80000 off; code 1 gives 125000 Hz, only 45000 off, and is
            // taken.
            for (int c = std::max(0, code - 1); c <= std::min(255, code + 1); ++c) {
                if (std::fabs(GeneratorHz(c) - hz) < std::fabs(GeneratorHz(code) - hz))
                    code = c;
            }
        }
        Request r;
        r.kind = Request::Kind::Generator;
        r.value = code;
        sendSettings(r);
        break;
    }
    case Cmd::SourFreqQuery:
        if (needsNoParameter(unit))
            respond(NumberReply(GeneratorHz(v.generatorCode)));
        break;
    case Cmd::PwmDuty: {
        if (!oneParameter(unit, value))
            break;
        bool max = false;
        double duty = 0;
        if (IsMinMax(value, max)) {
            duty = max ? 100 : 0;
        } else {
            const NumberParse n = ParseNumber(value, Unit::Percent);
            if (!n.ok) {
                fail(n.error, unit.header);
                break;
            }
            duty = n.value;
        }
        // A fraction such as 12.5 is refused, not rounded, so the cast to int below loses nothing.
        if (duty < 0 || duty > 100 || duty != std::floor(duty)) {
            fail(kDataOutOfRange, QStringLiteral("el ciclo va de 0 a 100 %, en enteros"));
            break;
        }
        Request r;
        r.kind = Request::Kind::Pwm;
        r.value = int(duty);
        sendSettings(r);
        break;
    }
    case Cmd::PwmDutyQuery:
        if (needsNoParameter(unit))
            respond(QByteArray::number(v.pwmDuty));
        break;
    // Neither command looks at the mode or changes it first; whether the request can be carried
    // out shows in its outcome.
    case Cmd::TotClear:
    case Cmd::Calibrate: {
        if (!needsNoParameter(unit))
            break;
        Request r;
        r.kind = *cmd == Cmd::TotClear ? Request::Kind::ResetCounter : Request::Kind::Calibrate;
        sendSettings(r);
        break;
    }
    // Kept in the session only. The instrument gets the letter, the period and the skip together
    // with CAPT:INIT, so clients don't disturb each other's choices.
    case Cmd::CaptInput: {
        if (!oneParameter(unit, value))
            break;
        const std::optional<int> letter = ChoiceOf(kCaptureInputs, value);
        if (!letter)
            fail(kIllegalParameterValue, QStringLiteral("entradas de captura: IR, RF, TTL"));
        else
            m_captureLetter = char(*letter);
        break;
    }
    case Cmd::CaptInputQuery:
        if (needsNoParameter(unit))
            respond(ChoiceName(kCaptureInputs, m_captureLetter));
        break;
    case Cmd::CaptPeriod: {
        if (!oneParameter(unit, value))
            break;
        const NumberParse n = ParseNumber(value, Unit::Second);
        if (!n.ok) {
            fail(n.error, unit.header);
            break;
        }
        // The parameter is in seconds, and the product may be slightly off a whole number, so it
        // is rounded first and its distance checked afterwards.
        const double us = n.value * 1e6;
        const int rounded = int(std::lround(us));
        // A power of two shares no bit with the number below it: 8 & 7 is 0, while 12 & 11 is 8
        // and fails.
        const bool power = rounded >= 2 && rounded <= 64 && (rounded & (rounded - 1)) == 0;
        // The distance catches values that merely round to a valid period: 4.2 us rounds to 4 but
        // is 0.2 away and is refused.
        if (!power || std::fabs(us - rounded) > 1e-6) {
            fail(kDataOutOfRange, QStringLiteral("el periodo de muestreo es 2, 4, 8, 16, 32 o 64 us"));
            break;
        }
        m_capturePeriodUs = rounded;
        break;
    }
    case Cmd::CaptPeriodQuery:
        if (needsNoParameter(unit))
            respond(NumberReply(m_capturePeriodUs * 1e-6));
        break;
    case Cmd::CaptSkip: {
        if (!oneParameter(unit, value))
            break;
        const NumberParse n = ParseNumber(value, Unit::None);
        if (!n.ok) {
            fail(n.error, unit.header);
            break;
        }
        // Two bytes go on the wire.
        if (n.value < 0 || n.value > 65535 || n.value != std::floor(n.value)) {
            fail(kDataOutOfRange, QStringLiteral("los saltos van de 0 a 65535"));
            break;
        }
        // Takes effect with the next CAPT:INIT.
        m_captureSkip = int(n.value);
        break;
    }
    case Cmd::CaptSkipQuery:
        if (needsNoParameter(unit))
            respond(QByteArray::number(m_captureSkip));
        break;
    case Cmd::CaptInit: {
        if (!needsNoParameter(unit))
            break;
        QList<Request> requests;
        Request settings;
        // The capture needs analyser mode, so the change of mode goes ahead of it, and if that
        // fails no capture is asked for.
        if (settingsFor(wire::kModeAnalyser, settings))
            requests << settings;
        Request r;
        r.kind = Request::Kind::Capture;
        r.captureLetter = m_captureLetter;
        r.skip = m_captureSkip;
        r.periodUs = m_capturePeriodUs;
        requests << r;
        // Runs only on success, so a failed capture leaves the previous one in place. There is no
        // answer, but a CAPT:DATA? sent right behind waits in the queue until this has finished.
        run(requests, [this](const Outcome &o) { m_capture = o.capture; });
        break;
    }
    case Cmd::CaptData:
    case Cmd::CaptDecode: {
        if (!needsNoParameter(unit))
            break;
        // Both queries read a stored capture and send no request, so they can be repeated on the
        // same data.
        const std::optional<analyser::Capture> c = capture();
        if (!c) {
            fail(kDataStale, QStringLiteral("no hay captura: CAPT:INIT la toma"));
            break;
        }
        if (*cmd == Cmd::CaptData) {
            // m_swapped sets the byte order of this block only; the other answers are text.
            respond(Int32Block(analyser::PulseDurations(c->durations), m_swapped));
            break;
        }
        QString text = analyser::IrResultText(analyser::DecodeRemote(*c));
        // A line feed ends a reply, so the lines of the decoded text are joined: "A" and "B" on
        // two lines become "A; B" inside one quoted string.
        text.replace(u'\n', QStringLiteral("; "));
        respond(QuotedString(text));
        break;
    }
    // Belongs to this session, so another client's blocks keep their own order. A word that is
    // neither form leaves the setting as it was.
    case Cmd::FormBorder: {
        if (!oneParameter(unit, value))
            break;
        if (MatchesMnemonic(QStringLiteral("NORMal"), value.trimmed()))
            m_swapped = false;
        else if (MatchesMnemonic(QStringLiteral("SWAPped"), value.trimmed()))
            m_swapped = true;
        else
            fail(kIllegalParameterValue, QStringLiteral("NORMal o SWAPped"));
        break;
    }
    case Cmd::FormBorderQuery:
        if (needsNoParameter(unit))
            respond(m_swapped ? "SWAP" : "NORM");
        break;
    }
}

} // namespace scpi
