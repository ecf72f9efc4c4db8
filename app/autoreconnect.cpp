#include "app/autoreconnect.h"

#include "app/mainform.h"
#include "widgets/statusbar.h"
#include "widgets/led.h"

#include <QAction>
#include <QDateTime>
#include <QMenu>
#include <QSettings>

#include <cstdio>

namespace {

const QString kSettingKey = QStringLiteral("puerto/reconectar");

// The program's own user settings (~/.config/frecuencimetro/Frecuencimetro.conf), apart from
// the instrument's settings file.
QSettings UserSettings()
{
    return QSettings(QSettings::UserScope, QStringLiteral("frecuencimetro"), QStringLiteral("Frecuencimetro"));
}

} // namespace

AutoReconnect::AutoReconnect(TMainForm &form)
    : QObject(&form), m_form(form)
{
    Action = new QAction(QStringLiteral("Reconectar automáticamente"), this);
    Action->setCheckable(true);
    Action->setChecked(UserSettings().value(kSettingKey, false).toBool());
    connect(Action, &QAction::toggled, this, [this](bool on) {
        UserSettings().setValue(kSettingKey, on);
        if (!on)
            cancel();
    });
    TLEDLabel *lamp = m_form.LEDLabel1;
    lamp->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lamp, &QWidget::customContextMenuRequested, this, [this, lamp](const QPoint &pos) {
        auto *menu = new QMenu(lamp);
        menu->addAction(Action);
        // What else the lamp offers ("Servidor SCPI") follows.
        menu->addActions(lamp->actions());
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(lamp->mapToGlobal(pos));
    });
    connect(&m_watch, &meterlink::DeviceReturnWatch::returned, this, &AutoReconnect::reconnect);
}

bool AutoReconnect::isOn() const
{
    return Action->isChecked();
}

void AutoReconnect::say(const QString &text)
{
    const QString line = QStringLiteral("frecuencimetro: %1: %2\n")
                             .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs), text);
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

bool AutoReconnect::takeOverLoss(const QString &reason)
{
    if (!isOn())
        return false;
    m_device = m_form.session().link().CommPortDriver.device();
    if (m_device.isEmpty())
        return false;
    m_recovering = true;
    m_failureSaid = false;
    say(QStringLiteral("se ha perdido el puerto de comunicación %1 (%2): %3. Se espera a que vuelva.")
            .arg(m_form.PortName, m_device, reason));
    m_watch.watch(m_device);
    // The panel says so once the lost run has ended (and said "Desconectado").
    if (!m_following)
        m_form.session().link().start(followRun());
    return true;
}

bool AutoReconnect::takeOverOpenFailure(const QString &detail)
{
    if (!m_recovering)
        return false;
    if (!m_failureSaid) {
        m_failureSaid = true;
        say(QStringLiteral("%1 está, pero todavía no se abre: %2. Se sigue intentando.").arg(m_device, detail));
    }
    return true;
}

void AutoReconnect::linkUp()
{
    if (!m_recovering)
        return;
    m_recovering = false;
    say(QStringLiteral("el puerto de comunicación %1 (%2) ha vuelto; se sigue leyendo.").arg(m_form.PortName, m_device));
}

void AutoReconnect::cancel()
{
    m_recovering = false;
    m_watch.cancel();
}

// What Connect does; the run is followed so that a device that is back but silent is retried.
void AutoReconnect::reconnect()
{
    if (!m_recovering)
        return;
    m_form.session().start();
    m_form.session().link().start(followRun());
}

meterlink::Task<void> AutoReconnect::followRun()
{
    m_following = true;
    const std::shared_ptr<meterlink::LinkRun> run = m_form.session().link().currentRun();
    co_await meterlink::SerialLink::FinishAwaiter(run);
    m_following = false;
    // A run that never got going is retried at the next tick; one the user stopped is left alone.
    if (!m_recovering || run->StopRequested)
        co_return;
    if (!m_watch.isWatching())
        m_watch.watch(m_device);
    m_form.StatusBar->setPanelText(1, QStringLiteral("Esperando a ") + m_form.PortName);
}
