#pragma once

#include <QColor>
#include <QPushButton>
#include <QVariantAnimation>

// A text-less push button with a refresh arc that spins while a refresh runs.
class RefreshButton : public QPushButton
{
    Q_OBJECT

public:
    explicit RefreshButton(QWidget *parent = nullptr);

    static constexpr int kTurnMs = 900;

    void startSpinning();
    void stopSpinning();

    bool isSpinning() const;
    double currentAngle() const { return angle; }
    // The arc's colour in the current look: accent while spinning, text otherwise.
    QColor arcColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVariantAnimation spin;
    double angle = 0.0;
};
