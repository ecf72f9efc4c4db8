#pragma once

#include <QWidget>

class QCloseEvent;
class QKeyEvent;
class QPlainTextEdit;
class QPushButton;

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

private:
    // Counted here: asking the document would cost more with every line.
    int m_lineCount = 0;
};
