// Saving over an existing file on a full disk, through a temporary file and in place (a folder
// that takes no new files): the previous file survives byte for byte and the result says why.
// The full disk is a real 64 KiB tmpfs where root may mount one in a private namespace (skipped
// elsewhere), and RLIMIT_FSIZE, which needs no rights and also fails a write over old bytes.
#include "fileio/filewriter.h"
#include "measure/csvrecorder.h"
#include "tests/common/testsupport.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>

namespace {

enum class Disk {
    FullTmpfs,     // a real 64 KiB filesystem filled to the last block
    LimitAboveOld, // RLIMIT_FSIZE between the old and the new size
    LimitBelowOld, // RLIMIT_FSIZE inside the old file: an in-place write fails after overwriting
};
enum class Writer { Shared, CsvExport };

constexpr int kChildSkips = 77;
constexpr uid_t kNobody = 65534;

QByteArray pattern(char first, int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(first + i % 23);
    return bytes;
}

struct Outcome
{
    bool ok = false;
    QString error;
    bool previousKept = true;
    QByteArray bytes;    // what the file holds afterwards
    QStringList entries; // what its folder holds afterwards
};

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

// Takes every block that is left: writes until the filesystem refuses.
void fill(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return;
    const QByteArray block(4096, 'x');
    while (f.write(block) == block.size()) { }
    while (f.write("x", 1) == 1) { }
}

// Everything happens in a child: it may take a mount namespace of its own for the tmpfs, and it
// drops root, which writes into any folder, for "nobody". Returns nothing when the child skips.
std::optional<Outcome> runChild(const QString &root, Disk disk, bool readOnlyFolder, Writer writer,
                                const QByteArray &old, const QByteArray &fresh, QString *problem)
{
    int fds[2];
    if (::pipe(fds) != 0) {
        *problem = QStringLiteral("pipe failed");
        return std::nullopt;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const QByteArray root8 = QFile::encodeName(root);
        if (disk == Disk::FullTmpfs) {
            if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0
                || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                || ::mount("fulldisk", root8.constData(), "tmpfs", 0, "size=64k,mode=0755") != 0)
                ::_exit(kChildSkips);
        } else if (::chmod(root8.constData(), 0755) != 0) {
            ::_exit(2);
        }
        const QString folder = root + QStringLiteral("/carpeta");
        const QString path = folder + QStringLiteral("/datos.txt");
        if (!QDir().mkdir(folder) || !writeAll(path, old))
            ::_exit(2);
        if (disk == Disk::FullTmpfs)
            fill(root + QStringLiteral("/relleno"));
        if (::geteuid() == 0) {
            if (::chown(QFile::encodeName(folder).constData(), kNobody, kNobody) != 0
                || ::chown(QFile::encodeName(path).constData(), kNobody, kNobody) != 0 || ::setgroups(0, nullptr) != 0
                || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(2);
        }
        if (readOnlyFolder && ::chmod(QFile::encodeName(folder).constData(), 0555) != 0)
            ::_exit(2);

        Outcome o;
        {
            std::optional<testsupport::FileSizeLimit> limit;
            if (disk == Disk::LimitAboveOld)
                limit.emplace(rlim_t(old.size() + 100));
            else if (disk == Disk::LimitBelowOld)
                limit.emplace(rlim_t(old.size() / 3));
            if (writer == Writer::Shared) {
                const fileio::WriteResult r = fileio::WriteFileSafely(path, fresh);
                o = {r.ok, r.error, r.previousKept, {}, {}};
            } else {
                // The export writes its own header and lines; what matters is that it fails.
                QList<measure::CsvReading> many(fresh.size() / 16);
                const fileio::WriteResult r = measure::WriteCsvFile(path, many);
                o = {r.ok, r.error, true, {}, {}};
            }
        }
        QFile f(path);
        o.bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
        o.entries = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        QByteArray report;
        QDataStream out(&report, QIODevice::WriteOnly);
        out << o.ok << o.error << o.previousKept << o.bytes << o.entries;
        for (qsizetype done = 0; done < report.size();) {
            const ssize_t n = ::write(fds[1], report.constData() + done, size_t(report.size() - done));
            if (n <= 0)
                ::_exit(2);
            done += n;
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray report;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kChildSkips)
        return std::nullopt;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *problem = QStringLiteral("the child failed with status %1").arg(status);
        return std::nullopt;
    }
    Outcome o;
    QDataStream in(report);
    in >> o.ok >> o.error >> o.previousKept >> o.bytes >> o.entries;
    return o;
}

} // namespace

Q_DECLARE_METATYPE(Disk)
Q_DECLARE_METATYPE(Writer)

class TestFullDisk : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void previousFileSurvives_data();
    void previousFileSurvives();
};

void TestFullDisk::previousFileSurvives_data()
{
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<Disk>("disk");
    QTest::addColumn<bool>("readOnlyFolder"); // the in-place path
    QTest::addColumn<int>("oldSize");
    QTest::addColumn<int>("newSize");
    QTest::addColumn<QString>("reason");

    const QString full = QStringLiteral("No queda espacio");
    const QString large = QStringLiteral("demasiado grande");
    for (const bool ro : {false, true}) {
        const char *path = ro ? "in place" : "temporary file";
        QTest::newRow(qPrintable(QStringLiteral("full tmpfs, %1, grows").arg(path)))
            << Writer::Shared << Disk::FullTmpfs << ro << 3000 << 20000 << full;
        QTest::newRow(qPrintable(QStringLiteral("size limit between old and new, %1").arg(path)))
            << Writer::Shared << Disk::LimitAboveOld << ro << 3000 << 20000 << large;
        QTest::newRow(qPrintable(QStringLiteral("size limit inside the old file, %1, shrinks").arg(path)))
            << Writer::Shared << Disk::LimitBelowOld << ro << 6000 << 4000 << large;
    }
    // Written in place, smaller contents need no new block; a temporary file needs its own.
    QTest::newRow("full tmpfs, in place, shrinks: written")
        << Writer::Shared << Disk::FullTmpfs << true << 9000 << 5000 << QString();
    QTest::newRow("full tmpfs, temporary file, shrinks")
        << Writer::Shared << Disk::FullTmpfs << false << 9000 << 5000 << full;
    // The CSV export goes the same way, in place too where the folder takes no new files.
    QTest::newRow("csv export, full tmpfs") << Writer::CsvExport << Disk::FullTmpfs << false << 3000 << 20000 << full;
    QTest::newRow("csv export, size limit")
        << Writer::CsvExport << Disk::LimitAboveOld << false << 3000 << 20000 << large;
    QTest::newRow("csv export, read-only folder")
        << Writer::CsvExport << Disk::LimitAboveOld << true << 3000 << 20000 << large;
}

void TestFullDisk::previousFileSurvives()
{
    QFETCH(Writer, writer);
    QFETCH(Disk, disk);
    QFETCH(bool, readOnlyFolder);
    QFETCH(int, oldSize);
    QFETCH(int, newSize);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray old = pattern('A', oldSize);
    const QByteArray fresh = pattern('a', newSize);

    QString problem;
    const std::optional<Outcome> o = runChild(dir.path(), disk, readOnlyFolder, writer, old, fresh, &problem);
    // So that the temporary folder can go.
    QFile::setPermissions(dir.filePath(QStringLiteral("carpeta")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!problem.isEmpty())
        QFAIL(qPrintable(problem));
    if (!o)
        QSKIP("no private tmpfs here: it needs root and a mount namespace");

    if (reason.isEmpty()) {
        QVERIFY2(o->ok, qPrintable(o->error));
        QCOMPARE(o->bytes, fresh);
    } else {
        QVERIFY(!o->ok);
        QVERIFY2(o->error.contains(QRegularExpression(reason, QRegularExpression::CaseInsensitiveOption)),
                 qPrintable(o->error));
        QVERIFY(o->bytes == old);
        QVERIFY(o->previousKept);
        QVERIFY2(o->error.endsWith(QStringLiteral(" El archivo anterior sigue intacto.")), qPrintable(o->error));
    }
    // No temporary file is left behind.
    QCOMPARE(o->entries, QStringList {QStringLiteral("datos.txt")});
}

QTEST_GUILESS_MAIN(TestFullDisk)
#include "tst_fulldisk.moc"
