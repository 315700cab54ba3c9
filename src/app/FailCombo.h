#pragma once

#include <QComboBox>
#include <QString>

// The choice of what happens to a PC's unfinished scenes when it stops during a run. Each item
// carries its stored value as item data.
class FailCombo : public QComboBox
{
    Q_OBJECT
public:
    // This PC is not offered "Only This PC takes the rest". A `current` value that is none of
    // the offered ones selects the first item.
    FailCombo(bool thisPc, const QString &current, QWidget *parent = nullptr);

    QString value() const { return currentData().toString(); }
};
