#include "measure/formlog.h"

#include "widgets/secondarywindow.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

TFormLog::TFormLog(QWidget *parent)
    : QWidget(parent, SecondaryWindowFlags(Qt::Window))
{
    setObjectName(QStringLiteral("FormLog"));
    SetUpSecondaryWindow(this, QStringLiteral("Data Log"), QSize(182, 347), QPoint(421, 96));

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(6, 8, 171, 305);
    Memo1->setReadOnly(true);
    // Nobody undoes a log; the undo stack would only grow with every reading.
    Memo1->setUndoRedoEnabled(false);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette pal = Memo1->palette();
    pal.setColor(QPalette::Base, Qt::yellow);
    Memo1->setPalette(pal);

    BitBtn2 = new QPushButton(QStringLiteral("Borrar"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(18, 320, 60, 23);

    BitBtn1 = new QPushButton(QStringLiteral("Cerrar"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(106, 320, 60, 23);

    connect(BitBtn1, &QPushButton::clicked, this, &TFormLog::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TFormLog::BitBtn2Click);
}

void TFormLog::AppendLogLine(const QString &readingText, const QString &unitText)
{
    const int n = m_lineCount;
    Memo1->appendPlainText(QString::number(n) + QStringLiteral("  ") + readingText + QStringLiteral(" ")
                           + unitText);
    ++m_lineCount;
    if (n == kMaxLineNumber) {
        BitBtn2Click();
        return;
    }
    QScrollBar *bar = Memo1->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void TFormLog::BitBtn1Click()
{
    hide();
}

void TFormLog::BitBtn2Click()
{
    Memo1->clear();
    m_lineCount = 0;
}

void TFormLog::closeEvent(QCloseEvent *event)
{
    event->ignore();
    hide();
}

void TFormLog::keyPressEvent(QKeyEvent *event)
{
    // "Cerrar" is the window's cancel button.
    if (event->key() == Qt::Key_Escape) {
        BitBtn1->click();
        return;
    }
    QWidget::keyPressEvent(event);
}
