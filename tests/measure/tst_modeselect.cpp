#include "measure/modeselect.h"

#include <QTest>

using measure::ResolutionPress;

class TstModeSelect : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void modeCodeTables();
    void modeName_data();
    void modeName();
    void modeCodeAfterPage_data();
    void modeCodeAfterPage();
    void pageView_data();
    void pageView();
    void resolutionPress_data();
    void resolutionPress();
};

void TstModeSelect::modeName_data()
{
    QTest::addColumn<int>("modeByte");
    QTest::addColumn<int>("reduced");
    QTest::addColumn<QString>("name");
    QTest::newRow("1") << 1 << 1 << QStringLiteral("Frecuencímetro");
    QTest::newRow("2") << 2 << 2 << QStringLiteral("Periodo");
    QTest::newRow("4") << 4 << 4 << QStringLiteral("Contador");
    QTest::newRow("8") << 8 << 8 << QStringLiteral("Tacómetro");
    QTest::newRow("16") << 16 << 16 << QStringLiteral("Generador de frecuencia");
    QTest::newRow("32") << 32 << 32 << QStringLiteral("Generador PWM");
    QTest::newRow("64") << 64 << 64 << QStringLiteral("L/C meter");
    QTest::newRow("128 is not reduced") << 128 << 128 << QStringLiteral("Analizador");
    QTest::newRow("129 -> 1") << 129 << 1 << QStringLiteral("Frecuencímetro");
    QTest::newRow("3 -> no name") << 3 << 3 << QString();
    QTest::newRow("0 -> no name") << 0 << 0 << QString();
}

void TstModeSelect::modeName()
{
    QFETCH(int, modeByte);
    QFETCH(int, reduced);
    QFETCH(QString, name);
    QCOMPARE(measure::ReduceModeCode(modeByte), reduced);
    QCOMPARE(measure::ModeName(reduced), name);
}

void TstModeSelect::modeCodeAfterPage_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("code");
    QTest::newRow("page 0") << 0 << 64 << 1;
    QTest::newRow("page 6") << 6 << 1 << 64;
    QTest::newRow("page 7") << 7 << 1 << 128;
    QTest::newRow("page 8 keeps the mode") << 8 << 4 << 4;
}

void TstModeSelect::modeCodeAfterPage()
{
    QFETCH(int, page);
    QFETCH(int, current);
    QFETCH(int, code);
    QCOMPARE(measure::ModeCodeAfterPage(page, current), code);
}

void TstModeSelect::pageView_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("display");
    QTest::addColumn<bool>("plot");
    QTest::addColumn<bool>("scroll");
    QTest::addColumn<bool>("logButton");
    QTest::addColumn<bool>("inputs");
    QTest::addColumn<QString>("displayText");
    QTest::addColumn<QString>("unitText");
    const QString dashes = QStringLiteral("- - - -  ");
    for (int page : {0, 3})
        QTest::addRow("page %d: measuring", page) << page << true << false << false << true << true << dashes << QString();
    for (int page : {4, 5, 8})
        QTest::addRow("page %d: no log, inputs off", page)
            << page << true << false << false << false << false << dashes << QString();
    QTest::newRow("page 6: L/C meter text") << 6 << true << false << false << false << false
                                           << QStringLiteral("L/C meter ") << QString();
    QTest::newRow("page 7: plot") << 7 << false << true << true << false << false << dashes
                                  << QStringLiteral("   microSeg.");
}

void TstModeSelect::pageView()
{
    QFETCH(int, page);
    QFETCH(bool, display);
    QFETCH(bool, plot);
    QFETCH(bool, scroll);
    QFETCH(bool, logButton);
    QFETCH(bool, inputs);
    QFETCH(QString, displayText);
    QFETCH(QString, unitText);
    const measure::PageView v = measure::PageViewFor(page);
    QCOMPARE(v.displayShown, display);
    QCOMPARE(v.plotShown, plot);
    QCOMPARE(v.scrollShown, scroll);
    QCOMPARE(v.logButtonShown, logButton);
    QCOMPARE(v.inputsEnabled, inputs);
    QCOMPARE(v.displayText, displayText);
    QCOMPARE(v.unitText, unitText);
}

void TstModeSelect::resolutionPress_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("input");
    QTest::addColumn<int>("button");
    QTest::addColumn<ResolutionPress>("decision");
    QTest::newRow("10 Hz in frequency mode") << 1 << 2 << 2 << ResolutionPress::Accept;
    QTest::newRow("1 Hz on 0-50 MHz input") << 1 << 2 << 1 << ResolutionPress::Accept;
    QTest::newRow("1 Hz before any input (0)") << 1 << 0 << 1 << ResolutionPress::Accept;
    QTest::newRow("1 Hz with prescaler: silent") << 1 << 1 << 1 << ResolutionPress::Ignore;
    QTest::newRow("10 Hz with prescaler accepted") << 1 << 1 << 2 << ResolutionPress::Accept;
    QTest::newRow("1 KHz with prescaler accepted") << 1 << 1 << 8 << ResolutionPress::Accept;
    QTest::newRow("100 Hz in period mode: beep") << 2 << 1 << 4 << ResolutionPress::Beep;
    QTest::newRow("1 KHz in counter mode: beep") << 4 << 2 << 8 << ResolutionPress::Beep;
}

void TstModeSelect::resolutionPress()
{
    QFETCH(int, mode);
    QFETCH(int, input);
    QFETCH(int, button);
    QFETCH(ResolutionPress, decision);
    QCOMPARE(measure::DecideResolutionPress(mode, input, button), decision);
}

void TstModeSelect::modeCodeTables()
{
    for (int page = 0; page < 8; ++page) {
        QCOMPARE(measure::ModeCodeOfPage(page), 1 << page);
        QCOMPARE(measure::PageOfModeCode(1 << page), page);
    }
    for (int code : {0, 3, 129, 256, -1})
        QCOMPARE(measure::PageOfModeCode(code), -1);
    for (int page : {-1, 8, 9})
        QCOMPARE(measure::ModeCodeOfPage(page), 0);
}

QTEST_GUILESS_MAIN(TstModeSelect)
#include "tst_modeselect.moc"
