#pragma once

#include <QWidget>

// The small level meter of a hardware row: a track with a fill that turns to the warning and
// then the bad colour at its thresholds. A value below 0 shows the bare track.
class MeterBar : public QWidget
{
    Q_OBJECT
public:
    MeterBar(double warnAt, double badAt, QWidget *parent = nullptr);

    double value() const { return m_value; }
    void setValue(double value);
    double warnAt() const { return m_warnAt; }
    double badAt() const { return m_badAt; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_value = -1;
    double m_warnAt;
    double m_badAt;
};
