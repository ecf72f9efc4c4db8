// make-icons FOLDER ID SIZE...: writes the program's picture, the same drawing as its window icon,
// as FOLDER/scalable/apps/ID.svg and FOLDER/SIZExSIZE/apps/ID.png, the layout of a hicolor theme.

#include "app/pictures.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <cstdio>

namespace {

bool fail(const QString &text)
{
    std::fprintf(stderr, "make-icons: %s\n", qPrintable(text));
    return false;
}

QString prepare(const QString &folder, const QString &sub, const QString &file)
{
    const QDir dir(QDir(folder).filePath(sub + QStringLiteral("/apps")));
    if (!dir.mkpath(QStringLiteral(".")))
        return {};
    return dir.filePath(file);
}

bool writeSvg(const QString &folder, const QString &id)
{
    const QString path = prepare(folder, QStringLiteral("scalable"), id + QStringLiteral(".svg"));
    if (path.isEmpty())
        return fail(QStringLiteral("cannot create the folder for %1.svg").arg(id));
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(QSize(pictures::CanvasSize, pictures::CanvasSize));
    svg.setViewBox(QRect(0, 0, pictures::CanvasSize, pictures::CanvasSize));
    svg.setTitle(QStringLiteral("Frecuencímetro"));
    QPainter p;
    if (!p.begin(&svg))
        return fail(QStringLiteral("cannot write %1").arg(path));
    p.setRenderHint(QPainter::Antialiasing);
    pictures::DrawAppIcon(p);
    return p.end() || fail(QStringLiteral("cannot write %1").arg(path));
}

bool writePng(const QString &folder, const QString &id, int size)
{
    const QString path = prepare(folder, QStringLiteral("%1x%1").arg(size), id + QStringLiteral(".png"));
    if (path.isEmpty())
        return fail(QStringLiteral("cannot create the folder for %1 pixels").arg(size));
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(qreal(size) / pictures::CanvasSize, qreal(size) / pictures::CanvasSize);
    pictures::DrawAppIcon(p);
    p.end();
    return image.save(path, "PNG") || fail(QStringLiteral("cannot write %1").arg(path));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        fail(QStringLiteral("usage: make-icons FOLDER ID SIZE..."));
        return 2;
    }
    bool ok = writeSvg(args[0], args[1]);
    for (const QString &size : args.mid(2))
        ok = writePng(args[0], args[1], size.toInt()) && ok;
    return ok ? 0 : 1;
}
