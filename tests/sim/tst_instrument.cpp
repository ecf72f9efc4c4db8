#include "sim/instrument.h"

#include <QTest>

using sim::Instrument;
using sim::InstrumentConfig;
using Phase = sim::Instrument::Phase;

Q_DECLARE_METATYPE(InstrumentConfig)

namespace {

// The test's own reading of the wire value: four bytes, least significant first, 31 bits.
quint32 decodeValue(const QByteArray &frame)
{
    return quint8(frame.at(0)) | quint32(quint8(frame.at(1))) << 8 | quint32(quint8(frame.at(2))) << 16
        | quint32(quint8(frame.at(3)) & 0x7F) << 24;
}

// The test's own reading of a capture frame: zero bytes count 256 samples, a non-zero byte closes.
QList<int> decodeCapture(const QByteArray &frame, int periodUs)
{
    QList<int> out;
    int acc = 0;
    for (char c : frame) {
        if (c == 0) {
            acc += 256;
        } else {
            out.append((acc + quint8(c)) * periodUs);
            acc = 0;
        }
    }
    return out;
}

bool connectUp(Instrument &in)
{
    return in.wake().size() == 1 && in.receive('O') == "K" && in.phase() == Phase::Ready;
}

const QByteArray kSettings = QByteArray::fromHex("010102E044A30040FF32");

} // namespace

class TstInstrument : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void handshakeFollowsScriptedAnswers()
    {
        Instrument in;
        in.setHandshakeAnswers({ 'X', 'X', 'K' });
        QCOMPARE(in.phase(), Phase::Handshake);
        QVERIFY(in.speaksNext());
        for (const char expected : { 'X', 'X', 'K' }) {
            QCOMPARE(in.wake().size(), 1);
            QCOMPARE(in.phase(), Phase::AwaitProbe);
            QCOMPARE(in.receive('O'), QByteArray(1, expected));
        }
        QCOMPARE(in.phase(), Phase::Ready);
        QVERIFY(in.problems().isEmpty());

        // After the script, "K" forever.
        QCOMPARE(in.nextStatus(), QByteArray("S"));
        QCOMPARE(in.receive('O'), QByteArray("K"));
    }

    void handshakeRejectsOtherProbe()
    {
        Instrument in;
        in.wake();
        QVERIFY(in.receive('Q').isEmpty());
        QCOMPARE(in.problems().size(), 1);
        QVERIFY(in.problems().at(0).contains("expected \"O\""));
        QCOMPARE(in.receive('O'), QByteArray("K"));
    }

    void dataFrameDecodes_data()
    {
        QTest::addColumn<InstrumentConfig>("config");
        QTest::addColumn<qint64>("periodNs");
        QTest::addColumn<char>("status");
        QTest::addColumn<quint32>("low");
        QTest::addColumn<quint32>("high");
        QTest::addColumn<bool>("drifts");

        InstrumentConfig c;
        const auto with = [](InstrumentConfig base, int mode, int res) {
            base.mode = mode;
            base.resolution = res;
            return base;
        };
        QTest::newRow("frequency, res 1 -> Hz") << with(c, 1, 1) << qint64(0) << 'S' << 10699000u << 10701000u << true;
        QTest::newRow("frequency, res 2 -> 10 Hz") << with(c, 1, 2) << qint64(0) << 'S' << 1069900u << 1070100u << false;
        QTest::newRow("frequency, res 8 -> kHz") << with(c, 1, 8) << qint64(0) << 'S' << 10699u << 10701u << false;
        InstrumentConfig ifMinus = with(c, 1, 1);
        ifMinus.ifApplied = true;
        QTest::newRow("frequency, IF 10.7 MHz subtracted") << ifMinus << qint64(0) << 'S' << 0u << 1000u << false;
        InstrumentConfig ifPlus = with(c, 1, 4);
        ifPlus.ifApplied = true;
        ifPlus.ifPlus = true;
        QTest::newRow("frequency, IF added, res 4") << ifPlus << qint64(0) << 'S' << 213990u << 214010u << false;
        QTest::newRow("period, 50 Hz in ns") << with(c, 2, 1) << qint64(20'000'000) << 'S' << 19'970'000u << 20'030'000u << true;
        QTest::newRow("period, 0.25 s long range in us") << with(c, 2, 1) << qint64(250'000'000) << 'L' << 249'600u << 250'400u << true;
        QTest::newRow("tachometer R.P.M.") << with(c, 8, 1) << qint64(0) << 'S' << 2300u << 2500u << true;
        InstrumentConfig gen = with(c, 16, 1);
        gen.generator = 200;
        QTest::newRow("generator returns its code") << gen << qint64(0) << 'S' << 200u << 200u << false;
        InstrumentConfig pwm = with(c, 32, 1);
        pwm.pwmDuty = 37;
        QTest::newRow("PWM returns its duty") << pwm << qint64(0) << 'S' << 37u << 37u << false;
    }

    void dataFrameDecodes()
    {
        QFETCH(InstrumentConfig, config);
        QFETCH(qint64, periodNs);
        QFETCH(char, status);
        QFETCH(quint32, low);
        QFETCH(quint32, high);
        QFETCH(bool, drifts);

        Instrument in;
        in.setConfig(config);
        if (periodNs)
            in.setPeriodNs(periodNs);
        QVERIFY(connectUp(in));
        QSet<quint32> seen;
        for (int i = 0; i < 40; ++i) {
            QCOMPARE(in.nextStatus(), QByteArray(1, status));
            const QByteArray frame = in.receive('D');
            QCOMPARE(frame.size(), 8);
            const quint32 v = decodeValue(frame);
            QVERIFY2(v >= low && v <= high, qPrintable(QString::number(v)));
            QCOMPARE(frame.mid(4), QByteArray(4, '\0'));
            QCOMPARE(in.phase(), Phase::AwaitAck);
            QVERIFY(in.receive('x').isEmpty());
            QCOMPARE(in.phase(), Phase::Ready);
            seen.insert(v);
        }
        if (drifts)
            QVERIFY(seen.size() > 1);
        QCOMPARE(in.slotsServed(), 40);
        QVERIFY(in.problems().isEmpty());
    }

    // At 1 kHz resolution the drift alone repeats a reading most of the time.
    void changingReadingsNeverRepeat()
    {
        for (const bool changing : { false, true }) {
            Instrument in;
            InstrumentConfig config = in.config();
            config.resolution = 8;
            in.setConfig(config);
            in.setChangingReadings(changing);
            QVERIFY(connectUp(in));
            int repeats = 0;
            quint32 previous = 0;
            for (int i = 0; i < 200; ++i) {
                in.nextStatus();
                const quint32 v = decodeValue(in.receive('D'));
                QVERIFY(in.receive('x').isEmpty());
                repeats += i > 0 && v == previous;
                previous = v;
            }
            if (changing)
                QCOMPARE(repeats, 0);
            else
                QVERIFY(repeats > 0);
        }
    }

    void configurationReflectsSettings_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<bool>("plus");
        QTest::addColumn<quint32>("offset");
        // IF 10,700,000 Hz is E0 44 A3 00; 455,000 Hz is 58 F1 06 00.
        QTest::newRow("res 1, frequency, 0-50 MHz, IF +10.7 MHz applied, gen 255, PWM 50")
            << kSettings << true << true << 10700000u;
        QTest::newRow("res 8, analyser, prescaler, IF +455 kHz not applied, gen 16, PWM 0")
            << QByteArray::fromHex("08800158F10600C01000") << false << true << 455000u;
        QTest::newRow("res 4, L/C, TTL, IF -10.7 MHz applied")
            << QByteArray::fromHex("044004E044A300000164") << true << false << 10700000u;
    }

    void configurationReflectsSettings()
    {
        QFETCH(QByteArray, settings);
        QFETCH(bool, applied);
        QFETCH(bool, plus);
        QFETCH(quint32, offset);

        Instrument in;
        QVERIFY(connectUp(in));
        QCOMPARE(in.nextStatus(), QByteArray("S"));
        QCOMPARE(in.receive('V').size(), 1); // go-ahead
        for (int i = 0; i < settings.size(); ++i) {
            QCOMPARE(in.phase(), Phase::AwaitSettings);
            QCOMPARE(in.receive(settings.at(i)).size(), 1);
        }
        QCOMPARE(in.phase(), Phase::Ready);
        QCOMPARE(in.config().ifApplied, applied);
        QCOMPARE(in.config().ifPlus, plus);
        QCOMPARE(in.config().ifOffsetHz, offset);

        QCOMPARE(in.nextStatus(), QByteArray("S"));
        QCOMPARE(in.receive('C'), settings);
        QVERIFY(in.receive('x').isEmpty());
        QCOMPARE(in.slotLog().at(0).received, settings);
        QVERIFY(in.problems().isEmpty());
    }

    void settingsOutOfRangeAreReported_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<char>("value");
        QTest::newRow("resolution 3") << 0 << char(3);
        QTest::newRow("mode 0") << 1 << char(0);
        QTest::newRow("mode 96, two bits") << 1 << char(0x60);
        QTest::newRow("input 16") << 2 << char(16);
        QTest::newRow("IF above 31 bits") << 6 << char(0x80);
        QTest::newRow("IF flags with low bits") << 7 << char(0x41);
        QTest::newRow("PWM 101") << 9 << char(101);
    }

    void settingsOutOfRangeAreReported()
    {
        QFETCH(int, index);
        QFETCH(char, value);

        Instrument in;
        QVERIFY(connectUp(in));
        const QByteArray before = [&] {
            in.nextStatus();
            const QByteArray f = in.receive('C');
            in.receive('x');
            return f;
        }();
        QByteArray settings = kSettings;
        settings[index] = value;
        in.nextStatus();
        in.receive('V');
        QCOMPARE(in.receive(settings).size(), 10); // every byte still answered
        QCOMPARE(in.problems().size(), 1);
        QVERIFY2(in.problems().at(0).contains(QStringLiteral("settings byte %1").arg(index + 1)),
                 qPrintable(in.problems().at(0)));

        // The bad field keeps the instrument's value and "$" makes the front-end read it back.
        QCOMPARE(in.nextStatus(), QByteArray("$"));
        const QByteArray after = in.receive('C');
        QCOMPARE(after.at(index), before.at(index));
        in.receive('x');
        QCOMPARE(in.nextStatus(), QByteArray("S"));
    }

    void settingsWrongCountIsReported()
    {
        Instrument in;
        QVERIFY(connectUp(in));
        in.nextStatus();
        in.receive('V');
        in.receive(kSettings.left(9));
        in.timeout();
        QCOMPARE(in.phase(), Phase::Handshake);
        QCOMPARE(in.problems().size(), 1);
        QVERIFY(in.problems().at(0).contains("9 of 10"));

        // One byte too many lands before the next status byte.
        QVERIFY(connectUp(in));
        in.nextStatus();
        in.receive('V');
        in.receive(kSettings + char(0x01));
        QCOMPARE(in.problems().size(), 2);
        QVERIFY(in.problems().at(1).contains("before the status byte"));
    }

    void resetSetsCounterToZero()
    {
        Instrument in;
        InstrumentConfig c;
        c.mode = 4;
        in.setConfig(c);
        QVERIFY(connectUp(in));
        quint32 last = 0;
        for (int i = 0; i < 5; ++i) {
            in.nextStatus();
            const quint32 v = decodeValue(in.receive('D'));
            in.receive('x');
            QVERIFY(i == 0 || v > last);
            last = v;
        }
        QVERIFY(last > 0);
        in.nextStatus();
        QCOMPARE(in.receive('R').size(), 1);
        QCOMPARE(in.counter(), 0u);
        in.nextStatus();
        QCOMPARE(decodeValue(in.receive('D')), 0u);
        in.receive('x');
        in.nextStatus();
        QVERIFY(decodeValue(in.receive('D')) > 0);
        QVERIFY(in.problems().isEmpty());
    }

    void lcMeterSendsItsDisplayText()
    {
        Instrument in;
        InstrumentConfig c;
        c.mode = 64;
        in.setConfig(c);
        QVERIFY(connectUp(in));
        const auto read = [&] {
            in.nextStatus();
            const QByteArray f = in.receive('D');
            in.receive('x');
            return f;
        };
        QVERIFY(read().startsWith("xx")); // not calibrated yet

        in.nextStatus();
        QCOMPARE(in.receive('A').size(), 1);
        QVERIFY(in.lcCalibrated());

        in.nextStatus();
        QCOMPARE(in.receive('l'), QByteArray("l"));
        QByteArray f = read();
        QCOMPARE(f.size(), 8);
        QCOMPARE(f.at(2), '.');
        QCOMPARE(f.at(5), '0'); // byte 6: the indicator, '0' for L
        QCOMPARE(quint8(f.at(6)), quint8(0xE4)); // the instrument's micro sign
        QCOMPARE(f.at(7), 'H');

        in.nextStatus();
        QCOMPARE(in.receive('c'), QByteArray("c"));
        f = read();
        QCOMPARE(f.at(5), '1'); // '1' for C
        QCOMPARE(f.mid(6), QByteArray("pF"));

        in.setLcReply('?');
        in.nextStatus();
        QCOMPARE(in.receive('l'), QByteArray("?"));
        QCOMPARE(in.lcFunction(), 'L');
        QVERIFY(in.problems().isEmpty());
    }

    void captureFrameDecodes_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("saltos");
        QTest::addColumn<int>("firstUs");
        QTest::addColumn<bool>("wholeFrame");
        QTest::newRow("2 us, truncated") << 2 << 0 << 9000 << false;
        QTest::newRow("64 us, whole frame") << 7 << 0 << 9000 << true;
        QTest::newRow("64 us, 1 skipped") << 7 << 1 << 4500 << false;
    }

    void captureFrameDecodes()
    {
        QFETCH(int, code);
        QFETCH(int, saltos);
        QFETCH(int, firstUs);
        QFETCH(bool, wholeFrame);
        const int period = 1 << (code - 1);

        Instrument in;
        InstrumentConfig c;
        c.mode = 128;
        in.setConfig(c);
        QVERIFY(connectUp(in));
        in.nextStatus();
        QCOMPARE(in.receive('i').size(), 1);
        QCOMPARE(in.receive(char(saltos & 0xFF)).size(), 1);
        QCOMPARE(in.receive(char(saltos >> 8)).size(), 1);
        QVERIFY(in.receive(char(code)).isEmpty()); // the frame waits for a signal
        QCOMPARE(in.phase(), Phase::Capturing);
        const QByteArray frame = in.finishCapture();
        QCOMPARE(frame.size(), 96);
        QCOMPARE(in.phase(), Phase::Ready);
        QCOMPARE(in.samplePeriodCode(), code);

        const QList<int> d = decodeCapture(frame, period);
        QVERIFY(d.size() > 4);
        QVERIFY(qAbs(d.at(0) - firstUs) <= period);
        int sum = 0;
        for (int v : d)
            sum += v;
        QVERIFY(sum <= 96 * 256 * period);
        if (!wholeFrame) {
            QVERIFY(sum >= 9000 - firstUs + 4500);
            return;
        }
        // Leader, 32 bits of 560 us marks with 560 or 1690 us spaces, stop mark.
        QVERIFY(qAbs(d.at(1) - 4500) <= period);
        quint32 bits = 0;
        for (int i = 0; i < 32; ++i) {
            QVERIFY(qAbs(d.at(2 + 2 * i) - 560) <= period);
            const int space = d.at(3 + 2 * i);
            QVERIFY(qAbs(space - 560) <= period || qAbs(space - 1690) <= period);
            if (space > 1000)
                bits |= 1u << i;
        }
        QCOMPARE(quint8(bits >> 8), quint8(~bits));
        QCOMPARE(quint8(bits >> 24), quint8(~(bits >> 16)));
        int frameUs = 0;
        for (int i = 0; i < 67; ++i)
            frameUs += d.at(i);
        QVERIFY(qAbs(frameUs - 67980) <= 67 * period / 2);
    }

    // A 433 MHz remote answers the RF input only, the pulse train the TTL input only; the other
    // inputs still see the infrared remote.
    void signalOfEachInput_data()
    {
        QTest::addColumn<char>("input");
        QTest::addColumn<bool>("ttlTrain");
        QTest::addColumn<int>("firstUs");
        QTest::addColumn<int>("secondUs");
        QTest::newRow("RF: the sync") << 'r' << true << 350 << 31 * 350;
        QTest::newRow("IR: the NEC leader") << 'i' << true << 9000 << 4500;
        QTest::newRow("TTL with the train: 1 ms high, 1 ms low") << 't' << true << 1000 << 1000;
        QTest::newRow("TTL without it: the NEC leader") << 't' << false << 9000 << 4500;
    }
    void signalOfEachInput()
    {
        QFETCH(char, input);
        QFETCH(bool, ttlTrain);
        QFETCH(int, firstUs);
        QFETCH(int, secondUs);
        Instrument in;
        InstrumentConfig c;
        c.mode = 128;
        in.setConfig(c);
        in.setRfRemote(Instrument::RfRemote::Ev1527);
        in.setTtlTrain(ttlTrain);
        QVERIFY(connectUp(in));
        in.nextStatus();
        QCOMPARE(in.receive(input).size(), 1);
        QCOMPARE(in.receive(char(0)).size(), 1);
        QCOMPARE(in.receive(char(0)).size(), 1);
        QVERIFY(in.receive(char(4)).isEmpty()); // 8 us a sample
        const QList<int> d = decodeCapture(in.finishCapture(), 8);
        QVERIFY(qAbs(d.at(0) - firstUs) <= 8);
        QVERIFY(qAbs(d.at(1) - secondUs) <= 8);
    }

    // Every remote the help names is taken by its name.
    void remoteNames_data()
    {
        using R = Instrument::Remote;
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("remote");
        const QList<std::pair<const char *, R>> rows { { "nec", R::Nec }, { "nec-ext", R::NecExtended },
            { "rc5", R::Rc5 }, { "sirc12", R::Sirc12 }, { "sirc15", R::Sirc15 }, { "sirc20", R::Sirc20 },
            { "rc6", R::Rc6 }, { "samsung", R::Samsung }, { "jvc", R::Jvc }, { "sharp", R::Sharp } };
        for (const auto &[name, remote] : rows)
            QTest::newRow(name) << QString::fromLatin1(name) << int(remote);
        QTest::newRow("unknown") << QStringLiteral("rc7") << -1;
    }
    void remoteNames()
    {
        QFETCH(QString, name);
        QFETCH(int, remote);
        Instrument::Remote r = Instrument::Remote::Nec;
        QCOMPARE(Instrument::remoteFromName(name, &r), remote >= 0);
        if (remote >= 0)
            QCOMPARE(int(r), remote);
    }

    void statusBytes()
    {
        Instrument in;
        InstrumentConfig c;
        c.mode = 2;
        in.setConfig(c);
        in.setPeriodNs(500'000'000);
        QVERIFY(connectUp(in));
        QCOMPARE(in.nextStatus(), QByteArray("L")); // long period

        in.receive('D');
        in.receive('x');
        in.queueStatusBytes("$\x0e");
        QCOMPARE(in.nextStatus(), QByteArray("$"));
        in.receive('D'); // "$" asks for "C"
        QCOMPARE(in.problems().size(), 1);
        QVERIFY(in.problems().at(0).contains("instead of \"C\""));
        in.receive('x');

        QCOMPARE(in.nextStatus(), QByteArray("\x0e"));
        QCOMPARE(in.phase(), Phase::Handshake); // the front-end returns to its handshake
        QVERIFY(connectUp(in));

        c.mode = 1;
        in.changeConfig(c); // changed at the instrument
        QCOMPARE(in.nextStatus(), QByteArray("$"));
        QCOMPARE(in.receive('C').at(1), char(1));
        in.receive('x');
        QCOMPARE(in.nextStatus(), QByteArray("S"));
    }

    void unexpectedBytesAreRecorded_data()
    {
        QTest::addColumn<QByteArray>("afterStatus");
        QTest::addColumn<int>("phase");
        QTest::addColumn<QString>("problem");
        QTest::newRow("unknown command") << QByteArray("Z") << int(Phase::Handshake) << "unknown command";
        QTest::newRow("wrong acknowledgement") << QByteArray("Dy") << int(Phase::Handshake) << "expected \"x\"";
        QTest::newRow("byte before the status byte") << QByteArray("Dxx") << int(Phase::Ready) << "before the status byte";
        QTest::newRow("stray acknowledgement as command") << QByteArray("x") << int(Phase::Handshake) << "unknown command";
    }

    void unexpectedBytesAreRecorded()
    {
        QFETCH(QByteArray, afterStatus);
        QFETCH(int, phase);
        QFETCH(QString, problem);

        Instrument in;
        QVERIFY(connectUp(in));
        in.nextStatus();
        in.receive(afterStatus);
        QCOMPARE(int(in.phase()), phase);
        QCOMPARE(in.problems().size(), 1);
        QVERIFY2(in.problems().at(0).contains(problem), qPrintable(in.problems().at(0)));
        // It finds its way back through the handshake.
        if (in.phase() == Phase::Handshake)
            QVERIFY(connectUp(in));
        QCOMPARE(in.nextStatus().size(), 1);
        QCOMPARE(in.phase(), Phase::AwaitCommand);
    }
};

QTEST_GUILESS_MAIN(TstInstrument)
#include "tst_instrument.moc"
