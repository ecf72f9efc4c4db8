#include "link/portnames.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

// Port names, numbers and devices: pure functions, no port needed.
class TestPortNames : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // An empty file in the test's directory, standing in for a device or a COMn link.
    QString makeFile(const QString &name)
    {
        QFile file(m_dir.filePath(name));
        return file.open(QIODevice::WriteOnly) ? file.fileName() : QString();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void deviceNames_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("device");
        QTest::newRow("COM1 -> ttyS0") << 1 << "/dev/ttyS0";
        QTest::newRow("COM32 -> ttyS31") << 32 << "/dev/ttyS31";
        QTest::newRow("COM33 -> ttyUSB0") << 33 << "/dev/ttyUSB0";
        QTest::newRow("COM64 -> ttyUSB31") << 64 << "/dev/ttyUSB31";
        QTest::newRow("COM65 -> ttyACM0") << 65 << "/dev/ttyACM0";
        QTest::newRow("COM96 -> ttyACM31") << 96 << "/dev/ttyACM31";
        QTest::newRow("COM97 -> nothing") << 97 << "";
        QTest::newRow("COM0 -> nothing") << 0 << "";
    }
    void deviceNames()
    {
        QFETCH(int, port);
        QFETCH(QString, device);
        QTemporaryDir empty;
        QCOMPARE(meterlink::DeviceForPort(port, empty.path()), device);
    }

    void localLinkWinsOverTheStandardDevice()
    {
        const QString expected = makeFile(QStringLiteral("COM1"));
        QVERIFY(!expected.isEmpty());
        QCOMPARE(meterlink::DeviceForPort(1, m_dir.path()), expected);
    }

    void portNamesAndNumbers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("number");
        QTest::newRow("COM3") << "COM3" << 3;
        QTest::newRow("probe form of 12") << meterlink::ProbeNameForPort(12) << 12;
        QTest::newRow("three digits") << "\\\\.\\COM255" << 255;
        QTest::newRow("no digits") << "" << -1;
        QTest::newRow("letters only") << "COM" << -1;
    }
    void portNamesAndNumbers()
    {
        QFETCH(QString, name);
        QFETCH(int, number);
        QCOMPARE(meterlink::PortNumberFromName(name), number);
    }

    void probeNames()
    {
        QCOMPARE(meterlink::ProbeNameForPort(9), QStringLiteral("COM9"));
        QCOMPARE(meterlink::ProbeNameForPort(12), QStringLiteral("\\\\.\\COM12"));
    }

    void permissionFailureSaysHowToMendIt()
    {
        const QString device = makeFile(QStringLiteral("ttyUSB0"));
        QVERIFY(!device.isEmpty());
        const QString detail = meterlink::OpenFailureDetail(device, EACCES);
        QVERIFY(detail.contains(device));
        QVERIFY(detail.contains(QStringLiteral("usermod -aG")));
    }
};

QTEST_GUILESS_MAIN(TestPortNames)
#include "tst_portnames.moc"
