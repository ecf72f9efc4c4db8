#include "scpi/looplink.h"

#include "link/wirecodec.h"
#include "scpi/protocol.h"

namespace scpi {

LoopLink::LoopLink(MeterState &state, const QString &serial) : m_state(state), m_serial(serial) { }

LoopLink::~LoopLink() = default;

void LoopLink::submit(const Request &request, Done done)
{
    if (m_link == Link::Down) {
        Outcome o;
        o.ok = false;
        o.error = kHardwareMissing;
        o.detail = QStringLiteral("el frecuencímetro no está conectado");
        done(o);
        return;
    }
    m_queue.push_back({ request, std::move(done) });
}

InstrumentView LoopLink::view() const
{
    InstrumentView v;
    v.connected = m_link == Link::Polling;
    v.mode = m_state.ModeCode;
    v.resolution = m_state.ResolutionCode;
    v.input = m_state.InputCode;
    v.ifOffsetHz = m_state.IfOffsetHz;
    v.ifApplied = m_state.IfApplied;
    v.ifPlus = m_state.IfSign == QLatin1String("+");
    v.generatorCode = m_state.GeneratorCode;
    v.pwmDuty = m_state.PwmDuty;
    return v;
}

bool LoopLink::captureInFlight() const
{
    return m_headSent && !m_queue.empty() && m_queue.front().request.kind == Request::Kind::Capture;
}

void LoopLink::finishHead(const Outcome &outcome)
{
    if (m_hostPeriod)
        m_state.SamplePeriodUs = *std::exchange(m_hostPeriod, std::nullopt);
    Item item = std::move(m_queue.front());
    m_queue.pop_front();
    m_headSent = false;
    m_readingAsked = false;
    item.done(outcome);
}

void LoopLink::slotOpening()
{
    if (m_headSent && !m_queue.empty()) {
        if (m_queue.front().request.kind == Request::Kind::Capture) {
            Outcome o;
            o.ok = false;
            o.error = kExecutionError;
            o.detail = QStringLiteral("la trama de la captura no llegó entera");
            finishHead(o);
        } else {
            // Its exchange is over; a setting the instrument may have missed is read back by
            // the loop itself.
            m_lastReading.reset();
            finishHead({});
        }
    }
    m_readingAsked = false;
    while (!m_queue.empty() && m_state.PendingCommand == wire::Command(wire::kReadData)) {
        const Request &r = m_queue.front().request;
        using Kind = Request::Kind;
        char letter = 0;
        switch (r.kind) {
        case Kind::Reading:
            if (!r.fresh && m_lastReading) {
                Outcome o;
                o.reading = *m_lastReading;
                finishHead(o);
                continue;
            }
            m_readingAsked = true;
            return;
        case Kind::Settings:
            m_state.ModeCode = r.mode;
            m_state.ResolutionCode = r.resolution;
            m_state.InputCode = r.input;
            m_state.IfOffsetHz = r.ifOffsetHz;
            m_state.IfApplied = r.ifApplied;
            m_state.IfSign = r.ifPlus ? QStringLiteral("+") : QStringLiteral("-");
            letter = wire::kSettings;
            m_state.RereadConfig = true;
            if (modeSent)
                modeSent(r.mode);
            break;
        case Kind::Generator:
            m_state.GeneratorCode = quint8(r.value);
            letter = wire::kGenerator;
            break;
        case Kind::Pwm:
            m_state.PwmDuty = quint8(r.value);
            letter = wire::kPwm;
            break;
        case Kind::ResetCounter: letter = wire::kResetCounter; break;
        case Kind::Calibrate: letter = wire::kCalibrate; break;
        case Kind::LcMeter: letter = char(r.value); break;
        case Kind::Capture:
            // The request's period goes out and decodes its frame; the host's own comes back after.
            m_hostPeriod = m_state.SamplePeriodUs;
            m_state.SamplePeriodUs = quint8(r.periodUs);
            m_skip = r.skip;
            letter = r.captureLetter;
            break;
        }
        m_state.PendingCommand = wire::Command(letter);
        m_headSent = true;
        return;
    }
}

void LoopLink::readingArrived(const measure::ShownReading &shown)
{
    Reading reading { shown.modeCode, shown.si, shown.text };
    m_lastReading = reading;
    if (!m_readingAsked || m_queue.empty() || m_queue.front().request.kind != Request::Kind::Reading)
        return;
    Outcome o;
    o.reading = reading;
    finishHead(o);
}

void LoopLink::captureArrived(const analyser::Capture &capture)
{
    m_lastCapture = capture;
    if (!m_headSent || m_queue.empty() || m_queue.front().request.kind != Request::Kind::Capture)
        return;
    Outcome o;
    o.capture = capture;
    finishHead(o);
}

void LoopLink::configured()
{
    m_link = Link::Polling;
}

void LoopLink::runStarting()
{
    m_link = Link::Starting;
}

void LoopLink::runEnded(const QString &why)
{
    m_link = Link::Down;
    m_lastReading.reset();
    failAll(kHardwareMissing, why);
}

void LoopLink::failAll(int code, const QString &detail)
{
    if (m_hostPeriod)
        m_state.SamplePeriodUs = *std::exchange(m_hostPeriod, std::nullopt);
    m_headSent = false;
    m_readingAsked = false;
    std::deque<Item> items = std::exchange(m_queue, {});
    for (Item &item : items) {
        Outcome o;
        o.ok = false;
        o.error = code;
        o.detail = detail;
        item.done(o);
    }
}

} // namespace scpi
