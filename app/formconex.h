#pragma once

#include <QWidget>

class QLabel;

// The "connecting" notice; the link shows and refreshes it while the port opens.
class TFormConex : public QWidget
{
    Q_OBJECT

public:
    explicit TFormConex(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
};
