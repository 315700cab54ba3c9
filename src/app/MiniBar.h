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
    static constexpr int kPreferredWidth = 120;

    // A width to give up in step with the texts beside it when the header is short of room,
    // rather than first.
    QSize sizeHint() const override { return QSize(kPreferredWidth, kHeight); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_value = 0;
};
