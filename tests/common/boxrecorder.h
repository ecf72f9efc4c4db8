#pragma once

#include "widgets/messages.h"

#include <QList>
#include <QString>

// A message box as the program asked for it.
struct RecordedBox
{
    ui::Box kind;
    QString text;
    QString detail;
};

// Message boxes go into the list instead of stopping the test on a modal box, until
// StopRecordingBoxes. The list must outlive the recording.
inline void RecordBoxes(QList<RecordedBox> &boxes)
{
    ui::setBoxHandler([&boxes](ui::Box kind, const QString &text, const QString &detail) {
        boxes.append({kind, text, detail});
    });
}

inline void StopRecordingBoxes()
{
    ui::setBoxHandler({});
}
