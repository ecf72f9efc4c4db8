#include "widgets/messages.h"

#include <QApplication>
#include <QMessageBox>

namespace ui {
namespace {
BoxHandler &handler()
{
    static BoxHandler h;
    return h;
}
int &beeps()
{
    static int n = 0;
    return n;
}
} // namespace

void setBoxHandler(BoxHandler h)
{
    handler() = std::move(h);
}

void beep()
{
    ++beeps();
    QApplication::beep();
}

int beepCount()
{
    return beeps();
}

void showBox(QWidget *parent, Box kind, const QString &text, const QString &detail)
{
    if (handler()) {
        handler()(kind, text, detail);
        return;
    }
    QMessageBox box(parent);
    box.setWindowTitle(QApplication::applicationDisplayName());
    box.setText(text);
    if (!detail.isEmpty())
        box.setInformativeText(detail);
    switch (kind) {
    case Box::Warning: box.setIcon(QMessageBox::Warning); break;
    case Box::Information: box.setIcon(QMessageBox::Information); break;
    case Box::Error: box.setIcon(QMessageBox::Critical); break;
    case Box::Plain: box.setIcon(QMessageBox::NoIcon); break;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

} // namespace ui
