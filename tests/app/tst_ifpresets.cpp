// The IF presets dialog's buttons and the offset on/off button, on the offscreen main window.
#include "app/mainform.h"
#include "link/portnames.h"
#include "measure/view/conffi.h"
#include "tests/app/appsupport.h"
#include "tests/common/boxrecorder.h"
#include "tests/common/testsupport.h"
#include "widgets/led.h"
#include "widgets/messages.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString NoSign = QStringLiteral(" No se ha puesto signo a la Frecuencia Intermedia  ");
const QString TooHigh = QStringLiteral("El valor máximo de la F.I. debe ser de 2000000 KHz(2 GHz) ");
constexpr quint32 Black = 0;

} // namespace

class TestIfPresets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void acceptTakesSelectedPreset_data();
    void acceptTakesSelectedPreset();
    void presetWithoutDigitsChangesNothing_data();
    void presetWithoutDigitsChangesNothing();
    void cancelKeepsTypedTextOnly_data();
    void cancelKeepsTypedTextOnly();
    void onOffButtonTwice();
    void presetEditsTakeAsciiOnly_data();
    void presetEditsTakeAsciiOnly();
    void enterOnFocusedAceptarAccepts();

private:
    // Shows the dialog through "Config. F.I.", as the user does.
    void openDialog();
    QStringList boxTexts() const;

    WorkingDir m_work;
    std::unique_ptr<TMainForm> m_form;
    QList<RecordedBox> m_boxes;
};

void TestIfPresets::initTestCase()
{
    PrepareWindowTests();
}

void TestIfPresets::cleanupTestCase()
{
    FinishWindowTests();
}

void TestIfPresets::init()
{
    QVERIFY(m_work.enter());
    RecordBoxes(m_boxes);
    m_form = CreateApplicationWindows();
    QVERIFY(m_form);
    m_boxes.clear();
}

void TestIfPresets::cleanup()
{
    m_form.reset();
    StopRecordingBoxes();
    m_work.leave();
}

void TestIfPresets::openDialog()
{
    QTest::mouseClick(m_form->BitBtn6, Qt::LeftButton);
    QVERIFY(m_form->Conf_FI->isVisible());
    QCOMPARE(TMainForm::ButtonMark(m_form->BitBtn6), m_form->HighlightColor);
}

QStringList TestIfPresets::boxTexts() const
{
    QStringList out;
    for (const RecordedBox &b : m_boxes) {
        if (b.kind != ui::Box::Warning)
            out << QStringLiteral("not a warning: ") + b.text;
        else
            out << b.text;
    }
    return out;
}

void TestIfPresets::acceptTakesSelectedPreset_data()
{
    QTest::addColumn<int>("index"); // 0: none checked
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QString>("sign");
    QTest::addColumn<qint32>("offsetHz");
    QTest::addColumn<QStringList>("warnings");

    QTest::newRow("+10700 in preset 3") << 3 << "+10700" << "+" << 10700000 << QStringList();
    QTest::newRow("-455 in preset 2") << 2 << "-455" << "-" << 455000 << QStringList();
    QTest::newRow("455 without sign") << 1 << "455" << "+" << 455000 << QStringList {NoSign};
    QTest::newRow("+3000000 is limited") << 4 << "+3000000" << "+" << 2000000000
                                         << QStringList {TooHigh};
    QTest::newRow("99999999 unsigned and limited") << 4 << "99999999" << "+" << 2000000000
                                                   << QStringList {NoSign, TooHigh};
    QTest::newRow("-1+2: the last sign counts") << 1 << "-1+2" << "+" << 12000 << QStringList();
    QTest::newRow("+0010700 leading zeros") << 2 << "+0010700" << "+" << 10700000 << QStringList();
    QTest::newRow("none checked reads 0") << 0 << "-455" << "+" << 0 << QStringList {NoSign};
}

void TestIfPresets::acceptTakesSelectedPreset()
{
    QFETCH(int, index);
    QFETCH(QString, preset);
    QFETCH(QString, sign);
    QFETCH(qint32, offsetHz);
    QFETCH(QStringList, warnings);

    TConf_FI *fi = m_form->Conf_FI.get();
    fi->maskEdit(index == 0 ? 1 : index)->setText(preset);
    fi->setCheckedIndex(index);
    // A sign that is not the expected one, so that every row shows it being replaced.
    m_form->session().stateForTest().IfSign = sign == QStringLiteral("+") ? QStringLiteral("-") : QStringLiteral("+");
    m_form->session().stateForTest().IfOffsetHz = 1;
    m_form->session().stateForTest().IfApplied = true;
    m_form->session().stateForTest().PendingCommand = "D";
    m_form->session().stateForTest().RereadConfig = false;
    openDialog();
    const int beeps = ui::beepCount();

    QTest::mouseClick(fi->BitBtn1, Qt::LeftButton);
    QCOMPARE(boxTexts(), warnings);
    // Each warning beeps once before its box.
    QCOMPARE(ui::beepCount(), beeps + int(warnings.size()));
    QCOMPARE(m_form->session().state().IfSign, sign);
    QCOMPARE(m_form->session().state().IfOffsetHz, offsetHz);
    QCOMPARE(m_form->session().state().PendingCommand, QByteArray("V"));
    QVERIFY(m_form->session().state().RereadConfig);
    QVERIFY(!fi->isVisible());
    QCOMPARE(TMainForm::ButtonMark(m_form->BitBtn6), Black);
    // The dialog leaves the on/off state to the instrument's read-back.
    QVERIFY(m_form->session().state().IfApplied);
    QCOMPARE(fi->checkedIndex(), index);
}

void TestIfPresets::presetWithoutDigitsChangesNothing_data()
{
    QTest::addColumn<QString>("preset");
    QTest::newRow("sign only") << "+";
    QTest::newRow("blank") << "";
    QTest::newRow("signs only") << "-+-";
}

void TestIfPresets::presetWithoutDigitsChangesNothing()
{
    QFETCH(QString, preset);
    TConf_FI *fi = m_form->Conf_FI.get();
    fi->MaskEdit2->setText(preset);
    fi->setCheckedIndex(2);
    m_form->session().stateForTest().IfSign = QStringLiteral("+");
    m_form->session().stateForTest().IfOffsetHz = 455000;
    m_form->session().stateForTest().PendingCommand = "D";
    m_form->session().stateForTest().RereadConfig = false;
    openDialog();
    const int beeps = ui::beepCount();

    QTest::mouseClick(fi->BitBtn1, Qt::LeftButton);
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].kind, ui::Box::Warning);
    QCOMPARE(ui::beepCount(), beeps + 1);
    QCOMPARE(m_form->session().state().IfOffsetHz, 455000);
    QCOMPARE(m_form->session().state().IfSign, QStringLiteral("+"));
    QCOMPARE(m_form->session().state().PendingCommand, QByteArray("D"));
    QVERIFY(!m_form->session().state().RereadConfig);
    // The dialog stays up so that the preset can be mended.
    QVERIFY(fi->isVisible());
    QCOMPARE(TMainForm::ButtonMark(m_form->BitBtn6), m_form->HighlightColor);
}

void TestIfPresets::cancelKeepsTypedTextOnly_data()
{
    QTest::addColumn<int>("key"); // 0: click the button
    QTest::newRow("Cancelar clicked") << 0;
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("Esc") << int(Qt::Key_Escape);
}

void TestIfPresets::cancelKeepsTypedTextOnly()
{
    QFETCH(int, key);
    TConf_FI *fi = m_form->Conf_FI.get();
    openDialog();
    QVERIFY(QTest::qWaitForWindowExposed(fi));
    const int checked = fi->checkedIndex();
    fi->MaskEdit3->setFocus();
    fi->MaskEdit3->clear();
    fi->MaskEdit3->setCursorPosition(0);
    QTest::keyClicks(fi->MaskEdit3, QStringLiteral("-21400"));
    fi->RadioButton3->setChecked(true);
    m_form->session().stateForTest().IfSign = QStringLiteral("+");
    m_form->session().stateForTest().IfOffsetHz = 455000;
    m_form->session().stateForTest().PendingCommand = "D";
    m_form->session().stateForTest().RereadConfig = false;

    if (key == 0)
        QTest::mouseClick(fi->BitBtn2, Qt::LeftButton);
    else
        QTest::keyClick(fi->MaskEdit3, Qt::Key(key));
    QVERIFY(!fi->isVisible());
    QCOMPARE(TMainForm::ButtonMark(m_form->BitBtn6), Black);
    QCOMPARE(m_form->session().state().IfSign, QStringLiteral("+"));
    QCOMPARE(m_form->session().state().IfOffsetHz, 455000);
    QCOMPARE(m_form->session().state().PendingCommand, QByteArray("D"));
    QVERIFY(!m_form->session().state().RereadConfig);
    QVERIFY(m_boxes.isEmpty());
    // What was typed and checked stays in the dialog for the next opening and for the settings.
    QCOMPARE(fi->maskText(3), QStringLiteral("-21400  "));
    QCOMPARE(fi->checkedIndex(), 3);
    QVERIFY(checked != 3);
}

// Regression: superscript digits passed the mask and went into the settings file as 8-bit bytes.
void TestIfPresets::presetEditsTakeAsciiOnly_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ASCII digits and signs") << QStringLiteral("+12-90") << QStringLiteral("+12-90  ");
    QTest::newRow("superscripts") << QStringLiteral("1\u00B9\u00B2\u00B32") << QStringLiteral("12      ");
    QTest::newRow("Arabic-Indic digits") << QStringLiteral("\u0663\u06F45") << QStringLiteral("5       ");
    QTest::newRow("full-width digit") << QStringLiteral("\uFF157") << QStringLiteral("7       ");
    QTest::newRow("letters and signs of other kinds") << QStringLiteral("a\u2212\u00B14") << QStringLiteral("4       ");
}

void TestIfPresets::presetEditsTakeAsciiOnly()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    TConf_FI *fi = m_form->Conf_FI.get();
    openDialog();
    QVERIFY(QTest::qWaitForWindowExposed(fi));
    fi->MaskEdit2->setFocus();
    fi->MaskEdit2->clear();
    fi->MaskEdit2->setCursorPosition(0);
    for (const QChar c : typed)
        QTest::sendKeyEvent(QTest::Click, fi->MaskEdit2, Qt::Key_unknown, QString(c), Qt::NoModifier);
    QCOMPARE(fi->maskText(2), shown);
}

void TestIfPresets::onOffButtonTwice()
{
    QCOMPARE(m_form->BitBtn11->text(), QStringLiteral("Validar Offset"));
    QVERIFY(!m_form->session().state().IfApplied);
    QVERIFY(!m_form->LED1->lit());

    m_form->ShowDisplay(QStringLiteral("10,700 MHz"));
    m_form->session().stateForTest().PendingCommand = "D";
    QTest::mouseClick(m_form->BitBtn11, Qt::LeftButton);
    QVERIFY(m_form->session().state().IfApplied);
    QVERIFY(m_form->LED1->lit());
    QCOMPARE(m_form->BitBtn11->text(), QStringLiteral("Invalidar F.I."));
    QCOMPARE(m_form->session().state().PendingCommand, QByteArray("V"));
    QCOMPARE(m_form->DisplayText(), QStringLiteral("- - - -  "));

    m_form->ShowDisplay(QStringLiteral("10,700 MHz"));
    m_form->session().stateForTest().PendingCommand = "D";
    QTest::mouseClick(m_form->BitBtn11, Qt::LeftButton);
    QVERIFY(!m_form->session().state().IfApplied);
    QVERIFY(!m_form->LED1->lit());
    QCOMPARE(m_form->BitBtn11->text(), QStringLiteral("Validar F.I."));
    QCOMPARE(m_form->session().state().PendingCommand, QByteArray("V"));
    QCOMPARE(m_form->DisplayText(), QStringLiteral("- - - -  "));
    QVERIFY(m_boxes.isEmpty());
}

// Regression: Enter on a focused "Aceptar" pressed "Cancelar" and dropped the preset.
void TestIfPresets::enterOnFocusedAceptarAccepts()
{
    TConf_FI *fi = m_form->Conf_FI.get();
    openDialog();
    QVERIFY(QTest::qWaitForWindowExposed(fi));
    fi->MaskEdit3->setText(QStringLiteral("+10700"));
    fi->RadioButton3->setChecked(true);
    fi->BitBtn1->setFocus();
    QTest::keyClick(fi->BitBtn1, Qt::Key_Return);
    QVERIFY(!fi->isVisible());
    QCOMPARE(m_form->session().state().IfOffsetHz, 10700000);
    QCOMPARE(m_form->session().state().PendingCommand, QByteArray("V"));
}

QTEST_MAIN(TestIfPresets)
#include "tst_ifpresets.moc"
