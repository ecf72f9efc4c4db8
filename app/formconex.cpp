#include "app/formconex.h"

#include "widgets/secondarywindow.h"

#include <QLabel>

TFormConex::TFormConex(QWidget *parent)
    : QWidget(parent, SecondaryWindowFlags(Qt::Dialog))
{
    SetUpSecondaryWindow(this, QStringLiteral("Proceso de conexión"), QSize(216, 65), QPoint(325, 261));

    Label1 = new QLabel(QStringLiteral("Conectando..."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(77, 26);
    Label1->adjustSize();
}
