#pragma once

#include <QWidget>

class QCloseEvent;
class QLabel;

// The "connecting" notice; the link shows and refreshes it while the port opens.
class TFormConex : public QWidget
{
    Q_OBJECT

public:
    explicit TFormConex(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
};
