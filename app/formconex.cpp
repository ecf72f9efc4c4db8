#include "app/formconex.h"

#include <QCloseEvent>
#include <QLabel>

TFormConex::TFormConex(QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowCloseButtonHint)
{
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(11);
    setFont(f);
    setWindowTitle(QStringLiteral("Proceso de conexión"));
    setFixedSize(216, 65);
    move(325, 261);
    // The main window alone decides when the program ends.
    setAttribute(Qt::WA_QuitOnClose, false);

    Label1 = new QLabel(QStringLiteral("Conectando..."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(77, 26);
    Label1->adjustSize();
}

void TFormConex::closeEvent(QCloseEvent *event)
{
    hide();
    event->accept();
}
