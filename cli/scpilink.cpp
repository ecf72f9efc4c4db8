#include "cli/scpilink.h"

#include "link/wirecodec.h"
#include "scpi/protocol.h"

namespace meterlog {

ScpiLink::ScpiLink(MeterState &state, const QString &serial) : m_state(state), m_serial(serial) { }

ScpiLink::~ScpiLink() = default;

void ScpiLink::submit(const scpi::Request &request, scpi::Done done)
{
    if (m_link == Link::Down) {
        scpi::Outcome o;
        o.ok = false;
        o.error = scpi::kHardwareMissing;
        o.detail = QStringLiteral("el frecuencímetro no está conectado");
        done(o);
        return;
    }
    m_queue.push_back({ request, std::move(done) });
}

scpi::InstrumentView ScpiLink::view() const
{
    scpi::InstrumentView v;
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

void ScpiLink::finishHead(const scpi::Outcome &outcome)
{
    Item item = std::move(m_queue.front());
    m_queue.pop_front();
    m_headSent = false;
    m_readingAsked = false;
    item.done(outcome);
}

void ScpiLink::slotOpening()
{
    if (m_headSent && !m_queue.empty()) {
        if (m_queue.front().request.kind == scpi::Request::Kind::Capture) {
            scpi::Outcome o;
            o.ok = false;
            o.error = scpi::kExecutionError;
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
        const scpi::Request &r = m_queue.front().request;
        using Kind = scpi::Request::Kind;
        char letter = 0;
        switch (r.kind) {
        case Kind::Reading:
            if (!r.fresh && m_lastReading) {
                scpi::Outcome o;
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

void ScpiLink::readingArrived(const measure::ShownReading &shown)
{
    scpi::Reading reading { shown.modeCode, shown.si, shown.text };
    m_lastReading = reading;
    if (!m_readingAsked || m_queue.empty() || m_queue.front().request.kind != scpi::Request::Kind::Reading)
        return;
    scpi::Outcome o;
    o.reading = reading;
    finishHead(o);
}

void ScpiLink::captureArrived(const analyser::Capture &capture)
{
    m_lastCapture = capture;
    if (!m_headSent || m_queue.empty() || m_queue.front().request.kind != scpi::Request::Kind::Capture)
        return;
    scpi::Outcome o;
    o.capture = capture;
    finishHead(o);
}

void ScpiLink::configured()
{
    m_link = Link::Polling;
}

void ScpiLink::runStarting()
{
    m_link = Link::Starting;
}

void ScpiLink::runEnded(const QString &why)
{
    m_link = Link::Down;
    m_lastReading.reset();
    failAll(scpi::kHardwareMissing, why);
}

void ScpiLink::failAll(int code, const QString &detail)
{
    m_headSent = false;
    m_readingAsked = false;
    std::deque<Item> items = std::exchange(m_queue, {});
    for (Item &item : items) {
        scpi::Outcome o;
        o.ok = false;
        o.error = code;
        o.detail = detail;
        item.done(o);
    }
}

} // namespace meterlog
