#pragma once

#include <QElapsedTimer>
#include <QFont>
#include <QTimer>
#include <QWidget>

class QPainter;

// The painted logo: three chevrons, the wordmark and an optional tagline. The chevrons pulse
// for a counted number of cycles or endlessly while a profile generates, and can fly out to
// the right and come back from the left (the pass).
class LogoWidget : public QWidget
{
    Q_OBJECT

public:
    explicit LogoWidget(int size = 22, QWidget *parent = nullptr);

    static constexpr int kGlowCycleMs = 700;
    static constexpr int kArrowDelayMs = 180;
    static constexpr int kPassMs = 1200;
    static constexpr int kTickMs = 16;

    // Where the chevrons stand during a pass and how visible they are.
    struct PassPose
    {
        double offset = 0.0;
        double fade = 1.0;
    };

    // Intensity (0..1) of arrow `arrow` at `ms` into a glow of `cycles` cycles (0 = endless).
    static double glowIntensity(qint64 ms, int arrow, int cycles);
    // Pose at `ms` into a pass across a widget `width` pixels wide, at scale `scale`.
    static PassPose passPose(qint64 ms, double width, double scale);
    // Time after which a counted glow reports its end: the last arrow's last cycle is over.
    static qint64 glowEndMs(int cycles);

    void setRunning(bool on);
    void startGlow(int cycles);
    void playPass();
    void setClickable(bool on);
    void setShowTagline(bool on);
    void stopAll();

    bool isRunning() const { return running; }
    bool isGlowing() const { return glowing; }
    bool isPassing() const { return passing; }
    bool isClickable() const { return clickable; }
    bool showsTagline() const { return showTagline; }
    bool isAnimating() const { return timer.isActive(); }
    int glowCycleCount() const { return glowCycles; }
    int designSize() const { return logoSize; }

    // Lengths at the current size.
    double scale() const;
    double arrowsWidth() const;
    double nameX() const;
    int trailingSpace() const;
    QFont wordmarkFont() const;
    QFont taglineFont() const;

    // Current animation values as the next paint draws them.
    double arrowIntensity(int arrow) const;
    PassPose currentPass() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void glowFinished();
    void passFinished();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void tick();
    void wake();
    void paintArrows(QPainter &p, double cy, const PassPose &pose);

    // Design height; named so that QWidget::size() stays reachable.
    int logoSize = 22;
    bool showTagline = true;
    bool running = false;
    int glowCycles = 0;
    QElapsedTimer glowClock;
    bool glowing = false;
    bool clickable = true;
    bool passing = false;
    QElapsedTimer passClock;
    QTimer timer;
};
