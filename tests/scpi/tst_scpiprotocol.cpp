// The SCPI server's pure pieces: parsing with the short and long forms, numbers with suffixes,
// the error queue, the status byte, framing and blocks.

#include "scpi/protocol.h"

#include <QTest>

using namespace scpi;

class TestScpiProtocol : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void parseErrors_data();
    void parseErrors();
    void pattern_data();
    void pattern();
    void number_data();
    void number();
    void errorQueueOverflows();
    void errorReplyQuotes();
    void statusByte_data();
    void statusByte();
    void framing_data();
    void framing();
    void framingOverrunIsOneErrorPerLine();
    void blocks_data();
    void blocks();
    void replies_data();
    void replies();
};

void TestScpiProtocol::parse_data()
{
    QTest::addColumn<QByteArray>("line");
    // Each unit as "PATH|own path|flags|parameters" where flags are q (query), c (common), a (absolute).
    QTest::addColumn<QStringList>("units");
    QTest::newRow("common query") << QByteArray("*IDN?") << QStringList { "IDN|IDN|qc|" };
    QTest::newRow("lower case, long form") << QByteArray("measure:frequency?")
                                           << QStringList { "MEASURE:FREQUENCY|MEASURE:FREQUENCY|q|" };
    QTest::newRow("leading colon, parameter") << QByteArray(":SOUR:FREQ 1 kHz")
                                              << QStringList { "SOUR:FREQ|SOUR:FREQ|a|1 kHz" };
    QTest::newRow("compound continues the path")
        << QByteArray("MEAS:FREQ?;PER?") << QStringList { "MEAS:FREQ|MEAS:FREQ|q|", "MEAS:PER|PER|q|" };
    QTest::newRow("common unit keeps the path")
        << QByteArray("CONF:FREQ;*OPC?;PER") << QStringList { "CONF:FREQ|CONF:FREQ||", "OPC|OPC|qc|", "CONF:PER|PER||" };
    QTest::newRow("absolute after ';' starts again")
        << QByteArray("CAPT:PER 8US;:CAPT:INIT") << QStringList { "CAPT:PER|CAPT:PER||8US", "CAPT:INIT|CAPT:INIT|a|" };
    QTest::newRow("several parameters, a string with ; and ,")
        << QByteArray("A:B 1, 'x;y,z' ,ON") << QStringList { "A:B|A:B||1,'x;y,z',ON" };
    QTest::newRow("CR LF stripped elsewhere, blanks around") << QByteArray("  *CLS  ") << QStringList { "CLS|CLS|c|" };
    QTest::newRow("empty message") << QByteArray("") << QStringList {};
    QTest::newRow("numeric suffix kept") << QByteArray("INP1 TTL") << QStringList { "INP1|INP1||TTL" };
}

void TestScpiProtocol::parse()
{
    QFETCH(QByteArray, line);
    QFETCH(QStringList, units);
    const ParsedMessage m = ParseMessage(line);
    QVERIFY2(!m.error, qPrintable(m.error ? m.error->detail : QString()));
    QStringList got;
    for (const CommandUnit &u : m.units) {
        QString flags;
        if (u.query)
            flags += u'q';
        if (u.common)
            flags += u'c';
        if (u.absolute)
            flags += u'a';
        got << u.path.join(u':') + u'|' + u.ownPath.join(u':') + u'|' + flags + u'|' + u.parameters.join(u',');
    }
    QCOMPARE(got, units);
}

void TestScpiProtocol::parseErrors_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("unitsBefore");
    QTest::newRow("header glued to a symbol") << QByteArray("MEAS:FREQ?(@1)") << 0;
    QTest::newRow("open quote") << QByteArray("A 'x") << 0;
    QTest::newRow("empty node") << QByteArray("MEAS::FREQ?") << 0;
    QTest::newRow("digit first") << QByteArray("1ABC") << 0;
    QTest::newRow("star alone") << QByteArray("*") << 0;
    QTest::newRow("garbage after good units") << QByteArray("*CLS;*OPC;\x01\x02") << 2;
    QTest::newRow("binary parameter") << QByteArray("SOUR:FREQ \xff\xfe") << 0;
    QTest::newRow("empty parameter") << QByteArray("A 1,,2") << 0;
}

void TestScpiProtocol::parseErrors()
{
    QFETCH(QByteArray, line);
    QFETCH(int, unitsBefore);
    const ParsedMessage m = ParseMessage(line);
    QVERIFY(m.error.has_value());
    QCOMPARE(m.error->code, int(kSyntaxError));
    QCOMPARE(m.units.size(), unitsBefore);
}

void TestScpiProtocol::pattern_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("header");
    QTest::addColumn<bool>("matches");
    QTest::newRow("short") << "MEASure[:SCALar]:FREQuency" << "MEAS:FREQ" << true;
    QTest::newRow("long") << "MEASure[:SCALar]:FREQuency" << "MEASURE:FREQUENCY" << true;
    QTest::newRow("optional node given") << "MEASure[:SCALar]:FREQuency" << "MEAS:SCAL:FREQ" << true;
    QTest::newRow("neither short nor long") << "MEASure[:SCALar]:FREQuency" << "MEASU:FREQ" << false;
    QTest::newRow("optional first node left out") << "[SENSe]:FREQuency:RESolution" << "FREQ:RES" << true;
    QTest::newRow("optional last node") << "SYSTem:ERRor[:NEXT]" << "SYST:ERR:NEXT" << true;
    QTest::newRow("one node too many") << "SYSTem:ERRor[:NEXT]" << "SYST:ERR:NEXT:X" << false;
    QTest::newRow("numeric suffix") << "INPut[:SELect]" << "INP1" << true;
    QTest::newRow("missing node") << "CAPTure:INITiate" << "CAPT" << false;
}

void TestScpiProtocol::pattern()
{
    QFETCH(QString, pattern);
    QFETCH(QString, header);
    QFETCH(bool, matches);
    QCOMPARE(MatchesPattern(pattern, header.split(u':')), matches);
}

void TestScpiProtocol::number_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("unit");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("error");
    QTest::newRow("NR1") << "1000" << int(Unit::Hertz) << true << 1000.0 << 0;
    QTest::newRow("NR2 signed") << "-10.5" << int(Unit::Hertz) << true << -10.5 << 0;
    QTest::newRow("NR3") << "1.07E+7" << int(Unit::Hertz) << true << 1.07e7 << 0;
    QTest::newRow("MHZ is mega for hertz") << "10.7MHZ" << int(Unit::Hertz) << true << 10.7e6 << 0;
    QTest::newRow("kHz with a blank, any case") << "1 kHz" << int(Unit::Hertz) << true << 1000.0 << 0;
    QTest::newRow("microseconds") << "8US" << int(Unit::Second) << true << 8e-6 << 0;
    QTest::newRow("seconds in NR3") << "6.4e-5" << int(Unit::Second) << true << 6.4e-5 << 0;
    QTest::newRow("percent") << "50PCT" << int(Unit::Percent) << true << 50.0 << 0;
    QTest::newRow("suffix of another unit") << "5US" << int(Unit::Hertz) << false << 0.0 << int(kInvalidSuffix);
    QTest::newRow("suffix where none goes") << "5HZ" << int(Unit::None) << false << 0.0 << int(kInvalidSuffix);
    QTest::newRow("no digits") << "." << int(Unit::None) << false << 0.0 << int(kSyntaxError);
    QTest::newRow("word") << "ABC" << int(Unit::None) << false << 0.0 << int(kSyntaxError);
    QTest::newRow("overflow") << "1e999" << int(Unit::None) << false << 0.0 << int(kSyntaxError);
}

void TestScpiProtocol::number()
{
    QFETCH(QString, text);
    QFETCH(int, unit);
    QFETCH(bool, ok);
    QFETCH(double, value);
    QFETCH(int, error);
    const NumberParse n = ParseNumber(text, Unit(unit));
    QCOMPARE(n.ok, ok);
    if (ok)
        QCOMPARE(n.value, value);
    else
        QCOMPARE(n.error, error);
}

void TestScpiProtocol::errorQueueOverflows()
{
    ErrorQueue q;
    QCOMPARE(q.pop().code, int(kNoError));
    for (int i = 0; i < ErrorQueue::kCapacity + 5; ++i)
        q.push({ kUndefinedHeader, QString::number(i) });
    QCOMPARE(q.size(), ErrorQueue::kCapacity);
    // The oldest stay; the newest place says that some were lost.
    for (int i = 0; i < ErrorQueue::kCapacity - 1; ++i)
        QCOMPARE(q.pop().detail, QString::number(i));
    QCOMPARE(q.pop().code, int(kQueueOverflow));
    QCOMPARE(ErrorReply(q.pop()), QByteArray("0,\"No error\""));
    q.push({ kNoError, {} });
    QVERIFY(q.isEmpty());
}

void TestScpiProtocol::errorReplyQuotes()
{
    QCOMPARE(ErrorReply({ kUndefinedHeader, QStringLiteral("SAY \"HI\"") }),
             QByteArray("-113,\"Undefined header;SAY \"\"HI\"\"\""));
    QCOMPARE(ErrorReply({ kDataOutOfRange, QStringLiteral("resolución") }), QByteArray("-222,\"Data out of range;resolucion\""));
}

void TestScpiProtocol::statusByte_data()
{
    QTest::addColumn<int>("esr");
    QTest::addColumn<int>("ese");
    QTest::addColumn<int>("sre");
    QTest::addColumn<bool>("errors");
    QTest::addColumn<int>("stb");
    QTest::newRow("nothing") << 0 << 0 << 0 << false << 0;
    QTest::newRow("error queued") << 0 << 0 << 0 << true << 4;
    QTest::newRow("event not enabled") << 0x20 << 0x01 << 0 << false << 0;
    QTest::newRow("event enabled: summary") << 0x20 << 0x20 << 0 << false << 0x20;
    QTest::newRow("summary requests service") << 0x20 << 0x20 << 0x20 << false << 0x60;
    QTest::newRow("error queue requests service") << 0 << 0 << 0x04 << true << 0x44;
}

void TestScpiProtocol::statusByte()
{
    QFETCH(int, esr);
    QFETCH(int, ese);
    QFETCH(int, sre);
    QFETCH(bool, errors);
    QFETCH(int, stb);
    StatusRegisters r;
    r.esr = esr;
    r.ese = ese;
    r.sre = sre;
    QCOMPARE(r.statusByte(errors, false), stb);
    QCOMPARE(r.takeEsr(), esr);
    QCOMPARE(r.esr, 0);
    QCOMPARE(EsrBitOf(kSyntaxError), int(kEsrCommandError));
    QCOMPARE(EsrBitOf(kDataOutOfRange), int(kEsrExecutionError));
    QCOMPARE(EsrBitOf(kQueueOverflow), int(kEsrDeviceError));
    QCOMPARE(EsrBitOf(kQueryInterrupted), int(kEsrQueryError));
}

void TestScpiProtocol::framing_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<qsizetype>("pending");
    QTest::newRow("two in one chunk") << QList<QByteArray> { "*IDN?\n*CLS\n" } << QList<QByteArray> { "*IDN?", "*CLS" } << qsizetype(0);
    QTest::newRow("split across chunks") << QList<QByteArray> { "MEAS:", "FREQ?", "\nREAD" }
                                         << QList<QByteArray> { "MEAS:FREQ?" } << qsizetype(4);
    QTest::newRow("CR LF") << QList<QByteArray> { "*IDN?\r\n" } << QList<QByteArray> { "*IDN?" } << qsizetype(0);
    QTest::newRow("empty line") << QList<QByteArray> { "\n" } << QList<QByteArray> { "" } << qsizetype(0);
    QTest::newRow("no LF yet") << QList<QByteArray> { "*RST" } << QList<QByteArray> {} << qsizetype(4);
}

void TestScpiProtocol::framing()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<QByteArray>, lines);
    QFETCH(qsizetype, pending);
    LineFramer f;
    QList<QByteArray> got;
    for (const QByteArray &c : chunks) {
        const LineFramer::Output o = f.push(c);
        QCOMPARE(o.overruns, 0);
        got += o.lines;
    }
    QCOMPARE(got, lines);
    QCOMPARE(f.pending(), pending);
}

// A client that never ends its line cannot make the server hold more than the limit.
void TestScpiProtocol::framingOverrunIsOneErrorPerLine()
{
    LineFramer f;
    const QByteArray chunk(4096, 'A');
    int overruns = 0;
    for (int i = 0; i < 40; ++i) {
        const LineFramer::Output o = f.push(chunk);
        overruns += o.overruns;
        QVERIFY(o.lines.isEmpty());
        QVERIFY(f.pending() <= LineFramer::kMaxLine);
    }
    QCOMPARE(overruns, 1);
    // The rest of the long line goes; the next one is read.
    const LineFramer::Output o = f.push("AAAA\n*IDN?\n");
    QCOMPARE(o.overruns, 0);
    QCOMPARE(o.lines, QList<QByteArray> { "*IDN?" });
    // Exactly at the limit is still a line.
    const QByteArray full(LineFramer::kMaxLine, 'B');
    QCOMPARE(f.push(full + '\n').lines, QList<QByteArray> { full });
    const LineFramer::Output cut = f.push("a\n" + full + "B\nb\n");
    QCOMPARE(cut.lines, (QList<QByteArray> { "a", "b" }));
    QCOMPARE(cut.overrunAt, QList<qsizetype> { 1 }); // between the two, where it was sent
}

void TestScpiProtocol::blocks_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("block");
    QTest::newRow("empty") << QByteArray() << QByteArray("#10");
    QTest::newRow("five bytes") << QByteArray("ABCDE") << QByteArray("#15ABCDE");
    QTest::newRow("ten bytes: two digits") << QByteArray(10, 'x') << QByteArray("#210") + QByteArray(10, 'x');
    QTest::newRow("binary with LF inside") << QByteArray("\n\0\n", 3) << QByteArray("#13\n\0\n", 6);
}

void TestScpiProtocol::blocks()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, block);
    QCOMPARE(DefiniteBlock(data), block);
    QCOMPARE(ReadDefiniteBlock(block), std::optional<QByteArray>(data));
    QVERIFY(!ReadDefiniteBlock(block + 'x'));
    QVERIFY(!ReadDefiniteBlock(block.chopped(1)) || data.isEmpty());
    // Integers most significant byte first unless swapped.
    QCOMPARE(Int32Block({ 1, -2 }, false), QByteArray("#18\x00\x00\x00\x01\xff\xff\xff\xfe", 11));
    QCOMPARE(Int32Block({ 1 }, true), QByteArray("#14\x01\x00\x00\x00", 7));
}

void TestScpiProtocol::replies_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("whole") << 1000.0 << QByteArray("1000");
    QTest::newRow("generator's odd step") << 4000000.0 / (16.0 * 256) << QByteArray("976.5625");
    QTest::newRow("microseconds in seconds") << 8e-6 << QByteArray("8E-06");
    QTest::newRow("a third") << 1.0 / 3 << QByteArray("0.3333333333333333");
}

void TestScpiProtocol::replies()
{
    QFETCH(double, value);
    QFETCH(QByteArray, text);
    QCOMPARE(NumberReply(value), text);
    QCOMPARE(text.toDouble(), value);
}

QTEST_GUILESS_MAIN(TestScpiProtocol)
#include "tst_scpiprotocol.moc"
