#include "fileio/systemreason.h"

#include <QRegularExpression>

#include <cerrno>
#include <cstring>

namespace fileio {

namespace {

struct Reason
{
    int code;
    const char *english; // the C library's text in its own language, as Qt also gives it
    const char *spanish;
};

// The errors a user meets with files, serial ports and network services.
constexpr Reason kReasons[] = {
    {EACCES, "Permission denied", "Permiso denegado"},
    {EPERM, "Operation not permitted", "Operación no permitida"},
    {EROFS, "Read-only file system", "Sistema de archivos de solo lectura"},
    {ENOSPC, "No space left on device", "No queda espacio en el dispositivo"},
    {EDQUOT, "Disk quota exceeded", "Cuota de disco excedida"},
    {ENOENT, "No such file or directory", "No existe el archivo o la carpeta"},
    {ENOTDIR, "Not a directory", "Una parte de la ruta no es una carpeta"},
    {EISDIR, "Is a directory", "Es una carpeta"},
    {EEXIST, "File exists", "El archivo ya existe"},
    {EFBIG, "File too large", "Archivo demasiado grande"},
    {EIO, "Input/output error", "Error de entrada/salida"},
    {ENAMETOOLONG, "File name too long", "Nombre de archivo demasiado largo"},
    {ELOOP, "Too many levels of symbolic links", "Demasiados enlaces simbólicos"},
    {ETXTBSY, "Text file busy", "Archivo de texto ocupado"},
    {EMFILE, "Too many open files", "Demasiados archivos abiertos"},
    {EBUSY, "Device or resource busy", "Dispositivo o recurso ocupado"},
    {ENXIO, "No such device or address", "No existe el dispositivo o la dirección"},
    {ENODEV, "No such device", "No existe el dispositivo"},
    {EAGAIN, "Resource temporarily unavailable", "Recurso no disponible por ahora"},
    {ECONNREFUSED, "Connection refused", "Conexión rechazada"},
    {ECONNRESET, "Connection reset by peer", "Conexión cortada por el otro extremo"},
    {ETIMEDOUT, "Connection timed out", "Se ha agotado el tiempo de conexión"},
    {EHOSTUNREACH, "No route to host", "No hay ruta hasta el servidor"},
    {ENETUNREACH, "Network is unreachable", "La red no está accesible"},
    {EPIPE, "Broken pipe", "Tubería rota"},
};

// Qt's own texts for file errors.
struct QtText
{
    const char *pattern;
    const char *spanish;
};
constexpr QtText kQtTexts[] = {
    {"Existing file (.+) is not writable", "No se puede escribir en el archivo existente \\1 (Permiso denegado)"},
    {"Filename refers to a directory", "El nombre es el de una carpeta"},
    {"Partial write\\. Partition full\\?", "Escritura incompleta: ¿disco lleno?"},
    {"Writing canceled by application", "Escritura cancelada"},
    {"No file engine available or engine does not support UnMapExtension", "El archivo no se puede escribir así"},
};

} // namespace

QString SystemReason(int errnoValue)
{
    for (const Reason &r : kReasons) {
        if (r.code == errnoValue)
            return QString::fromUtf8(r.spanish);
    }
    return QString::fromLocal8Bit(std::strerror(errnoValue));
}

QString InSpanish(QString text)
{
    for (const QtText &t : kQtTexts) {
        const QRegularExpression re(QString::fromLatin1(t.pattern));
        text.replace(re, QString::fromUtf8(t.spanish));
    }
    for (const Reason &r : kReasons) {
        const QString spanish = QString::fromUtf8(r.spanish);
        text.replace(QLatin1String(r.english), spanish, Qt::CaseInsensitive);
        // The C library may speak the system's language, which need not be Spanish.
        const QString local = QString::fromLocal8Bit(std::strerror(r.code));
        if (!local.isEmpty() && local != spanish)
            text.replace(local, spanish);
    }
    return text;
}

} // namespace fileio
