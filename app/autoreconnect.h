#pragma once

#include "link/coro.h"
#include "link/devicereturn.h"

#include <QObject>
#include <QString>

class QAction;
class TMainForm;

// "Reconectar automáticamente", on the port lamp's menu: when the port is lost, the window waits
// for the same device path to come back and connects again, as Connect would, instead of showing
// the loss in a box. Kept in the program's own user settings (QSettings), not in Frecs1.cfg.
// Off, nothing changes. Standard error says when the port went and came back; while it waits the
// link panel says so.
class AutoReconnect : public QObject
{
    Q_OBJECT
public:
    explicit AutoReconnect(TMainForm &form);

    QAction *Action = nullptr; // checkable
    bool isOn() const;
    bool isWaiting() const { return m_watch.isWatching(); }

    // The window's handlers ask first; true when the loss or the failure is taken care of here.
    bool takeOverLoss(const QString &reason);
    bool takeOverOpenFailure(const QString &detail);
    // The instrument answered (its configuration came).
    void linkUp();
    // Connect or Disconnect pressed: the user takes over.
    void cancel();

private:
    void reconnect();
    meterlink::Task<void> followRun();
    void say(const QString &text);

    TMainForm &m_form;
    meterlink::DeviceReturnWatch m_watch;
    QString m_device;
    bool m_recovering = false;
    bool m_failureSaid = false;
    bool m_following = false; // followRun() awaits the current run's end
};
