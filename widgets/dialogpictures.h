#pragma once

#include <QIcon>

#include <functional>

class QPushButton;

// The picture of the dialogs' accept buttons ("Aceptar"): a green check mark, drawn in code like
// the other button pictures.
QIcon CheckMarkPicture();

// Gives button its picture when it is first shown. The style's standard icons read the icon theme
// on their first look-up, which a dialog that is never opened need not pay at start.
void SetPictureOnFirstShow(QPushButton *button, std::function<QIcon()> picture);
