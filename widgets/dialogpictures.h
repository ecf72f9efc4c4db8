#pragma once

#include <QIcon>

// The picture of the dialogs' accept buttons ("Aceptar"): a green check mark, drawn in code like
// the other button pictures.
QIcon CheckMarkPicture();
