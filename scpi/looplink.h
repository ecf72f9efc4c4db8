#pragma once

#include "analyser/capture.h"
#include "link/meterstate.h"
#include "measure/reading.h"
#include "scpi/instrument.h"

#include <deque>
#include <functional>
#include <optional>

namespace scpi {

// The SCPI server's instrument on the polling loop as it is today, through the loop's state and
// its host's calls (meter-log's and the window's alike). Requests wait in one queue, in the
// order they came, and go into the poll slots one at a time, each only while the loop is in its
// reading cycle (the pending command is "D"), so a command the logger or the instrument queued
// ("V" of --mode, "C" after "$") is never replaced. A request counts as done when the slot
// after its exchange opens, a reading when a data frame arrives in a slot it was waiting for, a
// capture with its frame. A change of settings is read back from the instrument after it, so
// that a window turns to the page of the mode a client chose.
class LoopLink : public Instrument
{
public:
    LoopLink(MeterState &state, const QString &serial);
    ~LoopLink() override;

    // Instrument
    void submit(const Request &request, Done done) override;
    InstrumentView view() const override;
    QString serial() const override { return m_serial; }
    std::optional<analyser::Capture> lastCapture() const override { return m_lastCapture; }

    // From the loop, through its host.
    void slotOpening();
    void readingArrived(const measure::ShownReading &reading);
    void captureArrived(const analyser::Capture &capture);
    void configured();
    void runStarting();
    void runEnded(const QString &why);
    qint32 captureSkip() const { return m_skip; }
    // A client's capture is out: its skip count goes on the wire, not the host's own.
    bool captureInFlight() const;
    // The mode a settings request has sent: the host formats what follows in it.
    std::function<void(int modeCode)> modeSent;

private:
    struct Item
    {
        Request request;
        Done done;
    };
    enum class Link { Starting, Polling, Down };
    void finishHead(const Outcome &outcome);
    void failAll(int code, const QString &detail);

    MeterState &m_state;
    QString m_serial;
    std::deque<Item> m_queue;
    bool m_headSent = false; // the head's letter went out; its exchange ends before the next slot
    bool m_readingAsked = false; // this slot's "D" answers the head's reading
    std::optional<Reading> m_lastReading; // measured after the last change sent
    std::optional<analyser::Capture> m_lastCapture;
    qint32 m_skip = 0;
    std::optional<quint8> m_hostPeriod; // the host's sample period, back once the capture is done
    Link m_link = Link::Starting;
};

} // namespace scpi
