#pragma once

#include "scpi/instrument.h"
#include "scpi/protocol.h"

#include <QObject>

#include <deque>
#include <memory>

namespace scpi {

// One client's side of the server: its framing, error queue and status registers, and its
// commands run one after the other, each that needs the instrument waiting for its outcome.
// Replies go out through reply(), one message per program message that asked anything, with
// its LF. Qt Core only: the socket is the server's.
class Session : public QObject
{
    Q_OBJECT
public:
    Session(Instrument &instrument, const QString &version, QObject *parent = nullptr);
    ~Session() override;

    void receive(const QByteArray &bytes);
    // Nothing received waits to run and no request is out.
    bool idle() const { return !m_busy && m_work.empty(); }
    int queuedErrors() const { return m_errors.size(); }

Q_SIGNALS:
    void reply(const QByteArray &message);

private:
    struct Work
    {
        enum class Kind { Unit, Error, EndOfMessage } kind = Kind::Unit;
        CommandUnit unit;
        Error error;
    };
    using Step = std::function<void()>;

    void pump();
    void execute(const CommandUnit &unit);
    void fail(int code, const QString &detail = {});
    void respond(const QByteArray &text);
    // Submits the requests in turn; then finish runs with the last outcome.
    void run(QList<Request> requests, std::function<void(const Outcome &)> finish);
    void measure(int modeCode, char lcLetter, const CommandUnit &unit);
    bool settingsFor(int modeCode, Request &request);
    void sendSettings(Request request);

    void commonCommand(const CommandUnit &unit);
    bool needsNoParameter(const CommandUnit &unit);
    bool oneParameter(const CommandUnit &unit, QString &value);
    QByteArray readingReply(const Reading &reading) const;
    std::optional<analyser::Capture> capture() const;

    Instrument &m_instrument;
    QString m_version;
    LineFramer m_framer;
    ErrorQueue m_errors;
    StatusRegisters m_status;
    std::deque<Work> m_work;
    QList<QByteArray> m_responses; // of the program message being run
    bool m_busy = false;
    bool m_pumping = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    // Settings of this client's own (*RST returns them to these).
    bool m_swapped = false;
    char m_captureLetter = 'i';
    int m_capturePeriodUs = 2;
    int m_captureSkip = 0;
    std::optional<analyser::Capture> m_capture; // of this client's last CAPT:INIT
};

} // namespace scpi
