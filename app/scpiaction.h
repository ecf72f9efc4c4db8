#pragma once

#include "link/coro.h"
#include "scpi/instrument.h"

#include <QObject>

#include <memory>

class QAction;
class TMainForm;

namespace meterlink {
struct LinkRun;
}
namespace scpi {
class LoopLink;
class Server;
}

// "Servidor SCPI", on the port lamp's menu, off at every start: while it is on, the window serves
// its instrument to SCPI clients as meter-log --scpi does, on 127.0.0.1:5025 unless the user
// settings (QSettings, key scpi/direccion, "[ADDR:]PORT") name another place. Clients' commands
// take the poll slots in turn with the window's own; what they change shows in the window.
class ScpiAction : public QObject, public scpi::Instrument
{
    Q_OBJECT
public:
    explicit ScpiAction(TMainForm &form);
    ~ScpiAction() override;

    QAction *Action = nullptr; // checkable
    bool isServing() const { return bool(m_server); }
    quint16 port() const;

    // scpi::Instrument: the loop's adapter, while the window is connected.
    void submit(const scpi::Request &request, scpi::Done done) override;
    scpi::InstrumentView view() const override;
    QString serial() const override;
    std::optional<analyser::Capture> lastCapture() const override;

private:
    void setServing(bool on);
    void followRun();
    meterlink::Task<void> awaitRunEnd(std::shared_ptr<meterlink::LinkRun> run);
    void say(const QString &text);

    TMainForm &m_form;
    std::unique_ptr<scpi::LoopLink> m_link;
    std::unique_ptr<scpi::Server> m_server;
    std::shared_ptr<meterlink::LinkRun> m_followed;
};
