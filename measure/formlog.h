#pragma once

#include <QFont>
#include <QTextCursor>
#include <QWidget>

#include <array>

class QCloseEvent;
class QKeyEvent;
class QShowEvent;
class QPlainTextEdit;
class QPushButton;
class QTextBlock;
class TSteadyScrollBar;

// The data-log window: numbered lines of the readings of the measuring pages. Created once and
// only shown and hidden; the lines live in Memo1 alone.
class TFormLog : public QWidget
{
    Q_OBJECT

public:
    // The log empties itself when the line numbered this is added.
    static constexpr int kMaxLineNumber = 1000;

    explicit TFormLog(QWidget *parent = nullptr);

    // Adds "n  reading unit", n being the number of lines held before.
    void AppendLogLine(const QString &readingText, const QString &unitText);
    int lineCount() const { return m_lineCount; }

    void BitBtn1Click(); // "Cerrar"
    void BitBtn2Click(); // "Borrar"

    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QPushButton *BitBtn1 = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    class LogBox;
    class LogLayout;

    bool topRowBlank(const QTextBlock &line);
    // Gives the bar the document's length and moves the view to the newest line.
    void followNewestLine();

    // Counted here: asking the document would cost more with every line.
    int m_lineCount = 0;
    // Lines were added while the box was hidden, and its bar does not know them yet.
    bool m_barBehind = false;
    QTextCursor m_end;                 // after the last line: where lines are added
    LogBox *m_box = nullptr;           // Memo1
    LogLayout *m_layout = nullptr;     // Memo1's document layout
    TSteadyScrollBar *m_bar = nullptr; // Memo1's vertical bar
    // For each Latin-1 character in m_inkFont: 1 if its glyph leaves the top pixel row of a line
    // blank, 0 if not, -1 not yet known.
    std::array<signed char, 256> m_clearOfTop;
    QFont m_inkFont;
};
