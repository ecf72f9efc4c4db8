#include "analyser/view/tiempos.h"
#include "app/colors.h"
#include "app/confpuerto.h"
#include "app/formconex.h"
#include "app/mainform.h"
#include "app/settingsfile.h"
#include "link/portnames.h"
#include "measure/view/conffi.h"
#include "measure/view/formlog.h"
#include "tests/common/boxrecorder.h"
#include "tests/common/testsupport.h"
#include "widgets/fonts.h"
#include "widgets/led.h"
#include "widgets/messages.h"
#include "widgets/spinbutton.h"
#include "widgets/statusbar.h"

#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMutex>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>
#include <QToolButton>

#include <deque>
#include <memory>
#include <optional>

namespace {

constexpr quint32 Black = 0;
constexpr quint32 Red = 0x0000FF;
constexpr quint32 Lime = 65280;
constexpr quint32 Blue = 0xFF0000;
constexpr quint32 Yellow = 0x00FFFF;

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void colourDialogPreselectsLastAccepted();
    void colourCancelChangesNothing();
    void botonesRecoloursNothingMarked();
    void realColourDialogAcceptAndReject();
    void toolkitTextsAreSpanish_data();
    void toolkitTextsAreSpanish();

    void dialogToggles_data();
    void dialogToggles();

    void formCreateDefaultsWithoutFile();
    void formCreateFromFile();
    void formCloseWritesElevenLines();
    void formCloseSavesUnacceptedEdits();
    void failedWriteWarnsAndStillCloses();
    void closingMainWindowHidesTheOthers();
    void quitButtonCloses();
    void hiddenWindowsAfterFirstPaint();
    void inputBeforeFirstPaintMakesThemFirst_data();
    void inputBeforeFirstPaintMakesThemFirst();
    void earlyPortProbeForTheSameFolder_data();
    void earlyPortProbeForTheSameFolder();

    void ifDialogKeysAndNoneChecked();
    void portDialogKeys();
    void spinButtonSignals();

private:
    // The picker answers from the script and records what it was opened with.
    void scriptPicker();
    void makeForm();
    QStringList settingsLines() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_oldDir;
    std::unique_ptr<TMainForm> m_form;
    std::deque<std::optional<QColor>> m_answers;
    QList<QColor> m_openedWith;
    QList<RecordedBox> m_boxes;
};

void TestMainWindow::initTestCase()
{
    testsupport::quietOffscreenPlatformNotes();
    ui::InstallFontSubstitutes();
    InitialiseApplication();
    m_oldDir = QDir::currentPath();
}

void TestMainWindow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
    m_boxes.clear();
    m_answers.clear();
    m_openedWith.clear();
    RecordBoxes(m_boxes);
}

void TestMainWindow::cleanup()
{
    m_form.reset();
    StopRecordingBoxes();
    QDir::setCurrent(m_oldDir);
    m_dir.reset();
}

void TestMainWindow::makeForm()
{
    m_form = CreateApplicationWindows();
    QVERIFY(m_form);
    // Only what the test does afterwards counts, not start-up notices such as the port probe's.
    m_boxes.clear();
}

void TestMainWindow::scriptPicker()
{
    m_form->colorPicker = [this](QColor initial) -> std::optional<QColor> {
        m_openedWith.append(initial);
        if (m_answers.empty())
            return std::nullopt;
        const std::optional<QColor> answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    };
}

QStringList TestMainWindow::settingsLines() const
{
    QFile f(QDir::current().filePath(QStringLiteral("Frecs1.cfg")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    if (!bytes.endsWith("\r\n"))
        return {QStringLiteral("<no CR LF at end>")};
    QStringList lines = QString::fromLatin1(bytes).split(QStringLiteral("\r\n"));
    lines.removeLast();
    return lines;
}

void TestMainWindow::colourDialogPreselectsLastAccepted()
{
    makeForm();
    scriptPicker();
    m_answers = {ColorFromBgr(Red), ColorFromBgr(Yellow)};

    QTest::mouseClick(m_form->BitBtn8, Qt::LeftButton); // "Números": red
    QCOMPARE(m_form->DigitColor, Red);
    QCOMPARE(m_form->RichEdit1->palette().color(QPalette::Text), ColorFromBgr(Red));
    QCOMPARE(m_form->Edit3->palette().color(QPalette::Text), ColorFromBgr(Red));
    QCOMPARE(m_form->DisplayColor, Blue);

    QTest::mouseClick(m_form->BitBtn7, Qt::LeftButton); // "Display": yellow
    QCOMPARE(m_form->DisplayColor, Yellow);
    QCOMPARE(m_form->RichEdit1->palette().color(QPalette::Base), ColorFromBgr(Yellow));
    QCOMPARE(m_form->Edit3->palette().color(QPalette::Base), ColorFromBgr(Yellow));
    QCOMPARE(m_form->DigitColor, Red);

    QTest::mouseClick(m_form->BitBtn9, Qt::LeftButton); // cancelled

    // Black before the first acceptance, then the last accepted colour, whatever the target.
    QCOMPARE(m_openedWith, (QList<QColor> {ColorFromBgr(Black), ColorFromBgr(Red),
                                           ColorFromBgr(Yellow)}));
}

void TestMainWindow::colourCancelChangesNothing()
{
    makeForm();
    scriptPicker();
    m_answers = {ColorFromBgr(Red), std::nullopt, std::nullopt, std::nullopt};
    QTest::mouseClick(m_form->BitBtn8, Qt::LeftButton);
    for (QPushButton *b : {m_form->BitBtn7, m_form->BitBtn8, m_form->BitBtn9})
        QTest::mouseClick(b, Qt::LeftButton);

    QCOMPARE(m_form->DisplayColor, Blue);
    QCOMPARE(m_form->DigitColor, Red);
    QCOMPARE(m_form->HighlightColor, Lime);
    QCOMPARE(m_form->RichEdit1->palette().color(QPalette::Base), ColorFromBgr(Blue));
    // A cancelled dialog does not become the next preselection.
    QCOMPARE(m_form->ColorDialogColor, Red);
    QCOMPARE(m_openedWith.last(), ColorFromBgr(Red));
}

void TestMainWindow::botonesRecoloursNothingMarked()
{
    makeForm();
    scriptPicker();
    QTest::mouseClick(m_form->BitBtn6, Qt::LeftButton); // marked in lime
    QCOMPARE(TMainForm::ButtonMark(m_form->BitBtn6), Lime);

    m_answers = {ColorFromBgr(Red)};
    QTest::mouseClick(m_form->BitBtn9, Qt::LeftButton);
    QCOMPARE(m_form->HighlightColor, Red);
    QCOMPARE(TMainForm::ButtonMark(m_form->BitBtn6), Lime);
    QCOMPARE(m_form->RichEdit1->palette().color(QPalette::Base), ColorFromBgr(Blue));

    // The next marking uses the new colour.
    QTest::mouseClick(m_form->BitBtn5, Qt::LeftButton);
    QCOMPARE(TMainForm::ButtonMark(m_form->BitBtn5), Red);
    QCOMPARE(m_form->BitBtn5->palette().color(QPalette::ButtonText), ColorFromBgr(Red));
}

void TestMainWindow::realColourDialogAcceptAndReject()
{
    makeForm();
    QList<QColor> shownWith;
    // Answers the modal dialog as soon as it is up: first accept red, then reject green.
    const auto answer = [&](bool accept, QColor pick) {
        auto *timer = new QTimer(this);
        timer->setInterval(10);
        connect(timer, &QTimer::timeout, this, [=, &shownWith] {
            auto *dlg = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
            if (!dlg || !dlg->isVisible())
                return;
            timer->stop();
            timer->deleteLater();
            shownWith.append(dlg->currentColor());
            dlg->setCurrentColor(pick);
            if (accept)
                dlg->accept();
            else
                dlg->reject();
        });
        timer->start();
    };

    answer(true, ColorFromBgr(Red));
    m_form->BitBtn7Click();
    QCOMPARE(m_form->DisplayColor, Red);

    answer(false, ColorFromBgr(Lime));
    m_form->BitBtn7Click();
    QCOMPARE(m_form->DisplayColor, Red);

    QCOMPARE(shownWith, (QList<QColor> {ColorFromBgr(Black), ColorFromBgr(Red)}));
    QVERIFY(!m_form->colorDialog()->isVisible());
}

void TestMainWindow::toolkitTextsAreSpanish_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("expected");
    QTest::newRow("colour dialog title") << "colour" << "Selecciona color";
    QTest::newRow("colour dialog OK") << "colour" << "Aceptar";
    QTest::newRow("colour dialog Cancel") << "colour" << "Cancelar";
    QTest::newRow("colour dialog basic colours") << "colour" << "Colores &básicos";
    QTest::newRow("edit menu Copy") << "menu" << "&Copiar\tControl+C";
    QTest::newRow("edit menu Select all") << "menu" << "Seleccionar todo\tControl+A";
    QTest::newRow("file dialog folder") << "file" << "Ver en:";
    QTest::newRow("file dialog Open") << "file" << "&Abrir";
}

void TestMainWindow::toolkitTextsAreSpanish()
{
    QFETCH(QString, where);
    QFETCH(QString, expected);
    makeForm();
    QStringList texts;
    const auto collect = [&texts](QWidget *w) {
        texts << w->windowTitle();
        for (const QPushButton *b : w->findChildren<QPushButton *>())
            texts << b->text();
        for (const QLabel *l : w->findChildren<QLabel *>())
            texts << l->text();
    };
    if (where == QLatin1String("colour")) {
        m_form->colorDialog()->show();
        collect(m_form->colorDialog());
        m_form->colorDialog()->hide();
    } else if (where == QLatin1String("menu")) {
        const std::unique_ptr<QMenu> menu(m_form->Conf_Puerto->Edit1->createStandardContextMenu());
        for (const QAction *a : menu->actions())
            texts << a->text();
    } else {
        QFileDialog dialog(m_form.get());
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.show();
        collect(&dialog);
    }
    QVERIFY2(texts.contains(expected), qPrintable(texts.join(QLatin1String(" | "))));
}

void TestMainWindow::dialogToggles_data()
{
    QTest::addColumn<bool>("port");
    QTest::newRow("Config. puerto") << true;
    QTest::newRow("Config. F.I.") << false;
}

void TestMainWindow::dialogToggles()
{
    QFETCH(bool, port);
    makeForm();
    QPushButton *button = port ? m_form->BitBtn5 : m_form->BitBtn6;
    QWidget *dialog = port ? static_cast<QWidget *>(m_form->Conf_Puerto.get())
                           : static_cast<QWidget *>(m_form->Conf_FI.get());
    const QPointer<QWidget> guard(dialog);
    QCOMPARE(TMainForm::ButtonMark(button), Black);

    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(dialog->isVisible());
    QCOMPARE(TMainForm::ButtonMark(button), Lime);

    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(TMainForm::ButtonMark(button), Black);

    // The close box hides the dialog but leaves the mark; the next press shows it again.
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(dialog->close());
    QVERIFY(guard);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(TMainForm::ButtonMark(button), Lime);
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(dialog->isVisible());
    QCOMPARE(TMainForm::ButtonMark(button), Lime);
    QCOMPARE(dialog->pos(), port ? QPoint(272, 200) : QPoint(652, 135));
}

void TestMainWindow::formCreateDefaultsWithoutFile()
{
    makeForm();
    TMainForm &f = *m_form;
    QCOMPARE(f.session().state().PortNumber, 1);
    QCOMPARE(f.PortName, QStringLiteral("COM1"));
    QCOMPARE(f.StatusBar->panelText(0), QStringLiteral("COM1"));
    QCOMPARE(f.StatusBar->panelText(1), QStringLiteral("Desconectado"));
    QCOMPARE(f.LEDLabel1->caption(), QStringLiteral(" COM1"));
    QCOMPARE(f.DisplayColor, Blue);
    QCOMPARE(f.DigitColor, Lime);
    QCOMPARE(f.HighlightColor, Lime);
    QCOMPARE(f.RichEdit1->palette().color(QPalette::Base), QColor(Qt::blue));
    QCOMPARE(f.RichEdit1->palette().color(QPalette::Text), QColor(Qt::green));
    QCOMPARE(f.Analyser->SamplePeriodUs, quint8(2));
    QCOMPARE(f.Analyser->Edit1->text(), QStringLiteral("2 µS"));
    QCOMPARE(f.Analyser->ZoomLevel, 1);
    QCOMPARE(f.Analyser->Edit2->text(), QStringLiteral("1"));
    QCOMPARE(f.session().state().GeneratorCode, quint8(255));
    QCOMPARE(f.Conf_FI->maskText(1), QStringLiteral("+455    "));
    QCOMPARE(f.Conf_FI->maskText(2), QStringLiteral("-455    "));
    QCOMPARE(f.Conf_FI->maskText(3), QStringLiteral("+10700  "));
    QCOMPARE(f.Conf_FI->maskText(4), QStringLiteral("-10700  "));
    QCOMPARE(f.Conf_FI->checkedIndex(), 1);
    QCOMPARE(f.Conf_Puerto->Edit1->text(), QStringLiteral("COM1"));
    // Nothing is written at start-up.
    QVERIFY(!QFile::exists(QStringLiteral("Frecs1.cfg")));
}

void TestMainWindow::formCreateFromFile()
{
    {
        QFile f(QStringLiteral("Frecs1.cfg"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("12\r\n+1-2\r\n-455\r\n 77\r\n-10700  \r\n\r\n"
                "255\r\n16776960\r\n65535\r\n300\r\n10\r\n");
    }
    makeForm();
    TMainForm &f = *m_form;
    QCOMPARE(f.PortName, QStringLiteral("COM12"));
    QCOMPARE(f.StatusBar->panelText(0), QStringLiteral("COM12"));
    QCOMPARE(f.LEDLabel1->caption(), QStringLiteral(" COM12"));
    QCOMPARE(f.Conf_Puerto->Edit1->text(), QStringLiteral("COM12"));
    QCOMPARE(f.RichEdit1->palette().color(QPalette::Base), QColor(Qt::red));
    QCOMPARE(f.RichEdit1->palette().color(QPalette::Text), QColor(Qt::cyan));
    QCOMPARE(f.Edit3->palette().color(QPalette::Base), QColor(Qt::red));
    QCOMPARE(f.HighlightColor, Yellow);
    QCOMPARE(f.Analyser->Edit1->text(), QStringLiteral("44 µS"));
    QCOMPARE(f.Analyser->Edit2->text(), QStringLiteral("10"));
    QCOMPARE(f.Conf_FI->maskText(1), QStringLiteral("+1-2    "));
    QCOMPARE(f.Conf_FI->maskText(4), QStringLiteral("-10700  "));
    // An empty index line checks no preset.
    QCOMPARE(f.Conf_FI->checkedIndex(), 0);
    for (int i = 1; i <= 4; ++i)
        QVERIFY(!f.Conf_FI->radioButton(i)->isChecked());
}

void TestMainWindow::formCloseWritesElevenLines()
{
    makeForm();
    scriptPicker();
    m_answers = {ColorFromBgr(Yellow)};
    m_form->BitBtn8Click();
    m_form->session().stateForTest().PortNumber = 7;
    m_form->Analyser->SamplePeriodUs = 64;
    m_form->Analyser->ZoomLevel = 4;
    m_form->show();
    QVERIFY(m_form->close());

    const QStringList lines = settingsLines();
    QCOMPARE(lines,
             (QStringList {"7", "+455    ", "-455    ", "+10700  ", "-10700  ", "1", "16711680",
                           "65535", "65280", "64", "4"}));
    QVERIFY(m_boxes.isEmpty());
}

// The program's start: the hidden windows come just after the main window's first paint, in
// their order, with the port probe's list; the message for no ports before the window shows.
void TestMainWindow::hiddenWindowsAfterFirstPaint()
{
    meterlink::SetPortProbe([](const QString &) { return QList<meterlink::ProbedPort> {}; });
    m_form = CreateApplicationWindows(QString(), HiddenWindows::AfterFirstPaint);
    QVERIFY(!m_form->FormConex && !m_form->tiempos);
    std::optional<bool> exposedAtBox;
    ui::setBoxHandler([&](ui::Box, const QString &text, const QString &) {
        QCOMPARE(text, QStringLiteral(" NO HAY PUERTOS DE COMUNICACIÓN DISPONIBLES"));
        QVERIFY(!exposedAtBox);
        exposedAtBox = m_form->windowHandle() && m_form->windowHandle()->isExposed();
    });
    m_form->show();
    meterlink::SetPortProbe({}); // the probe has run by now
    QCOMPARE(exposedAtBox, std::optional<bool>(false));
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QTRY_VERIFY(m_form->tiempos);
    for (QWidget *w : std::initializer_list<QWidget *> {m_form->FormConex.get(), m_form->FormLog.get(),
                                                        m_form->Conf_FI.get(), m_form->Conf_Puerto.get(),
                                                        m_form->tiempos.get()})
        QVERIFY2(w && !w->isVisible(), w ? qPrintable(w->windowTitle()) : "missing");
    QCOMPARE(m_form->Conf_FI->maskText(1), QStringLiteral("+455    "));
    QCOMPARE(m_form->Conf_Puerto->Edit1->text(), QStringLiteral("COM1"));
    QCOMPARE(m_form->Conf_Puerto->ListBox1->count(), 0);
    QCOMPARE(exposedAtBox, std::optional<bool>(false));
    RecordBoxes(m_boxes);
    // The buttons are wired to their windows.
    m_form->BitBtn28->click();
    QVERIFY(m_form->FormLog->isVisible());
}

// Input that comes before the first paint finds every window made and its handler wired; a
// close writes the settings from the IF dialog.
void TestMainWindow::inputBeforeFirstPaintMakesThemFirst_data()
{
    QTest::addColumn<QString>("input");
    QTest::newRow("mouse click on \"Log.\"") << "mouse";
    QTest::newRow("key press") << "key";
    QTest::newRow("close") << "close";
}

void TestMainWindow::inputBeforeFirstPaintMakesThemFirst()
{
    QFETCH(QString, input);
    m_form = CreateApplicationWindows(QString(), HiddenWindows::AfterFirstPaint);
    QVERIFY(!m_form->FormLog);
    if (input == QLatin1String("mouse")) {
        QTest::mouseClick(m_form->BitBtn28, Qt::LeftButton);
        QVERIFY(m_form->FormLog && m_form->FormLog->isVisible());
    } else if (input == QLatin1String("key")) {
        QTest::keyClick(m_form.get(), Qt::Key_Tab);
        QVERIFY(m_form->FormLog && m_form->tiempos);
    } else {
        QVERIFY(m_form->close());
        QCOMPARE(settingsLines().value(1), QStringLiteral("+455    "));
    }
    QVERIFY(m_form->Conf_Puerto);
}

// A probe begun before the windows is taken by the main window of its folder, and only by it.
void TestMainWindow::earlyPortProbeForTheSameFolder_data()
{
    QTest::addColumn<bool>("sameFolder");
    QTest::newRow("same folder: probed once") << true;
    QTest::newRow("other folder: probed again") << false;
}

void TestMainWindow::earlyPortProbeForTheSameFolder()
{
    QFETCH(bool, sameFolder);
    QTemporaryDir other;
    QVERIFY(other.isValid());
    QMutex mutex;
    QStringList probed;
    meterlink::SetPortProbe([&](const QString &folder) {
        const QMutexLocker lock(&mutex);
        probed << folder;
        return QList<meterlink::ProbedPort> {{QStringLiteral("COM%1").arg(probed.size()), folder}};
    });
    StartPortProbe(sameFolder ? m_dir->path() : other.path());
    m_form = CreateApplicationWindows(m_dir->path());
    meterlink::SetPortProbe({});
    const QStringList expected = sameFolder ? QStringList {m_dir->path()} : QStringList {other.path(), m_dir->path()};
    QCOMPARE(probed, expected);
    QCOMPARE(m_form->Conf_Puerto->ListBox1->count(), 1);
    QCOMPARE(m_form->Conf_Puerto->ListBox1->item(0)->toolTip(), m_dir->path());
}

void TestMainWindow::formCloseSavesUnacceptedEdits()
{
    makeForm();
    TConf_FI *fi = m_form->Conf_FI.get();
    fi->MaskEdit2->clear();
    fi->MaskEdit2->setCursorPosition(0);
    QTest::keyClicks(fi->MaskEdit2, QStringLiteral("-3000000"));
    fi->setCheckedIndex(0);
    QVERIFY(m_form->close());

    const QStringList lines = settingsLines();
    QCOMPARE(lines.size(), 11);
    QCOMPARE(lines[2], QStringLiteral("-3000000"));
    // With no preset selected, line 6 is empty and the later lines keep their places.
    QCOMPARE(lines[5], QString());
    QCOMPARE(lines[6], QStringLiteral("16711680"));
    QCOMPARE(lines[10], QStringLiteral("1"));

    // Read back: still none selected, the typed preset in its edit.
    m_form.reset();
    makeForm();
    QCOMPARE(m_form->Conf_FI->checkedIndex(), 0);
    QCOMPARE(m_form->Conf_FI->maskText(2), QStringLiteral("-3000000"));
}

void TestMainWindow::failedWriteWarnsAndStillCloses()
{
    // A directory in the file's place: no process, not even root's, can write the file.
    QVERIFY(QDir().mkdir(QStringLiteral("Frecs1.cfg")));
    makeForm();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    const int beeps = ui::beepCount();
    QVERIFY(m_form->close());
    QVERIFY(!m_form->isVisible());
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].kind, ui::Box::Warning);
    QVERIFY2(m_boxes[0].text.contains(QStringLiteral("Frecs1.cfg")), qPrintable(m_boxes[0].text));
    QVERIFY(!m_boxes[0].detail.isEmpty());
    QCOMPARE(ui::beepCount(), beeps + 1);
}

void TestMainWindow::closingMainWindowHidesTheOthers()
{
    // A secondary window left open must not keep the program running after the main window.
    makeForm();
    m_form->show();
    m_form->FormLog->show();
    m_form->BitBtn5Click();
    QVERIFY(m_form->Conf_Puerto->isVisible());
    QVERIFY(m_form->close());
    QVERIFY(!m_form->FormLog->isVisible());
    QVERIFY(!m_form->Conf_Puerto->isVisible());
}

void TestMainWindow::quitButtonCloses()
{
    makeForm();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    m_form->QuitBtnClick();
    QVERIFY(!m_form->isVisible());
    QCOMPARE(settingsLines().size(), 11);
}

void TestMainWindow::ifDialogKeysAndNoneChecked()
{
    makeForm();
    TConf_FI *fi = m_form->Conf_FI.get();
    QSignalSpy cancel(fi->BitBtn2, &QPushButton::clicked);
    QSignalSpy accept(fi->BitBtn1, &QPushButton::clicked);
    QVERIFY(cancel.isValid() && accept.isValid());
    fi->show();
    QVERIFY(QTest::qWaitForWindowExposed(fi));
    fi->MaskEdit1->setFocus();
    // "Cancelar" is the default and the cancel button: Enter and Esc both press it.
    QTest::keyClick(fi->MaskEdit1, Qt::Key_Return);
    QTest::keyClick(fi->MaskEdit1, Qt::Key_Escape);
    QCOMPARE(cancel.count(), 2);
    QCOMPARE(accept.count(), 0);

    fi->setCheckedIndex(3);
    QCOMPARE(fi->checkedIndex(), 3);
    fi->setCheckedIndex(0);
    QCOMPARE(fi->checkedIndex(), 0);
    // Still one group: checking one unchecks the other.
    fi->RadioButton2->setChecked(true);
    fi->RadioButton4->setChecked(true);
    QVERIFY(!fi->RadioButton2->isChecked());
    QCOMPARE(fi->checkedIndex(), 4);

    // Each place takes a digit or a sign, nothing else.
    fi->MaskEdit3->clear();
    fi->MaskEdit3->setCursorPosition(0);
    QTest::keyClicks(fi->MaskEdit3, QStringLiteral("a-1b2+"));
    QCOMPARE(fi->maskText(3), QStringLiteral("-12+    "));
}

void TestMainWindow::portDialogKeys()
{
    makeForm();
    TConf_Puerto *dlg = m_form->Conf_Puerto.get();
    QSignalSpy accept(dlg->BitBtn1, &QPushButton::clicked);
    QSignalSpy cancel(dlg->BitBtn2, &QPushButton::clicked);
    QVERIFY(accept.isValid() && cancel.isValid());
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg));
    dlg->Edit1->setFocus();
    QTest::keyClick(dlg->Edit1, Qt::Key_Return);
    QCOMPARE(accept.count(), 1);
    QTest::keyClick(dlg->Edit1, Qt::Key_Escape);
    QCOMPARE(cancel.count(), 1);
    QCOMPARE(accept.count(), 1);
}

void TestMainWindow::spinButtonSignals()
{
    makeForm();
    TSpinButton *spin = m_form->Analyser->SpinButton2;
    QSignalSpy up(spin, &TSpinButton::UpClick);
    QSignalSpy down(spin, &TSpinButton::DownClick);
    QVERIFY(up.isValid() && down.isValid());
    QVERIFY(spin->upButton()->geometry().bottom() < spin->downButton()->geometry().top());
    QTest::mouseClick(spin->upButton(), Qt::LeftButton);
    QTest::mouseClick(spin->downButton(), Qt::LeftButton);
    QTest::mouseClick(spin->downButton(), Qt::LeftButton);
    QCOMPARE(up.count(), 1);
    QCOMPARE(down.count(), 2);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
