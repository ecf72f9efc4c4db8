#pragma once

#include "instrument/session.h"

#include <QObject>
#include <QString>
#include <QStringList>

// Listens to a session the way a client does and keeps what it was told, so tests read it.
struct SessionSpy
{
    explicit SessionSpy(instrument::Session &session)
    {
        using instrument::Session;
        QObject::connect(&session, &Session::linkStatus, &context, [this](const QString &t) { linkStatus << t; });
        QObject::connect(&session, &Session::lampChanged, &context, [this](bool lit) { lampLit = lit; });
        QObject::connect(&session, &Session::refused, &context, [this] { ++refusals; });
        QObject::connect(&session, &Session::openFailed, &context, [this](const QString &d) { openFailures << d; });
        QObject::connect(&session, &Session::readingReceived, &context,
                         [this](const measure::ShownReading &r) { readings << r; });
        QObject::connect(&session, &Session::readingAcknowledged, &context, [this] { ++acknowledged; });
        QObject::connect(&session, &Session::configurationReceived, &context, [this] { ++configurations; });
        QObject::connect(&session, &Session::captureReceived, &context,
                         [this](const analyser::Capture &c) { captures << c; });
        QObject::connect(&session, &Session::captureAwaited, &context, [this](const QString &t) { captureTexts << t; });
        QObject::connect(&session, &Session::lcMeterConfirmed, &context, [this](char c) { lcLetters << c; });
        QObject::connect(&session, &Session::linkTestPassed, &context, [this] { ++linkTests; });
        QObject::connect(&session, &Session::replyMissed, &context, [this] { ++missed; });
        QObject::connect(&session, &Session::loopEnded, &context, [this] { ++loopsEnded; });
    }

    QString lastLinkStatus() const { return linkStatus.isEmpty() ? QString() : linkStatus.last(); }

    QObject context;
    QStringList linkStatus;
    bool lampLit = false;
    int refusals = 0;
    QStringList openFailures;
    QList<measure::ShownReading> readings;
    int acknowledged = 0;
    int configurations = 0;
    QList<analyser::Capture> captures;
    QStringList captureTexts;
    QList<char> lcLetters;
    int linkTests = 0;
    int missed = 0;
    int loopsEnded = 0;
};
