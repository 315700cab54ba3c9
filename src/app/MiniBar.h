#pragma once

#include <QWidget>

// The header's small progress bar: a glossy rounded bar filled from the left in the accent
// colour, painted with the current look's colours.
class MiniBar : public QWidget
{
    Q_OBJECT

public:
    explicit MiniBar(QWidget *parent = nullptr);

    double value() const { return m_value; }
    // The filled share; painted clamped to 0..1. Repaints only when it changes.
    void setValue(double value);

    static constexpr int kHeight = 10;
    static constexpr int kMaxWidth = 380;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_value = 0;
};
