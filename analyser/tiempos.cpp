#include "analyser/tiempos.h"

#include "widgets/secondarywindow.h"

#include <QHeaderView>
#include <QTableWidget>

Ttiempos::Ttiempos(QWidget *parent)
    : QWidget(parent, SecondaryWindowFlags(Qt::Window))
{
    setObjectName(QStringLiteral("tiempos"));
    SetUpSecondaryWindow(this, QStringLiteral("Tiempos"), QSize(504, 163), QPoint(439, 111));

    StringGrid1 = new QTableWidget(kRows, kColumns, this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setGeometry(4, 4, 495, 155);
    StringGrid1->horizontalHeader()->hide();
    StringGrid1->verticalHeader()->hide();
    StringGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectItems);
    StringGrid1->setTabKeyNavigation(false);
    for (QHeaderView *header : {StringGrid1->horizontalHeader(), StringGrid1->verticalHeader()}) {
        header->setMinimumSectionSize(1);
        header->setSectionResizeMode(QHeaderView::Fixed);
    }
    for (int c = 0; c < kColumns; ++c)
        StringGrid1->setColumnWidth(c, 40);
    for (int r = 0; r < kRows; ++r) {
        StringGrid1->setRowHeight(r, 18);
        for (int c = 0; c < kColumns; ++c) {
            auto *item = new QTableWidgetItem;
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            StringGrid1->setItem(r, c, item);
        }
    }
}

void Ttiempos::FillTimingTable(const analyser::DurationArray &durations)
{
    ClearTimingTable();
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            const qint32 value = durations[std::size_t(kColumns * r + c + 1)];
            StringGrid1->item(r, c)->setText(QString::number(value));
        }
    }
    // Filled from inside the polling loop too: the table must show before the caller goes on.
    StringGrid1->viewport()->repaint();
}

void Ttiempos::ClearTimingTable()
{
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c)
            StringGrid1->item(r, c)->setText(QString());
}

QString Ttiempos::cellText(int row, int col) const
{
    const QTableWidgetItem *item = StringGrid1->item(row, col);
    return item ? item->text() : QString();
}
