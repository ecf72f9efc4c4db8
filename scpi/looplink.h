#pragma once

#include "analyser/capture.h"
#include "instrument/session.h"
#include "measure/reading.h"
#include "scpi/instrument.h"

#include <QObject>

#include <deque>
#include <functional>
#include <optional>

namespace scpi {

// The SCPI server's instrument: one more listener of an instrument session (meter-log's or the
// window's). Requests wait in one queue, in the order they came, and go into the poll slots one
// at a time, each only while the loop is in its reading cycle (the pending command is "D"), so a
// command the logger or the window queued ("V" of --mode, "C" after "$") is never replaced. A
// request counts as done when the slot after its exchange opens, a reading when a data frame
// arrives in a slot it was waiting for, a capture with its frame. A change of settings is read
// back from the instrument after it, so that a window turns to the page of the mode a client chose.
class LoopLink : public QObject, public Instrument
{
    Q_OBJECT
public:
    LoopLink(instrument::Session &session, const QString &serial);
    ~LoopLink() override;

    // Instrument
    void submit(const Request &request, Done done) override;
    InstrumentView view() const override;
    QString serial() const override { return m_serial; }
    std::optional<analyser::Capture> lastCapture() const override { return m_lastCapture; }

    // The run's end, in the host's words, and the next run's start: requests made meanwhile are
    // refused, those queued are answered.
    void runStarting();
    void runEnded(const QString &why);
    // Whether a reading counts with the L/C meter's own text (meter-log: always; the window: on
    // the page it shows it).
    std::function<bool()> lcText;

private:
    struct Item
    {
        Request request;
        Done done;
    };
    enum class Link { Starting, Polling, Down };
    void slotOpening();
    void readingArrived(const measure::ShownReading &reading);
    void captureArrived(const analyser::Capture &capture);
    void finishHead(const Outcome &outcome);
    void failAll(int code, const QString &detail);

    instrument::Session &m_session;
    QString m_serial;
    std::deque<Item> m_queue;
    bool m_headSent = false; // the head's letter went out; its exchange ends before the next slot
    bool m_readingAsked = false; // this slot's "D" answers the head's reading
    std::optional<Reading> m_lastReading; // measured after the last change sent
    std::optional<analyser::Capture> m_lastCapture;
    Link m_link = Link::Starting;
};

} // namespace scpi
