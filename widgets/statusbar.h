#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;

// A row of sunken text panels without a size grip; the last panel reaches the right edge.
class TStatusBar : public QWidget
{
    Q_OBJECT

public:
    explicit TStatusBar(QWidget *parent = nullptr, const QList<int> &panelWidths = {50, 130, 120});

    int panelCount() const { return int(m_panels.size()); }
    void setPanelText(int index, const QString &text);
    QString panelText(int index) const;
    // The panel's rectangle in the bar's coordinates.
    QRect panelRect(int index) const;

Q_SIGNALS:
    void panelTextChanged(int index, const QString &text);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutPanels();

    QList<int> m_widths;
    QList<QLabel *> m_panels;
};
