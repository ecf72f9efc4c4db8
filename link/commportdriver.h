#pragma once

#include "link/portdefaults.h"
#include "link/serialterminal.h"
#include "link/ttywake.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QTimer>

class QSocketNotifier;

Q_DECLARE_LOGGING_CATEGORY(lcLink)
Q_DECLARE_LOGGING_CATEGORY(lcLinkBytes)
// The polling loop: handshake retries, fallbacks to the handshake, discarded bursts, failed writes.
Q_DECLARE_LOGGING_CATEGORY(lcLoop)

// The serial component: one numbered port at 9600 baud, 8N1, no flow control, DTR off, RTS on,
// opened exclusively. Received bytes are handed on in order, on the GUI thread. The device is the
// project's own terminal layer's; its descriptor is watched by notifiers made here.
class CommPortDriver : public QObject
{
    Q_OBJECT
public:
    explicit CommPortDriver(QObject *parent = nullptr);
    ~CommPortDriver() override;

    // Ignored while the port is open.
    void setPort(int portNumber);
    int port() const { return m_portNumber; }
    void setBaudRate(qint32 baud) { m_baud = baud; }
    // Where COMn links are looked up; the current directory when empty.
    void setWorkingDirectory(const QString &dir) { m_workingDir = dir; }
    // A device path opened instead of the COMn mapping (a tool given a path); empty restores it.
    void setDevicePath(const QString &path) { m_devicePath = path; }

    bool open();
    void close();
    bool isOpen() const;
    // Writes at once, not at the next turn of the event loop.
    bool sendString(const QByteArray &bytes);
    // Received bytes are handed on once n of them are there, not byte by byte: at 9600 baud a
    // frame comes a byte a millisecond. Holds up to the next call, also for a later open. A
    // terminal hands on at most MaxWakeCount bytes a read, so a larger n is cut to that.
    static constexpr int MaxWakeCount = 64;
    // With unwatched, the port is not even watched until the line can have brought all but the
    // last of them: for a reply after which the instrument waits for us, since bytes that came
    // behind it would reach the same read.
    enum class Watch { Always, WhenDue };
    void setWakeCount(int n, Watch watch = Watch::Always);
    // Bytes that have arrived but are not handed on yet (below the wake count); taken at once,
    // without ReceiveData.
    QByteArray takeWaiting();
    // Whether bytes that come wake the process now.
    bool watching() const;
    qint64 bytesWaiting() const;

    QString device() const { return m_device; }
    // Why the last open failed, for the user.
    QString lastOpenError() const { return m_openError; }

Q_SIGNALS:
    void ReceiveData(const QByteArray &chunk);
    // The device vanished; the port has already been closed.
    void PortLost(const QString &reason);

private:
    void onReadable();
    void onWritable();
    void applyWakeCount();
    void watchWhenDue(Watch watch);
    // Whether bytes that come wake the process.
    void watchPort(bool on);
    // Closes the port and tells why.
    void lose(const QString &reason);
    static QString hangUpReason(int error);

    meterlink::SerialTerminal m_tty;
    // Counts opens, so that a handler that closed and opened again is not mistaken for the old.
    quint64 m_opens = 0;
    int m_portNumber = kDefaultPortNumber;
    qint32 m_baud = 9600;
    int m_wakeCount = 1;
    // Children, made at open; a close may come from inside their own signal, so they are
    // switched off at once and deleted later.
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    // Bytes the device did not take at once, written as it takes them.
    QByteArray m_unsent;
    QTimer m_sendGivesUp;
    QTimer m_watchAgain;
    // Read once per open: nobody else changes the line settings while the port is open.
    meterlink::TtyWakeCount m_lineWake;
    QString m_workingDir;
    QString m_devicePath;
    QString m_device;
    QString m_openError;
};
