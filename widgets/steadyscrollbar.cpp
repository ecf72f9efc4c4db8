#include "widgets/steadyscrollbar.h"

#include <QPaintEvent>
#include <QRegion>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cstdlib>

bool TSteadyScrollBar::Look::sameBesideSlider(const Look &other) const
{
    return subLine == other.subLine && addLine == other.addLine && groove == other.groove && state == other.state
        && atMinimum == other.atMinimum && atMaximum == other.atMaximum && !transient && !other.transient;
}

TSteadyScrollBar::TSteadyScrollBar(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent)
{ }

TSteadyScrollBar::Look TSteadyScrollBar::look() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QStyle *s = style();
    Look l;
    l.slider = s->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    l.subLine = s->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSubLine, this);
    l.addLine = s->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, this);
    l.groove = s->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, this);
    l.state = option.state;
    // Styles draw the arrow at an end, or the whole bar when there is no range, as disabled.
    l.atMinimum = option.sliderValue <= option.minimum;
    l.atMaximum = option.sliderValue >= option.maximum;
    // A transient bar shows itself at every change.
    l.transient = s->styleHint(QStyle::SH_ScrollBar_Transient, &option, this);
    return l;
}

TSteadyScrollBar::Hold::Hold(TSteadyScrollBar *bar)
    : m_bar(bar)
{
    ++m_bar->m_holds;
}

TSteadyScrollBar::Hold::~Hold()
{
    if (--m_bar->m_holds == 0 && m_bar->m_changedWhileHeld) {
        m_bar->m_changedWhileHeld = false;
        m_bar->repaintWhatChanged();
    }
}

void TSteadyScrollBar::sliderChange(SliderChange /*change*/)
{
    if (m_holds > 0)
        m_changedWhileHeld = true;
    else
        repaintWhatChanged();
}

void TSteadyScrollBar::repaintWhatChanged()
{
    if (!m_hasPainted || !isVisible()) {
        update();
        return;
    }
    const Look now = look();
    if (!now.sameBesideSlider(m_painted)) {
        update();
        return;
    }
    if (now.slider == m_painted.slider)
        return;
    // The pages on either side of the handle change only between its old and new place; a
    // margin along the bar takes in a handle's frame or shadow drawn just outside its rectangle.
    constexpr int kMargin = 3;
    const bool vertical = orientation() == Qt::Vertical;
    const auto span = [&](int from, int to) {
        const int start = std::min(from, to) - kMargin;
        const int length = std::abs(to - from) + 1 + 2 * kMargin;
        return vertical ? QRect(0, start, width(), length) : QRect(start, 0, length, height());
    };
    const QRect was = m_painted.slider;
    const QRect is = now.slider;
    // Fusion draws the handle alike all along its length: only the spans its two ends moved
    // over change. Other styles may draw a grip in its middle.
    if (style()->name() == QLatin1String("fusion")) {
        QRegion changed(vertical ? span(was.top(), is.top()) : span(was.left(), is.left()));
        changed += vertical ? span(was.bottom(), is.bottom()) : span(was.right(), is.right());
        update(changed);
    } else {
        update(vertical ? span(std::min(was.top(), is.top()), std::max(was.bottom(), is.bottom()))
                        : span(std::min(was.left(), is.left()), std::max(was.right(), is.right())));
    }
}

void TSteadyScrollBar::paintEvent(QPaintEvent *event)
{
    QScrollBar::paintEvent(event);
    // A paint covers at least what changed since the last one (see repaintWhatChanged), so
    // afterwards the whole bar shows this look.
    m_painted = look();
    m_hasPainted = true;
}
