// The polling loop as coroutines: the handshake, then poll slots until a slot ends the loop or
// sends it back to the handshake. Each exchange is one coroutine that says how its slot ends.
// The wire itself (letters, sizes, frame layouts) is the codec's.
#include "link/pollingloop.h"

#include "link/wirecodec.h"

#include <QTimer>

#include <optional>
#include <utility>

namespace meterlink {

namespace {

// Late: a reply missed its deadline; its bytes are gone and the loop starts its handshake again.
enum class SlotEnd { Next, Handshake, Late, End };

// One run of the loop or of the link test: what its steps share.
struct Session
{
    Session(SerialLink &l, MeterHost &h, bool clearStop)
        : link(l),
          host(h),
          s(h.meterState()),
          previous(l.currentRun()),
          run(l.beginRun(clearStop))
    {
        heldTimer.setSingleShot(true);
        heldTimer.setTimerType(Qt::PreciseTimer);
        heldTimer.callOnTimeout(&link, [this] {
            if (heldMisaligned(false)) {
                held.reset();
                host.replyMissed();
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
        host.replyMissed();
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

    SerialLink &link;
    MeterHost &host;
    MeterState &s;
    const std::shared_ptr<LinkRun> previous; // a run that Disconnect stopped may not have ended yet
    const std::shared_ptr<LinkRun> run;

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
        DataFrame data;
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
    static constexpr std::chrono::nanoseconds kLineAnswer = kByteTime * 19 / 10; // ours over, theirs back
    static constexpr std::chrono::nanoseconds kTooSoon = kByteTime * 7 / 4;

    void hold(Held h)
    {
        h.acked = link.lastSent();
        h.discardsAtAck = link.discardedBursts();
        held = std::move(h);
        // Past the soonest answer of a line-timed instrument to the acknowledgement, so that at
        // full rate its status byte comes first and the command goes out before anything is drawn.
        heldTimer.start(std::chrono::ceil<std::chrono::milliseconds>(kByteTime * 5 / 2));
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
            host.showReading(h.data);
            host.logReading();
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
        host.applyConfiguration();
    }

    // Bytes behind a frame before our acknowledgement: the instrument was not the one speaking.
    SlotEnd misalignedBeforeAck(int frameSize)
    {
        link.countMisaligned();
        qCInfo(lcLoop).nospace() << link.bytesBehind(frameSize) << " bytes came behind a frame before the "
                                    "acknowledgement, dropped (" << link.misalignedFrames() << " so far)";
        link.dropReceived();
        host.replyMissed();
        return SlotEnd::Late;
    }
};

// A stopped run that has not noticed yet ends before this one opens the port. False when this
// run must end without going on.
Task<bool> OpenPort(Session &r)
{
    if (r.previous && !r.previous->finished) {
        r.link.LoopActive = true; // a second Connect meanwhile only beeps
        co_await SerialLink::FinishAwaiter(r.previous);
        r.link.LoopActive = false;
    }
    if (r.stopped())
        co_return false;
    if (!r.link.OpenLink(r.s.PortNumber))
        r.host.reportOpenFailure(r.link.CommPortDriver.lastOpenError());
    co_return !r.failed();
}

// "O" until the instrument answers "K". False when the run must end. After a missed reply the
// status bar says at once that the link is being made again, not only once the instrument speaks.
Task<bool> Handshake(Session &r, bool announce = false)
{
    for (;;) {
        ++r.s.PollCount;
        if (std::exchange(announce, false))
            r.host.setLinkStatus(QStringLiteral("Conectando... %1").arg(r.s.PollCount));
        co_await r.wait(1);
        if (r.stopped() || r.failed())
            co_return false;
        r.host.setLinkStatus(QStringLiteral("Conectando... %1").arg(r.s.PollCount));
        r.link.send(wire::Command(wire::kProbe));
        const auto probed = r.link.lastSent();
        // An answer that does not come in time counts as a wrong one: the next attempt follows.
        co_await r.answer(1);
        if (r.failed())
            co_return false;
        if (r.rx() == wire::Command(wire::kProbeAccepted)) {
            r.lineTimed = r.link.now() - probed >= Session::kLineAnswer;
            r.host.setLinkStatus(QStringLiteral("Conectado  "));
            co_return true;
        }
        qCDebug(lcLoop) << "handshake attempt" << r.s.PollCount << "answered" << r.rx().toHex(' ');
    }
}

// "D": an 8-byte data frame, acknowledged at once; shown once nothing has come behind it where
// the instrument cannot be speaking.
Task<SlotEnd> ReadData(Session &r)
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
    Session::Held h;
    h.bytes = frame;
    h.data = DataFrame {frame, r.s.WireValue, r.slotSettings->modeCode, r.slotSettings->resolutionCode, r.s.LongRange};
    r.hold(std::move(h));
    co_return SlotEnd::Next;
}

// "C": the instrument's configuration, which the window then follows once it stands.
Task<SlotEnd> ReadConfig(Session &r)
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
    Session::Held h;
    h.config = true;
    h.bytes = frame;
    r.hold(std::move(h));
    co_return SlotEnd::Next;
}

// "V": the ten settings bytes, each read from the state as it goes out; the offset is taken once,
// just before its first byte.
Task<SlotEnd> SendSettings(Session &r)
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
Task<SlotEnd> SendOneByte(Session &r, char command)
{
    // A co_await inside an if condition freed a wrong pointer with GCC 12: results go through a variable.
    bool inTime = co_await r.answer(1);
    if (!inTime)
        co_return r.lateSettings();
    if (command == wire::kPwm)
        r.s.PwmDuty = quint8(r.host.pwmSliderPosition());
    r.link.sendByte(command == wire::kPwm ? r.s.PwmDuty : r.s.GeneratorCode);
    inTime = co_await r.answer(1);
    if (!inTime)
        co_return r.lateSettings();
    co_return r.backToReading();
}

// "R", "A": the instrument confirms.
Task<SlotEnd> AwaitConfirmation(Session &r)
{
    const bool inTime = co_await r.answer(1);
    const SlotEnd end = r.backToReading();
    co_return inTime || end == SlotEnd::End ? end : r.late();
}

// "l", "c": the instrument confirms with the letter of the meter it switched to.
Task<SlotEnd> SwitchLcMeter(Session &r)
{
    const bool inTime = co_await r.answer(1);
    const SlotEnd end = r.backToReading();
    if (end == SlotEnd::End)
        co_return end;
    if (!inTime)
        co_return r.late();
    const QByteArray reply = r.rx();
    if (reply == wire::Command(wire::kCMeter) || reply == wire::Command(wire::kLMeter))
        r.host.showLcConfirmation(reply.at(0));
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
Task<SlotEnd> Capture(Session &r, char letter)
{
    const bool goAhead = co_await r.answer(1);
    if (r.failed())
        co_return SlotEnd::End;
    if (!goAhead)
        co_return r.late();
    r.setWireValue(r.host.saltosNumber());
    const qint32 saltos = r.s.WireValue;
    quint8 period = r.s.SamplePeriodUs;
    for (int i = 0; i < wire::kCaptureRequestSize; ++i) {
        // The period is read as its byte goes out; the frame is sampled at that one.
        period = r.s.SamplePeriodUs;
        r.link.sendByte(wire::CaptureRequestByte(saltos, period, i));
        if (i + 1 == wire::kCaptureRequestSize)
            break;
        const bool inTime = co_await r.answer(1);
        if (r.failed())
            co_return SlotEnd::End;
        if (!inTime)
            co_return r.late();
    }
    r.host.setModeStatus(CaptureWaitingText(letter));
    const bool inTime = co_await r.link.WaitForBytes(r.run, wire::kCaptureFrameSize, SerialLink::Deadline::OnceBegun);
    if (r.failed() || r.stopped())
        co_return SlotEnd::End;
    if (!inTime) {
        r.host.setModeStatus(QStringLiteral("Analizador")); // the page's own name again
        co_return r.late();
    }
    r.host.setModeStatus(QStringLiteral("Analizador"));
    r.s.RawCapture = r.rx();
    r.s.CaptureInput = letter;
    r.s.CapturePeriodUs = period;
    r.host.showCapture();
    r.s.PendingCommand = wire::Command(wire::kReadData);
    co_return SlotEnd::Next;
}

Task<SlotEnd> Exchange(Session &r, const QByteArray &command)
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
Task<SlotEnd> PollSlot(Session &r)
{
    MeterState &s = r.s;
    r.host.setPortLamp(false);
    s.LongRange = false;
    co_await r.wait(1);
    const QByteArray status = r.rx();
    const bool stopping = r.failed() || r.stopped();
    if (!stopping && r.heldMisaligned(!status.isEmpty())) {
        // What came is the rest of a misaligned frame, not a status byte.
        r.held.reset();
        r.link.dropReceived();
        r.host.replyMissed();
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
        r.host.setPortLamp(true);
        co_return SlotEnd::End;
    }
    r.host.slotOpening();
    // The instrument waits for the command, the lamp's redraw and the reading do not have to go first.
    const QByteArray command = s.PendingCommand;
    r.slotSettings = s.Confirmed;
    r.link.send(command);
    r.host.setPortLamp(true);
    r.releaseHeld();
    co_return co_await Exchange(r, command);
}

// Only the current run speaks for the link; a stale one just leaves.
void EndLoop(Session &r)
{
    r.releaseHeld(); // acknowledged before the stop: it stands
    if (r.link.currentRun() == r.run) {
        r.host.setPortLamp(false);
        r.link.LoopActive = false;
        r.host.setLinkStatus(QStringLiteral("Desconectado"));
        r.host.setModeStatus(QString());
        r.link.setStopRequested(false);
    }
    r.link.endRun(r.run);
}

Task<void> PollingLoop(SerialLink &link, MeterHost &host)
{
    if (link.LoopActive) {
        host.refuse();
        co_return;
    }
    Session r(link, host, true);
    r.s.PollCount = 0;
    r.s.PendingCommand = wire::Command(wire::kReadConfig); // the first slot takes over the configuration
    r.s.RereadConfig = false;
    r.s.Confirmed.reset();
    host.setLinkStatus(QStringLiteral("Esperando respuesta..."));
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

// Deliberately keeps a stop request left from an earlier Disconnect: it ends after one wait.
Task<void> LinkTest(SerialLink &link, MeterHost &host)
{
    if (link.LoopActive) {
        host.refuse();
        co_return;
    }
    Session r(link, host, false);
    if (co_await OpenPort(r) && co_await Handshake(r))
        host.showDisplayText(QStringLiteral("OK"));
    if (link.currentRun() == r.run) {
        host.setPortLamp(false);
        link.CommPortDriver.close();
        link.LoopActive = false;
    }
    link.endRun(r.run);
}

} // namespace

void RunPollingLoop(SerialLink &link, MeterHost &host)
{
    link.start(PollingLoop(link, host));
}

void RunLinkTest(SerialLink &link, MeterHost &host)
{
    link.start(LinkTest(link, host));
}

void Disconnect(SerialLink &link, MeterHost &host)
{
    link.CommPortDriver.close();
    link.LoopActive = false;
    link.setStopRequested(true);
    host.setLinkStatus(QStringLiteral("Desconectado"));
}

} // namespace meterlink
