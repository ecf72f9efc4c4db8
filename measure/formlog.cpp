#include "measure/formlog.h"

#include "widgets/secondarywindow.h"

#include <QAbstractTextDocumentLayout>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>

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
    QTextDocument *doc = Memo1->document();
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    {
        // The stock append repaints the whole box for one new line at the bottom; here only
        // what moves or is new is repainted (below).
        const QSignalBlocker quiet(layout);
        QTextCursor cursor(doc);
        // One edit that adds a block: the layout leaves it to be laid out when it is painted,
        // so a hidden log lays out nothing.
        cursor.beginEditBlock();
        cursor.movePosition(QTextCursor::End);
        if (!doc->isEmpty())
            cursor.insertBlock();
        cursor.insertText(QString::number(n) + QStringLiteral("  ") + readingText + QStringLiteral(" ") + unitText);
        cursor.endEditBlock();
    }
    Q_EMIT layout->documentSizeChanged(layout->documentSize());
    ++m_lineCount;
    if (n == kMaxLineNumber) {
        BitBtn2Click();
        return;
    }
    // The view follows the newest line, even when the user has scrolled up. Scrolling moves the
    // pixels already there and repaints the strip it uncovers.
    QScrollBar *bar = Memo1->verticalScrollBar();
    bar->setValue(bar->maximum());
    if (Memo1->isVisible()) {
        // Finding a block's place walks the visible blocks: once, for its top; its lines give the
        // height.
        const QTextBlock block = doc->lastBlock();
        const QRect first = Memo1->cursorRect(QTextCursor(block));
        const QTextLayout *lines = block.layout();
        const int height = lines && lines->lineCount() > 0 ? qCeil(lines->boundingRect().height()) + 1 : first.height();
        Memo1->viewport()->update(QRect(0, first.top(), Memo1->viewport()->width(), std::max(height, first.height())));
    }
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
