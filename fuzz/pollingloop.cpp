// The whole front-end against an arbitrary byte stream on a real pseudo-terminal, with clicks,
// page changes, Disconnect and Connect mixed in. Whatever the instrument's side says, the
// front-end sends nothing while disconnected, only probes until a "K" has come, never more bytes
// than it received, ends its loop on Disconnect with the port closed, and shows no message.
#include "app/mainform.h"
#include "fuzz/fuzzcheck.h"
#include "link/portnames.h"
#include "sim/pty.h"
#include "widgets/messages.h"
#include "widgets/statusbar.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QPushButton>
#include <QSpinBox>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <termios.h>
#include <unistd.h>

namespace {

struct Bench
{
    QTemporaryDir dir;
    sim::Pty pty;
    int slaveFd = -1; // to drop what the front-end left unread when it disconnects
    std::unique_ptr<TMainForm> w;
    int boxes = 0;
    QList<QPushButton *> buttons;
};

Bench *bench = nullptr;

// Lets the event loop run for ms milliseconds (0: what is pending now).
void pump(int ms)
{
    if (ms <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The pty hands written bytes to the open port within moments; waiting for them keeps each input
// short. The bound only matters when the front-end is not reading.
void awaitDelivery(TMainForm *w)
{
    QEventLoop loop;
    QObject::connect(&w->session().link().CommPortDriver, &CommPortDriver::ReceiveData, &loop, &QEventLoop::quit);
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
    pump(0);
}

class Reader
{
public:
    explicit Reader(const std::uint8_t *data, std::size_t size) : m_data(data), m_size(size) {}
    bool atEnd() const { return m_pos >= m_size; }
    std::uint8_t byte() { return atEnd() ? 0 : m_data[m_pos++]; }
    QByteArray bytes(std::size_t n)
    {
        n = std::min(n, m_size - m_pos);
        QByteArray b(reinterpret_cast<const char *>(m_data + m_pos), qsizetype(n));
        m_pos += n;
        return b;
    }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_pollingloop";
    static char *argv[] = { name, nullptr };
    new QApplication(argc, argv);
    bench = new Bench;
    if (!bench->dir.isValid() || !bench->pty.isOpen()
        || !bench->pty.linkAs(bench->dir.filePath(QStringLiteral("COM1")))) {
        std::fprintf(stderr, "no pseudo-terminal: %s\n", qPrintable(bench->pty.errorString()));
        std::abort();
    }
    bench->slaveFd = ::open(QFile::encodeName(bench->pty.slavePath()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QDir::setCurrent(bench->dir.path());
    ui::setBoxHandler([](ui::Box, const QString &text, const QString &) {
        ++bench->boxes;
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    });
    meterlink::SetPortProbe([](const QString &) {
        return QList<meterlink::ProbedPort> { { QStringLiteral("COM1"), QStringLiteral("pty") } };
    });
    bench->w = CreateApplicationWindows();
    TMainForm *w = bench->w.get();
    // Every button that talks to the instrument through the loop; none opens a modal dialog.
    bench->buttons = { w->BitBtn13, w->BitBtn14, w->BitBtn15, w->BitBtn19, w->BitBtn16, w->BitBtn17,
                       w->BitBtn21, w->BitBtn22, w->BitBtn11, w->BitBtn24, w->BitBtn25, w->BitBtn23,
                       w->BitBtn30, w->BitBtn31, w->BitBtn32, w->Analyser->BitBtn12, w->Analyser->BitBtn18, w->Analyser->BitBtn29,
                       w->Analyser->BitBtn27, w->BitBtn28 };
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    TMainForm *w = bench->w.get();
    Reader in(data, size);
    bool connected = false; // a Connect (or the link test) since the last Disconnect
    bool probeAnswered = false; // a "K" went to the front-end since the last Disconnect
    qint64 written = 0, sent = 0;

    const auto takeSent = [&] {
        const QByteArray out = bench->pty.readAvailable();
        sent += out.size();
        FUZZ_CHECK_SAY(connected || out.isEmpty(), QStringLiteral("sent while disconnected: ") + fuzzcheck::show(out));
        if (!probeAnswered)
            FUZZ_CHECK_SAY(out.count('O') == out.size(), QStringLiteral("sent before a K: ") + fuzzcheck::show(out));
        FUZZ_CHECK_SAY(sent <= written, QStringLiteral("%1 bytes sent for %2 received").arg(sent).arg(written));
    };
    const auto disconnect = [&] {
        w->BitBtn10->click();
        pump(0);
        takeSent();
        ::tcflush(bench->slaveFd, TCIFLUSH);
        connected = false;
        probeAnswered = false;
    };

    for (int op = 0; op < 64 && !in.atEnd(); ++op) {
        const std::uint8_t kind = in.byte();
        switch (kind % 12) {
        case 0: case 1: case 2: case 3: case 4: {
            const QByteArray bytes = in.bytes(1 + in.byte() % 24);
            // Written while disconnected, it waits in the line for the next Connect.
            probeAnswered = probeAnswered || bytes.contains('K');
            written += bench->pty.write(bytes);
            if (w->session().link().CommPortDriver.isOpen())
                awaitDelivery(w);
            break;
        }
        case 5:
            bench->buttons.at(in.byte() % bench->buttons.size())->click();
            break;
        case 6:
            w->TabbedNotebook1->setCurrentIndex(in.byte() % 8);
            break;
        case 7:
            w->Analyser->SpinEdit1->setValue(qint8(in.byte()) * 1000);
            w->ScrollBar1->setValue(in.byte());
            break;
        case 8:
            disconnect();
            break;
        case 9:
            connected = true;
            w->BitBtn3->click();
            break;
        case 10:
            // The hidden link test opens the port and runs one handshake.
            connected = true;
            w->BitBtn20->click();
            break;
        default:
            pump(in.byte() % 3);
            break;
        }
        pump(0);
        pump(0);
        takeSent();
    }

    // Disconnect ends every wait at once: the loop is over within a few turns of the event loop.
    disconnect();
    for (int i = 0; i < 100 && (w->session().link().LoopActive || w->session().link().suspendedCount() > 0); ++i)
        pump(1);
    FUZZ_CHECK(!w->session().link().LoopActive);
    FUZZ_CHECK_SAY(w->session().link().suspendedCount() == 0, QStringLiteral("%1 waits left").arg(w->session().link().suspendedCount()));
    FUZZ_CHECK(!w->session().link().CommPortDriver.isOpen());
    FUZZ_CHECK(w->StatusBar->panelText(1) == QLatin1String("Desconectado"));
    FUZZ_CHECK(bench->boxes == 0);
    return 0;
}
