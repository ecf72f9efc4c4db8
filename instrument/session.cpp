// The polling loop as coroutines: the handshake, then poll slots until a slot ends the loop or
// sends it back to the handshake. Each exchange is one coroutine that says how its slot ends.
// The wire itself (letters, sizes, frame layouts) is the codec's.
#include "instrument/session.h"

#include "link/wirecodec.h"

#include <QTimer>

#include <optional>
#include <utility>

namespace instrument {

using meterlink::SerialLink;
using meterlink::Task;

// Late: a reply missed its deadline; its bytes are gone and the loop starts its handshake again.
enum class SlotEnd { Next, Handshake, Late, End };

// One run of the loop or of the link test: what its steps share.
struct Run
{
    Run(Session &owner, bool clearStop)
        : session(owner),
          link(owner.m_link),
          s(owner.m_state),
          unitText(owner.m_unitText),
          capture(owner.m_capture),
          pwmToSend(owner.m_pwmToSend),
          previous(link.currentRun()),
          run(link.beginRun(clearStop))
    {
        heldTimer.setSingleShot(true);
        heldTimer.setTimerType(Qt::PreciseTimer);
        heldTimer.callOnTimeout(&link, [this] {
            if (heldMisaligned(false)) {
                held.reset();
                Q_EMIT session.replyMissed();
            } else {
                releaseHeld();
            }
        });
    }

    bool failed() const { return run->LinkFailed; }
    bool stopped() const { return run->StopRequested; }
    // The instrument speaks when it is ready: no deadline.
    SerialLink::WaitAwaiter wait(int n) { return link.WaitForBytes(run, n); }
    // An echo or a confirmation of what we sent; false when its deadline passed.
    SerialLink::WaitAwaiter answer(int n) { return link.WaitForBytes(run, n, SerialLink::Deadline::Reply); }
    // A frame the instrument follows with nothing until it has our acknowledgement.
    SerialLink::WaitAwaiter waitForFrame(int n) { return link.WaitForReply(run, n); }
    const QByteArray &rx() const { return link.RxBuffer; }

    // Most exchanges end by asking for readings again.
    SlotEnd backToReading()
    {
        s.PendingCommand = wire::Command(wire::kReadData);
        return failed() ? SlotEnd::End : SlotEnd::Next;
    }

    // A reply that never came whole: nothing of it is shown; the display waits for the next reading.
    SlotEnd late()
    {
        if (failed() || stopped())
            return SlotEnd::End;
        Q_EMIT session.replyMissed();
        return SlotEnd::Late;
    }

    // An exchange that changes settings was cut short: the instrument may or may not have taken
    // them, so its configuration is read back at the next slot.
    SlotEnd lateSettings()
    {
        s.PendingCommand = wire::Command(wire::kReadConfig);
        s.Confirmed.reset();
        return late();
    }

    // The value bytes are the last value put on or taken off the wire.
    void setWireValue(qint32 value)
    {
        s.WireValue = value;
        const auto bytes = wire::EncodeWireValue(value);
        s.ValueByte0 = bytes[0];
        s.ValueByte1 = bytes[1];
        s.ValueByte2 = bytes[2];
        s.ValueByte3 = bytes[3];
    }

    void status(const QString &text) { Q_EMIT session.linkStatus(text); }
    // The loop has its copy of the pending capture: the controls may change the next one.
    void captureTaken() { session.m_captureFixed = false; }
    void lamp(bool lit) { Q_EMIT session.lampChanged(lit); }

    Session &session;
    SerialLink &link;
    MeterState &s;
    QString &unitText;
    const CaptureRequest &capture;
    const quint8 &pwmToSend;
    const std::shared_ptr<meterlink::LinkRun> previous; // a run that stop() ended may not have ended yet
    const std::shared_ptr<meterlink::LinkRun> run;

    // What the instrument had confirmed when this slot's command went out.
    std::optional<ConfirmedSettings> slotSettings;

    // A frame acknowledged but not yet shown or taken over. The instrument sends nothing between
    // the last byte of a frame and our acknowledgement, and after it one status byte, which cannot
    // be here before the acknowledgement has crossed the line. A byte sooner than that, or more
    // than one, is the rest of what the instrument really sent: the frame was misaligned (a stray
    // byte taken for a status byte, an extra byte, noise). It is judged at the next byte or, when
    // none comes meanwhile, a little after the acknowledgement could have been answered.
    struct Held
    {
        bool config = false;
        QByteArray bytes;
        measure::DataFrame data;
        std::chrono::nanoseconds acked {0};
        int discardsAtAck = 0;
    };
    std::optional<Held> held;
    QTimer heldTimer;

    // Whether the instrument keeps the line's timing both ways: its "K" came no sooner than our
    // "O" and its answer can cross a 9600-baud line, and no answer to an acknowledgement has come
    // sooner since. Only then does a byte sooner than that tell a misaligned frame; a peer that
    // answers at once (a simulator without line timing) is judged by the counts of bytes alone.
    bool lineTimed = false;
    static constexpr std::chrono::nanoseconds kLineAnswer = meterlink::kByteTime * 19 / 10; // ours over, theirs back
    static constexpr std::chrono::nanoseconds kTooSoon = meterlink::kByteTime * 7 / 4;

    void hold(Held h)
    {
        h.acked = link.lastSent();
        h.discardsAtAck = link.discardedBursts();
        held = std::move(h);
        // Past the soonest answer of a line-timed instrument to the acknowledgement, so that at
        // full rate its status byte comes first and the command goes out before anything is drawn.
        heldTimer.start(std::chrono::ceil<std::chrono::milliseconds>(meterlink::kByteTime * 5 / 2));
    }

    // Judged at the first byte behind the held frame (byteCame) or, with none yet, at the timer.
    bool heldMisaligned(bool byteCame)
    {
        if (!held)
            return false;
        const auto answer = link.now() - held->acked;
        const bool early = byteCame && lineTimed && answer < kTooSoon;
        // A byte that opens no slot right behind a frame: the instrument starting over cannot be
        // told from the rest of a misaligned frame.
        const bool noSlot = byteCame && !wire::OpensSlot(link.RxBuffer);
        if (early || noSlot || link.discardedBursts() != held->discardsAtAck) {
            heldTimer.stop();
            link.countMisaligned();
            qCInfo(lcLoop).nospace() << "a byte came behind a " << (held->config ? "configuration" : "data")
                                     << " frame where the instrument cannot be speaking: frame "
                                     << held->bytes.toHex(' ') << " dropped (" << link.misalignedFrames() << " so far)";
            if (held->config)
                s.PendingCommand = wire::Command(wire::kReadConfig);
            return true;
        }
        if (byteCame && answer < kLineAnswer)
            lineTimed = false;
        return false;
    }

    // The held frame stands: shown and logged, or its configuration taken over.
    void releaseHeld()
    {
        if (!held)
            return;
        heldTimer.stop();
        const Held h = std::move(*held);
        held.reset();
        if (h.config) {
            takeConfig(h.bytes);
        } else {
            // The one value of the frame; shown, then logged, as its acknowledgement is out.
            const measure::ShownReading reading = measure::ReadingOfFrame(h.data, unitText);
            unitText = reading.unit;
            Q_EMIT session.readingReceived(reading);
            Q_EMIT session.readingAcknowledged(reading);
        }
    }

    // A configuration frame that stands: the instrument's settings and the window follow it.
    void takeConfig(const QByteArray &frame)
    {
        const wire::InstrumentSettings config = wire::DecodeConfigFrame(frame);
        s.ResolutionCode = config.resolution;
        s.ModeCode = config.mode;
        s.InputCode = config.input;
        s.GeneratorCode = config.generator;
        s.PwmDuty = config.pwm;
        s.IfApplied = config.ifApplied;
        s.IfSign = config.ifPlus ? QStringLiteral("+") : QStringLiteral("-");
        s.WireValue = config.ifOffsetHz;
        s.IfOffsetHz = s.WireValue;
        s.Confirmed = ConfirmedSettings {wire::ReducedModeCode(config.mode), config.resolution};
        Q_EMIT session.configurationReceived(config);
    }

    // Bytes behind a frame before our acknowledgement: the instrument was not the one speaking.
    SlotEnd misalignedBeforeAck(int frameSize)
    {
        link.countMisaligned();
        qCInfo(lcLoop).nospace() << link.bytesBehind(frameSize) << " bytes came behind a frame before the "
                                    "acknowledgement, dropped (" << link.misalignedFrames() << " so far)";
        link.dropReceived();
        Q_EMIT session.replyMissed();
        return SlotEnd::Late;
    }
};

namespace {

// A stopped run that has not noticed yet ends before this one opens the port. False when this
// run must end without going on.
Task<bool> OpenPort(Run &r)
{
    if (r.previous && !r.previous->finished) {
        r.link.LoopActive = true; // a second Connect meanwhile only beeps
        co_await SerialLink::FinishAwaiter(r.previous);
        r.link.LoopActive = false;
    }
    if (r.stopped())
        co_return false;
    if (!r.link.OpenLink(r.s.PortNumber))
        Q_EMIT r.session.openFailed(r.link.CommPortDriver.lastOpenError());
    co_return !r.failed();
}

// "O" until the instrument answers "K". False when the run must end. After a missed reply the
// status bar says at once that the link is being made again, not only once the instrument speaks.
Task<bool> Handshake(Run &r, bool announce = false)
{
    for (;;) {
        ++r.s.PollCount;
        if (std::exchange(announce, false))
            r.status(QStringLiteral("Conectando... %1").arg(r.s.PollCount));
        co_await r.wait(1);
        if (r.stopped() || r.failed())
            co_return false;
        r.status(QStringLiteral("Conectando... %1").arg(r.s.PollCount));
        r.link.send(wire::Command(wire::kProbe));
        const auto probed = r.link.lastSent();
        // An answer that does not come in time counts as a wrong one: the next attempt follows.
        co_await r.answer(1);
        if (r.failed())
            co_return false;
        if (r.rx() == wire::Command(wire::kProbeAccepted)) {
            r.lineTimed = r.link.now() - probed >= Run::kLineAnswer;
            r.status(QStringLiteral("Conectado  "));
            co_return true;
        }
        qCDebug(lcLoop) << "handshake attempt" << r.s.PollCount << "answered" << r.rx().toHex(' ');
    }
}

// "D": an 8-byte data frame, acknowledged at once; shown once nothing has come behind it where
// the instrument cannot be speaking.
Task<SlotEnd> ReadData(Run &r)
{
    const bool inTime = co_await r.waitForFrame(wire::kDataFrameSize);
    const QByteArray frame = r.rx();
    if (r.failed() || r.stopped())
        co_return SlotEnd::End;
    if (!inTime)
        co_return r.late();
    r.s.WireValue = wire::DecodeWireValue(frame);
    co_await r.link.DispatchOnce();
    if (r.stopped())
        co_return SlotEnd::End;
    if (r.link.bytesBehind(wire::kDataFrameSize) > 0)
        co_return r.misalignedBeforeAck(wire::kDataFrameSize);
    r.link.send(wire::Command(wire::kAck));
    if (!r.slotSettings) {
        // Measured under settings nobody knows: not a reading. The next slot asks for them.
        qCDebug(lcLoop) << "reading dropped: the instrument's settings are not confirmed";
        if (r.s.PendingCommand == wire::Command(wire::kReadData))
            r.s.PendingCommand = wire::Command(wire::kReadConfig);
        co_return SlotEnd::Next;
    }
    Run::Held h;
    h.bytes = frame;
    h.data = measure::DataFrame {frame, r.s.WireValue, r.slotSettings->modeCode, r.slotSettings->resolutionCode, r.s.LongRange};
    r.hold(std::move(h));
    co_return SlotEnd::Next;
}

// "C": the instrument's configuration, which the window then follows once it stands.
Task<SlotEnd> ReadConfig(Run &r)
{
    const bool inTime = co_await r.waitForFrame(wire::kConfigFrameSize);
    if (r.failed() || r.stopped())
        co_return SlotEnd::End;
    if (!inTime)
        co_return r.late(); // "C" stays pending
    const QByteArray frame = r.rx();
    if (r.link.bytesBehind(wire::kConfigFrameSize) > 0)
        co_return r.misalignedBeforeAck(wire::kConfigFrameSize);
    r.link.send(wire::Command(wire::kAck));
    MeterState &s = r.s;
    s.PendingCommand = wire::Command(wire::kReadData);
    s.RereadConfig = false;
    Run::Held h;
    h.config = true;
    h.bytes = frame;
    r.hold(std::move(h));
    co_return SlotEnd::Next;
}

// "V": the ten settings bytes, each read from the state as it goes out; the offset is taken once,
// just before its first byte.
Task<SlotEnd> SendSettings(Run &r)
{
    MeterState &s = r.s;
    bool inTime = co_await r.answer(1);
    s.PendingCommand = wire::Command(wire::kReadData);
    if (r.failed())
        co_return SlotEnd::End;
    if (!inTime)
        co_return r.lateSettings();
    ConfirmedSettings sent;
    for (int i = 0; i < wire::kSettingsSequenceSize; ++i) {
        if (i == wire::kIfOffsetByte)
            r.setWireValue(s.IfOffsetHz);
        const wire::InstrumentSettings now {s.ResolutionCode, s.ModeCode,  s.InputCode,
                                            s.WireValue,      s.IfApplied, s.IfSign == QLatin1String("+"),
                                            s.GeneratorCode,  s.PwmDuty};
        const quint8 byte = wire::SettingsSequenceByte(now, i);
        if (i == wire::kResolutionByte)
            sent.resolutionCode = byte;
        else if (i == wire::kModeByte)
            sent.modeCode = wire::ReducedModeCode(byte);
        r.link.sendByte(byte);
        inTime = co_await r.answer(1);
        if (!inTime)
            co_return r.lateSettings();
    }
    // Every byte answered: the instrument has taken what went out.
    s.Confirmed = sent;
    if (s.RereadConfig)
        s.PendingCommand = wire::Command(wire::kReadConfig);
    co_return SlotEnd::Next;
}

// "F" and "P": the instrument asks for one byte and confirms it.
Task<SlotEnd> SendOneByte(Run &r, char command)
{
    // A co_await inside an if condition freed a wrong pointer with GCC 12: results go through a variable.
    bool inTime = co_await r.answer(1);
    if (!inTime)
        co_return r.lateSettings();
    if (command == wire::kPwm)
        r.s.PwmDuty = r.pwmToSend;
    r.link.sendByte(command == wire::kPwm ? r.s.PwmDuty : r.s.GeneratorCode);
    inTime = co_await r.answer(1);
    if (!inTime)
        co_return r.lateSettings();
    co_return r.backToReading();
}

// "R", "A": the instrument confirms.
Task<SlotEnd> AwaitConfirmation(Run &r)
{
    const bool inTime = co_await r.answer(1);
    const SlotEnd end = r.backToReading();
    co_return inTime || end == SlotEnd::End ? end : r.late();
}

// "l", "c": the instrument confirms with the letter of the meter it switched to.
Task<SlotEnd> SwitchLcMeter(Run &r)
{
    const bool inTime = co_await r.answer(1);
    const SlotEnd end = r.backToReading();
    if (end == SlotEnd::End)
        co_return end;
    if (!inTime)
        co_return r.late();
    const QByteArray reply = r.rx();
    if (reply == wire::Command(wire::kCMeter) || reply == wire::Command(wire::kLMeter))
        Q_EMIT r.session.lcMeterConfirmed(reply.at(0));
    co_return end;
}

QString CaptureWaitingText(char letter)
{
    switch (letter) {
    case wire::kCaptureRf: return QStringLiteral("Esperando señal de RF...");
    case wire::kCaptureIr: return QStringLiteral("Esperando señal de infrarrojos...");
    default: return QStringLiteral("Esperando señal TTL...");
    }
}

// "r", "i", "t": the capture request, then the capture frame, awaited without a time limit until
// a signal starts it.
Task<SlotEnd> Capture(Run &r, char letter)
{
    const bool goAhead = co_await r.answer(1);
    if (r.failed())
        co_return SlotEnd::End;
    if (!goAhead)
        co_return r.late();
    // What the request carries as its bytes go out; the frame is decoded with this period.
    const CaptureRequest request {letter, r.capture.skipCount, r.capture.samplePeriodUs};
    r.captureTaken();
    r.setWireValue(request.skipCount);
    const qint32 saltos = r.s.WireValue;
    for (int i = 0; i < wire::kCaptureRequestSize; ++i) {
        r.link.sendByte(wire::CaptureRequestByte(saltos, request.samplePeriodUs, i));
        if (i + 1 == wire::kCaptureRequestSize)
            break;
        const bool inTime = co_await r.answer(1);
        if (r.failed())
            co_return SlotEnd::End;
        if (!inTime)
            co_return r.late();
    }
    Q_EMIT r.session.captureAwaited(CaptureWaitingText(letter));
    const bool inTime = co_await r.link.WaitForBytes(r.run, wire::kCaptureFrameSize, SerialLink::Deadline::OnceBegun);
    if (r.failed() || r.stopped())
        co_return SlotEnd::End;
    Q_EMIT r.session.captureWaitOver();
    if (!inTime)
        co_return r.late();
    Q_EMIT r.session.captureReceived(analyser::CaptureFromFrame(r.rx(), request.samplePeriodUs, letter));
    r.s.PendingCommand = wire::Command(wire::kReadData);
    co_return SlotEnd::Next;
}

Task<SlotEnd> Exchange(Run &r, const QByteArray &command)
{
    const char letter = command.size() == 1 ? command.at(0) : '\0';
    switch (letter) {
    case wire::kReadData: co_return co_await ReadData(r);
    case wire::kReadConfig: co_return co_await ReadConfig(r);
    case wire::kSettings: co_return co_await SendSettings(r);
    case wire::kGenerator:
    case wire::kPwm: co_return co_await SendOneByte(r, letter);
    case wire::kResetCounter:
    case wire::kCalibrate: co_return co_await AwaitConfirmation(r);
    case wire::kLMeter:
    case wire::kCMeter: co_return co_await SwitchLcMeter(r);
    case wire::kCaptureRf:
    case wire::kCaptureIr:
    case wire::kCaptureTtl: co_return co_await Capture(r, letter);
    default: co_return SlotEnd::Handshake;
    }
}

// One poll slot: the status byte, then the pending command and its exchange.
Task<SlotEnd> PollSlot(Run &r)
{
    MeterState &s = r.s;
    r.lamp(false);
    s.LongRange = false;
    co_await r.wait(1);
    const QByteArray status = r.rx();
    const bool stopping = r.failed() || r.stopped();
    if (!stopping && r.heldMisaligned(!status.isEmpty())) {
        // What came is the rest of a misaligned frame, not a status byte.
        r.held.reset();
        r.link.dropReceived();
        Q_EMIT r.session.replyMissed();
        co_return SlotEnd::Late;
    }
    // A configuration is taken over before this slot's command: a reading it fetches counts
    // under it.
    if (r.held && r.held->config)
        r.releaseHeld();
    if (status == wire::Command(char(wire::kStatusConfigChanged)))
        s.PendingCommand = wire::Command(wire::kReadConfig);
    if (status == wire::Command(char(wire::kStatusLongRange)))
        s.LongRange = true;
    if (!wire::OpensSlot(status)) {
        r.releaseHeld();
        if (!status.isEmpty())
            qCDebug(lcLoop) << "status byte" << status.toHex() << "- back to the handshake";
        co_return SlotEnd::Handshake;
    }
    if (stopping) {
        r.releaseHeld();
        r.lamp(true);
        co_return SlotEnd::End;
    }
    Q_EMIT r.session.slotOpening();
    // The instrument waits for the command, the lamp's redraw and the reading do not have to go first.
    const QByteArray command = s.PendingCommand;
    r.slotSettings = s.Confirmed;
    r.link.send(command);
    r.lamp(true);
    r.releaseHeld();
    co_return co_await Exchange(r, command);
}

// Only the current run speaks for the link; a stale one just leaves.
void EndLoop(Run &r)
{
    r.releaseHeld(); // acknowledged before the stop: it stands
    if (r.link.currentRun() == r.run) {
        r.lamp(false);
        r.link.LoopActive = false;
        r.status(QStringLiteral("Desconectado"));
        Q_EMIT r.session.loopEnded();
        r.link.setStopRequested(false);
    }
    r.link.endRun(r.run);
}

Task<void> PollingLoop(Session &session)
{
    if (session.link().LoopActive) {
        Q_EMIT session.refused();
        co_return;
    }
    Run r(session, true);
    r.s.PollCount = 0;
    r.s.PendingCommand = wire::Command(wire::kReadConfig); // the first slot takes over the configuration
    r.s.RereadConfig = false;
    r.s.Confirmed.reset();
    r.status(QStringLiteral("Esperando respuesta..."));
    if (co_await OpenPort(r)) {
        bool announce = false;
        while (co_await Handshake(r, announce)) {
            SlotEnd end = SlotEnd::Next;
            while (end == SlotEnd::Next)
                end = co_await PollSlot(r);
            if (end == SlotEnd::End)
                break;
            announce = end == SlotEnd::Late;
        }
    }
    EndLoop(r);
}

// Deliberately keeps a stop request left from an earlier stop(): it ends after one wait.
Task<void> LinkTest(Session &session)
{
    SerialLink &link = session.link();
    if (link.LoopActive) {
        Q_EMIT session.refused();
        co_return;
    }
    Run r(session, false);
    if (co_await OpenPort(r) && co_await Handshake(r))
        Q_EMIT session.linkTestPassed();
    if (link.currentRun() == r.run) {
        r.lamp(false);
        link.CommPortDriver.close();
        link.LoopActive = false;
    }
    link.endRun(r.run);
}

} // namespace

Session::Session(QObject *parent)
    : QObject(parent)
{
    // Told from the event loop: the loss is noticed deep inside the port's error report.
    connect(&m_link, &SerialLink::portLost, this, &Session::portLost, Qt::QueuedConnection);
}

Session::~Session() = default;

void Session::setPortNumber(int number)
{
    m_state.PortNumber = number;
}

void Session::start()
{
    m_link.start(PollingLoop(*this));
}

void Session::testLink()
{
    m_link.start(LinkTest(*this));
}

void Session::stop()
{
    m_link.CommPortDriver.close();
    m_link.LoopActive = false;
    m_link.setStopRequested(true);
    Q_EMIT linkStatus(QStringLiteral("Desconectado"));
}

void Session::requestStop()
{
    m_link.setStopRequested(true);
}

void Session::requestMode(int modeCode)
{
    m_state.PendingCommand = wire::Command(wire::kSettings);
    m_state.ModeCode = modeCode;
}

void Session::requestResolution(int resolutionCode)
{
    m_state.PendingCommand = wire::Command(wire::kSettings);
    m_state.ResolutionCode = resolutionCode;
}

void Session::requestInput(int inputCode)
{
    m_state.PendingCommand = wire::Command(wire::kSettings);
    m_state.InputCode = inputCode;
}

void Session::requestSettings(int modeCode, int resolutionCode, int inputCode)
{
    m_state.PendingCommand = wire::Command(wire::kSettings);
    m_state.ModeCode = modeCode;
    m_state.ResolutionCode = resolutionCode;
    m_state.InputCode = inputCode;
}

void Session::requestIfOffset(qint32 offsetHz, const QString &sign)
{
    m_state.IfSign = sign;
    m_state.IfOffsetHz = offsetHz;
    m_state.PendingCommand = wire::Command(wire::kSettings);
    m_state.RereadConfig = true;
}

void Session::requestIfApplied(bool applied)
{
    m_state.PendingCommand = wire::Command(wire::kSettings);
    m_state.IfApplied = applied;
}

void Session::requestGenerator(quint8 code)
{
    m_state.GeneratorCode = code;
    m_state.PendingCommand = wire::Command(wire::kGenerator);
}

void Session::requestPwm(quint8 duty)
{
    m_pwmToSend = duty;
    m_state.PendingCommand = wire::Command(wire::kPwm);
}

void Session::requestCounterReset()
{
    m_state.PendingCommand = wire::Command(wire::kResetCounter);
}

void Session::requestCalibration()
{
    m_state.PendingCommand = wire::Command(wire::kCalibrate);
}

void Session::requestLcMeter(LcMeter meter)
{
    m_state.PendingCommand = wire::Command(meter == LcMeter::Capacitance ? wire::kCMeter : wire::kLMeter);
}

bool Session::requestCapture(const CaptureRequest &request, CaptureValues values)
{
    // Anything else queued wins.
    if (!inReadingCycle())
        return false;
    m_capture = request;
    m_captureFixed = values == CaptureValues::AsRequested;
    m_state.PendingCommand = wire::Command(request.input);
    return true;
}

void Session::followMode(int modeCode)
{
    m_state.ModeCode = modeCode;
}

void Session::followResolution(int resolutionCode)
{
    m_state.ResolutionCode = resolutionCode;
}

void Session::followGenerator(quint8 code)
{
    m_state.GeneratorCode = code;
}

void Session::followPwm(quint8 duty)
{
    m_pwmToSend = duty;
}

void Session::followCapture(qint32 skipCount, int samplePeriodUs)
{
    if (m_captureFixed)
        return;
    m_capture.skipCount = skipCount;
    m_capture.samplePeriodUs = samplePeriodUs;
}

} // namespace instrument
