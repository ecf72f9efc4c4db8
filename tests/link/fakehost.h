#pragma once

#include "link/pollingloop.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// A host without windows: it records what the loop asks to show, so the link's tests read it.
class FakeHost : public meterlink::MeterHost
{
public:
    MeterState state;
    QStringList linkStatus;
    QStringList modeStatus;
    bool lampLit = false;
    int refusals = 0;
    QStringList openFailures;
    int readings = 0;
    QList<DataFrame> frames; // every reading shown, with the settings it came under
    int configurations = 0;
    int captures = 0;
    QString display;

    MeterState &meterState() override { return state; }
    void setLinkStatus(const QString &text) override { linkStatus << text; }
    void setModeStatus(const QString &text) override { modeStatus << text; }
    void setPortLamp(bool lit) override { lampLit = lit; }
    void refuse() override { ++refusals; }
    void reportOpenFailure(const QString &detail) override { openFailures << detail; }
    void showReading(const DataFrame &frame) override
    {
        ++readings;
        frames << frame;
        if (onReading)
            onReading(frame);
    }
    void replyMissed() override
    {
        if (onMissed)
            onMissed();
    }
    std::function<void(const DataFrame &)> onReading;
    std::function<void()> onMissed;
    void logReading() override { }
    void applyConfiguration() override { ++configurations; }
    void showLcConfirmation(char reply) override { display = QString(QLatin1Char(reply)); }
    int pwmSliderPosition() override { return 0; }
    qint32 saltosNumber() override { return 0; }
    void showCapture() override { ++captures; }
    void showDisplayText(const QString &text) override { display = text; }

    QString lastLinkStatus() const { return linkStatus.isEmpty() ? QString() : linkStatus.last(); }
};
