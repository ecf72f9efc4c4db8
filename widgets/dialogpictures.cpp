#include "widgets/dialogpictures.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>

QIcon CheckMarkPicture()
{
    QIcon icon;
    for (int size : {16, 20, 24, 32}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // Drawn on a 32 x 32 canvas; every size comes from the same path.
        p.scale(size / 32.0, size / 32.0);
        QPainterPath tick;
        tick.moveTo(5, 17);
        tick.lineTo(13, 25);
        tick.lineTo(27, 7);
        p.setPen(QPen(QColor(0, 90, 0), 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(tick);
        p.setPen(QPen(QColor(20, 170, 20), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(tick);
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

namespace {
class PictureOnShow : public QObject
{
public:
    PictureOnShow(QPushButton *button, std::function<QIcon()> picture)
        : QObject(button)
        , m_picture(std::move(picture))
    {
        button->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            static_cast<QPushButton *>(watched)->setIcon(m_picture());
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    std::function<QIcon()> m_picture;
};
} // namespace

void SetPictureOnFirstShow(QPushButton *button, std::function<QIcon()> picture)
{
    new PictureOnShow(button, std::move(picture));
}
