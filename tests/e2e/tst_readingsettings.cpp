#include "tests/e2e/fixture.h"

#include "analyser/capture.h"
#include "link/wirecodec.h"
#include "measure/modeselect.h"
#include "measure/reading.h"
#include "measure/recordingreader.h"
#include "measure/view/readingsout.h"
#include "widgets/spinbutton.h"

#include <QSet>
#include <QTabWidget>

// What a reading is shown and recorded as, through the window against the simulator on a line
// paced both ways like a real one: the bytes, the settings and the time base the instrument gave.
namespace {

enum class Fault { StrayBeforeStatus, ExtraAfterFrame, ShortFrame, Noise };

// The CSV fields of a recording, quoted fields taken over line breaks.
QList<QStringList> ReadCsv(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString all = QString::fromUtf8(file.readAll());
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QChar c = all.at(i);
        if (quoted) {
            if (c == u'"' && i + 1 < all.size() && all.at(i + 1) == u'"') {
                field += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row << field;
            field.clear();
        } else if (c == u'\n') {
            row << field;
            field.clear();
            rows << row;
            row.clear();
        } else if (c != u'\r') {
            field += c;
        }
    }
    return rows.mid(1); // the header
}

} // namespace

Q_DECLARE_METATYPE(Fault)

class TestReadingSettings : public QObject
{
    Q_OBJECT
    E2eFixture f;
    QString m_path;

    void pacedLikeALine()
    {
        f.sim->setBaud(9600);
        f.sim->setPaceReceived(true);
        f.sim->setResyncTimeoutMs(300);
        f.sim->instrument().setChangingReadings(true);
    }

    bool record()
    {
        m_path = f.dir.filePath(QStringLiteral("lecturas.csv"));
        QFile::remove(m_path);
        f.w->Readings->fileChooser = [this](const QString &) { return m_path; };
        f.w->Readings->RecordAction->trigger();
        return f.w->Readings->Recorder.isRecording();
    }

    QList<QStringList> stopAndRead()
    {
        f.w->BitBtn10->click();
        if (!QTest::qWaitFor([&] { return !f.w->session().link().LoopActive && f.w->session().link().suspendedCount() == 0; }, 5000))
            return {};
        f.w->Readings->RecordAction->trigger();
        return ReadCsv(m_path);
    }

    int recordedLines() const
    {
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) - 1 : 0;
    }

private Q_SLOTS:
    void init() { QVERIFY(f.setUp()); }
    void cleanup() { f.tearDown(); }

    void lineFaults_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<char>("letter");
        QTest::newRow("a stray byte before every 3rd status byte") << Fault::StrayBeforeStatus << '\0';
        QTest::newRow("an extra byte after every 3rd frame") << Fault::ExtraAfterFrame << '\0';
        QTest::newRow("every 3rd frame a byte short") << Fault::ShortFrame << '\0';
        for (char letter : QByteArray("DCV"))
            QTest::addRow("noise in the reply to %c", letter) << Fault::Noise << letter;
    }

    // Every value recorded is one the instrument sent for that reading, in order, and polling
    // resumes by itself.
    void lineFaults()
    {
        QFETCH(Fault, fault);
        QFETCH(char, letter);
        pacedLikeALine();
        QVERIFY(record());
        switch (fault) {
        case Fault::StrayBeforeStatus: f.sim->setGarbageEvery(3); break;
        case Fault::ExtraAfterFrame: f.sim->setExtraByteEvery(3); break;
        case Fault::ShortFrame: f.sim->setMissingByteEvery(3); break;
        case Fault::Noise: f.sim->setNoiseInReply(letter, 1); break;
        }
        QVERIFY(f.connectAndPoll(1));
        if (letter == 'V') {
            QTRY_COMPARE_WITH_TIMEOUT(f.w->session().state().PendingCommand, QByteArray("D"), 10000);
            f.w->BitBtn14->click(); // 10 Hz
        }
        QTRY_VERIFY_WITH_TIMEOUT(recordedLines() >= 12, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(f.panel(1), QStringLiteral("Conectado  "), 5000);
        const QList<QStringList> rows = stopAndRead();
        QVERIFY(rows.size() >= 12);
        const QList<quint32> sent = f.sim->instrument().readingsSent();
        qsizetype at = 0;
        for (const QStringList &row : rows) {
            QCOMPARE(row.size(), 6);
            QCOMPARE(row.at(1), QStringLiteral("Frecuencímetro"));
            const qint64 hz = row.at(2).toLongLong();
            // At 10 Hz the instrument counts tens of hertz.
            while (at < sent.size() && qint64(sent.at(at)) != hz && qint64(sent.at(at)) * 10 != hz)
                ++at;
            QVERIFY2(at < sent.size(), qPrintable(row.join(u',')));
            ++at;
        }
        QCOMPARE(f.boxes.size(), 0);
    }

    // Guards: a page turned while a frame was on the wire recorded that frame, measured in the
    // mode before, under the new mode (Periodo,0.010700031,s,"10,700031",miliSeg.).
    void pageTurnsWhileFramesAreOnTheWire()
    {
        pacedLikeALine();
        QVERIFY(record());
        QVERIFY(f.connectAndPoll(2));
        QTRY_COMPARE_WITH_TIMEOUT(f.w->session().state().PendingCommand, QByteArray("D"), 10000);
        for (int i = 0; i < 6; ++i) {
            // Right behind a "D": the frame it fetches is on the wire when the page turns.
            QVERIFY(QTest::qWaitFor([&] { return f.sim->received().endsWith('D'); }, 10000));
            f.w->TabbedNotebook1->setCurrentIndex(i % 2 == 0 ? 1 : 0);
            const int lines = recordedLines();
            QTRY_VERIFY_WITH_TIMEOUT(recordedLines() >= lines + 3, 10000);
        }
        const QList<QStringList> rows = stopAndRead();
        QVERIFY(rows.size() >= 18);
        int periods = 0;
        for (const QStringList &row : rows) {
            const double si = row.at(2).toDouble();
            // 10.7 MHz against a period of 20 ms: each line's value belongs to its mode.
            if (row.at(1) == u"Periodo") {
                ++periods;
                QVERIFY2(row.at(3) == u"s" && si > 0.019 && si < 0.021, qPrintable(row.join(u',')));
                QVERIFY2(row.at(5) == u"miliSeg.", qPrintable(row.join(u',')));
            } else {
                QCOMPARE(row.at(1), QStringLiteral("Frecuencímetro"));
                QVERIFY2(row.at(3) == u"Hz" && si > 10.6e6 && si < 10.8e6, qPrintable(row.join(u',')));
                QVERIFY2(row.at(5) == u"MHz.", qPrintable(row.join(u',')));
            }
        }
        QVERIFY2(periods > 0 && periods < rows.size(), qPrintable(QStringLiteral("%1 of %2").arg(periods).arg(rows.size())));
    }

    void pageRule_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("unitBox");
        // Page 8 keeps the mode before it; only the L/C meter's page shows the L/C text.
        QTest::newRow("Config. after Frecuenc.") << 1 << 8 << "MHz.";
        QTest::newRow("Config. after Periodo") << 2 << 8 << "miliSeg.";
        QTest::newRow("Config. after Contador") << 4 << 8 << "Impulsos";
        QTest::newRow("Config. after Tacómetro") << 8 << 8 << "R.P.M.";
        QTest::newRow("Config. after Gen. frec.") << 16 << 8 << "Hz";
        QTest::newRow("Config. after Gen. PWM") << 32 << 8 << "PWM";
        // Guards: with mode 64 kept on "Config." the frame of 12345 read "90" (L/C text).
        QTest::newRow("Config. after L/C meter: digits, empty unit box") << 64 << 8 << "";
        QTest::newRow("Config. after Analiz.: digits, empty unit box") << 128 << 8 << "";
        QTest::newRow("L/C meter: its text") << 64 << 6 << "";
    }

    void pageRule()
    {
        QFETCH(int, mode);
        QFETCH(int, page);
        QFETCH(QString, unitBox);
        sim::InstrumentConfig config = f.sim->instrument().config();
        config.mode = mode;
        f.sim->instrument().setConfig(config);
        f.sim->instrument().setLcCalibrated(true);
        QVERIFY(f.connectAndPoll(2));
        QTRY_COMPARE_WITH_TIMEOUT(f.w->TabbedNotebook1->currentIndex(), measure::PageOfModeCode(mode), 10000);
        if (page != f.w->TabbedNotebook1->currentIndex())
            f.w->TabbedNotebook1->setCurrentIndex(page);
        const int served = f.sim->slotsServed();
        QTRY_VERIFY_WITH_TIMEOUT(f.sim->slotsServed() >= served + 4, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(f.display() != QStringLiteral("- - - -  "), 5000);
        QCOMPARE(f.w->session().state().ModeCode, mode);
        QCOMPARE(f.w->Edit3->text(), unitBox);
        // The display is one of the frames the instrument sent, read by the page's rule.
        QSet<QString> texts;
        QString unit;
        for (const sim::SlotRecord &slot : f.sim->slotLog()) {
            if (slot.letter != 'D')
                continue;
            const measure::DataFrame frame {slot.sent, wire::DecodeWireValue(slot.sent), mode, config.resolution, slot.status == 'L'};
            const measure::ShownReading r = measure::ReadingOfFrame(frame, page == 6, unit);
            texts << r.text;
        }
        QVERIFY2(texts.contains(f.display()), qPrintable(f.display() + u'|' + QStringList(texts.values()).join(u'|')));
        if (page == 6)
            QVERIFY(f.display().startsWith(QStringLiteral("Lx = ")) || f.display().startsWith(QStringLiteral("Cx = ")));
    }

    // Guards: the period buttons stayed live while a capture was awaited and the frame was
    // decoded with the period standing when it came (an NEC leader of 9 008 us read 18 016 us).
    void captureKeepsItsRequestsPeriod()
    {
        f.sim->setCaptureDelayMs(400);
        QVERIFY(f.connectAndPoll(2));
        f.w->TabbedNotebook1->setCurrentIndex(7);
        QTRY_COMPARE_WITH_TIMEOUT(f.w->session().state().PendingCommand, QByteArray("D"), 10000);
        const quint8 requested = f.w->Analyser->SamplePeriodUs;
        f.w->Analyser->BitBtn18->click(); // IR
        QTRY_COMPARE_WITH_TIMEOUT(f.panel(2), QStringLiteral("Esperando señal de infrarrojos..."), 10000);
        f.w->Analyser->SpinButton1UpClick();
        QVERIFY(f.w->Analyser->SamplePeriodUs != requested);
        QTRY_COMPARE_WITH_TIMEOUT(f.panel(2), QStringLiteral("Analizador"), 10000);
        QCOMPARE(f.sim->instrument().samplePeriodCode(), int(wire::SamplePeriodCode(requested)));
        const analyser::Capture expected = analyser::CaptureFromFrame(f.w->Analyser->RawCapture, requested, 'i');
        QCOMPARE(f.w->Analyser->ShownCapture.samplePeriodUs, int(requested));
        QVERIFY(f.w->Analyser->Durations == expected.durations);
        // The new period goes with the next request.
        const quint8 changed = f.w->Analyser->SamplePeriodUs;
        f.w->Analyser->BitBtn18->click();
        QTRY_COMPARE_WITH_TIMEOUT(f.panel(2), QStringLiteral("Esperando señal de infrarrojos..."), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(f.panel(2), QStringLiteral("Analizador"), 10000);
        QCOMPARE(f.sim->instrument().samplePeriodCode(), int(wire::SamplePeriodCode(changed)));
        QCOMPARE(f.w->Analyser->ShownCapture.samplePeriodUs, int(changed));
    }

    // Guards: one line feed of an L/C frame made the whole recording unreadable to the
    // program's own reader ("línea 4: se esperaban 6 campos").
    void lcFrameWithControlBytesIsRecordedAndReadBack()
    {
        sim::InstrumentConfig config = f.sim->instrument().config();
        config.mode = wire::kModeLcMeter;
        f.sim->instrument().setConfig(config);
        f.sim->instrument().setLcText(QByteArray("4\r\n\0" "21pF", 8));
        QVERIFY(record());
        QVERIFY(f.connectAndPoll(2));
        QTRY_COMPARE_WITH_TIMEOUT(f.w->TabbedNotebook1->currentIndex(), 6, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(recordedLines() >= 3, 10000);
        QCOMPARE(f.display(), QStringLiteral("Cx = 4???2 pF  "));
        // A well-formed frame after the garbled ones.
        f.sim->instrument().setLcText(QByteArray("47.121pF"));
        const int lines = recordedLines();
        QTRY_VERIFY_WITH_TIMEOUT(recordedLines() >= lines + 3, 10000);
        f.w->BitBtn10->click();
        QVERIFY(QTest::qWaitFor([&] { return !f.w->session().link().LoopActive; }, 5000));
        f.w->Readings->RecordAction->trigger();

        QFile file(m_path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const QList<QByteArray> physical = bytes.split('\n');
        QVERIFY(!bytes.contains('\0'));
        QVERIFY(bytes.contains("\"Cx = 4???2 pF  \""));
        for (const QByteArray &line : physical.mid(0, physical.size() - 1))
            QVERIFY2(line.endsWith('\r') && !line.chopped(1).contains('\r'), line.constData());
        QList<measure::RecordedReading> read;
        const measure::RecordingResult result =
            measure::ReadRecordingFile(m_path, [&](const measure::RecordedReading &r) { read << r; });
        QVERIFY2(result.ok, qPrintable(result.error));
        QVERIFY(result.withoutValue >= 3); // the garbled frames give no value
        QVERIFY(!read.isEmpty());
        for (const measure::RecordedReading &r : read) {
            QCOMPARE(r.unit, QStringLiteral("F"));
            QCOMPARE(r.value, 47.12e-12);
        }
    }
};

QTEST_MAIN(TestReadingSettings)
#include "tst_readingsettings.moc"
