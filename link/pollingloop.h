#pragma once

#include "link/coro.h"
#include "link/meterstate.h"
#include "link/seriallink.h"

#include <QByteArray>
#include <QString>

namespace meterlink {

// What the polling loop needs from the window. The loop owns the wire; the window owns what a
// reply means on screen.
class MeterHost
{
public:
    virtual ~MeterHost() = default;
    virtual MeterState &meterState() = 0;
    virtual void setLinkStatus(const QString &text) = 0; // status-bar panel 1
    virtual void setModeStatus(const QString &text) = 0; // status-bar panel 2
    virtual void setPortLamp(bool lit) = 0;
    // A refused action: the system's beep.
    virtual void refuse() = 0;
    // The port would not open; detail says why, in the user's terms.
    virtual void reportOpenFailure(const QString &detail) = 0;
    // Data frame: format the reading with the settings it was measured under and show it.
    virtual void showReading(const DataFrame &frame) = 0;
    // After the acknowledgement: log the reading where the page asks for it.
    virtual void logReading() = 0;
    // Configuration frame: the loop has stored the codes; the window follows them.
    virtual void applyConfiguration() = 0;
    virtual void showLcConfirmation(char reply) = 0;
    virtual int pwmSliderPosition() = 0;
    virtual qint32 saltosNumber() = 0;
    // A complete capture frame is in RawCapture.
    virtual void showCapture() = 0;
    virtual void showDisplayText(const QString &text) = 0;
    // A reply missed its deadline, or a frame was misaligned, and was dropped: no reading is
    // shown until the next one.
    virtual void replyMissed() { }
    // A slot is open and PendingCommand goes out next: the exchange before it has ended, and a
    // host with requests of its own may queue the next one now.
    virtual void slotOpening() { }
};

// Connect: starts the loop on the link, which keeps its coroutine frame; it runs up to its first
// wait and returns.
void RunPollingLoop(SerialLink &link, MeterHost &host);

// The hidden link test: one handshake.
void RunLinkTest(SerialLink &link, MeterHost &host);

// Disconnect.
void Disconnect(SerialLink &link, MeterHost &host);

} // namespace meterlink
