#include "cli/mqttpublisher.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimeZone>

class TestReadingJson : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void json_data();
    void json();
};

void TestReadingJson::json_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("displayUnit");
    QTest::addColumn<QByteArray>("json");

    const QByteArray hora = "{\"hora\":\"2025-12-25T23:04:05.123+01:00\",";
    QTest::newRow("frequency")
        << 1 << "10700123" << "Hz" << "10,700123" << "MHz."
        << hora + "\"modo\":\"Frecuencímetro\",\"valor\":10700123,\"unidad\":\"Hz\",\"lectura\":\"10,700123\","
                  "\"unidad_lectura\":\"MHz.\"}";
    QTest::newRow("period keeps every digit")
        << 2 << "0.000000560" << "s" << "   560" << "nanoSeg."
        << hora + "\"modo\":\"Periodo\",\"valor\":0.000000560,\"unidad\":\"s\",\"lectura\":\"   560\","
                  "\"unidad_lectura\":\"nanoSeg.\"}";
    QTest::newRow("no value is null; quotes, backslash and micro sign")
        << 64 << "" << "" << "L = 1\"2\\ µH\t" << ""
        << hora + "\"modo\":\"L/C meter\",\"valor\":null,\"unidad\":\"\",\"lectura\":\"L = 1\\\"2\\\\ µH\\t\","
                  "\"unidad_lectura\":\"\"}";
}

void TestReadingJson::json()
{
    QFETCH(int, mode);
    QFETCH(QString, value);
    QFETCH(QString, unit);
    QFETCH(QString, display);
    QFETCH(QString, displayUnit);
    QFETCH(QByteArray, json);
    measure::CsvReading r;
    r.time = QDateTime::fromMSecsSinceEpoch(1766700245123, QTimeZone(3600));
    r.modeCode = mode;
    r.si.text = value;
    r.si.value = value.toDouble();
    r.si.unit = unit;
    r.displayText = display;
    r.displayUnit = displayUnit;
    const QByteArray got = meterlog::ReadingJson(r);
    QCOMPARE(QString::fromUtf8(got), QString::fromUtf8(json));
    // And a JSON reader gets the texts back.
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(got, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(o.value(QStringLiteral("lectura")).toString(), display);
}

QTEST_GUILESS_MAIN(TestReadingJson)
#include "tst_readingjson.moc"
