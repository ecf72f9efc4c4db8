// The SCPI server's reading of what a client sends: framing, parsing and a session that runs it
// against an instrument that answers everything at once. Whatever arrives, nothing is kept beyond
// the line limit, every reply is one line ended by LF, and the error queue stays bounded.
#include "fuzz/fuzzcheck.h"
#include "scpi/protocol.h"
#include "scpi/session.h"

#include <QCoreApplication>

#include <cstdint>

namespace {

class Answering : public scpi::Instrument
{
public:
    void submit(const scpi::Request &request, scpi::Done done) override
    {
        scpi::Outcome o;
        o.reading.si.text = QStringLiteral("10700000");
        if (request.kind == scpi::Request::Kind::Settings)
            v.mode = request.mode;
        // A failure now and then, as a run that ends.
        if (++count % 7 == 0) {
            o.ok = false;
            o.error = scpi::kHardwareMissing;
        }
        done(o);
    }
    scpi::InstrumentView view() const override { return v; }
    QString serial() const override { return QStringLiteral("COM1"); }
    std::optional<analyser::Capture> lastCapture() const override { return {}; }
    scpi::InstrumentView v;
    int count = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = { name, nullptr };
    static QCoreApplication app(argc, argv);

    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));

    // Parsing alone: units with a header each, parameters printable.
    for (const QByteArray &line : input.split('\n')) {
        const scpi::ParsedMessage m = scpi::ParseMessage(line);
        for (const scpi::CommandUnit &u : m.units) {
            FUZZ_CHECK_SAY(!u.path.isEmpty() && !u.ownPath.isEmpty(), fuzzcheck::show(line));
            for (const QString &p : u.parameters) {
                FUZZ_CHECK(!p.isEmpty());
                (void)scpi::ParseNumber(p, scpi::Unit::Hertz);
                (void)scpi::ParseString(p);
            }
        }
        if (m.error)
            FUZZ_CHECK(m.error->code == scpi::kSyntaxError);
    }

    // The framer in chunks of the first byte's size.
    scpi::LineFramer framer;
    const qsizetype chunk = size ? qsizetype(data[0]) + 1 : 1;
    for (qsizetype i = 0; i < input.size(); i += chunk) {
        const scpi::LineFramer::Output o = framer.push(input.mid(i, chunk));
        FUZZ_CHECK(framer.pending() <= scpi::LineFramer::kMaxLine);
        FUZZ_CHECK(o.overrunAt.size() == o.overruns);
        for (const QByteArray &line : o.lines)
            FUZZ_CHECK(!line.contains('\n') && line.size() <= scpi::LineFramer::kMaxLine);
    }

    // A whole session, replies checked as they come.
    Answering instrument;
    instrument.v.connected = true;
    scpi::Session session(instrument, QStringLiteral("1.0"));
    QObject::connect(&session, &scpi::Session::reply, &session, [&](const QByteArray &reply) {
        FUZZ_CHECK_SAY(reply.endsWith('\n'), fuzzcheck::show(reply.left(64)));
        // Text replies are ASCII and one line; only a block may hold other bytes.
        if (!reply.contains('#')) {
            FUZZ_CHECK_SAY(reply.count('\n') == 1, fuzzcheck::show(reply.left(64)));
            for (const char c : reply)
                FUZZ_CHECK_SAY(uchar(c) < 0x80, fuzzcheck::show(reply.left(64)));
        }
    });
    session.receive(input);
    session.receive("\n");
    for (int i = 0; i < 100 && !session.idle(); ++i)
        QCoreApplication::processEvents();
    FUZZ_CHECK(session.queuedErrors() <= scpi::ErrorQueue::kCapacity);
    return 0;
}
