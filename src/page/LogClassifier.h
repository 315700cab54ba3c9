#pragma once

#include <QColor>
#include <QString>

// The colour of an activity-log line, decided by what its English source says, so that the same
// event has the same colour in every interface language and in both looks.
class LogClassifier
{
public:
    static inline const QColor kWarning = QColor(0xc9, 0x66, 0x1a);
    static inline const QColor kGood = QColor(0x1a, 0x8a, 0x3e);
    static inline const QColor kBad = QColor(0xd6, 0x33, 0x4a);

    // An invalid colour: the view's own text colour.
    static QColor colourOf(const QString &text);

private:
    LogClassifier() = delete;
};
