// The analyser page's handlers on the offscreen window: drawing, zoom, sample period, capture
// buttons, and saving and loading capture files in a temporary directory.
#include "analyser/view/tiempos.h"
#include "analyser/view/waveformview.h"
#include "app/colors.h"
#include "app/mainform.h"
#include "link/portnames.h"
#include "tests/app/appsupport.h"
#include "tests/common/boxrecorder.h"
#include "tests/common/testsupport.h"
#include "widgets/messages.h"
#include "widgets/spinbutton.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <limits>
#include <memory>

namespace {

constexpr quint32 Lime = 65280;
const QString Saved = QStringLiteral("      ¡Datos salvados!        ");
const QString BadData = QStringLiteral("    Error en los datos del archivo    ");

using Durations = std::array<qint32, 97>;

// Distinct values in every entry, a negative one and the largest a file can hold.
Durations pattern()
{
    Durations d {};
    for (int i = 1; i <= 96; ++i)
        d[size_t(i)] = 100 * i + 3;
    d[7] = -5;
    d[96] = std::numeric_limits<qint32>::max();
    return d;
}

QByteArray lines(int count, const QByteArray &line, const QByteArray &end = "\r\n")
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += line + end;
    return out;
}

} // namespace

class TestAnalyserPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void drawWaveformPaintsAndSetsRange_data();
    void drawWaveformPaintsAndSetsRange();
    void rangeBelowPositionMovesIt();
    void zoomButtons_data();
    void zoomButtons();
    void samplePeriodButtons_data();
    void samplePeriodButtons();

    void captureButtons_data();
    void captureButtons();

    void saltosTextAtCapture_data();
    void saltosTextAtCapture();
    void openDialogTakesAnyName();
    void saveAllZero();
    void saveLoadRoundTrip();
    void badFileChangesNothing_data();
    void badFileChangesNothing();
    void unopenableFileIsIgnored_data();
    void unopenableFileIsIgnored();
    void saveFailureIsReported_data();
    void saveFailureIsReported();
    void cancelledChooserDoesNothing_data();
    void cancelledChooserDoesNothing();

    void verTiemposToggles();

private:
    QRgb pixel(int x, int y) const { return m_form->Image1->picture().pixel(x, y); }
    QRgb displayColour() const { return ColorFromBgr(m_form->DisplayColor).rgb(); }
    QString cell(int row, int col) const { return m_form->tiempos->cellText(row, col); }
    // The state the failure paths must leave alone: a listed capture, scrolled to 3, plot filled.
    void prepareListedCapture();
    void verifyListedCaptureUntouched();

    WorkingDir m_work;
    std::unique_ptr<TMainForm> m_form;
    QList<RecordedBox> m_boxes;
    QList<bool> m_chooserCalls;
    QString m_chosenPath;
};

void TestAnalyserPage::initTestCase()
{
    PrepareWindowTests();
}

void TestAnalyserPage::cleanupTestCase()
{
    FinishWindowTests();
}

void TestAnalyserPage::init()
{
    QVERIFY(m_work.enter());
    m_boxes.clear();
    m_chooserCalls.clear();
    m_chosenPath.clear();
    RecordBoxes(m_boxes);
    m_form = CreateApplicationWindows();
    QVERIFY(m_form);
    m_form->Analyser->fileChooser = [this](bool save) {
        m_chooserCalls << save;
        return m_chosenPath;
    };
    m_form->TabbedNotebook1->setCurrentIndex(7);
    m_boxes.clear();
}

void TestAnalyserPage::cleanup()
{
    m_form.reset();
    StopRecordingBoxes();
    m_work.leave();
}

void TestAnalyserPage::prepareListedCapture()
{
    m_form->Analyser->Durations = pattern();
    m_form->Analyser->FillTimingTable();
    m_form->Analyser->DrawWaveform();
    m_form->ScrollBar3->setValue(3);
    QCOMPARE(m_form->StaticText11->text(), QStringLiteral("3 "));
    m_form->ClearPlot();
    QCOMPARE(pixel(300, 5), displayColour());
}

void TestAnalyserPage::verifyListedCaptureUntouched()
{
    QVERIFY(m_form->Analyser->Durations == pattern());
    QCOMPARE(cell(0, 0), QStringLiteral("103"));
    QCOMPARE(cell(1, 0), QString::number(pattern()[13]));
    QCOMPARE(m_form->ScrollBar3->value(), 3);
    QCOMPARE(pixel(300, 5), displayColour());
}

void TestAnalyserPage::drawWaveformPaintsAndSetsRange_data()
{
    QTest::addColumn<int>("count"); // durations 1..count hold `each` us, the rest 0
    QTest::addColumn<int>("each");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("scale");

    QTest::newRow("all zero: at least 10") << 0 << 0 << 1 << 10 << 200;
    QTest::newRow("95000 us at level 1: 9 raised to 10") << 19 << 5000 << 1 << 10 << 200;
    QTest::newRow("250000 us at level 1") << 25 << 10000 << 1 << 25 << 200;
    QTest::newRow("250000 us at level 4") << 25 << 10000 << 4 << 100 << 50;
    QTest::newRow("250000 us at level 10") << 25 << 10000 << 10 << 2500 << 1;
}

void TestAnalyserPage::drawWaveformPaintsAndSetsRange()
{
    QFETCH(int, count);
    QFETCH(int, each);
    QFETCH(int, level);
    QFETCH(int, maximum);
    QFETCH(int, scale);

    Durations d {};
    for (int i = 1; i <= count; ++i)
        d[size_t(i)] = each;
    m_form->Analyser->Durations = d;
    m_form->Analyser->ZoomLevel = level;
    m_form->Analyser->ZoomScale = -1;
    m_form->ClearPlot();

    m_form->Analyser->DrawWaveform();
    QCOMPARE(m_form->ScrollBar3->maximum(), maximum);
    QCOMPARE(m_form->ScrollBar3->minimum(), 1);
    QCOMPARE(m_form->ScrollBar3->value(), 1);
    QCOMPARE(m_form->Analyser->ZoomScale, scale);
    const QRgb lime = ColorFromBgr(Lime).rgb();
    const QRgb black = qRgb(0, 0, 0);
    QCOMPARE(pixel(0, 0), lime);
    QCOMPARE(pixel(300, 5), lime);
    QCOMPARE(pixel(487, 81), lime);
    QCOMPARE(pixel(250, 59), black); // the axis
    QCOMPARE(pixel(0, 30), lime);    // the trace starts at x = 1
}

void TestAnalyserPage::rangeBelowPositionMovesIt()
{
    // 50 divisions of 10000 us, scrolled to 40; then a capture of 10 divisions is drawn.
    Durations d {};
    for (int i = 1; i <= 50; ++i)
        d[size_t(i)] = 10000;
    m_form->Analyser->Durations = d;
    m_form->ScrollBar3->setValue(40);
    QCOMPARE(m_form->ScrollBar3->maximum(), 50);
    QCOMPARE(m_form->StaticText11->text(), QStringLiteral("40 "));
    m_form->Analyser->Durations = Durations {};
    m_form->ClearPlot();

    m_form->Analyser->DrawWaveform();
    QCOMPARE(m_form->ScrollBar3->maximum(), 10);
    QCOMPARE(m_form->ScrollBar3->value(), 10);
    QCOMPARE(m_form->StaticText11->text(), QStringLiteral("10 "));
    QCOMPARE(pixel(300, 5), ColorFromBgr(Lime).rgb());
    // Beyond the data only the edges at x = 0 remain: nothing of the trace at x = 1.
    QCOMPARE(pixel(0, 30), qRgb(0, 0, 0));
    QCOMPARE(pixel(1, 30), ColorFromBgr(Lime).rgb());
}

void TestAnalyserPage::zoomButtons_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("up");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("positionText");

    QTest::newRow("Up at 10, position 3") << 10 << true << 3 << 10 << 1 << "1 ";
    QTest::newRow("Up at 10, position 1") << 10 << true << 1 << 10 << 1 << "x";
    QTest::newRow("Down at 1, position 3") << 1 << false << 3 << 1 << 200 << "1 ";
    QTest::newRow("Down at 1, position 1") << 1 << false << 1 << 1 << 200 << "x";
    QTest::newRow("Up at 4") << 4 << true << 1 << 5 << 25 << "x";
    QTest::newRow("Down at 7, position 2") << 7 << false << 2 << 6 << 20 << "1 ";
}

void TestAnalyserPage::zoomButtons()
{
    QFETCH(int, level);
    QFETCH(bool, up);
    QFETCH(int, position);
    QFETCH(int, expected);
    QFETCH(int, scale);
    QFETCH(QString, positionText);

    m_form->Analyser->ZoomLevel = level;
    m_form->Analyser->Durations = pattern();
    m_form->Analyser->DrawWaveform();
    m_form->ScrollBar3->setValue(position);
    m_form->StaticText11->setText(QStringLiteral("x"));
    m_form->Analyser->ZoomScale = -1;
    m_form->ClearPlot();

    TSpinButton *spin = m_form->Analyser->SpinButton2;
    QTest::mouseClick(up ? spin->upButton() : spin->downButton(), Qt::LeftButton);
    QCOMPARE(m_form->Analyser->ZoomLevel, expected);
    QCOMPARE(m_form->Analyser->Edit2->text(), QString::number(expected));
    QCOMPARE(m_form->ScrollBar3->value(), 1);
    // At position 1 the handler draws directly and the position box keeps its text.
    QCOMPARE(m_form->StaticText11->text(), positionText);
    // Drawn again, with the new level, even at a bound.
    QCOMPARE(m_form->Analyser->ZoomScale, scale);
    QCOMPARE(pixel(300, 5), ColorFromBgr(Lime).rgb());
    QVERIFY(m_form->Analyser->Durations == pattern());
}

void TestAnalyserPage::samplePeriodButtons_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("up");
    QTest::addColumn<int>("expected");

    QTest::newRow("Up from 64 stays 64") << 64 << true << 64;
    QTest::newRow("Down from 2 stays 2") << 2 << false << 2;
    QTest::newRow("Down from 3 gives 2") << 3 << false << 2;
    QTest::newRow("Up from 3 gives 6") << 3 << true << 6;
    QTest::newRow("Up from 48 gives 64") << 48 << true << 64;
    QTest::newRow("Down from 16 gives 8") << 16 << false << 8;
}

void TestAnalyserPage::samplePeriodButtons()
{
    QFETCH(int, stored);
    QFETCH(bool, up);
    QFETCH(int, expected);

    m_form->Analyser->SamplePeriodUs = quint8(stored);
    m_form->Analyser->Durations = pattern();
    m_form->ClearPlot();
    TSpinButton *spin = m_form->Analyser->SpinButton1;
    QTest::mouseClick(up ? spin->upButton() : spin->downButton(), Qt::LeftButton);
    QCOMPARE(int(m_form->Analyser->SamplePeriodUs), expected);
    QCOMPARE(m_form->Analyser->Edit1->text(), QString::number(expected) + QStringLiteral(" µS"));
    // The period is for the next capture: nothing is redrawn or recomputed now.
    QCOMPARE(pixel(300, 5), displayColour());
    QVERIFY(m_form->Analyser->Durations == pattern());
}

void TestAnalyserPage::captureButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QByteArray>("pending");
    QTest::addColumn<int>("position");
    QTest::addColumn<QByteArray>("queued");
    QTest::addColumn<bool>("blanksTable");
    QTest::addColumn<QString>("positionText");

    QTest::newRow("RF while reading") << "BitBtn12" << QByteArray("D") << 3 << QByteArray("r")
                                      << true << "1 ";
    QTest::newRow("IR keeps the table") << "BitBtn18" << QByteArray("D") << 3 << QByteArray("i")
                                        << false << "1 ";
    QTest::newRow("TTL at position 1") << "BitBtn29" << QByteArray("D") << 1 << QByteArray("t")
                                       << true << "1";
    QTest::newRow("RF with V pending queues nothing") << "BitBtn12" << QByteArray("V") << 1
                                                      << QByteArray("V") << true << "1";
    QTest::newRow("TTL before any connection") << "BitBtn29" << QByteArray() << 3 << QByteArray()
                                               << true << "1 ";
    QTest::newRow("IR during a running capture") << "BitBtn18" << QByteArray("r") << 1
                                                 << QByteArray("r") << false << "1";
}

void TestAnalyserPage::captureButtons()
{
    QFETCH(QString, button);
    QFETCH(QByteArray, pending);
    QFETCH(int, position);
    QFETCH(QByteArray, queued);
    QFETCH(bool, blanksTable);
    QFETCH(QString, positionText);

    m_form->Analyser->Durations = pattern();
    m_form->Analyser->FillTimingTable();
    m_form->Analyser->DrawWaveform();
    m_form->ScrollBar3->setValue(position);
    m_form->StaticText11->setText(QStringLiteral("x"));
    m_form->session().stateForTest().PendingCommand = pending;

    auto *b = m_form->findChild<QPushButton *>(button);
    QVERIFY(b);
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(m_form->session().state().PendingCommand, queued);
    QCOMPARE(m_form->ScrollBar3->value(), 1);
    QCOMPARE(m_form->StaticText11->text(), positionText);
    // The plot is filled last, over whatever the scroll's redraw painted.
    QCOMPARE(pixel(0, 0), displayColour());
    QCOMPARE(pixel(250, 59), displayColour());
    QCOMPARE(cell(0, 0), blanksTable ? QString() : QStringLiteral("103"));
    QCOMPARE(cell(7, 11), blanksTable ? QString() : QString::number(pattern()[96]));
    QVERIFY(m_form->Analyser->Durations == pattern());
}

// Regression: an emptied " Saltos " box sprang back to its previous number when a capture
// button was pressed; a text that is no number counts as 0.
void TestAnalyserPage::saltosTextAtCapture_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("leaveBox"); // press the capture button, or read while still typing
    QTest::addColumn<qint32>("sent");
    QTest::newRow("emptied, then RF pressed") << QString() << true << 0;
    QTest::newRow("a lone minus, then RF pressed") << QStringLiteral("-") << true << 0;
    QTest::newRow("300, then RF pressed") << QStringLiteral("300") << true << 300;
    QTest::newRow("-12, then RF pressed") << QStringLiteral("-12") << true << -12;
    QTest::newRow("emptied, read while typing") << QString() << false << 0;
}

void TestAnalyserPage::saltosTextAtCapture()
{
    QFETCH(QString, typed);
    QFETCH(bool, leaveBox);
    QFETCH(qint32, sent);
    m_form->TabbedNotebook1->setCurrentIndex(7);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    m_form->Analyser->SpinEdit1->setValue(5);
    m_form->Analyser->SpinEdit1->setFocus();
    QTRY_VERIFY(m_form->Analyser->SpinEdit1->hasFocus());
    m_form->Analyser->SpinEdit1->selectAll();
    QTest::keyClick(m_form->Analyser->SpinEdit1, Qt::Key_Backspace);
    QTest::keyClicks(m_form->Analyser->SpinEdit1, typed);
    if (leaveBox) {
        QTest::mouseClick(m_form->Analyser->BitBtn12, Qt::LeftButton);
        QTRY_VERIFY(!m_form->Analyser->SpinEdit1->hasFocus());
        QCOMPARE(m_form->Analyser->SpinEdit1->value(), sent);
    }
    // The capture request carries the number as the box has it, text still being typed included.
    m_form->session().stateForTest().PendingCommand = "D";
    m_form->Analyser->BitBtn12Click();
    QCOMPARE(m_form->session().pendingCapture().skipCount, sent);
    QCOMPARE(m_form->Analyser->SpinEdit1->text(), QString::number(sent));
}

// Regression: the open dialog refused a name that does not exist with a box of its own.
void TestAnalyserPage::openDialogTakesAnyName()
{
    m_form->Analyser->fileChooser = nullptr;
    m_form->Analyser->Durations = pattern();
    const QString missing = m_work.filePath(QStringLiteral("no such capture.txt"));
    QStringList toolkitBoxes;
    int accepted = -1;
    QTimer driver;
    driver.setInterval(20);
    connect(&driver, &QTimer::timeout, this, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            toolkitBoxes << box->text();
            box->reject();
        } else if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            if (accepted == -1) {
                connect(dialog, &QDialog::finished, this, [&accepted](int r) { accepted = r; });
                // selectFile() leaves a focused name box alone, so type the name into it.
                dialog->setDirectory(m_work.path());
                auto *nameEdit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                QVERIFY(nameEdit);
                nameEdit->setText(QFileInfo(missing).fileName());
                accepted = -2;
                static_cast<QDialog *>(dialog)->accept();
            } else {
                dialog->reject(); // it refused the name: end the test
            }
        }
    });
    driver.start();
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, this, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    watchdog.start(20000);
    m_form->Analyser->BitBtn4Click();
    driver.stop();
    QCOMPARE(toolkitBoxes, QStringList());
    QCOMPARE(accepted, int(QDialog::Accepted));
    // A name that cannot be opened is then ignored without a message, and nothing changes.
    QVERIFY(m_boxes.isEmpty());
    QVERIFY(m_form->Analyser->Durations == pattern());
}

void TestAnalyserPage::saveAllZero()
{
    m_chosenPath = m_work.filePath(QStringLiteral("zeros.txt"));
    QTest::mouseClick(m_form->Analyser->BitBtn26, Qt::LeftButton);
    QCOMPARE(m_chooserCalls, QList<bool> {true});
    QFile f(m_chosenPath);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), lines(96, "0"));
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].kind, ui::Box::Information);
    QCOMPARE(m_boxes[0].text, Saved);
}

void TestAnalyserPage::saveLoadRoundTrip()
{
    const Durations d = pattern();
    m_form->Analyser->Durations = d;
    m_chosenPath = m_work.filePath(QStringLiteral("capture"));
    // An older file of the same name is replaced, not appended to.
    {
        QFile old(m_chosenPath);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(lines(200, "77"));
    }
    QTest::mouseClick(m_form->Analyser->BitBtn26, Qt::LeftButton);
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].text, Saved);
    {
        QFile f(m_chosenPath);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QCOMPARE(bytes.count("\r\n"), 96);
        QVERIFY(bytes.startsWith("103\r\n203\r\n303\r\n403\r\n503\r\n603\r\n-5\r\n"));
        QVERIFY(bytes.endsWith("\r\n2147483647\r\n"));
    }

    m_form->Analyser->Durations = Durations {};
    m_form->Analyser->RawCapture = QByteArray(96, 'x');
    m_form->Analyser->ClearTimingTable();
    m_form->Analyser->DrawWaveform();
    m_form->ScrollBar3->setValue(3);
    m_form->ClearPlot();
    m_boxes.clear();

    QTest::mouseClick(m_form->Analyser->BitBtn4, Qt::LeftButton);
    QCOMPARE(m_chooserCalls, (QList<bool> {true, false}));
    QVERIFY(m_boxes.isEmpty());
    QVERIFY(m_form->Analyser->Durations == d);
    QVERIFY(m_form->Analyser->RawCapture.isEmpty());
    QCOMPARE(cell(0, 0), QStringLiteral("103"));
    QCOMPARE(cell(1, 0), QString::number(d[13]));
    QCOMPARE(cell(7, 11), QStringLiteral("2147483647"));
    QCOMPARE(m_form->ScrollBar3->value(), 1);
    QCOMPARE(m_form->StaticText11->text(), QStringLiteral("1 "));
    QCOMPARE(pixel(300, 5), ColorFromBgr(Lime).rgb());
    // Loading needs no page of its own.
    QCOMPARE(m_form->TabbedNotebook1->currentIndex(), 7);
}

void TestAnalyserPage::badFileChangesNothing_data()
{
    QTest::addColumn<QByteArray>("contents");

    QByteArray line10 = lines(9, "250") + "12a\r\n" + lines(86, "250");
    QByteArray emptyLine = lines(19, "250") + "\r\n" + lines(76, "250");
    QByteArray trailingBlank = lines(95, "250") + "250 \r\n";
    QTest::newRow("50 lines") << lines(50, "5");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("line 10 holds 12a") << line10;
    QTest::newRow("empty line 20") << emptyLine;
    QTest::newRow("blank after the last value") << trailingBlank;
    QTest::newRow("LF CR line ends leave empty lines") << lines(96, "250", "\n\r");
}

void TestAnalyserPage::badFileChangesNothing()
{
    QFETCH(QByteArray, contents);
    m_chosenPath = m_work.filePath(QStringLiteral("bad.txt"));
    {
        QFile f(m_chosenPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(contents);
    }
    prepareListedCapture();
    const int beeps = ui::beepCount();

    QTest::mouseClick(m_form->Analyser->BitBtn4, Qt::LeftButton);
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].kind, ui::Box::Warning);
    QCOMPARE(m_boxes[0].text, BadData);
    QCOMPARE(ui::beepCount(), beeps + 1);
    verifyListedCaptureUntouched();
}

void TestAnalyserPage::unopenableFileIsIgnored_data()
{
    QTest::addColumn<bool>("directory");
    QTest::newRow("no such file") << false;
    QTest::newRow("a directory") << true;
}

void TestAnalyserPage::unopenableFileIsIgnored()
{
    QFETCH(bool, directory);
    m_chosenPath = m_work.filePath(QStringLiteral("capture.txt"));
    if (directory)
        QVERIFY(QDir().mkdir(m_chosenPath));
    prepareListedCapture();
    const int beeps = ui::beepCount();

    QTest::mouseClick(m_form->Analyser->BitBtn4, Qt::LeftButton);
    QCOMPARE(m_chooserCalls, QList<bool> {false});
    QVERIFY(m_boxes.isEmpty());
    QCOMPARE(ui::beepCount(), beeps);
    verifyListedCaptureUntouched();
}

void TestAnalyserPage::saveFailureIsReported_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("directory");
    QTest::newRow("missing folder") << "no/such/folder/capture.txt" << false;
    QTest::newRow("a directory in the way") << "capture.txt" << true;
}

void TestAnalyserPage::saveFailureIsReported()
{
    QFETCH(QString, name);
    QFETCH(bool, directory);
    m_chosenPath = m_work.filePath(name);
    if (directory)
        QVERIFY(QDir().mkdir(m_chosenPath));
    m_form->Analyser->Durations = pattern();

    QTest::mouseClick(m_form->Analyser->BitBtn26, Qt::LeftButton);
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].kind, ui::Box::Error);
    QVERIFY2(m_boxes[0].text.contains(m_chosenPath), qPrintable(m_boxes[0].text));
    QCOMPARE(QFileInfo(m_chosenPath).isDir(), directory);
    // Nothing half-written is left beside the target.
    const QStringList left = QDir(m_work.path()).entryList(QDir::Files | QDir::Hidden);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
}

void TestAnalyserPage::cancelledChooserDoesNothing_data()
{
    QTest::addColumn<bool>("save");
    QTest::newRow("save") << true;
    QTest::newRow("load") << false;
}

void TestAnalyserPage::cancelledChooserDoesNothing()
{
    QFETCH(bool, save);
    prepareListedCapture();
    m_chosenPath.clear();
    const int beeps = ui::beepCount();

    QTest::mouseClick(save ? m_form->Analyser->BitBtn26 : m_form->Analyser->BitBtn4, Qt::LeftButton);
    QCOMPARE(m_chooserCalls, QList<bool> {save});
    QVERIFY(m_boxes.isEmpty());
    QCOMPARE(ui::beepCount(), beeps);
    QVERIFY(QDir(m_work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    verifyListedCaptureUntouched();
}

void TestAnalyserPage::verTiemposToggles()
{
    QVERIFY(!m_form->tiempos->isVisible());
    QTest::mouseClick(m_form->Analyser->BitBtn27, Qt::LeftButton);
    QVERIFY(m_form->tiempos->isVisible());
    QTest::mouseClick(m_form->Analyser->BitBtn27, Qt::LeftButton);
    QVERIFY(!m_form->tiempos->isVisible());
}

QTEST_MAIN(TestAnalyserPage)
#include "tst_analyserpage.moc"
