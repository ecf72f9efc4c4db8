// Saving the settings file and a capture file: what stands behind the chosen name, and a folder
// that takes no new files.
#include "analyser/capturefile.h"
#include "app/settingsfile.h"
#include "tests/app/appsupport.h"
#include "widgets/messages.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

enum class Writer { Settings, Capture };

fileio::WriteResult save(Writer writer, const QString &path)
{
    if (writer == Writer::Settings)
        return WriteSettingsFile(path, Settings());
    analyser::DurationArray d {};
    d[1] = 560;
    return analyser::WriteCaptureFile(path, d);
}

QByteArray contentsOf(Writer writer)
{
    analyser::DurationArray d {};
    d[1] = 560;
    return writer == Writer::Settings ? FormatSettingsFile(Settings()) : analyser::FormatCaptureFile(d);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// "link", "fifo", "chr", "dir", "file" or "none" for the node itself (links not followed).
QString nodeKind(const QString &path)
{
    struct stat st = {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("none");
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("link");
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("fifo");
    if (S_ISCHR(st.st_mode))
        return QStringLiteral("chr");
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("dir");
    return QStringLiteral("file");
}

// Root writes into any folder, so the folder test runs as "nobody" in a child process then.
fileio::WriteResult runUnprivileged(const std::function<fileio::WriteResult()> &work)
{
    if (::geteuid() != 0)
        return work();
    int fds[2];
    if (::pipe(fds) != 0)
        return {false, QStringLiteral("pipe failed")};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        const fileio::WriteResult o = work();
        const QByteArray error = o.error.toUtf8();
        [[maybe_unused]] const auto n = ::write(fds[1], error.constData(), size_t(error.size()));
        ::_exit(o.ok ? 0 : 1);
    }
    ::close(fds[1]);
    QByteArray error;
    char buffer[512];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        error.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1)
        return {false, QStringLiteral("the unprivileged child failed")};
    return {WEXITSTATUS(status) == 0, QString::fromUtf8(error)};
}

} // namespace

Q_DECLARE_METATYPE(Writer)

class TestFileSaving : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { PrepareWindowTests(); }
    void cleanupTestCase() { FinishWindowTests(); }

    void fileKinds_data();
    void fileKinds();
    void readOnlyFolder_data();
    void readOnlyFolder();
    void windowsReportRefusedSaves();
};

void TestFileSaving::fileKinds_data()
{
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("refusal"); // empty: the save goes ahead
    const QList<std::pair<QString, QString>> kinds {
        {QStringLiteral("new name"), QString()},
        {QStringLiteral("regular file"), QString()},
        {QStringLiteral("link to a regular file"), QString()},
        {QStringLiteral("link to nothing yet"), QString()},
        {QStringLiteral("FIFO"), QStringLiteral("es una tubería con nombre (FIFO), no un archivo normal")},
        {QStringLiteral("link to a FIFO"), QStringLiteral("que es una tubería con nombre (FIFO)")},
        {QStringLiteral("character device"), QStringLiteral("un dispositivo de caracteres, no un archivo normal")},
        {QStringLiteral("folder"), QStringLiteral("es una carpeta, no un archivo normal")},
    };
    for (const Writer w : {Writer::Settings, Writer::Capture}) {
        for (const auto &[kind, refusal] : kinds) {
            const QString tag = (w == Writer::Settings ? QStringLiteral("settings, ") : QStringLiteral("capture, "))
                + kind;
            QTest::newRow(qPrintable(tag)) << w << kind << refusal;
        }
    }
}

void TestFileSaving::fileKinds()
{
    QFETCH(Writer, writer);
    QFETCH(QString, kind);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("chosen"));
    const QString target = dir.filePath(QStringLiteral("target"));
    const QByteArray name8 = QFile::encodeName(name);
    const QByteArray target8 = QFile::encodeName(target);

    QString written = name; // where the contents must end up
    if (kind == QLatin1String("regular file")) {
        QVERIFY(writeFile(name, "old contents, longer than what replaces them\r\n"));
    } else if (kind == QLatin1String("link to a regular file")) {
        QVERIFY(writeFile(target, "old"));
        QCOMPARE(::symlink(target8.constData(), name8.constData()), 0);
        written = target;
    } else if (kind == QLatin1String("link to nothing yet")) {
        QCOMPARE(::symlink("target", name8.constData()), 0);
        written = target;
    } else if (kind == QLatin1String("FIFO")) {
        QCOMPARE(::mkfifo(name8.constData(), 0600), 0);
    } else if (kind == QLatin1String("link to a FIFO")) {
        QCOMPARE(::mkfifo(target8.constData(), 0600), 0);
        QCOMPARE(::symlink(target8.constData(), name8.constData()), 0);
    } else if (kind == QLatin1String("character device")) {
        // Root gets a node of its own (what /dev/null is), so a fault could only harm the copy;
        // anyone else may not replace /dev/null and is given a link to it.
        if (::geteuid() == 0) {
            if (::mknod(name8.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                QSKIP("this system makes no device nodes, not even for root");
        } else
            QCOMPARE(::symlink("/dev/null", name8.constData()), 0);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(name));
    }
    const QString nameKind = nodeKind(name);
    const QString targetKind = nodeKind(target);
    const QStringList entries = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);

    const fileio::WriteResult o = save(writer, name);

    if (refusal.isEmpty()) {
        QVERIFY2(o.ok, qPrintable(o.error));
        QVERIFY(o.error.isEmpty());
        QCOMPARE(readFile(written), contentsOf(writer));
        if (nameKind == QLatin1String("link"))
            QCOMPARE(nodeKind(name), QStringLiteral("link"));
    } else {
        QVERIFY(!o.ok);
        QVERIFY2(o.error.contains(refusal), qPrintable(o.error));
        QVERIFY2(o.error.contains(QStringLiteral("no se ha tocado")), qPrintable(o.error));
        QCOMPARE(nodeKind(name), nameKind);
        QCOMPARE(nodeKind(target), targetKind);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), entries);
    }
    // No temporary file is left beside the target.
    for (const QString &e : QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
        QVERIFY2(e == QLatin1String("chosen") || e == QLatin1String("target"), qPrintable(e));
}

void TestFileSaving::readOnlyFolder_data()
{
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<bool>("fileExists");
    QTest::newRow("settings, writable file: written in place") << Writer::Settings << true;
    QTest::newRow("settings, new name: refused") << Writer::Settings << false;
    QTest::newRow("capture, writable file: written in place") << Writer::Capture << true;
    QTest::newRow("capture, new name: refused") << Writer::Capture << false;
}

void TestFileSaving::readOnlyFolder()
{
    QFETCH(Writer, writer);
    QFETCH(bool, fileExists);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("ro"));
    QVERIFY(QDir().mkdir(folder));
    const QString path = folder + QStringLiteral("/Frecs1.cfg");
    if (fileExists)
        QVERIFY(writeFile(path, "old\r\n"));
    if (::geteuid() == 0) {
        // The child runs as nobody: it must reach the folder and own what is in it.
        QVERIFY(QFile::setPermissions(
            dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
        if (fileExists)
            QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    }
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));

    const fileio::WriteResult o = runUnprivileged([&] { return save(writer, path); });
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    if (fileExists) {
        QVERIFY2(o.ok, qPrintable(o.error));
        QCOMPARE(readFile(path), contentsOf(writer));
    } else {
        QVERIFY(!o.ok);
        QVERIFY2(o.error.contains(QStringLiteral("Permiso denegado")), qPrintable(o.error));
        QVERIFY(!QFile::exists(path));
    }
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             fileExists ? QStringList {QStringLiteral("Frecs1.cfg")} : QStringList());
}

// Both windows' saves say they failed with their own message and the reason, and nothing else.
void TestFileSaving::windowsReportRefusedSaves()
{
    WorkingDir wd;
    QVERIFY(wd.enter());
    QList<std::pair<QString, QString>> boxes;
    ui::setBoxHandler([&boxes](ui::Box, const QString &text, const QString &detail) { boxes.append({text, detail}); });
    const QByteArray fifo = QFile::encodeName(wd.filePath(QStringLiteral("capture.txt")));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    QCOMPARE(::mkfifo("Frecs1.cfg", 0600), 0);
    {
        std::unique_ptr<TMainForm> form = CreateApplicationWindows();
        boxes.clear();
        form->Analyser->fileChooser = [&fifo](bool) { return QFile::decodeName(fifo); };
        form->Analyser->BitBtn26Click();
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].first.startsWith(QStringLiteral("No se han podido salvar los datos en ")),
                 qPrintable(boxes[0].first));
        QVERIFY2(boxes[0].second.contains(QStringLiteral("tubería con nombre")), qPrintable(boxes[0].second));

        boxes.clear();
        form->close();
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].first.startsWith(QStringLiteral("No se ha podido guardar la configuración")),
                 qPrintable(boxes[0].first));
        QVERIFY2(boxes[0].second.contains(QStringLiteral("tubería con nombre")), qPrintable(boxes[0].second));
    }
    QCOMPARE(nodeKind(QStringLiteral("Frecs1.cfg")), QStringLiteral("fifo"));
    QCOMPARE(nodeKind(QFile::decodeName(fifo)), QStringLiteral("fifo"));
    ui::setBoxHandler({});
    wd.leave();
}

QTEST_MAIN(TestFileSaving)
#include "tst_filesaving.moc"
