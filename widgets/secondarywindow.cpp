#include "widgets/secondarywindow.h"

#include <QFont>
#include <QWidget>

Qt::WindowFlags SecondaryWindowFlags(Qt::WindowType kind)
{
    return kind | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
}

void SetUpSecondaryWindow(QWidget *window, const QString &caption, QSize clientSize, QPoint screenPosition)
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    window->setFont(font);
    window->setWindowTitle(caption);
    window->setFixedSize(clientSize);
    window->move(screenPosition);
    window->setAttribute(Qt::WA_QuitOnClose, false);
}
