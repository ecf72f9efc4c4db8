#include "app/controls.h"

#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>

namespace controls {

QFrame *makeBevel(QWidget *parent, const char *name, BevelKind kind, const QRect &rect)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QLatin1String(name));
    // A lowered box is a sunken panel; an etched frame is the grooved line of a sunken box.
    frame->setFrameStyle(kind == BevelKind::LoweredBox ? QFrame::Panel | QFrame::Sunken
                                                       : QFrame::Box | QFrame::Sunken);
    frame->setLineWidth(1);
    frame->setGeometry(rect);
    // Bevels only draw lines; clicks belong to what lies inside them.
    frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    return frame;
}

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, const QRect &rect,
                  LabelLook look, Qt::Alignment align, std::optional<QColor> background)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(rect);
    label->setAlignment(align);
    label->setTextFormat(Qt::PlainText);
    switch (look) {
    case LabelLook::Plain: label->setFrameStyle(QFrame::NoFrame); break;
    case LabelLook::Sunken: label->setFrameStyle(QFrame::Panel | QFrame::Sunken); break;
    case LabelLook::SingleBorder: label->setFrameStyle(QFrame::Box | QFrame::Plain); break;
    }
    label->setLineWidth(1);
    // Opaque, so that a bevel line behind a group caption is covered.
    label->setAutoFillBackground(true);
    if (background) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::Window, *background);
        label->setPalette(pal);
    }
    return label;
}

QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption,
                        const QRect &rect, const QString &hint)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(rect);
    button->setAutoDefault(false);
    if (!hint.isEmpty())
        button->setToolTip(hint);
    return button;
}

QPushButton *makePictureButton(QWidget *parent, const char *name, const QIcon &picture,
                               const QRect &rect, const QString &hint, int pictureSize)
{
    QPushButton *button = makeButton(parent, name, QString(), rect, hint);
    button->setIcon(picture);
    button->setIconSize(QSize(pictureSize, pictureSize));
    return button;
}

QScrollBar *makeScrollBar(QWidget *parent, const char *name, int min, int max, int position,
                          const QRect &rect)
{
    auto *bar = new QScrollBar(Qt::Horizontal, parent);
    bar->setObjectName(QLatin1String(name));
    bar->setRange(min, max);
    bar->setValue(position);
    // Arrow and page clicks both move by one.
    bar->setSingleStep(1);
    bar->setPageStep(1);
    bar->setGeometry(rect);
    return bar;
}

QLineEdit *makeReadOnlyEdit(QWidget *parent, const char *name, const QRect &rect)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setReadOnly(true);
    edit->setGeometry(rect);
    return edit;
}

QColor threeDLight(const QWidget *w)
{
    return w->palette().color(QPalette::Midlight);
}

} // namespace controls
