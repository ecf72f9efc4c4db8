// The main window's connection: connecting, disconnecting, the link test, a lost port, and the
// port dialog with the probe that fills its list.
#include "app/mainform.h"
#include "app/autoreconnect.h"

#include "app/confpuerto.h"
#include "link/portnames.h"
#include "widgets/led.h"
#include "widgets/messages.h"
#include "widgets/statusbar.h"

#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QThread>

#include <utility>

// ---- link -------------------------------------------------------------------------------------

void TMainForm::BitBtn3Click()
{
    if (Reconnect)
        Reconnect->cancel();
    m_session.start();
}

void TMainForm::BitBtn1Click()
{
    if (Reconnect)
        Reconnect->cancel();
    m_session.stop();
}

void TMainForm::BitBtn20Click()
{
    m_session.testLink();
}

void TMainForm::RequestStop()
{
    m_session.requestStop();
}

void TMainForm::PortLost(const QString &reason)
{
    if (Reconnect && Reconnect->takeOverLoss(reason))
        return;
    ui::beep();
    ui::showBox(this, ui::Box::Warning, QStringLiteral("Se ha perdido el puerto de comunicación del frecuencímetro"),
                QStringLiteral("%1 ya no responde (%2). Compruebe el cable o el adaptador USB y vuelva a conectar.")
                    .arg(PortName, reason));
}

// ---- port selection ---------------------------------------------------------------------------

PortProbeRun::PortProbeRun(const QString &probedFolder)
    : folder(probedFolder)
{
    thread.reset(QThread::create([this] { ports = meterlink::ListSerialPorts(folder); }));
    thread->start();
}

PortProbeRun::~PortProbeRun()
{
    thread->wait();
}

QList<meterlink::ProbedPort> PortProbeRun::takePorts()
{
    thread->wait();
    return std::move(ports);
}

namespace {
std::unique_ptr<PortProbeRun> &EarlyPortProbe()
{
    static std::unique_ptr<PortProbeRun> probe;
    return probe;
}
} // namespace

void StartPortProbe(const QString &settingsFolder)
{
    EarlyPortProbe().reset(); // one probe at a time
    EarlyPortProbe() = std::make_unique<PortProbeRun>(settingsFolder.isEmpty() ? QDir::currentPath() : settingsFolder);
}

void TMainForm::startPortProbe()
{
    // Nothing else touches the devices before the port dialog is made; its creation waits for
    // the list, so the list and the message for no ports come when they did. A probe begun
    // before the application for this folder is already on its way.
    std::unique_ptr<PortProbeRun> early = std::move(EarlyPortProbe());
    if (early && early->folder == PortFolder()) {
        m_portProbe = std::move(early);
        return;
    }
    early.reset(); // done first: two probes would open the same devices at once
    m_portProbe = std::make_unique<PortProbeRun>(PortFolder());
}

// The probe's list, and the message when it found no port.
void TMainForm::awaitPortProbe()
{
    if (!m_portProbe)
        return;
    m_probedPorts = m_portProbe->takePorts();
    m_portProbe.reset();
    if (m_probedPorts->isEmpty())
        ui::showBox(nullptr, ui::Box::Plain, QStringLiteral(" NO HAY PUERTOS DE COMUNICACIÓN DISPONIBLES"));
}

void TMainForm::ConfPuertoFormCreate()
{
    Conf_Puerto->FormCreate(PortName);
    // A later call probes afresh.
    if (!m_portProbe && !m_probedPorts)
        startPortProbe();
    awaitPortProbe();
    const QList<meterlink::ProbedPort> ports = *std::exchange(m_probedPorts, std::nullopt);
    for (const meterlink::ProbedPort &port : ports) {
        auto *item = new QListWidgetItem(port.name, Conf_Puerto->ListBox1);
        item->setToolTip(port.tooltip);
    }
}

void TMainForm::ConfPuertoListBox1Click(QListWidgetItem *item)
{
    if (item)
        Conf_Puerto->Edit1->setText(item->text());
}

void TMainForm::ConfPuertoAceptar()
{
    const QString name = Conf_Puerto->Edit1->text();
    const int number = meterlink::PortNumberFromName(name);
    if (number < 0) {
        // A name without a number names no port.
        ui::beep();
        return;
    }
    LEDLabel1->setCaption(QStringLiteral(" ") + name);
    StatusBar->setPanelText(0, name);
    PortName = name;
    m_session.setPortNumber(number);
    Conf_Puerto->hide();
    MarkButton(BitBtn5, 0);
}

void TMainForm::ConfPuertoCancelar()
{
    Conf_Puerto->hide();
    MarkButton(BitBtn5, 0);
}
