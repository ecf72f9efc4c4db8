#pragma once

#include <QColor>
#include <QRect>
#include <QString>

#include <optional>

class QFrame;
class QIcon;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QWidget;

// The controls of the main window and its pages, made as the window's layout table has them.
namespace controls {

enum class BevelKind { LoweredBox, EtchedFrame };
QFrame *makeBevel(QWidget *parent, const char *name, BevelKind kind, const QRect &rect);

enum class LabelLook { Plain, Sunken, SingleBorder };
QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, const QRect &rect, LabelLook look,
                  Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter,
                  std::optional<QColor> background = std::nullopt);

QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption, const QRect &rect,
                        const QString &hint = {});
QPushButton *makePictureButton(QWidget *parent, const char *name, const QIcon &picture, const QRect &rect,
                               const QString &hint, int pictureSize);
QScrollBar *makeScrollBar(QWidget *parent, const char *name, int min, int max, int position, const QRect &rect);
QLineEdit *makeReadOnlyEdit(QWidget *parent, const char *name, const QRect &rect);

// The 3-D light shade of buttons, between the face and the highlight.
QColor threeDLight(const QWidget *w);

} // namespace controls
