// The system's reasons as a Spanish user reads them, from the C library's texts, Qt's, and a
// real failed write.
#include "fileio/filewriter.h"
#include "fileio/systemreason.h"

#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

class TestSystemReason : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void texts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("spanish");
        QTest::newRow("permissions") << "Permission denied" << "Permiso denegado";
        QTest::newRow("read-only") << "Read-only file system" << "Sistema de archivos de solo lectura";
        QTest::newRow("full disk") << "No space left on device" << "No queda espacio en el dispositivo";
        QTest::newRow("missing folder") << "No such file or directory" << "No existe el archivo o la carpeta";
        QTest::newRow("inside a message") << "\"/a/b\": Permission denied." << "\"/a/b\": Permiso denegado.";
        QTest::newRow("QSaveFile's own") << "Existing file /home/ana/x.csv is not writable"
                                         << "No se puede escribir en el archivo existente /home/ana/x.csv (Permiso denegado)";
        QTest::newRow("Qt's partial write") << "Partial write. Partition full?" << "Escritura incompleta: ¿disco lleno?";
        QTest::newRow("a network one") << "Connection refused" << "Conexión rechazada";
        QTest::newRow("unknown stays") << "Something odd" << "Something odd";
    }
    void texts()
    {
        QFETCH(QString, text);
        QTEST(fileio::InSpanish(text), "spanish");
    }

    void codes_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("spanish");
        QTest::newRow("EACCES") << EACCES << "Permiso denegado";
        QTest::newRow("EROFS") << EROFS << "Sistema de archivos de solo lectura";
        QTest::newRow("ENOSPC") << ENOSPC << "No queda espacio en el dispositivo";
        QTest::newRow("ENOENT") << ENOENT << "No existe el archivo o la carpeta";
    }
    void codes()
    {
        QFETCH(int, code);
        QTEST(fileio::SystemReason(code), "spanish");
    }

    // Regression: the reason of a write into a folder that is not there came in English.
    void missingFolder()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const fileio::WriteResult r = fileio::WriteFileSafely(dir.filePath(QStringLiteral("no/a.csv")), "x");
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains(QStringLiteral("No existe el archivo o la carpeta")), qPrintable(r.error));
    }
};

QTEST_GUILESS_MAIN(TestSystemReason)
#include "tst_systemreason.moc"
