// The main window's mode, resolution and input handlers, driven through its controls offscreen.
#include "tests/app/appsupport.h"
#include "analyser/view/waveformview.h"
#include "app/colors.h"
#include "app/mainform.h"
#include "link/portnames.h"
#include "measure/view/formlog.h"
#include "tests/common/testsupport.h"
#include "widgets/messages.h"
#include "widgets/statusbar.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <memory>

namespace {

const QString NoReading = QStringLiteral("- - - -  ");
constexpr quint32 Black = 0;
constexpr quint32 Lime = 65280;

} // namespace

class TestModeSelection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void userPageChange_data();
    void userPageChange();

    void keyboardPageChangeRequestsConfiguration();
    void configurationTurnsPageSilently_data();
    void configurationTurnsPageSilently();
    void configurationMarksAtMostOneButton();

    void tenHzOnFrequencyPage();
    void oneHzIgnoredWithPrescaler();
    void prescalerStepsResolution_data();
    void prescalerStepsResolution();
    void prescalerOnPeriodPageOnlyBeeps();
    void otherInputButtons_data();
    void otherInputButtons();

    void logButtonTogglesDataLog();

private:
    void clickTab(int page);
    QPushButton *button(const char *name) const;
    // The buttons of the group whose caption is not black.
    QStringList marked(const QStringList &names) const;

    WorkingDir m_work;
    std::unique_ptr<TMainForm> m_form;
    int m_boxes = 0;
};

const QStringList ResolutionNames {"BitBtn13", "BitBtn14", "BitBtn15", "BitBtn19"};
const QStringList InputNames {"BitBtn16", "BitBtn17", "BitBtn21", "BitBtn22"};

void TestModeSelection::initTestCase()
{
    PrepareWindowTests();
}

void TestModeSelection::cleanupTestCase()
{
    FinishWindowTests();
}

void TestModeSelection::init()
{
    QVERIFY(m_work.enter());
    m_boxes = 0;
    ui::setBoxHandler([this](ui::Box, const QString &, const QString &) { ++m_boxes; });
    m_form = CreateApplicationWindows();
    QVERIFY(m_form);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    m_boxes = 0;
}

void TestModeSelection::cleanup()
{
    m_form.reset();
    ui::setBoxHandler(nullptr);
    m_work.leave();
}

void TestModeSelection::clickTab(int page)
{
    QTabBar *bar = m_form->TabbedNotebook1->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
    QCOMPARE(m_form->TabbedNotebook1->currentIndex(), page);
}

QPushButton *TestModeSelection::button(const char *name) const
{
    auto *b = m_form->findChild<QPushButton *>(QLatin1String(name));
    Q_ASSERT(b);
    return b;
}

QStringList TestModeSelection::marked(const QStringList &names) const
{
    QStringList out;
    for (const QString &name : names) {
        const quint32 mark = TMainForm::ButtonMark(button(qPrintable(name)));
        if (mark == m_form->HighlightColor)
            out << name;
        else if (mark != Black)
            out << name + QStringLiteral("?");
    }
    return out;
}

void TestModeSelection::userPageChange_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<bool>("log");
    QTest::addColumn<bool>("inputs");

    const QString none;
    QTest::newRow("0 Frecuenc.") << 2 << 0 << 1 << "Frecuencímetro" << NoReading << none << true << true;
    QTest::newRow("1 Periodo") << 0 << 1 << 2 << "Periodo" << NoReading << none << true << true;
    QTest::newRow("2 Contador") << 0 << 2 << 4 << "Contador" << NoReading << none << true << true;
    QTest::newRow("3 Tacómetro") << 0 << 3 << 8 << "Tacómetro" << NoReading << none << true << true;
    QTest::newRow("4 Gen. frec.") << 0 << 4 << 16 << "Generador de frecuencia" << NoReading << none
                                  << false << false;
    QTest::newRow("5 Gen. PWM") << 0 << 5 << 32 << "Generador PWM" << NoReading << none << false
                                << false;
    QTest::newRow("6 L/C meter") << 0 << 6 << 64 << "L/C meter" << "L/C meter " << none << false
                                 << false;
    QTest::newRow("7 Analiz.") << 0 << 7 << 128 << "Analizador" << QString() << "   microSeg."
                               << false << false;
    QTest::newRow("8 Config. keeps the tachometer") << 3 << 8 << 8 << "Tacómetro" << NoReading
                                                    << none << false << false;
}

void TestModeSelection::userPageChange()
{
    QFETCH(int, from);
    QFETCH(int, page);
    QFETCH(int, mode);
    QFETCH(QString, name);
    QFETCH(QString, display);
    QFETCH(QString, unit);
    QFETCH(bool, log);
    QFETCH(bool, inputs);
    const bool plot = page == 7;

    clickTab(from);
    // A lime waveform first, so that the analyser page's fill is seen to replace it.
    m_form->Analyser->DrawWaveform();
    QCOMPARE(m_form->Image1->picture().pixel(300, 5), ColorFromBgr(Lime).rgb());
    m_form->ShowDisplay(QStringLiteral("12345"));
    m_form->Edit3->setText(QStringLiteral("KHz."));
    m_form->session().stateForTest().PendingCommand = "D";

    clickTab(page);
    QCOMPARE(m_form->session().state().PendingCommand, QByteArray("V"));
    QCOMPARE(m_form->session().state().ModeCode, mode);
    QCOMPARE(m_form->StatusBar->panelText(2), name);
    QCOMPARE(m_form->RichEdit1->isVisible(), !plot);
    QCOMPARE(m_form->Image1->isVisible(), plot);
    QCOMPARE(m_form->ScrollBar3->isVisible(), plot);
    QCOMPARE(m_form->StaticText11->isVisible(), plot);
    if (!plot)
        QCOMPARE(m_form->DisplayText(), display);
    QCOMPARE(m_form->Edit3->text(), unit);
    QCOMPARE(m_form->BitBtn28->isVisible(), log);
    for (const QString &input : InputNames)
        QCOMPARE(button(qPrintable(input))->isEnabled(), inputs);
    if (plot) {
        const QImage &picture = m_form->Image1->picture();
        const QRgb fill = ColorFromBgr(m_form->DisplayColor).rgb();
        for (const QPoint p : {QPoint(0, 0), QPoint(300, 5), QPoint(1, 20), QPoint(487, 81)})
            QCOMPARE(picture.pixel(p), fill);
    }
}

void TestModeSelection::keyboardPageChangeRequestsConfiguration()
{
    QTabBar *bar = m_form->TabbedNotebook1->tabBar();
    m_form->session().stateForTest().PendingCommand = "D";
    bar->setFocus();
    QTest::keyClick(bar, Qt::Key_Right);
    QCOMPARE(m_form->TabbedNotebook1->currentIndex(), 1);
    QCOMPARE(m_form->session().state().PendingCommand, QByteArray("V"));
    QCOMPARE(m_form->session().state().ModeCode, 2);
    QCOMPARE(m_form->StatusBar->panelText(2), QStringLiteral("Periodo"));
}

void TestModeSelection::configurationTurnsPageSilently_data()
{
    QTest::addColumn<int>("startPage");
    QTest::addColumn<int>("modeByte");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("name");

    QTest::newRow("mode 4 turns to Contador") << 0 << 4 << 2 << 4 << "Contador";
    QTest::newRow("mode 129 reads as 1") << 5 << 129 << 0 << 1 << "Frecuencímetro";
    QTest::newRow("mode 3 leaves the page, code follows it") << 5 << 3 << 5 << 32 << "Generador PWM";
    QTest::newRow("mode 128 shows the plot") << 1 << 128 << 7 << 128 << "Analizador";
}

void TestModeSelection::configurationTurnsPageSilently()
{
    QFETCH(int, startPage);
    QFETCH(int, modeByte);
    QFETCH(int, page);
    QFETCH(int, mode);
    QFETCH(QString, name);

    if (m_form->TabbedNotebook1->currentIndex() != startPage)
        clickTab(startPage);
    m_form->Analyser->DrawWaveform();
    m_form->session().stateForTest().PendingCommand = "D";
    m_form->session().stateForTest().ModeCode = modeByte;

    // What the polling loop does with a configuration frame.
    Q_EMIT m_form->session().configurationReceived({});
    QCOMPARE(m_form->TabbedNotebook1->currentIndex(), page);
    QCOMPARE(m_form->session().state().ModeCode, mode);
    QCOMPARE(m_form->StatusBar->panelText(2), name);
    // A page turned by the program is no user choice: nothing is requested.
    QCOMPARE(m_form->session().state().PendingCommand, QByteArray("D"));
    QCOMPARE(m_form->Image1->isVisible(), page == 7);
    QCOMPARE(m_form->RichEdit1->isVisible(), page != 7);
    if (page == 7)
        QCOMPARE(m_form->Image1->picture().pixel(300, 5), ColorFromBgr(m_form->DisplayColor).rgb());
}

void TestModeSelection::configurationMarksAtMostOneButton()
{
    struct Frame
    {
        int resolution;
        int input;
        QStringList resolutionMarked;
        QStringList inputMarked;
    };
    const QList<Frame> frames {
        {1, 1, {"BitBtn13"}, {"BitBtn16"}},
        {8, 8, {"BitBtn19"}, {"BitBtn22"}},
        {2, 2, {"BitBtn14"}, {"BitBtn17"}},
        {16, 0, {}, {}},
        {4, 4, {"BitBtn15"}, {"BitBtn21"}},
    };
    for (const Frame &frame : frames) {
        m_form->session().stateForTest().ModeCode = 1;
        m_form->session().stateForTest().ResolutionCode = frame.resolution;
        m_form->session().stateForTest().InputCode = frame.input;
        m_form->ApplyMeterConfig();
        QCOMPARE(marked(ResolutionNames), frame.resolutionMarked);
        QCOMPARE(marked(InputNames), frame.inputMarked);
    }
}

void TestModeSelection::tenHzOnFrequencyPage()
{
    QCOMPARE(m_form->TabbedNotebook1->currentIndex(), 0);
    QCOMPARE(m_form->session().state().ModeCode, 1);
    // No button is marked before the first configuration frame.
    QCOMPARE(marked(ResolutionNames), QStringList());
    QCOMPARE(marked(InputNames), QStringList());
    m_form->ShowDisplay(QStringLiteral("12345"));
    m_form->session().stateForTest().PendingCommand = "D";
    const int beeps = ui::beepCount();

    QTest::mouseClick(m_form->BitBtn14, Qt::LeftButton);
    QCOMPARE(m_form->session().state().ResolutionCode, 2);
    QCOMPARE(marked(ResolutionNames), QStringList {"BitBtn14"});
    QCOMPARE(m_form->DisplayText(), NoReading);
    QCOMPARE(m_form->session().state().PendingCommand, QByteArray("V"));
    QCOMPARE(ui::beepCount(), beeps);
}

void TestModeSelection::oneHzIgnoredWithPrescaler()
{
    QTest::mouseClick(m_form->BitBtn15, Qt::LeftButton); // 100 Hz
    QTest::mouseClick(m_form->BitBtn16, Qt::LeftButton); // prescaler: 100 Hz stays
    QCOMPARE(m_form->session().state().InputCode, 1);
    QCOMPARE(m_form->session().state().ResolutionCode, 4);
    m_form->ShowDisplay(QStringLiteral("12345"));
    m_form->session().stateForTest().PendingCommand = "D";
    const int beeps = ui::beepCount();

    QTest::mouseClick(m_form->BitBtn13, Qt::LeftButton);
    QCOMPARE(m_form->session().state().ResolutionCode, 4);
    QCOMPARE(m_form->session().state().PendingCommand, QByteArray("D"));
    QCOMPARE(m_form->DisplayText(), QStringLiteral("12345"));
    QCOMPARE(marked(ResolutionNames), QStringList {"BitBtn15"});
    QCOMPARE(ui::beepCount(), beeps);

    QTest::mouseClick(m_form->BitBtn14, Qt::LeftButton);
    QCOMPARE(m_form->session().state().ResolutionCode, 2);
    QCOMPARE(m_form->session().state().PendingCommand, QByteArray("V"));
    QCOMPARE(m_form->DisplayText(), NoReading);
    QCOMPARE(marked(ResolutionNames), QStringList {"BitBtn14"});
    QCOMPARE(ui::beepCount(), beeps);
}

void TestModeSelection::prescalerStepsResolution_data()
{
    QTest::addColumn<QString>("pressed");
    QTest::addColumn<int>("resolution");
    QTest::addColumn<QString>("markedAfter");

    QTest::newRow("1 Hz -> 100 Hz") << "BitBtn13" << 4 << "BitBtn15";
    QTest::newRow("10 Hz -> 1 KHz") << "BitBtn14" << 8 << "BitBtn19";
    QTest::newRow("100 Hz stays") << "BitBtn15" << 4 << "BitBtn15";
    QTest::newRow("1 KHz stays") << "BitBtn19" << 8 << "BitBtn19";
}

void TestModeSelection::prescalerStepsResolution()
{
    QFETCH(QString, pressed);
    QFETCH(int, resolution);
    QFETCH(QString, markedAfter);

    QTest::mouseClick(button(qPrintable(pressed)), Qt::LeftButton);
    m_form->session().stateForTest().PendingCommand = "D";
    const int beeps = ui::beepCount();

    QTest::mouseClick(m_form->BitBtn16, Qt::LeftButton);
    QCOMPARE(m_form->session().state().InputCode, 1);
    QCOMPARE(marked(InputNames), QStringList {"BitBtn16"});
    QCOMPARE(m_form->session().state().ResolutionCode, resolution);
    QCOMPARE(marked(ResolutionNames), QStringList {markedAfter});
    QCOMPARE(m_form->session().state().PendingCommand, QByteArray("V"));
    QCOMPARE(ui::beepCount(), beeps);
}

void TestModeSelection::prescalerOnPeriodPageOnlyBeeps()
{
    clickTab(1);
    QCOMPARE(m_form->session().state().ModeCode, 2);
    m_form->session().stateForTest().ResolutionCode = 1;
    m_form->session().stateForTest().PendingCommand = "D";
    m_form->ShowDisplay(QStringLiteral("12345"));
    const int beeps = ui::beepCount();

    QTest::mouseClick(m_form->BitBtn16, Qt::LeftButton);
    QCOMPARE(m_form->session().state().InputCode, 1);
    QCOMPARE(marked(InputNames), QStringList {"BitBtn16"});
    // The forced 100 Hz press is refused outside frequency mode.
    QCOMPARE(ui::beepCount(), beeps + 1);
    QCOMPARE(m_form->session().state().ResolutionCode, 1);
    QCOMPARE(marked(ResolutionNames), QStringList());
    QCOMPARE(m_form->DisplayText(), QStringLiteral("12345"));
    QCOMPARE(m_form->session().state().PendingCommand, QByteArray("V"));
    QCOMPARE(m_boxes, 0);
}

void TestModeSelection::otherInputButtons_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("resolution");
    QTest::addColumn<QString>("display");

    QTest::newRow("0 - 50 MHz keeps resolution and display") << "BitBtn17" << 2 << 1 << "12345";
    QTest::newRow("T T L forces 100 Hz, 1 Hz stays marked") << "BitBtn21" << 4 << 4 << NoReading;
    QTest::newRow("Tacómetro forces 1 KHz, 1 Hz stays marked") << "BitBtn22" << 8 << 8 << NoReading;
}

void TestModeSelection::otherInputButtons()
{
    QFETCH(QString, input);
    QFETCH(int, code);
    QFETCH(int, resolution);
    QFETCH(QString, display);

    QTest::mouseClick(m_form->BitBtn22, Qt::LeftButton); // another input marked first
    QTest::mouseClick(m_form->BitBtn13, Qt::LeftButton); // 1 Hz
    QCOMPARE(m_form->session().state().ResolutionCode, 1);
    m_form->ShowDisplay(QStringLiteral("12345"));
    m_form->session().stateForTest().PendingCommand = "D";

    QTest::mouseClick(button(qPrintable(input)), Qt::LeftButton);
    QCOMPARE(m_form->session().state().InputCode, code);
    QCOMPARE(marked(InputNames), QStringList {input});
    QCOMPARE(m_form->session().state().ResolutionCode, resolution);
    QCOMPARE(marked(ResolutionNames), QStringList {"BitBtn13"});
    QCOMPARE(m_form->DisplayText(), display);
    QCOMPARE(m_form->session().state().PendingCommand, QByteArray("V"));
}

void TestModeSelection::logButtonTogglesDataLog()
{
    QVERIFY(!m_form->FormLog->isVisible());
    QTest::mouseClick(m_form->BitBtn28, Qt::LeftButton);
    QVERIFY(m_form->FormLog->isVisible());
    QTest::mouseClick(m_form->BitBtn28, Qt::LeftButton);
    QVERIFY(!m_form->FormLog->isVisible());
}

QTEST_MAIN(TestModeSelection)
#include "tst_modeselection.moc"
