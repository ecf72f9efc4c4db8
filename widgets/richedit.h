#pragma once

#include <QTextEdit>

// The read-only rich-text box of the big display. It is a QTextEdit, so its text, look and what
// assistive technology reads are the stock control's; showText() only changes the characters that
// differ, so the document lays out its line once per change, and repaints the part of the line
// whose pixels can change instead of the whole box.
class TRichEdit : public QTextEdit
{
    Q_OBJECT

public:
    explicit TRichEdit(QWidget *parent = nullptr);

    // The whole content becomes text, in the document's default format; nothing happens when it
    // is shown already.
    void showText(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The viewport x of a cursor position in the single line.
    qreal xAt(int position) const;
    // The single line's text, blanks at its end left out, in viewport coordinates.
    QRectF lineRect() const;
    bool isOneLine() const;
};
