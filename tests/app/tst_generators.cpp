// The generator sliders, the counter reset and the L/C meter buttons on the offscreen window.
#include "tests/app/appsupport.h"
#include "app/mainform.h"
#include "link/portnames.h"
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

#include <memory>

class TestGenerators : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void frequencySliderLabel_data();
    void frequencySliderLabel();
    void frequencyLabelIgnoresLocale();
    void pwmSliderAndSend();
    void resetChangesNothingOnScreen();
    void lcButtons_data();
    void lcButtons();

private:
    void moveSlider(QScrollBar *bar, int position);

    WorkingDir m_work;
    std::unique_ptr<TMainForm> m_form;
    int m_boxes = 0;
};

void TestGenerators::initTestCase()
{
    PrepareWindowTests();
}

void TestGenerators::cleanupTestCase()
{
    FinishWindowTests();
}

void TestGenerators::init()
{
    QVERIFY(m_work.enter());
    ui::setBoxHandler([this](ui::Box, const QString &, const QString &) { ++m_boxes; });
    m_form = CreateApplicationWindows();
    QVERIFY(m_form);
    m_boxes = 0;
}

void TestGenerators::cleanup()
{
    m_form.reset();
    ui::setBoxHandler(nullptr);
    m_work.leave();
}

// Through a user action on the bar, so that the change handler runs as it does for the mouse.
void TestGenerators::moveSlider(QScrollBar *bar, int position)
{
    if (bar->value() == position)
        bar->setValue(position == bar->minimum() ? position + 1 : position - 1);
    bar->setSliderPosition(position);
    QCOMPARE(bar->value(), position);
}

void TestGenerators::frequencySliderLabel_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("label");

    QTest::newRow("0: 976.5625 Hz") << 0 << " 976";
    QTest::newRow("1: 980.39 Hz") << 1 << " 980";
    QTest::newRow("127: 1937.98 Hz") << 127 << " 1.937";
    QTest::newRow("239: 14705.88 Hz") << 239 << " 14.705";
    QTest::newRow("253: 83333.33 Hz") << 253 << " 83.333";
    QTest::newRow("254: 125000 Hz") << 254 << " 125.000";
}

void TestGenerators::frequencySliderLabel()
{
    QFETCH(int, position);
    QFETCH(QString, label);

    QCOMPARE(m_form->StaticText2->text(), QStringLiteral(" 976"));
    QCOMPARE(m_form->ScrollBar2->maximum(), 254);
    m_form->session().stateForTest().PendingCommand = "D";
    moveSlider(m_form->ScrollBar2, position);
    QCOMPARE(m_form->StaticText2->text(), label);
    QCOMPARE(m_form->session().state().GeneratorCode, quint8(255 - position));
    // Moving the slider alone sends nothing.
    QCOMPARE(m_form->session().state().PendingCommand, QByteArray("D"));

    // A configuration frame may have reported another code: "Enviar" takes the slider again.
    m_form->session().stateForTest().GeneratorCode = 77;
    QTest::mouseClick(m_form->BitBtn25, Qt::LeftButton);
    QCOMPARE(m_form->session().state().GeneratorCode, quint8(255 - position));
    QCOMPARE(m_form->session().state().PendingCommand, QByteArray("F"));
    QCOMPARE(m_form->StaticText2->text(), label);
}

void TestGenerators::frequencyLabelIgnoresLocale()
{
    // A locale with "," as decimal and "." as group separator must not leak into the label.
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    moveSlider(m_form->ScrollBar2, 127);
    const QString atSpanish = m_form->StaticText2->text();
    moveSlider(m_form->ScrollBar2, 1);
    const QString lowSpanish = m_form->StaticText2->text();
    QLocale::setDefault(QLocale::c());
    QCOMPARE(atSpanish, QStringLiteral(" 1.937"));
    QCOMPARE(lowSpanish, QStringLiteral(" 980"));
}

void TestGenerators::pwmSliderAndSend()
{
    QCOMPARE(m_form->StaticText1->text(), QStringLiteral("  0 %"));
    QCOMPARE(m_form->ScrollBar1->maximum(), 100);
    m_form->session().stateForTest().PendingCommand = "D";
    moveSlider(m_form->ScrollBar1, 37);
    QCOMPARE(m_form->StaticText1->text(), QStringLiteral("  37 %"));
    QCOMPARE(m_form->session().state().PendingCommand, QByteArray("D"));

    QTest::mouseClick(m_form->BitBtn23, Qt::LeftButton);
    QCOMPARE(m_form->session().state().PendingCommand, QByteArray("P"));
    // The duty is read from the slider when the loop sends it, so a later move still counts.
    moveSlider(m_form->ScrollBar1, 100);
    QCOMPARE(m_form->StaticText1->text(), QStringLiteral("  100 %"));
    QCOMPARE(m_form->session().pendingPwm(), 100);
    QCOMPARE(m_form->session().state().PendingCommand, QByteArray("P"));
}

void TestGenerators::resetChangesNothingOnScreen()
{
    m_form->TabbedNotebook1->setCurrentIndex(2);
    m_form->ShowDisplay(QStringLiteral("1.234"));
    m_form->session().stateForTest().PendingCommand = "D";
    const QString display = m_form->DisplayText();
    const QString unit = m_form->Edit3->text();
    const QString mode = m_form->StatusBar->panelText(2);
    const int beeps = ui::beepCount();

    QTest::mouseClick(m_form->BitBtn24, Qt::LeftButton);
    QCOMPARE(m_form->session().state().PendingCommand, QByteArray("R"));
    QCOMPARE(m_form->DisplayText(), display);
    QCOMPARE(m_form->Edit3->text(), unit);
    QCOMPARE(m_form->StatusBar->panelText(2), mode);
    QCOMPARE(ui::beepCount(), beeps);
    QCOMPARE(m_boxes, 0);
}

void TestGenerators::lcButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QByteArray>("letter");

    QTest::newRow("Calibrate") << "BitBtn30" << QByteArray("A");
    QTest::newRow("C meter") << "BitBtn31" << QByteArray("c");
    QTest::newRow("L meter") << "BitBtn32" << QByteArray("l");
}

void TestGenerators::lcButtons()
{
    QFETCH(QString, button);
    QFETCH(QByteArray, letter);

    m_form->TabbedNotebook1->setCurrentIndex(6);
    QCOMPARE(m_form->DisplayText(), QStringLiteral("L/C meter "));
    m_form->session().stateForTest().PendingCommand = "D";
    auto *b = m_form->findChild<QPushButton *>(button);
    QVERIFY(b);
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(m_form->session().state().PendingCommand, letter);
    QCOMPARE(m_form->DisplayText(), QStringLiteral("Calibrating..."));
    QCOMPARE(m_boxes, 0);
}

QTEST_MAIN(TestGenerators)
#include "tst_generators.moc"
