#include "widgets/secondarywindow.h"

#include <QFont>
#include <QTimer>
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

void RefreshWhileShown(QWidget *window, int intervalMs, std::function<bool()> due, std::function<void()> refresh)
{
    auto *timer = new QTimer(window);
    timer->setInterval(intervalMs);
    QObject::connect(timer, &QTimer::timeout, window, [window, due = std::move(due), refresh = std::move(refresh)] {
        if (window->isVisible() && due())
            refresh();
    });
    timer->start();
}
