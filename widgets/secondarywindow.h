#pragma once

#include <QPoint>
#include <QSize>
#include <QString>
#include <Qt>

#include <functional>

class QWidget;

// The secondary windows share one frame: fixed size, system menu and minimise box only, the
// 11-pixel "MS Sans Serif" font, a fixed first place on the screen. None of them keeps the
// program alive: the main window alone decides when it ends.
Qt::WindowFlags SecondaryWindowFlags(Qt::WindowType kind = Qt::Window);
void SetUpSecondaryWindow(QWidget *window, const QString &caption, QSize clientSize, QPoint screenPosition);

// For a window fed faster than it needs drawing: refresh runs at most every intervalMs, only
// while the window is shown and something changed since (due).
void RefreshWhileShown(QWidget *window, int intervalMs, std::function<bool()> due, std::function<void()> refresh);
