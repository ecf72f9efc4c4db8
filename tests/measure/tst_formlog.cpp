#include "measure/formlog.h"
#include "widgets/fonts.h"


#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QScreen>
#include <QTest>
#include <QTextBlock>

class TstFormLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void layout();
    void numbersFromZero();
    void borrarRestartsNumbering();
    void line1001EmptiesLog();
    void followsNewestLine();
    void shownWhileAppendingLooksFresh_data();
    void shownWhileAppendingLooksFresh();
    void escapePressesCerrar();
    void closeBoxOnlyHides();
};

static QStringList lines(const TFormLog &log)
{
    const QString text = log.Memo1->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

void TstFormLog::initTestCase()
{
    InstallFontSubstitutes();
}

void TstFormLog::layout()
{
    TFormLog log;
    QCOMPARE(log.windowTitle(), QStringLiteral("Data Log"));
    QVERIFY(log.isWindow());
    QVERIFY(!(log.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(log.size(), QSize(182, 347));
    QCOMPARE(log.minimumSize(), log.maximumSize());
    QCOMPARE(log.Memo1->geometry(), QRect(6, 8, 171, 305));
    QVERIFY(log.Memo1->isReadOnly());
    QCOMPARE(log.Memo1->palette().color(QPalette::Base), QColor(Qt::yellow));
    QCOMPARE(log.BitBtn2->text(), QStringLiteral("Borrar"));
    QCOMPARE(log.BitBtn2->geometry(), QRect(18, 320, 60, 23));
    QCOMPARE(log.BitBtn1->text(), QStringLiteral("Cerrar"));
    QCOMPARE(log.BitBtn1->geometry(), QRect(106, 320, 60, 23));
}

void TstFormLog::numbersFromZero()
{
    TFormLog log;
    log.AppendLogLine(QStringLiteral("12,345"), QStringLiteral("KHz."));
    log.AppendLogLine(QStringLiteral("1.234.567"), QStringLiteral("Impulsos"));
    QCOMPARE(lines(log), QStringList({"0  12,345 KHz.", "1  1.234.567 Impulsos"}));
    QCOMPARE(log.lineCount(), 2);
}

void TstFormLog::borrarRestartsNumbering()
{
    TFormLog log;
    log.AppendLogLine(QStringLiteral("1"), QStringLiteral("Hz."));
    log.AppendLogLine(QStringLiteral("2"), QStringLiteral("Hz."));
    QTest::mouseClick(log.BitBtn2, Qt::LeftButton);
    QCOMPARE(log.lineCount(), 0);
    QVERIFY(log.Memo1->toPlainText().isEmpty());
    log.AppendLogLine(QStringLiteral("3"), QStringLiteral("Hz."));
    QCOMPARE(lines(log), QStringList({"0  3 Hz."}));
}

void TstFormLog::line1001EmptiesLog()
{
    TFormLog log;
    log.show();
    for (int i = 0; i < 1000; ++i)
        log.AppendLogLine(QString::number(i), QStringLiteral("Hz."));
    QCOMPARE(log.lineCount(), 1000);
    QCOMPARE(log.Memo1->document()->blockCount(), 1000);
    QCOMPARE(log.Memo1->document()->lastBlock().text(), QStringLiteral("999  999 Hz."));

    log.AppendLogLine(QStringLiteral("x"), QStringLiteral("Hz."));
    QCOMPARE(log.lineCount(), 0);
    QVERIFY(log.Memo1->toPlainText().isEmpty());

    log.AppendLogLine(QStringLiteral("y"), QStringLiteral("Hz."));
    QCOMPARE(lines(log), QStringList({"0  y Hz."}));
}

void TstFormLog::followsNewestLine()
{
    TFormLog log;
    log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&log));
    for (int i = 0; i < 100; ++i)
        log.AppendLogLine(QString::number(i), QStringLiteral("Hz."));
    QScrollBar *bar = log.Memo1->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    bar->setValue(0); // the user scrolled up; the next reading brings the view back down
    log.AppendLogLine(QStringLiteral("new"), QStringLiteral("Hz."));
    QCOMPARE(bar->value(), bar->maximum());
}

void TstFormLog::shownWhileAppendingLooksFresh_data()
{
    QTest::addColumn<int>("before");    // lines appended before the user scrolls up
    QTest::addColumn<bool>("scrollUp");
    QTest::addColumn<int>("after");

    QTest::newRow("a few lines, no scrolling") << 3 << false << 2;
    QTest::newRow("the view scrolls one line a reading") << 20 << false << 30;
    QTest::newRow("scrolled up, then a reading") << 40 << true << 1;
}

// Appending repaints only what changed in the box: what it shows must be what a first paint of
// the same lines shows.
void TstFormLog::shownWhileAppendingLooksFresh()
{
    QFETCH(int, before);
    QFETCH(bool, scrollUp);
    QFETCH(int, after);

    const auto shown = [](TFormLog &log) {
        return log.screen()->grabWindow(log.winId(), log.Memo1->x(), log.Memo1->y(), log.Memo1->width(),
                                        log.Memo1->height()).toImage();
    };
    TFormLog live;
    live.show();
    QVERIFY(QTest::qWaitForWindowExposed(&live));
    int i = 0;
    for (; i < before; ++i) {
        live.AppendLogLine(QString::number(i * 1111), QStringLiteral("Hz."));
        QTest::qWait(5);
    }
    if (scrollUp) {
        live.Memo1->verticalScrollBar()->setValue(live.Memo1->verticalScrollBar()->maximum() / 2);
        QTest::qWait(20);
    }
    for (int k = 0; k < after; ++k, ++i) {
        live.AppendLogLine(QString::number(i * 1111), QStringLiteral("Hz."));
        QTest::qWait(5);
    }
    QTest::qWait(30);

    TFormLog fresh;
    for (int k = 0; k < i; ++k)
        fresh.AppendLogLine(QString::number(k * 1111), QStringLiteral("Hz."));
    fresh.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fresh));
    QTest::qWait(30);
    QCOMPARE(shown(live), shown(fresh));
}

void TstFormLog::escapePressesCerrar()
{
    TFormLog log;
    log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&log));
    QSignalSpy clicked(log.BitBtn1, &QPushButton::clicked);
    QVERIFY(clicked.isValid());
    log.Memo1->setFocus();
    QTest::keyClick(log.Memo1, Qt::Key_Escape);
    QCOMPARE(clicked.count(), 1);
    QVERIFY(!log.isVisible());
}

void TstFormLog::closeBoxOnlyHides()
{
    TFormLog log;
    log.AppendLogLine(QStringLiteral("1"), QStringLiteral("Hz."));
    log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&log));
    QVERIFY(log.close() == false);
    QVERIFY(!log.isVisible());
    QCOMPARE(log.lineCount(), 1);
    log.AppendLogLine(QStringLiteral("2"), QStringLiteral("Hz."));
    log.show();
    QCOMPARE(lines(log), QStringList({"0  1 Hz.", "1  2 Hz."}));
}

QTEST_MAIN(TstFormLog)
#include "tst_formlog.moc"
