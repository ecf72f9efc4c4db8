#include "widgets/statusbar.h"

#include <QLabel>

namespace {
constexpr int PanelGap = 2;
}

TStatusBar::TStatusBar(QWidget *parent, const QList<int> &panelWidths)
    : QWidget(parent)
    , m_widths(panelWidths)
{
    for (int i = 0; i < m_widths.size(); ++i) {
        auto *panel = new QLabel(this);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setLineWidth(1);
        panel->setIndent(2);
        panel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        panel->setObjectName(QStringLiteral("Panel%1").arg(i));
        m_panels.append(panel);
    }
    layoutPanels();
}

void TStatusBar::setPanelText(int index, const QString &text)
{
    if (index < 0 || index >= m_panels.size())
        return;
    m_panels[index]->setText(text);
    Q_EMIT panelTextChanged(index, text);
}

QString TStatusBar::panelText(int index) const
{
    if (index < 0 || index >= m_panels.size())
        return {};
    return m_panels[index]->text();
}

QRect TStatusBar::panelRect(int index) const
{
    if (index < 0 || index >= m_panels.size())
        return {};
    return m_panels[index]->geometry();
}

void TStatusBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutPanels();
}

void TStatusBar::layoutPanels()
{
    int x = 0;
    for (int i = 0; i < m_panels.size(); ++i) {
        const bool last = i == m_panels.size() - 1;
        const int w = last ? qMax(m_widths[i], width() - x) : m_widths[i];
        m_panels[i]->setGeometry(x, 0, w, height());
        x += w + PanelGap;
    }
}
