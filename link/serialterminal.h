#pragma once

#include <QByteArray>
#include <QLockFile>
#include <QString>

#include <array>
#include <memory>

namespace meterlink {

// What one call on the terminal did. error is the errno that tells the user why (0 on success,
// and for a device that read end of file); bytes is what a read took or a write gave.
struct TerminalResult
{
    enum class Status {
        Ok,     // done; a write may have given fewer bytes than asked (the device takes no more now)
        HungUp, // the device is gone: end of file, or a read error such as EIO
        Failed, // the call failed with error
    };
    Status status = Status::Ok;
    int error = 0;
    qsizetype bytes = 0;

    bool ok() const { return status == Status::Ok; }
    static TerminalResult done(qsizetype n = 0) { return {Status::Ok, 0, n}; }
    static TerminalResult failed(int code) { return {Status::Failed, code, 0}; }
    static TerminalResult hungUp(int code) { return {Status::HungUp, code, 0}; }
};

// The project's own terminal layer: one serial device, its descriptor owned here and nowhere
// else; one source file per operating system (serialterminal_unix.cpp). Raw 8N1 at a fixed rate, no flow control, DTR off and RTS on, opened exclusively, reads
// and writes that never block. No event loop here: the driver above watches handle().
class SerialTerminal
{
public:
    SerialTerminal() = default;
    ~SerialTerminal();
    SerialTerminal(const SerialTerminal &) = delete;
    SerialTerminal &operator=(const SerialTerminal &) = delete;

    // Failed with EBUSY when another program holds the device.
    TerminalResult open(const QString &path, qint32 baud);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    int handle() const { return m_fd; }

    // Appends to out all that the device holds (maybe nothing), or says it hung up.
    TerminalResult readAvailable(QByteArray &out);
    // Ok with the bytes written (0 when the device takes nothing now), or Failed.
    TerminalResult write(const char *data, qsizetype size);
    // Bytes the device holds that nobody has read yet.
    int bytesWaiting() const;
    // Whether the device reports a hang-up or error, for a wake-up that brought nothing.
    bool reportsHangUp() const;

    // The lock file that Qt's serial port and other programs honour for path, or empty where no
    // lock directory may be used.
    static QString lockFilePath(const QString &path);

private:
    int m_fd = -1;
    std::unique_ptr<QLockFile> m_lock;
    // The settings the device had before: put back at close, as other programs expect.
    alignas(8) std::array<unsigned char, 128> m_saved {};
    bool m_haveSaved = false;
};

} // namespace meterlink
