#pragma once

#include <QWidget>

class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// The serial port dialog: the probed ports in a list and the name to accept in an edit.
class TConf_Puerto : public QWidget
{
    Q_OBJECT

public:
    explicit TConf_Puerto(QWidget *parent = nullptr);

    // Puts the current port name into the edit.
    void FormCreate(const QString &portName);

    QFrame *Bevel1 = nullptr;
    QLabel *StaticText2 = nullptr;
    QListWidget *ListBox1 = nullptr;
    QLabel *StaticText1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPushButton *BitBtn1 = nullptr; // "Aceptar", the default button (Enter)
    QPushButton *BitBtn2 = nullptr; // "Cancelar", the cancel button (Esc)

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
