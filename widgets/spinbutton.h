#pragma once

#include <QWidget>

class QToolButton;

// A pair of arrow buttons, up above down, that repeat while held.
class TSpinButton : public QWidget
{
    Q_OBJECT

public:
    explicit TSpinButton(QWidget *parent = nullptr);

    QToolButton *upButton() const { return m_up; }
    QToolButton *downButton() const { return m_down; }

Q_SIGNALS:
    void UpClick();
    void DownClick();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutButtons();

    QToolButton *m_up = nullptr;
    QToolButton *m_down = nullptr;
};
