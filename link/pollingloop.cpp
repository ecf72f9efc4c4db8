// The polling loop as coroutines: the handshake, then poll slots until a slot ends the loop or
// sends it back to the handshake. Each exchange is one coroutine that says how its slot ends.
// The wire itself (letters, sizes, frame layouts) is the codec's.
#include "link/pollingloop.h"

#include "link/wirecodec.h"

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
    { }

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
        // An answer that does not come in time counts as a wrong one: the next attempt follows.
        co_await r.answer(1);
        if (r.failed())
            co_return false;
        if (r.rx() == wire::Command(wire::kProbeAccepted)) {
            r.host.setLinkStatus(QStringLiteral("Conectado  "));
            co_return true;
        }
        qCDebug(lcLoop) << "handshake attempt" << r.s.PollCount << "answered" << r.rx().toHex(' ');
    }
}

// "D": an 8-byte data frame, shown and painted before the acknowledgement releases the next one.
Task<SlotEnd> ReadData(Session &r)
{
    const bool inTime = co_await r.waitForFrame(wire::kDataFrameSize);
    const QByteArray frame = r.rx();
    if (r.failed() || r.stopped())
        co_return SlotEnd::End;
    if (!inTime)
        co_return r.late();
    r.s.WireValue = wire::DecodeWireValue(frame);
    r.host.showReading(frame);
    co_await r.link.DispatchOnce();
    if (r.stopped())
        co_return SlotEnd::End;
    r.link.send(wire::Command(wire::kAck));
    r.host.logReading();
    co_return SlotEnd::Next;
}

// "C": the instrument's configuration, which the window then follows.
Task<SlotEnd> ReadConfig(Session &r)
{
    const bool inTime = co_await r.waitForFrame(wire::kConfigFrameSize);
    if (r.failed() || r.stopped())
        co_return SlotEnd::End;
    if (!inTime)
        co_return r.late(); // "C" stays pending
    const wire::InstrumentSettings config = wire::DecodeConfigFrame(r.rx());
    r.link.send(wire::Command(wire::kAck));
    MeterState &s = r.s;
    s.PendingCommand = wire::Command(wire::kReadData);
    s.RereadConfig = false;
    s.ResolutionCode = config.resolution;
    s.ModeCode = config.mode;
    s.InputCode = config.input;
    s.GeneratorCode = config.generator;
    s.PwmDuty = config.pwm;
    s.IfApplied = config.ifApplied;
    s.IfSign = config.ifPlus ? QStringLiteral("+") : QStringLiteral("-");
    s.WireValue = config.ifOffsetHz;
    s.IfOffsetHz = s.WireValue;
    r.host.applyConfiguration();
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
    for (int i = 0; i < wire::kSettingsSequenceSize; ++i) {
        if (i == wire::kIfOffsetByte)
            r.setWireValue(s.IfOffsetHz);
        const wire::InstrumentSettings now {s.ResolutionCode, s.ModeCode,  s.InputCode,
                                            s.WireValue,      s.IfApplied, s.IfSign == QLatin1String("+"),
                                            s.GeneratorCode,  s.PwmDuty};
        r.link.sendByte(wire::SettingsSequenceByte(now, i));
        inTime = co_await r.answer(1);
        if (!inTime)
            co_return r.lateSettings();
    }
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
    for (int i = 0; i < wire::kCaptureRequestSize; ++i) {
        r.link.sendByte(wire::CaptureRequestByte(saltos, r.s.SamplePeriodUs, i));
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
    if (status == wire::Command(char(wire::kStatusConfigChanged)))
        s.PendingCommand = wire::Command(wire::kReadConfig);
    if (status == wire::Command(char(wire::kStatusLongRange)))
        s.LongRange = true;
    if (!wire::OpensSlot(status)) {
        if (!status.isEmpty())
            qCDebug(lcLoop) << "status byte" << status.toHex() << "- back to the handshake";
        co_return SlotEnd::Handshake;
    }
    if (r.failed() || r.stopped()) {
        r.host.setPortLamp(true);
        co_return SlotEnd::End;
    }
    r.host.slotOpening();
    // The instrument waits for the command, the lamp's redraw does not have to go first.
    const QByteArray command = s.PendingCommand;
    r.link.send(command);
    r.host.setPortLamp(true);
    co_return co_await Exchange(r, command);
}

// Only the current run speaks for the link; a stale one just leaves.
void EndLoop(Session &r)
{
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
