#pragma once

#include <QRect>
#include <QScrollBar>
#include <QStyle>

class QPaintEvent;

// A scroll bar that repaints, when its value, range or page step change, only what it then
// shows differently: nothing when its handle keeps its pixels and the ends keep their look, only
// the span the handle left and took when it moves. Past a few hundred lines of a growing text
// the handle sits at its least length at the bottom, and every new line would otherwise repaint
// the whole bar. Signals and accessibility events of a value change are those of QScrollBar.
class TSteadyScrollBar : public QScrollBar
{
    Q_OBJECT

public:
    explicit TSteadyScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);

    // Changes made while a Hold lives are judged together when it ends, so a passing state (the
    // range grown before the value follows it) costs no repaint.
    class Hold
    {
    public:
        explicit Hold(TSteadyScrollBar *bar);
        ~Hold();
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;

    private:
        TSteadyScrollBar *m_bar;
    };

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // What the style draws that a value, range or page step change can alter.
    struct Look
    {
        QRect slider;
        QRect subLine;
        QRect addLine;
        QRect groove;
        QStyle::State state;
        bool atMinimum = false;
        bool atMaximum = false;
        bool transient = false;

        bool sameBesideSlider(const Look &other) const;
    };

    Look look() const;
    void repaintWhatChanged();

    Look m_painted;
    bool m_hasPainted = false;
    int m_holds = 0;
    bool m_changedWhileHeld = false;
};
