#include "app/scpiaction.h"

#include "app/mainform.h"
#include "measure/modeselect.h"
#include "measure/reading.h"
#include "scpi/looplink.h"
#include "scpi/protocol.h"
#include "scpi/server.h"
#include "widgets/led.h"
#include "widgets/messages.h"
#include "widgets/tabbednotebook.h"

#include <QAction>
#include <QCoreApplication>
#include <QSettings>

#include <cstdio>

namespace {

const QString kAddressKey = QStringLiteral("scpi/direccion");

} // namespace

ScpiAction::ScpiAction(TMainForm &form) : QObject(&form), m_form(form)
{
    Action = new QAction(QStringLiteral("Servidor SCPI"), this);
    Action->setCheckable(true);
    connect(Action, &QAction::toggled, this, &ScpiAction::setServing);
    // The lamp's menu shows the lamp's actions.
    m_form.LEDLabel1->addAction(Action);
    // A run's requests are answered when it ends, however it began.
    connect(&m_form.session(), &instrument::Session::configurationReceived, this, [this] {
        if (m_link)
            followRun();
    });
}

ScpiAction::~ScpiAction()
{
    // The clients' sessions go before the instrument they talk to.
    m_server.reset();
    m_link.reset();
}

quint16 ScpiAction::port() const
{
    return m_server ? m_server->port() : 0;
}

void ScpiAction::say(const QString &text)
{
    std::fputs(QStringLiteral("frecuencimetro: SCPI: %1\n").arg(text).toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

void ScpiAction::setServing(bool on)
{
    if (!on) {
        m_server.reset();
        m_link.reset();
        say(QStringLiteral("servidor parado"));
        return;
    }
    if (m_server)
        return;
    const QSettings settings(QSettings::UserScope, QStringLiteral("frecuencimetro"), QStringLiteral("Frecuencimetro"));
    scpi::ListenAddress where;
    QString error = scpi::ParseListenAddress(settings.value(kAddressKey, QStringLiteral("5025")).toString(), where);
    if (error.isEmpty()) {
        QString serial = m_form.PortName;
        m_link = std::make_unique<scpi::LoopLink>(m_form.session(), serial);
        // What a client reads is what the window shows: the L/C meter's own text on its page.
        m_link->lcText = [this] { return m_form.TabbedNotebook1->currentIndex() == measure::kLcMeterPage; };
        m_server = std::make_unique<scpi::Server>(*this, QCoreApplication::applicationVersion());
        connect(m_server.get(), &scpi::Server::note, this, &ScpiAction::say);
        error = m_server->listen(where.address, where.port);
    } else {
        error = QStringLiteral("%1 de la configuración (%2): %3").arg(kAddressKey, settings.fileName(), error);
    }
    if (!error.isEmpty()) {
        m_server.reset();
        m_link.reset();
        const QSignalBlocker blocker(Action);
        Action->setChecked(false);
        ui::beep();
        ui::showBox(&m_form, ui::Box::Warning, QStringLiteral("No se puede abrir el servidor SCPI"), error);
        return;
    }
    say(QStringLiteral("servidor en %1:%2").arg(where.address.toString()).arg(m_server->port()));
}

void ScpiAction::submit(const scpi::Request &request, scpi::Done done)
{
    // Not connected: the answer comes at once; a run that is starting takes the request.
    if (!m_form.session().isActive() || !m_link) {
        scpi::Outcome o;
        o.ok = false;
        o.error = scpi::kHardwareMissing;
        o.detail = QStringLiteral("la ventana no está conectada al frecuencímetro");
        done(o);
        return;
    }
    followRun();
    m_link->submit(request, std::move(done));
}

// The requests of a run that ends are answered then, not left to the clients' time-outs.
void ScpiAction::followRun()
{
    const std::shared_ptr<meterlink::LinkRun> run = m_form.session().link().currentRun();
    if (!run || run == m_followed)
        return;
    m_followed = run;
    m_form.session().link().start(awaitRunEnd(run));
}

meterlink::Task<void> ScpiAction::awaitRunEnd(std::shared_ptr<meterlink::LinkRun> run)
{
    co_await meterlink::SerialLink::FinishAwaiter(run);
    if (m_followed != run)
        co_return;
    m_followed.reset();
    if (m_link) {
        m_link->runEnded(QStringLiteral("la ventana se ha desconectado del frecuencímetro"));
        m_link->runStarting();
    }
}

scpi::InstrumentView ScpiAction::view() const
{
    scpi::InstrumentView v = m_link ? m_link->view() : scpi::InstrumentView {};
    v.connected = m_form.session().isActive();
    return v;
}

QString ScpiAction::serial() const
{
    return m_form.PortName;
}

std::optional<analyser::Capture> ScpiAction::lastCapture() const
{
    return m_link ? m_link->lastCapture() : std::nullopt;
}
