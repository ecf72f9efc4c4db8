#pragma once

#include <QSpinBox>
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

// A whole-number edit with up/down arrows in which a text that is no number (emptied, a lone
// sign) counts as 0, instead of springing back to the previous number.
class TSpinEdit : public QSpinBox
{
    Q_OBJECT

public:
    using QSpinBox::QSpinBox;

    void fixup(QString &input) const override;
};
