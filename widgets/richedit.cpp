#include "widgets/richedit.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

TRichEdit::TRichEdit(QWidget *parent)
    : QTextEdit(parent)
{
    // Nobody undoes the display; an undo stack would grow with every reading.
    setUndoRedoEnabled(false);
}

namespace {
qint64 regionArea(const QRegion &region)
{
    qint64 area = 0;
    for (const QRect &r : region)
        area += qint64(r.width()) * r.height();
    return area;
}

// How far the characters' glyphs reach past their advances, at most.
qreal reachPastAdvance(const QFontMetricsF &metrics, QStringView changed)
{
    qreal reach = 0;
    for (const QChar c : changed) {
        // Beyond Latin-1 a glyph may come from another font or be shaped with its neighbours.
        if (c.unicode() > 0xff)
            return std::max({ 0.0, -metrics.minLeftBearing(), -metrics.minRightBearing() });
        reach = std::max({ reach, -metrics.leftBearing(c), -metrics.rightBearing(c) });
    }
    return reach;
}
} // namespace

bool TRichEdit::isOneLine() const
{
    const QTextDocument *doc = document();
    if (doc->blockCount() != 1)
        return false;
    const QTextLayout *layout = doc->firstBlock().layout();
    return layout && layout->lineCount() == 1;
}

qreal TRichEdit::xAt(int position) const
{
    const QTextLayout *layout = document()->firstBlock().layout();
    return layout->position().x() - horizontalScrollBar()->value() + layout->lineAt(0).cursorToX(position);
}

QRectF TRichEdit::lineRect() const
{
    const QTextLayout *layout = document()->firstBlock().layout();
    return layout->lineAt(0).naturalTextRect().translated(layout->position()
                                                          - QPointF(horizontalScrollBar()->value(), 0));
}

void TRichEdit::showText(const QString &text)
{
    QTextDocument *doc = document();
    if (doc->blockCount() == 1 && doc->firstBlock().text() == text)
        return;
    // The quick way needs one line before and after; a text that holds a line break goes the
    // stock way.
    if (!isOneLine() || text.contains(QLatin1Char('\n')) || text.contains(QChar::ParagraphSeparator)
        || text.contains(QChar::LineSeparator)) {
        setPlainText(text);
        return;
    }

    // The common head and tail stay; only the middle is replaced.
    const QString old = doc->firstBlock().text();
    // The document's layout drops a line's glyphs once it has laid the line out; kept, finding
    // the changed columns below does not shape the line a second time.
    doc->firstBlock().layout()->setCacheEnabled(true);
    const int oldSize = int(old.size());
    const int newSize = int(text.size());
    int head = 0;
    while (head < oldSize && head < newSize && old.at(head) == text.at(head))
        ++head;
    int tail = 0;
    while (tail < oldSize - head && tail < newSize - head && old.at(oldSize - 1 - tail) == text.at(newSize - 1 - tail))
        ++tail;

    const QRectF oldText = lineRect();
    const qreal oldHead = xAt(head), oldTail = xAt(oldSize - tail);
    {
        // The layout would ask for the whole line to be repainted; the part that changes is known here.
        const QSignalBlocker quiet(doc->documentLayout());
        QTextCursor cursor(doc);
        // One edit: the document lays the line out once, when the edit ends.
        cursor.beginEditBlock();
        cursor.setPosition(head);
        cursor.setPosition(oldSize - tail, QTextCursor::KeepAnchor);
        cursor.insertText(text.mid(head, newSize - head - tail));
        cursor.endEditBlock();
    }
    if (!isOneLine()) {
        // Wrapped: the size the layout would have announced, and the whole box.
        QAbstractTextDocumentLayout *layout = doc->documentLayout();
        Q_EMIT layout->documentSizeChanged(layout->documentSize());
        viewport()->update();
        return;
    }
    const QRectF newText = lineRect();
    const qreal newHead = xAt(head), newTail = xAt(newSize - tail);
    // Head and tail keep their pixels unless the alignment moved them (right-aligned, the head
    // moves when the middle changes width). Blanks at the end hang past the text's edge.
    const bool headMoved = !qFuzzyCompare(1 + oldText.left(), 1 + newText.left());
    const bool tailMoved = !qFuzzyCompare(1 + oldText.right(), 1 + newText.right());
    const qreal left = headMoved ? std::min(oldText.left(), newText.left()) : std::min(oldHead, newHead);
    const qreal right = tailMoved ? qreal(viewport()->width()) : std::max(oldTail, newTail);
    // Glyphs may paint beyond their advance: widen by as much as the changed characters reach
    // past theirs, and a pixel of smoothing. For 64-pixel digits that is a seventh of the
    // font's largest overhang, which some other glyph has.
    const QFontMetricsF metrics(doc->defaultFont());
    const qreal overhang = std::max(reachPastAdvance(metrics, QStringView(old).mid(head, oldSize - head - tail)),
                                    reachPastAdvance(metrics, QStringView(text).mid(head, newSize - head - tail)))
        + 2;
    const QRect area = QRectF(QPointF(left - overhang, 0), QPointF(right + overhang, viewport()->height()))
                           .toAlignedRect()
                           .intersected(viewport()->rect());
    if (!area.isEmpty())
        viewport()->update(area);
}

void TRichEdit::paintEvent(QPaintEvent *event)
{
    // The stock paint draws everything inside the bounding rectangle of what needs repainting;
    // an edit also repaints the thin text cursor's place, far from the digits that changed.
    const QRegion region = event->region();
    if (region.rectCount() < 2 || 2 * regionArea(region) > qint64(region.boundingRect().width()) * region.boundingRect().height()) {
        QTextEdit::paintEvent(event);
        return;
    }
    for (const QRect &part : region) {
        QPaintEvent partEvent(part);
        QTextEdit::paintEvent(&partEvent);
    }
}
