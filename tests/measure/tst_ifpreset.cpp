#include "measure/ifpreset.h"

#include <QTest>

class TstIfPreset : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void selectedText_data();
    void selectedText();
};

void TstIfPreset::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sign");
    QTest::addColumn<bool>("signFound");
    QTest::addColumn<QString>("digits");
    QTest::addColumn<bool>("hasDigits");
    QTest::addColumn<bool>("clamped");
    QTest::addColumn<qint32>("offsetHz");
    QTest::newRow("+10700") << "+10700  " << "+" << true << "10700" << true << false << 10700000;
    QTest::newRow("-455") << "-455    " << "-" << true << "455" << true << false << 455000;
    QTest::newRow("455 without sign -> +") << "455     " << "+" << false << "455" << true << false << 455000;
    QTest::newRow("+3000000 -> clamped") << "+3000000" << "+" << true << "3000000" << true << true << 2000000000;
    QTest::newRow("+2000000 is the limit") << "+2000000" << "+" << true << "2000000" << true << false
                                           << 2000000000;
    QTest::newRow("-1+2 -> last sign, digits 12") << "-1+2" << "+" << true << "12" << true << false << 12000;
    QTest::newRow("leading zeros") << " +00455 " << "+" << true << "00455" << true << false << 455000;
    // Guards an overflow of a digit string longer than the edit mask allows.
    QTest::newRow("20 digits -> clamped") << "-99999999999999999999" << "-" << true << "99999999999999999999"
                                          << true << true << 2000000000;
    QTest::newRow("empty -> no digits") << "" << "+" << false << "" << false << false << 0;
    QTest::newRow("blanks and sign -> no digits") << "  -     " << "-" << true << "" << false << false << 0;
    QTest::newRow("none checked: 0") << "0" << "+" << false << "0" << true << false << 0;
}

void TstIfPreset::parse()
{
    QFETCH(QString, text);
    QFETCH(QString, sign);
    QFETCH(bool, signFound);
    QFETCH(QString, digits);
    QFETCH(bool, hasDigits);
    QFETCH(bool, clamped);
    QFETCH(qint32, offsetHz);
    const measure::IfPresetParse p = measure::ParseIfPreset(text);
    QCOMPARE(p.sign, sign);
    QCOMPARE(p.signFound, signFound);
    QCOMPARE(p.digits, digits);
    QCOMPARE(p.hasDigits, hasDigits);
    QCOMPARE(p.clamped, clamped);
    QCOMPARE(p.offsetHz, offsetHz);
}

void TstIfPreset::selectedText_data()
{
    using Checks = std::array<bool, 4>;
    QTest::addColumn<Checks>("checked");
    QTest::addColumn<QString>("text");
    QTest::newRow("none checked -> 0") << Checks {false, false, false, false} << "0";
    QTest::newRow("first") << Checks {true, false, false, false} << "+455    ";
    QTest::newRow("fourth") << Checks {false, false, false, true} << "-10700  ";
    QTest::newRow("two checked -> last wins") << Checks {false, true, true, false} << "+10700  ";
}

void TstIfPreset::selectedText()
{
    using Checks = std::array<bool, 4>;
    QFETCH(Checks, checked);
    QFETCH(QString, text);
    const std::array<QString, 4> edits {QStringLiteral("+455    "), QStringLiteral("-455    "),
                                        QStringLiteral("+10700  "), QStringLiteral("-10700  ")};
    QCOMPARE(measure::SelectedPresetText(edits, checked), text);
}

QTEST_GUILESS_MAIN(TstIfPreset)
#include "tst_ifpreset.moc"
