#pragma once

#include "cli/linefile.h"
#include "cli/loggeroptions.h"
#include "cli/mqttpublisher.h"
#include "cli/portreconnect.h"
#include "cli/serviceannounce.h"
#include "instrument/session.h"
#include "link/wirecodec.h"
#include "measure/csvline.h"
#include "measure/csvrecorder.h"
#include "measure/readingstats.h"
#include "scpi/looplink.h"
#include "scpi/server.h"

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace meterlog {

// Listens to an instrument session without a window and writes one CSV line per reading. The
// loop, the codec and every text and value come from the session, exactly as the window gets them.
class MeterLogger : public QObject
{
    Q_OBJECT
public:
    // Messages go to err; readings to options.outputPath or, when it is empty, to out.
    MeterLogger(const LoggerOptions &options, FILE *out, FILE *err, QObject *parent = nullptr);
    ~MeterLogger() override;

    // Opens the port and starts the loop; finished() follows once the port is closed again.
    void start();
    // Ends after the line being written (signals, --seconds, --count): statistics, port closed.
    void stop();

Q_SIGNALS:
    void finished(int exitCode);

private:
    meterlink::Task<void> run();
    void fail(int exitCode, const QString &message);
    void finish();
    bool openOutput();
    bool startNetwork();
    bool writeLine(const QString &line);
    void printStatistics();
    bool waitForPortAfterRun();
    void prepareRunAfterReturn();
    // Bytes from the instrument: it is there. A reading: it still measures.
    void heard();
    void readingArrived();
    void armTimeout();
    QString deviceText() const;
    QString portDevice() const;
    QString silenceMessage(qint64 waitedMs) const;

    // The session's signals.
    void reportOpenFailure(const QString &detail);
    void takeReading(const measure::ShownReading &reading);
    void logReading();
    void applyConfiguration();

    LoggerOptions m_options;
    FILE *m_out;
    FILE *m_err;
    QFile m_stdout;
    measure::CsvRecorder m_recorder;
    instrument::Session m_session;
    meterlink::SerialLink &m_link = m_session.link();
    bool m_configured = false;
    bool m_headerPending = false;
    int m_exitCode = ExitOk;
    QString m_lostReason;

    measure::CsvReading m_pending; // the reading awaiting its acknowledgement
    double m_pendingSeconds = 0;
    int m_pendingResolution = 0; // a change of it starts the statistics afresh
    bool m_hasPending = false;
    qint64 m_written = 0;
    measure::ReadingStats m_stats;
    QString m_statsUnit;
    QElapsedTimer m_clock;
    QTimer m_deadline;

    // Unattended runs: the line file of --format influx --output, --mqtt, --reconnect.
    LineFile m_lineFile;
    std::unique_ptr<MqttPublisher> m_mqtt;
    bool m_mqttDrained = false;
    bool m_stopAsked = false;
    bool m_everConfigured = false;
    std::unique_ptr<PortReconnect> m_reconnect;
    // --scpi: the server and its way into the loop; --announce.
    std::unique_ptr<scpi::LoopLink> m_scpiLink;
    std::unique_ptr<scpi::Server> m_scpi;
    std::unique_ptr<ServiceAnnounce> m_announce;
    QTimer m_quiet;   // the note that the instrument does not answer
    QTimer m_timeout; // --timeout
    bool m_heardAny = false;
    bool m_quietNoted = false;
    bool m_readerGone = false; // standard output's reader closed the pipe
};

} // namespace meterlog
