/*
 * Feeds queued SCPI requests into the poll slots of an instrument session and answers each through
 * its callback. submit only queues, or refuses when the link is down. slotOpening closes the
 * exchange begun in the slot before and sends the next request, while readingArrived and
 * captureArrived finish a head that waits for data. m_headSent and m_readingAsked describe the
 * head of the queue alone, so finishHead clears both whenever it removes one.
 */
#include "scpi/looplink.h"

#include "link/wirecodec.h"
#include "scpi/protocol.h"

namespace scpi {

LoopLink::LoopLink(instrument::Session &session, const QString &serial) : m_session(session), m_serial(serial)
{
    using instrument::Session;
    connect(&session, &Session::slotOpening, this, &LoopLink::slotOpening);
    connect(&session, &Session::readingReceived, this, &LoopLink::readingArrived);
    connect(&session, &Session::captureReceived, this, &LoopLink::captureArrived);
    // Until the configuration arrives the run is still starting: requests are queued, but view()
    // reports no connection.
    connect(&session, &Session::configurationReceived, this, [this] { m_link = Link::Polling; });
}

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
    const MeterState &state = m_session.state();
    InstrumentView v;
    v.connected = m_link == Link::Polling;
    v.mode = state.ModeCode;
    v.resolution = state.ResolutionCode;
    v.input = state.InputCode;
    v.ifOffsetHz = state.IfOffsetHz;
    v.ifApplied = state.IfApplied;
    v.ifPlus = state.IfSign == QLatin1String("+");
    v.generatorCode = state.GeneratorCode;
    v.pwmDuty = state.PwmDuty;
    return v;
}

// The queue must not be empty. The item is removed and the flags cleared before the callback runs,
// because the callback may submit another request.
void LoopLink::finishHead(const Outcome &outcome)
{
    Item item = std::move(m_queue.front());
    m_queue.pop_front();
    m_headSent = false;
    m_readingAsked = false;
    item.done(outcome);
}

void LoopLink::slotOpening()
{
    if (m_headSent && !m_queue.empty()) {
        // A capture that arrived would have been finished by captureArrived, so one still at the
        // head here has failed.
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
            // An Outcome left at its defaults means success. With the last reading dropped, a
            // later Reading request with fresh unset waits for a new measurement.
            finishHead({});
        }
    }
    // A reading that did not arrive in its slot stays at the head and is asked for again below.
    m_readingAsked = false;
    // Only a reading answered from memory goes round again: two of them and a Settings request
    // behind can all be dealt with in one slot.
    while (!m_queue.empty() && m_session.inReadingCycle()) {
        const Request &r = m_queue.front().request;
        using Kind = Request::Kind;
        switch (r.kind) {
        case Kind::Reading:
            if (!r.fresh && m_lastReading) {
                Outcome o;
                o.reading = *m_lastReading;
                finishHead(o);
                continue;
            }
            // Nothing is sent: the cycle's own "D" brings the data, and readingArrived finishes
            // the request.
            m_readingAsked = true;
            return;
        case Kind::Settings:
            // All of them, then read back.
            m_session.requestSettings(r.mode, r.resolution, r.input);
            m_session.requestIfApplied(r.ifApplied);
            m_session.requestIfOffset(r.ifOffsetHz, r.ifPlus ? QStringLiteral("+") : QStringLiteral("-"));
            break;
        case Kind::Generator: m_session.requestGenerator(quint8(r.value)); break;
        case Kind::Pwm: m_session.requestPwm(quint8(r.value)); break;
        case Kind::ResetCounter: m_session.requestCounterReset(); break;
        case Kind::Calibrate: m_session.requestCalibration(); break;
        case Kind::LcMeter:
            m_session.requestLcMeter(r.value == wire::kCMeter ? instrument::LcMeter::Capacitance
                                                              : instrument::LcMeter::Inductance);
            break;
        case Kind::Capture:
            // The request's own period goes out and decodes its frame, whatever the host's is.
            m_session.requestCapture({r.captureLetter, r.skip, r.periodUs},
                                     instrument::Session::CaptureValues::AsRequested);
            break;
        }
        // One request per slot; it stays at the head until its exchange is over.
        m_headSent = true;
        return;
    }
}

void LoopLink::readingArrived(const measure::ShownReading &frameReading)
{
    const measure::ShownReading shown = frameReading.shownAs(lcText ? lcText() : true);
    Reading reading { shown.modeCode, shown.si, shown.text };
    // Kept even when no client waits, for later requests that accept the last reading.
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
    // A capture that the head did not ask for is remembered as the last one but answers nobody.
    if (!m_headSent || m_queue.empty() || m_queue.front().request.kind != Request::Kind::Capture)
        return;
    Outcome o;
    o.capture = capture;
    finishHead(o);
}

void LoopLink::runStarting()
{
    m_link = Link::Starting;
}

void LoopLink::runEnded(const QString &why)
{
    // Set before the callbacks run, so that a request submitted from one of them is refused at
    // once.
    m_link = Link::Down;
    m_lastReading.reset();
    failAll(kHardwareMissing, why);
}

void LoopLink::failAll(int code, const QString &detail)
{
    m_headSent = false;
    m_readingAsked = false;
    // The items are moved out first, so a callback that submits cannot disturb the loop over them.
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
