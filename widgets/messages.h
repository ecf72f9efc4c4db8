#pragma once

#include <QString>

#include <functional>

class QWidget;

// Message boxes and the beep go through one place, so that tests can record them instead of
// blocking on a modal box.
namespace ui {

enum class Box { Warning, Information, Plain, Error };

using BoxHandler = std::function<void(Box kind, const QString &text, const QString &detail)>;

// A null handler restores the real message boxes.
void setBoxHandler(BoxHandler handler);

// Shows a modal box with one OK button (the warnings beep first, as the system does).
void showBox(QWidget *parent, Box kind, const QString &text, const QString &detail = {});

// The system's default sound, for refusals.
void beep();
int beepCount();

} // namespace ui
