// One client's session against a scripted instrument: which requests each command makes and in
// what order, the replies, and the errors each bad command leaves in SYST:ERR?.

#include "scpi/session.h"

#include "analyser/captureexport.h"
#include "sim/instrument.h"

#include <QSignalSpy>
#include <QTest>

#include <deque>

using namespace scpi;

namespace {

// Requests are kept until the test answers them; with autoAnswer every one succeeds at once
// (a reading then carries the next of readings).
class ScriptedInstrument : public Instrument
{
public:
    // Records the request first, so a test can inspect it whether or not it was answered. With
    // autoAnswer, done runs before submit() returns, so the session may submit its next request
    // from inside this call; otherwise the callback waits for answer().
    void submit(const Request &request, Done done) override
    {
        requests << request;
        if (autoAnswer) {
            Outcome o;
            o.reading = reading;
            o.capture = capture;
            done(o);
            return;
        }
        waiting.push_back(std::move(done));
    }
    InstrumentView view() const override { return v; }
    QString serial() const override { return QStringLiteral("usb-FTDI,1;2"); }
    std::optional<analyser::Capture> lastCapture() const override { return {}; }

    // Completes the oldest waiting request; a default Outcome counts as success. The callback is
    // moved out and popped before it runs, because running it can make the session submit again
    // and push onto the same deque. With nothing waiting, QVERIFY records a failure and returns
    // from here, not from the calling test.
    void answer(const Outcome &o = {})
    {
        QVERIFY(!waiting.empty());
        Done d = std::move(waiting.front());
        waiting.pop_front();
        d(o);
    }

    // What the session sees through view(). submit() does not change it, so a mode switch that was
    // answered leaves v.mode where the test put it.
    InstrumentView v;
    QList<Request> requests;
    std::deque<Done> waiting;
    bool autoAnswer = false;
    Reading reading;
    analyser::Capture capture;
};

// Builds a reading whose text is what the reply should carry: the tests expect "0.000000560" back
// with its trailing zeros, which value alone would not keep. modeCode stays 1 even where a test
// uses it for a period.
Reading Frequency(const char *text)
{
    Reading r;
    r.modeCode = 1;
    r.si.text = QString::fromLatin1(text);
    r.si.value = r.si.text.toDouble();
    r.si.unit = QStringLiteral("Hz");
    return r;
}

} // namespace

// Feeds bytes straight into a Session, with no socket between. Qt Test runs init() and cleanup()
// around each test and each data row, so queued errors and stored capture settings do not carry
// over.
class TestScpiSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void identity();
    void measureSwitchesModeThenReads();
    void measureInTheCurrentModeOnlyReads();
    void compoundQueryIsOneReply();
    void commandsWaitForTheOnesBefore();
    void errors_data();
    void errors();
    void errorQueueOverflowAndClear();
    void instrumentFailureIsAnErrorAndGoesOn();
    void answerAfterTheClientWentIsDropped();
    void settings_data();
    void settings();
    void captureRequestAndBlock();
    void overrunLineIsAnError();

private:
    // Feeds lines and lets queued work run; returns what was replied meanwhile.
    QList<QByteArray> send(const QByteArray &lines);
    QList<QByteArray> errorsNow();

    // Declared before m_session, so that it is destroyed after it even if cleanup() does not run:
    // the session keeps using the instrument it was built on.
    std::unique_ptr<ScriptedInstrument> m_instrument;
    std::unique_ptr<Session> m_session;
    QList<QByteArray> m_replies;
};

void TestScpiSession::init()
{
    m_instrument = std::make_unique<ScriptedInstrument>();
    m_instrument->v.connected = true;
    m_instrument->v.mode = 1;
    m_instrument->v.resolution = 2;
    m_instrument->v.input = 2;
    m_instrument->v.ifOffsetHz = 10700000;
    m_session = std::make_unique<Session>(*m_instrument, QStringLiteral("1.0"));
    m_replies.clear();
    connect(m_session.get(), &Session::reply, this, [this](const QByteArray &m) { m_replies << m; });
}

void TestScpiSession::cleanup()
{
    m_session.reset();
    m_instrument.reset();
}

// Replies arrive through the signal connected in init(), so the result is the part of m_replies
// added since the call. An empty list means no reply was sent yet, for example because a request
// still waits for answer(). The second pass over the event loop picks up work queued during the
// first.
QList<QByteArray> TestScpiSession::send(const QByteArray &lines)
{
    const qsizetype before = m_replies.size();
    m_session->receive(lines);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return m_replies.mid(before);
}

// Each SYST:ERR? removes one entry, and the loop stops at the "0," of an empty queue. It allows
// kCapacity + 1 turns because a full queue needs one more query to reach that 0. "-113,..." is cut
// at the comma to "-113". If a query does not bring one reply, "no reply" ends the list, so the
// caller's comparison fails.
QList<QByteArray> TestScpiSession::errorsNow()
{
    QList<QByteArray> out;
    for (int i = 0; i < ErrorQueue::kCapacity + 1; ++i) {
        const QList<QByteArray> r = send("SYST:ERR?\n");
        if (r.size() != 1)
            return out << "no reply";
        if (r.constFirst().startsWith("0,"))
            break;
        out << r.constFirst().left(r.constFirst().indexOf(','));
    }
    return out;
}

void TestScpiSession::identity()
{
    // The serial's commas would split the four fields.
    QCOMPARE(send("*idn?\n"), QList<QByteArray> { "FRECUENCIMETRO,METER-LOG,usb-FTDI_1_2,1.0\n" });
    QCOMPARE(send("SYST:VERS?;*TST?;*OPC?\n"), QList<QByteArray> { "1999.0;0;1\n" });
    QVERIFY(m_instrument->requests.isEmpty());
}

void TestScpiSession::measureSwitchesModeThenReads()
{
    // Mode 2 is not the one FREQuency needs, so a settings request has to come before the reading.
    m_instrument->v.mode = 2;
    QVERIFY(send("MEASure:FREQuency?\n").isEmpty());
    QCOMPARE(m_instrument->requests.size(), 1);
    const Request settings = m_instrument->requests.at(0);
    QCOMPARE(settings.kind, Request::Kind::Settings);
    QCOMPARE(settings.mode, 1);
    // Everything else as the instrument has it.
    QCOMPARE(settings.resolution, 2);
    QCOMPARE(settings.input, 2);
    QCOMPARE(settings.ifOffsetHz, 10700000);
    // Answering the settings request is what releases the reading: the callback submits it at
    // once, without a turn of the event loop.
    m_instrument->answer();
    QCOMPARE(m_instrument->requests.size(), 2);
    QCOMPARE(m_instrument->requests.at(1).kind, Request::Kind::Reading);
    QVERIFY(m_instrument->requests.at(1).fresh);
    Outcome o;
    o.reading = Frequency("10700123");
    m_instrument->answer(o);
    QCoreApplication::processEvents();
    QCOMPARE(m_replies, QList<QByteArray> { "10700123\n" });
}

void TestScpiSession::measureInTheCurrentModeOnlyReads()
{
    m_instrument->autoAnswer = true;
    m_instrument->reading = Frequency("0.000000560");
    m_instrument->v.mode = 2;
    QCOMPARE(send("meas:per?\n"), QList<QByteArray> { "0.000000560\n" });
    QCOMPARE(m_instrument->requests.size(), 1);
    // A reading with no value is SCPI's not-a-number.
    m_instrument->reading = Reading {};
    QCOMPARE(send("FETC?\n"), QList<QByteArray> { "9.91E+37\n" });
    // FETCh? accepts a reading already taken, whereas MEASure? asks for a fresh one.
    QVERIFY(!m_instrument->requests.last().fresh);
}

// After MEAS:FREQ? the unit PER? is read as MEAS:PER?, and the leading colon takes SYST:ERR? back
// to the root. The three requests are a reading, the switch to mode 2 and a second reading; both
// readings say 450 because the script repeats its reading.
void TestScpiSession::compoundQueryIsOneReply()
{
    m_instrument->autoAnswer = true;
    m_instrument->reading = Frequency("450");
    QCOMPARE(send("MEAS:FREQ?;PER?;:SYST:ERR?\n"), QList<QByteArray> { "450;450;0,\"No error\"\n" });
    // PER? continued the path: a switch to period mode went out before its reading.
    QCOMPARE(m_instrument->requests.size(), 3);
    QCOMPARE(m_instrument->requests.at(1).kind, Request::Kind::Settings);
    QCOMPARE(m_instrument->requests.at(1).mode, 2);
}

// A command holds back the ones behind it until the instrument has answered, even across lines.
// The PWM request goes out after the generator's answer, and *OPC? replies 1 once the PWM is
// answered too.
void TestScpiSession::commandsWaitForTheOnesBefore()
{
    QVERIFY(send("SOUR:FREQ 1000\nSOUR:PWM:DCYC 25\n*OPC?\n").isEmpty());
    QCOMPARE(m_instrument->requests.size(), 1);
    QCOMPARE(m_instrument->requests.at(0).kind, Request::Kind::Generator);
    QCOMPARE(m_instrument->requests.at(0).value, 249); // 250 kHz / (249 + 1)
    m_instrument->answer();
    QCoreApplication::processEvents();
    QCOMPARE(m_instrument->requests.size(), 2);
    QCOMPARE(m_instrument->requests.at(1).kind, Request::Kind::Pwm);
    QCOMPARE(m_instrument->requests.at(1).value, 25);
    QVERIFY(m_replies.isEmpty());
    m_instrument->answer();
    QCoreApplication::processEvents();
    QCOMPARE(m_replies, QList<QByteArray> { "1\n" });
}

// mode is the instrument's mode when the line arrives, and expected lists the codes left in the
// queue in order. reply says whether good units in the line still answer; errors() then expects
// exactly 1;1, so such a row needs two *OPC? around the bad unit.
void TestScpiSession::errors_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QList<QByteArray>>("expected");
    QTest::addColumn<bool>("reply");
    using L = QList<QByteArray>;
    QTest::newRow("undefined header") << 1 << QByteArray("MEAS:VOLT?") << L { "-113" } << false;
    QTest::newRow("a command asked as a query") << 1 << QByteArray("CAPT:INIT?") << L { "-100" } << false;
    QTest::newRow("a query sent as a command") << 1 << QByteArray("MEAS:FREQ") << L { "-100" } << false;
    QTest::newRow("undefined common command") << 1 << QByteArray("*FOO") << L { "-113" } << false;
    QTest::newRow("syntax") << 1 << QByteArray("MEAS:FREQ?(@1)") << L { "-102" } << false;
    QTest::newRow("garbage bytes") << 1 << QByteArray("\x01\x7f\xff") << L { "-102" } << false;
    QTest::newRow("parameter not allowed") << 1 << QByteArray("MEAS:FREQ? 5") << L { "-108" } << false;
    QTest::newRow("missing parameter") << 1 << QByteArray("SOUR:FREQ") << L { "-109" } << false;
    // The output is 250 kHz / (code + 1). For 900 Hz the code would be about 277, more than one
    // byte holds; 255 gives about 977 Hz as the lowest.
    QTest::newRow("generator below its span") << 1 << QByteArray("SOUR:FREQ 900") << L { "-222" } << false;
    QTest::newRow("generator above its span") << 1 << QByteArray("SOUR:FREQ 1MHZ") << L { "-222" } << false;
    QTest::newRow("suffix of another unit") << 1 << QByteArray("SOUR:FREQ 1US") << L { "-131" } << false;
    QTest::newRow("resolution not one of four") << 1 << QByteArray("FREQ:RES 3") << L { "-222" } << false;
    // The value is a good one; the refusal comes from mode 2, where this setting does not apply.
    QTest::newRow("resolution outside frequency mode") << 2 << QByteArray("SENS:FREQ:RES 10") << L { "-221" } << false;
    QTest::newRow("input by no name") << 1 << QByteArray("INP FOO") << L { "-224" } << false;
    QTest::newRow("input on the generator page") << 16 << QByteArray("INP TTL") << L { "-221" } << false;
    QTest::newRow("sample period not a power of two") << 1 << QByteArray("CAPT:PER 3US") << L { "-222" } << false;
    QTest::newRow("duty above 100") << 1 << QByteArray("SOUR:PWM:DCYC 101") << L { "-222" } << false;
    QTest::newRow("IF above 2 GHz") << 1 << QByteArray("FREQ:OFFS 2.5GHZ") << L { "-222" } << false;
    QTest::newRow("no capture yet") << 1 << QByteArray("CAPT:DATA?") << L { "-230" } << false;
    QTest::newRow("open quote") << 1 << QByteArray("CAPT:INP 'IR") << L { "-102" } << false;
    QTest::newRow("good units before a bad one run")
        << 1 << QByteArray("*OPC?;MEAS:VOLT?;*OPC?") << L { "-113" } << true;
    QTest::newRow("two errors in order") << 1 << QByteArray("FOO\nSOUR:FREQ") << L { "-113", "-109" } << false;
}

void TestScpiSession::errors()
{
    QFETCH(int, mode);
    QFETCH(QByteArray, line);
    QFETCH(QList<QByteArray>, expected);
    QFETCH(bool, reply);
    m_instrument->v.mode = mode;
    const QList<QByteArray> replies = send(line + '\n');
    QCOMPARE(!replies.isEmpty(), reply);
    if (reply)
        QCOMPARE(replies, QList<QByteArray> { "1;1\n" }); // what ran before the error, and after
    QCOMPARE(errorsNow(), expected);
    QVERIFY(m_instrument->requests.isEmpty());
    // Every error class shows in the event status register; *CLS empties both.
    send(line + '\n');
    QVERIFY(send("*ESR?\n").constFirst().toInt() != 0);
    // errorsNow() had emptied the queue, so the line was sent again; *STB? at 0 afterwards shows
    // that *CLS removed the new entries.
    send("*CLS\n");
    QCOMPARE(send("*ESR?;*STB?\n"), QList<QByteArray> { "0;0\n" });
}

// Twenty bad commands go into a queue of 16. The first 15 entries stay, the last place becomes
// -350 and the rest are dropped, so the count is 16. In *STB?, 4 is the bit for a queue that is
// not empty.
void TestScpiSession::errorQueueOverflowAndClear()
{
    for (int i = 0; i < ErrorQueue::kCapacity + 4; ++i)
        send("FOO\n");
    QCOMPARE(send("SYST:ERR:COUN?;*STB?\n"), QList<QByteArray> { "16;4\n" });
    QList<QByteArray> expected(ErrorQueue::kCapacity - 1, "-113");
    expected << "-350";
    QCOMPARE(errorsNow(), expected);
    QCOMPARE(send("*ESR?\n"), QList<QByteArray> { "160\n" }); // command error and power-on
}

// The failed READ? gives no reply line, just an error, and the *IDN? queued behind it still runs.
// The detail follows the standard text after a semicolon, with its accents dropped: í becomes i
// and á becomes a.
void TestScpiSession::instrumentFailureIsAnErrorAndGoesOn()
{
    send("READ?\n*IDN?\n");
    Outcome failed;
    failed.ok = false;
    failed.error = kHardwareMissing;
    failed.detail = QStringLiteral("el frecuencímetro no está conectado");
    m_instrument->answer(failed);
    QCoreApplication::processEvents();
    QCOMPARE(m_replies.size(), 1);
    QVERIFY(m_replies.constFirst().startsWith("FRECUENCIMETRO,"));
    QCOMPARE(send("SYST:ERR?\n"),
             QList<QByteArray> { "-241,\"Hardware missing;el frecuencimetro no esta conectado\"\n" });
}

// A client that goes away with a query out: its answer must reach nobody, and nothing crashes.
void TestScpiSession::answerAfterTheClientWentIsDropped()
{
    send("READ?\n");
    QCOMPARE(m_instrument->waiting.size(), size_t(1));
    // The callback still sits in waiting and outlives the session, so calling it must not reach
    // into the destroyed object.
    m_session.reset();
    Outcome o;
    o.reading = Frequency("1");
    m_instrument->answer(o);
    QCoreApplication::processEvents();
    QVERIFY(m_replies.isEmpty());
}

void TestScpiSession::settings_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("resolution");
    QTest::addColumn<int>("input");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("kind");
    // The request's fields: mode, resolution, input, IF (signed, 0 when not settings), applied;
    // or the value of a one-byte request.
    QTest::addColumn<QList<int>>("fields");
    const int settings = int(Request::Kind::Settings);
    // The first three numbers are the starting state and the last list is the expected request.
    // Here mode alone goes from 1 to 2; the rest is carried over from the instrument, since a
    // settings request holds the whole configuration.
    QTest::newRow("CONF:PER") << 1 << 2 << 2 << QByteArray("CONF:PER") << settings << QList<int> { 2, 2, 2, 10700000, 0 };
    QTest::newRow("resolution 1 kHz") << 1 << 2 << 2 << QByteArray("FREQ:RES 1KHZ") << settings << QList<int> { 1, 8, 2, 10700000, 0 };
    // Resolution codes 1, 2, 4 and 8 stand for 1 Hz, 10 Hz, 100 Hz and 1 kHz. With input 1, the
    // prescaler, MIN gives code 2 and not 1.
    QTest::newRow("resolution MIN with the prescaler is 10 Hz")
        << 1 << 8 << 1 << QByteArray("FREQ:RES MIN") << settings << QList<int> { 1, 2, 1, 10700000, 0 };
    QTest::newRow("TTL sets 100 Hz") << 1 << 2 << 2 << QByteArray("INP TTL") << settings << QList<int> { 1, 4, 4, 10700000, 0 };
    QTest::newRow("prescaler steps 10 Hz up") << 1 << 2 << 2 << QByteArray("INPut:SELect PRESC") << settings << QList<int> { 1, 8, 1, 10700000, 0 };
    QTest::newRow("IF subtracted") << 1 << 2 << 2 << QByteArray("FREQ:OFFS -455KHZ") << settings << QList<int> { 1, 2, 2, -455000, 0 };
    QTest::newRow("IF on") << 1 << 2 << 2 << QByteArray("FREQ:OFFS:STAT ON") << settings << QList<int> { 1, 2, 2, 10700000, 1 };
    QTest::newRow("generator MAX") << 16 << 2 << 2 << QByteArray("SOUR:FREQ MAX") << int(Request::Kind::Generator) << QList<int> { 0 };
    // 250 kHz / 2.5 kHz = 100, less one is 99.
    QTest::newRow("generator nearest code") << 16 << 2 << 2 << QByteArray("SOUR:FREQ 2.5KHZ") << int(Request::Kind::Generator) << QList<int> { 99 };
    QTest::newRow("counter reset") << 4 << 2 << 2 << QByteArray("TOT:CLE") << int(Request::Kind::ResetCounter) << QList<int> { 0 };
    QTest::newRow("calibrate") << 64 << 2 << 2 << QByteArray("CAL") << int(Request::Kind::Calibrate) << QList<int> { 0 };
}

void TestScpiSession::settings()
{
    QFETCH(int, mode);
    QFETCH(int, resolution);
    QFETCH(int, input);
    QFETCH(QByteArray, line);
    QFETCH(int, kind);
    QFETCH(QList<int>, fields);
    m_instrument->v.mode = mode;
    m_instrument->v.resolution = resolution;
    m_instrument->v.input = input;
    m_instrument->v.ifPlus = true;
    m_instrument->autoAnswer = true;
    send(line + '\n');
    QCOMPARE(errorsNow(), QList<QByteArray> {});
    QCOMPARE(m_instrument->requests.size(), 1);
    const Request r = m_instrument->requests.constFirst();
    QCOMPARE(int(r.kind), kind);
    if (r.kind == Request::Kind::Settings) {
        // The request keeps magnitude and sign apart; they are joined here so that a row can say
        // -455000 in one number.
        const QList<int> got { r.mode, r.resolution, r.input, r.ifPlus ? r.ifOffsetHz : -r.ifOffsetHz, int(r.ifApplied) };
        QCOMPARE(got, fields);
    } else {
        QCOMPARE(r.value, fields.constFirst());
    }
}

void TestScpiSession::captureRequestAndBlock()
{
    const QList<int> train { 9000, 4500, 560, 1690, 560, 40000 };
    // The train, in microseconds, goes through the simulator's encoder at 8 us a sample and back
    // through the analyser, so the capture has the form that a real frame would give.
    m_instrument->capture = analyser::CaptureFromFrame(sim::Instrument::encodeCapture(train, 8), 8, 'r');
    m_instrument->autoAnswer = true;
    QCOMPARE(send("CAPT:INP RF;PER 8US;SKIP 3;INP?;PER?;SKIP?\n"), QList<QByteArray> { "RF;8E-06;3\n" });
    // Input, period and skip are kept in the session; they reach the instrument with CAPT:INIT.
    QVERIFY(m_instrument->requests.isEmpty());
    send("CAPT:INIT\n");
    QCOMPARE(m_instrument->requests.size(), 2);
    QCOMPARE(m_instrument->requests.at(0).mode, 128); // the analyser's mode first
    const Request c = m_instrument->requests.at(1);
    QCOMPARE(c.kind, Request::Kind::Capture);
    QCOMPARE(c.captureLetter, 'r');
    QCOMPARE(c.skip, 3);
    QCOMPARE(c.periodUs, 8);

    QList<qint32> expected;
    for (const analyser::Pulse &p : analyser::ListPulses(m_instrument->capture.durations))
        expected << p.durationUs;
    QVERIFY(!expected.isEmpty());
    const QList<QByteArray> r = send("CAPT:DATA?\n");
    QCOMPARE(r.size(), 1);
    QVERIFY(r.constFirst().endsWith('\n'));
    const std::optional<QByteArray> data = ReadDefiniteBlock(r.constFirst().chopped(1));
    QVERIFY(data);
    // Removes the block header: '#', one digit for the length of the count, then the count. Six
    // pulses would be 24 bytes and a header of #224, so 2 + 2 characters go.
    QCOMPARE(*data, Int32Block(expected, false).mid(2 + QByteArray::number(expected.size() * 4).size()));
    send("FORM:BORD SWAP\n");
    QCOMPARE(send("CAPT:DATA?\n").constFirst().chopped(1), Int32Block(expected, true));
    QCOMPARE(send("FORM:BORD?\n"), QList<QByteArray> { "SWAP\n" });
    const QList<QByteArray> decoded = send("CAPT:DEC?\n");
    QCOMPARE(decoded.size(), 1);
    QVERIFY2(decoded.constFirst().startsWith("\"Protocolo: "), decoded.constFirst().constData());
    send("*RST\n");
    QCOMPARE(send("CAPT:INP?;PER?;SKIP?;:FORM:BORD?\n"), QList<QByteArray> { "IR;2E-06;0;NORM\n" });
}

void TestScpiSession::overrunLineIsAnError()
{
    // No newline yet, so the line is still open when it passes the limit. The following Y is its
    // tail and is dropped with it: a -113 for an unknown Y would show up in the list.
    send(QByteArray(LineFramer::kMaxLine + 10, 'X'));
    send("Y\n*OPC?\n");
    QCOMPARE(errorsNow(), QList<QByteArray> { "-363" });
}

QTEST_GUILESS_MAIN(TestScpiSession)
#include "tst_scpisession.moc"
