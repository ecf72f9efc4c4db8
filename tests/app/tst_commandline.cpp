#include "app/commandline.h"
#include "app/mainform.h"
#include "link/portnames.h"
#include "tests/app/appsupport.h"
#include "widgets/messages.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Action = StartOptions::Action;

class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void parse_data();
    void parse();

    void userFolderFollowsXdg();
    void makeFolder();
    void makeFolderRefused_data();
    void makeFolderRefused();

    void settingsAndLinksInTheFolder();
};

void TestCommandLine::initTestCase()
{
    PrepareWindowTests();
    ui::setBoxHandler([](ui::Box, const QString &, const QString &) {});
}

void TestCommandLine::cleanupTestCase()
{
    ui::setBoxHandler(nullptr);
    FinishWindowTests();
}

void TestCommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("userFolder");

    const auto row = [](const char *tag, QStringList args, Action action, bool user) {
        args.prepend(QStringLiteral("frecuencimetro"));
        QTest::newRow(tag) << args << int(action) << user;
    };
    row("nothing: working directory", {}, Action::Run, false);
    row("--user-dir", {"--user-dir"}, Action::Run, true);
    row("-h", {"-h"}, Action::ShowHelp, false);
    row("--help wins over --user-dir", {"--user-dir", "--help"}, Action::ShowHelp, true);
    row("-v", {"-v"}, Action::ShowVersion, false);
    row("--version", {"--version"}, Action::ShowVersion, false);
    row("Qt's options are left to Qt", {"-platform", "offscreen", "-style=fusion", "-reverse", "--user-dir"},
        Action::Run, true);
    row("unknown option", {"--user-folder"}, Action::Fail, false);
    row("a value where none is taken", {"--user-dir=/tmp"}, Action::Fail, false);
    row("stray argument", {"Frecs1.cfg"}, Action::Fail, false);
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, action);
    QFETCH(bool, userFolder);
    const StartOptions o = ParseStartOptions(arguments);
    QCOMPARE(int(o.action), action);
    if (o.action == Action::Fail) {
        QVERIFY(!o.error.isEmpty());
        QVERIFY(!o.error.contains(QLatin1Char('\n')));
    } else {
        QCOMPARE(o.userSettingsFolder, userFolder);
    }
}

void TestCommandLine::userFolderFollowsXdg()
{
    const QByteArray oldXdg = qgetenv("XDG_CONFIG_HOME");
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("XDG_CONFIG_HOME", "/cfg/x");
    const QString withXdg = UserSettingsFolder();
    qunsetenv("XDG_CONFIG_HOME");
    qputenv("HOME", "/home/tecnico");
    const QString withoutXdg = UserSettingsFolder();
    qputenv("HOME", oldHome);
    if (oldXdg.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldXdg);
    QCOMPARE(withXdg, QStringLiteral("/cfg/x/frecuencimetro"));
    QCOMPARE(withoutXdg, QStringLiteral("/home/tecnico/.config/frecuencimetro"));
}

void TestCommandLine::makeFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("config/frecuencimetro"));
    QVERIFY(MakeSettingsFolder(folder).ok);
    QVERIFY(QFileInfo(folder).isDir());
    QVERIFY2(MakeSettingsFolder(folder).ok, "an existing folder is fine");
}

void TestCommandLine::makeFolderRefused_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("blocker");
    QTest::newRow("the folder is a file") << QStringLiteral("plain") << QStringLiteral("plain");
    QTest::newRow("a parent is a file") << QStringLiteral("plain/frecuencimetro") << QStringLiteral("plain");
    QTest::newRow("broken link") << QStringLiteral("dangling/frecuencimetro") << QStringLiteral("dangling");
}

void TestCommandLine::makeFolderRefused()
{
    QFETCH(QString, folder);
    QFETCH(QString, blocker);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile plain(dir.filePath(QStringLiteral("plain")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("missing")), dir.filePath(QStringLiteral("dangling"))));

    const fileio::WriteResult made = MakeSettingsFolder(dir.filePath(folder));
    QVERIFY(!made.ok);
    const QString &error = made.error;
    QVERIFY2(error.contains(dir.filePath(blocker)), qPrintable(error));
}

void TestCommandLine::settingsAndLinksInTheFolder()
{
    WorkingDir cwd;
    QVERIFY(cwd.enter());
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    {
        QFile f(folder.filePath(QStringLiteral("Frecs1.cfg")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("7\r\n+455\r\n-455\r\n+10700\r\n-10700\r\n1\r\n255\r\n65280\r\n65280\r\n2\r\n3\r\n");
    }
    QVERIFY(QFile(folder.filePath(QStringLiteral("COM7"))).open(QIODevice::WriteOnly));

    QString probedIn;
    meterlink::SetPortProbe([&probedIn](const QString &dir) {
        probedIn = dir;
        return QList<meterlink::ProbedPort> { { QStringLiteral("COM7"), QStringLiteral("test") } };
    });
    std::unique_ptr<TMainForm> form = CreateApplicationWindows(folder.path());
    QCOMPARE(form->PortName, QStringLiteral("COM7"));
    QCOMPARE(probedIn, folder.path());
    form->session().link().CommPortDriver.setPort(7);
    QVERIFY2(!form->session().link().CommPortDriver.open(), "a plain file is no serial port");
    QCOMPARE(form->session().link().CommPortDriver.device(), folder.filePath(QStringLiteral("COM7")));

    form->Analyser->ZoomLevel = 9;
    form->close();
    form.reset();
    PrepareWindowTests();
    QVERIFY(!QFile::exists(cwd.filePath(QStringLiteral("Frecs1.cfg"))));
    QFile written(folder.filePath(QStringLiteral("Frecs1.cfg")));
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = written.readAll().split('\n');
    QCOMPARE(lines.value(0), QByteArray("7\r"));
    QCOMPARE(lines.value(10), QByteArray("9\r"));
    cwd.leave();
}

QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
