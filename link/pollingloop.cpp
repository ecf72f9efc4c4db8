#include "link/pollingloop.h"

#include "link/wirecodec.h"

namespace meterlink {

namespace {

QString CaptureWaitingText(char letter)
{
    switch (letter) {
    case 'r': return QStringLiteral("Esperando señal de RF...");
    case 'i': return QStringLiteral("Esperando señal de infrarrojos...");
    default: return QStringLiteral("Esperando señal TTL...");
    }
}

void EncodeInto(MeterState &s)
{
    const auto bytes = wire::EncodeWireValue(s.WireValue);
    s.ValueByte0 = bytes[0];
    s.ValueByte1 = bytes[1];
    s.ValueByte2 = bytes[2];
    s.ValueByte3 = bytes[3];
}

} // namespace

Task RunPollingLoop(SerialLink &link, MeterHost &host)
{
    MeterState &s = host.meterState();
    if (link.LoopActive) {
        host.refuse();
        co_return;
    }
    // A run that Disconnect stopped may not have noticed yet: it ends before this one starts.
    const std::shared_ptr<LinkRun> previous = link.currentRun();
    const std::shared_ptr<LinkRun> run = link.beginRun(true);
    const auto failed = [&] { return run->LinkFailed; };
    const auto stopped = [&] { return run->StopRequested; };
    QByteArray frame;
    QByteArray command;

    s.PollCount = 0;
    s.PendingCommand = "C";
    s.RereadConfig = false;
    host.setLinkStatus(QStringLiteral("Esperando respuesta..."));
    if (previous && !previous->finished) {
        link.LoopActive = true; // a second Connect meanwhile only beeps
        co_await SerialLink::FinishAwaiter(previous);
        link.LoopActive = false;
        if (stopped())
            goto End;
    }
    if (!link.OpenLink(s.PortNumber))
        host.reportOpenFailure(link.CommPortDriver.lastOpenError());
    if (failed())
        goto End;

Handshake:
    for (;;) {
        ++s.PollCount;
        co_await link.WaitForBytes(run, 1);
        if (stopped() || failed())
            goto End;
        host.setLinkStatus(QStringLiteral("Conectando... %1").arg(s.PollCount));
        link.send("O");
        co_await link.WaitForBytes(run, 1);
        if (failed())
            goto End;
        if (link.RxBuffer == "K")
            break;
    }
    host.setLinkStatus(QStringLiteral("Conectado  "));

    for (;;) {
        host.setPortLamp(false);
        s.LongRange = false;
        co_await link.WaitForBytes(run, 1);
        if (link.RxBuffer == "$")
            s.PendingCommand = "C";
        if (link.RxBuffer == "L")
            s.LongRange = true;
        if (link.RxBuffer.isEmpty() || quint8(link.RxBuffer.at(0)) < 15)
            goto Handshake;
        host.setPortLamp(true);
        if (failed() || stopped())
            goto End;
        command = s.PendingCommand;
        link.send(command);

        if (command == "D") {
            co_await link.WaitForBytes(run, 8);
            frame = link.RxBuffer;
            link.RxBuffer.truncate(4);
            if (failed() || stopped())
                goto End;
            s.WireValue = wire::DecodeWireValue(link.RxBuffer);
            host.showReading(frame);
            // Let the new reading paint before the acknowledgement releases the next one.
            co_await link.DispatchOnce();
            if (stopped())
                goto End;
            link.send("x");
            host.logReading();
        } else if (command == "C") {
            co_await link.WaitForBytes(run, 10);
            if (failed() || stopped())
                goto End;
            frame = link.RxBuffer;
            link.send("x");
            s.PendingCommand = "D";
            s.RereadConfig = false;
            s.ResolutionCode = quint8(frame.at(0));
            s.ModeCode = quint8(frame.at(1));
            s.InputCode = quint8(frame.at(2));
            s.GeneratorCode = quint8(frame.at(8));
            s.PwmDuty = quint8(frame.at(9));
            {
                bool plus = false;
                wire::DecodeIfFlags(quint8(frame.at(7)), s.IfApplied, plus);
                s.IfSign = plus ? QStringLiteral("+") : QStringLiteral("-");
            }
            link.RxBuffer = frame.mid(3, 4);
            s.WireValue = wire::DecodeWireValue(link.RxBuffer);
            s.IfOffsetHz = s.WireValue;
            host.applyConfiguration();
        } else if (command == "V") {
            co_await link.WaitForBytes(run, 1);
            s.PendingCommand = "D";
            if (failed())
                goto End;
            // Each byte is taken from the state as it is sent: a change made meanwhile goes out.
            for (int i = 0; i < 10; ++i) {
                quint8 b = 0;
                switch (i) {
                case 0: b = quint8(s.ResolutionCode); break;
                case 1: b = quint8(s.ModeCode); break;
                case 2: b = quint8(s.InputCode); break;
                case 3:
                    s.WireValue = s.IfOffsetHz;
                    EncodeInto(s);
                    b = s.ValueByte0;
                    break;
                case 4: b = s.ValueByte1; break;
                case 5: b = s.ValueByte2; break;
                case 6: b = s.ValueByte3; break;
                case 7: b = wire::EncodeIfFlags(s.IfApplied, s.IfSign == QLatin1String("+")); break;
                case 8: b = s.GeneratorCode; break;
                default: b = s.PwmDuty; break;
                }
                link.sendByte(b);
                co_await link.WaitForBytes(run, 1);
            }
            if (s.RereadConfig)
                s.PendingCommand = "C";
        } else if (command == "F") {
            co_await link.WaitForBytes(run, 1);
            link.sendByte(s.GeneratorCode);
            co_await link.WaitForBytes(run, 1);
            s.PendingCommand = "D";
            if (failed())
                goto End;
        } else if (command == "P") {
            co_await link.WaitForBytes(run, 1);
            s.PwmDuty = quint8(host.pwmSliderPosition());
            link.sendByte(s.PwmDuty);
            co_await link.WaitForBytes(run, 1);
            s.PendingCommand = "D";
            if (failed())
                goto End;
        } else if (command == "R" || command == "A") {
            co_await link.WaitForBytes(run, 1);
            s.PendingCommand = "D";
            if (failed())
                goto End;
        } else if (command == "i" || command == "r" || command == "t") {
            co_await link.WaitForBytes(run, 1);
            if (failed())
                goto End;
            s.WireValue = host.saltosNumber();
            EncodeInto(s);
            link.sendByte(s.ValueByte0);
            co_await link.WaitForBytes(run, 1);
            if (failed())
                goto End;
            link.sendByte(s.ValueByte1);
            co_await link.WaitForBytes(run, 1);
            if (failed())
                goto End;
            link.sendByte(wire::SamplePeriodCode(s.SamplePeriodUs));
            host.setModeStatus(CaptureWaitingText(command.at(0)));
            co_await link.WaitForBytes(run, 96);
            if (failed() || stopped())
                goto End;
            host.setModeStatus(QStringLiteral("Analizador"));
            s.RawCapture = link.RxBuffer;
            host.showCapture();
            s.PendingCommand = "D";
        } else if (command == "l" || command == "c") {
            co_await link.WaitForBytes(run, 1);
            s.PendingCommand = "D";
            if (failed())
                goto End;
            if (link.RxBuffer == "c" || link.RxBuffer == "l")
                host.showLcConfirmation(link.RxBuffer.at(0));
        } else {
            goto Handshake;
        }
    }

End:
    // Only the current run speaks for the link; a stale one just leaves.
    if (link.currentRun() == run) {
        host.setPortLamp(false);
        link.LoopActive = false;
        host.setLinkStatus(QStringLiteral("Desconectado"));
        host.setModeStatus(QString());
        link.setStopRequested(false);
    }
    link.endRun(run);
}

Task RunLinkTest(SerialLink &link, MeterHost &host)
{
    MeterState &s = host.meterState();
    if (link.LoopActive) {
        host.refuse();
        co_return;
    }
    // Deliberately keeps a stop request left from an earlier Disconnect.
    const std::shared_ptr<LinkRun> previous = link.currentRun();
    const std::shared_ptr<LinkRun> run = link.beginRun(false);
    if (previous && !previous->finished) {
        link.LoopActive = true;
        co_await SerialLink::FinishAwaiter(previous);
        link.LoopActive = false;
    }
    if (!run->StopRequested) {
        if (!link.OpenLink(s.PortNumber))
            host.reportOpenFailure(link.CommPortDriver.lastOpenError());
    } else
        run->LinkFailed = true; // stopped before it began: end without touching the port
    if (!run->LinkFailed) {
        for (;;) {
            ++s.PollCount;
            co_await link.WaitForBytes(run, 1);
            if (run->StopRequested || run->LinkFailed)
                break;
            host.setLinkStatus(QStringLiteral("Conectando... %1").arg(s.PollCount));
            link.send("O");
            co_await link.WaitForBytes(run, 1);
            if (run->LinkFailed)
                break;
            if (link.RxBuffer == "K") {
                host.setLinkStatus(QStringLiteral("Conectado  "));
                host.showDisplayText(QStringLiteral("OK"));
                break;
            }
        }
    }
    if (link.currentRun() == run) {
        host.setPortLamp(false);
        link.CommPortDriver.close();
        link.LoopActive = false;
    }
    link.endRun(run);
}

void Disconnect(SerialLink &link, MeterHost &host)
{
    link.CommPortDriver.close();
    link.LoopActive = false;
    link.setStopRequested(true);
    host.setLinkStatus(QStringLiteral("Desconectado"));
}

} // namespace meterlink
