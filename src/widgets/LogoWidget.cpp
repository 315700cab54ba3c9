/*
 * Draws a logo of three chevrons and a two-coloured wordmark, and animates the chevrons in two
 * independent ways: a glow that runs through them and a pass that sends them across the widget.
 * Each animation has a flag and a clock, and both share one timer. The timer only triggers
 * repaints and detects the end; glowIntensity() and passPose() compute the picture from elapsed
 * time, so late or lost ticks don't slow the motion. setRunning(), startGlow() and playPass() wake
 * the timer, and tick() stops it once nothing is left to animate.
 */
#include "widgets/LogoWidget.h"

#include "widgets/Theme.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>

namespace {

// Resting opacity of the three chevrons, left to right.
constexpr double kRest[3] = {0.35, 0.65, 1.0};

// The wordmark reads as one word, its second half in the accent colour.
QString wordmarkFirst()
{
    return QStringLiteral("QUORV");
}

QString wordmarkSecond()
{
    return QStringLiteral("ANTEL");
}

// Part of the logo itself, so never translated.
QString tagline()
{
    return QStringLiteral("AI batch generation");
}

double smoothstep(double t)
{
    // Maps 0 to 0, 0.5 to 0.5 and 1 to 1 with no speed at either end, so movement starts and stops
    // softly. It expects t within 0 to 1.
    return t * t * (3.0 - 2.0 * t);
}

double unit(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

} // namespace

LogoWidget::LogoWidget(int size, QWidget *parent)
    : QWidget(parent)
    , logoSize(std::max(1, size))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    timer.setInterval(kTickMs);
    connect(&timer, &QTimer::timeout, this, &LogoWidget::tick);
}

double LogoWidget::glowIntensity(qint64 ms, int arrow, int cycles)
{
    // Each chevron runs the same curve one delay later than its left neighbour. Before its turn,
    // and after its last cycle, it is dark; cycles of 0 means no end.
    const qint64 t = ms - qint64(kArrowDelayMs) * arrow;
    if (t < 0 || (cycles > 0 && t >= qint64(kGlowCycleMs) * cycles))
        return 0.0;
    const double x = double(t % kGlowCycleMs) / kGlowCycleMs;
    // Rises over the first quarter, falls until 0.7 and then rests. An x of 0.125 gives 0.5 on the
    // way up, 0.475 gives 0.5 on the way down.
    if (x < 0.25)
        return 4.0 * x;
    if (x < 0.7)
        return 1.0 - (x - 0.25) / 0.45;
    return 0.0;
}

LogoWidget::PassPose LogoWidget::passPose(qint64 ms, double width, double scale)
{
    // Clamped, so a tick after the end still gets the final pose: offset 0 and full opacity, from
    // which the resting logo follows without a jump.
    const double p = unit(double(ms) / kPassMs);
    const double arrows = 82.0 * scale;
    PassPose pose;
    if (p < 0.55) {
        // First leg, to the right edge, fading over its last 40 %. At p 0.44, u is 0.8, which puts
        // the chevrons at 89.6 % of the way with half their opacity.
        const double u = p / 0.55;
        pose.offset = smoothstep(u) * (width - arrows);
        pose.fade = u < 0.6 ? 1.0 : 1.0 - (u - 0.6) / 0.4;
    } else if (p < 0.56) {
        // Gone at the right edge for a moment before coming back from the left.
        pose.offset = width - arrows;
        pose.fade = 0.0;
    } else {
        const double v = (p - 0.56) / 0.44;
        // Starts fully outside the left edge, by the chevrons' width plus 10 units, and slides
        // home while fading in.
        pose.offset = -(arrows + 10.0 * scale) * (1.0 - smoothstep(v));
        pose.fade = v;
    }
    return pose;
}

qint64 LogoWidget::glowEndMs(int cycles)
{
    // The third chevron starts two delays late, so the glow lasts that much longer than its
    // cycles. The -1 goes with the strict comparison in tick().
    return qint64(kGlowCycleMs) * cycles + 2 * kArrowDelayMs - 1;
}

void LogoWidget::setRunning(bool on)
{
    // Repeating the current state must not restart the glow.
    if (on == running)
        return;
    running = on;
    if (on) {
        // Switching on replaces a counted glow with the endless one. Switching off ends only an
        // endless glow; a counted one plays to its end.
        glowCycles = 0;
        glowing = true;
        glowClock.restart();
        wake();
    } else if (glowCycles == 0) {
        glowing = false;
    }
    update();
}

void LogoWidget::startGlow(int cycles)
{
    glowing = true;
    // Raised to at least 1, because a stored 0 would mean endless.
    glowCycles = cycles > 0 ? cycles : 1;
    glowClock.restart();
    wake();
    update();
}

void LogoWidget::playPass()
{
    passing = true;
    passClock.restart();
    wake();
    update();
}

void LogoWidget::setClickable(bool on)
{
    clickable = on;
    setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void LogoWidget::setShowTagline(bool on)
{
    showTagline = on;
    update();
}

void LogoWidget::stopAll()
{
    // Ends everything midway without emitting glowFinished or passFinished.
    running = false;
    glowing = false;
    passing = false;
    glowCycles = 0;
    timer.stop();
    update();
}

double LogoWidget::scale() const
{
    // All drawing measures are given for a size of 46 and multiplied by this. A size of 92 gives
    // 2, so the chevrons take 164 pixels.
    return logoSize / 46.0;
}

double LogoWidget::arrowsWidth() const
{
    return 82.0 * scale();
}

double LogoWidget::nameX() const
{
    return 26.0 * scale() + 82.0 * scale();
}

int LogoWidget::trailingSpace() const
{
    return int(40.0 * scale());
}

QFont LogoWidget::wordmarkFont() const
{
    QFont font(QStringLiteral("Chakra Petch"));
    font.setWeight(QFont::Bold);
    font.setPixelSize(logoSize);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QFont LogoWidget::taglineFont() const
{
    QFont font(QStringLiteral("IBM Plex Mono"));
    font.setStyleHint(QFont::Monospace);
    // A size of 46 gives 18 pixels; below 20 the tagline stays at 8 to remain readable.
    font.setPixelSize(std::max(int(0.4 * logoSize), 8));
    return font;
}

double LogoWidget::arrowIntensity(int arrow) const
{
    if (!glowing)
        return 0.0;
    return glowIntensity(glowClock.elapsed(), arrow, glowCycles);
}

LogoWidget::PassPose LogoWidget::currentPass() const
{
    if (!passing)
        return PassPose();
    return passPose(passClock.elapsed(), width(), scale());
}

QSize LogoWidget::sizeHint() const
{
    const QFontMetrics word(wordmarkFont());
    const QFontMetrics tag(taglineFont());
    const int w = trailingSpace() + word.horizontalAdvance(wordmarkFirst() + wordmarkSecond()) + int(nameX()) + 4;
    // The tagline's height counts even when hidden, so toggling it never moves the layout.
    const int h = std::max(int(52.0 * scale()), word.height() + tag.height() + 4);
    return QSize(w, h);
}

QSize LogoWidget::minimumSizeHint() const
{
    return sizeHint();
}

void LogoWidget::mousePressEvent(QMouseEvent *event)
{
    if (clickable && event->button() == Qt::LeftButton) {
        playPass();
        event->accept();
        return;
    }
    // Lets the press reach the parent (the splash closes on it).
    event->ignore();
}

void LogoWidget::tick()
{
    // A receiver may delete the logo from inside a signal.
    const QPointer<LogoWidget> self(this);
    if (glowing && glowCycles > 0 && glowClock.elapsed() > glowEndMs(glowCycles)) {
        // The state is settled before the signal goes out, so a receiver that calls startGlow()
        // isn't overwritten afterwards.
        glowCycles = 0;
        if (running) {
            // A counted glow over a generating profile falls back to the endless glow.
            glowClock.restart();
        } else {
            glowing = false;
        }
        Q_EMIT glowFinished();
        if (!self)
            return;
    }
    if (passing && passClock.elapsed() >= kPassMs) {
        passing = false;
        Q_EMIT passFinished();
        if (!self)
            return;
    }
    // Checked after the signals, so an animation started by a receiver keeps the timer alive. The
    // update below still paints the resting state once the last one has ended.
    if (!glowing && !passing && !running)
        timer.stop();
    update();
}

void LogoWidget::wake()
{
    // Starting an active timer again would push back its next tick.
    if (!timer.isActive())
        timer.start();
}

void LogoWidget::paintEvent(QPaintEvent *)
{
    const ThemeTokens tokens = Theme::tokens(Theme::current());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    const QFont word = wordmarkFont();
    const QFont tag = taglineFont();
    const QFontMetrics wordMetrics(word);
    const QFontMetrics tagMetrics(tag);

    const double cy = height() / 2.0;
    // The block is centred on what is shown, so the wordmark moves to the middle when the tagline
    // is hidden.
    const double textHeight = wordMetrics.height() + (showTagline ? tagMetrics.height() : 0);
    const double top = cy - textHeight / 2.0;
    const double baseline = top + wordMetrics.ascent();
    const double x = nameX();

    p.setFont(word);
    p.setPen(tokens.text);
    p.drawText(QPointF(x, baseline), wordmarkFirst());
    p.setPen(tokens.accent);
    p.drawText(QPointF(x + wordMetrics.horizontalAdvance(wordmarkFirst()), baseline), wordmarkSecond());

    if (showTagline) {
        p.setFont(tag);
        p.setPen(tokens.muted);
        p.drawText(QPointF(x + 1, top + wordMetrics.height() + tagMetrics.ascent() - 2), tagline());
    }

    paintArrows(p, cy, currentPass());
}

void LogoWidget::paintArrows(QPainter &p, double cy, const PassPose &pose)
{
    const ThemeTokens tokens = Theme::tokens(Theme::current());
    const double s = scale();
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        // At scale 1 the chevrons start at 3, 29 and 55. The last tip lies at 77, and half the 9
        // wide pen takes it to 81.5, just within the 82 reserved for them.
        const double x0 = 3.0 * s + 26.0 * s * i + pose.offset;
        QPainterPath chevron;
        chevron.moveTo(x0, cy - 22.0 * s);
        chevron.lineTo(x0 + 22.0 * s, cy);
        chevron.lineTo(x0, cy + 22.0 * s);

        double opacity = kRest[i] * pose.fade;
        if (glowing) {
            const double intensity = arrowIntensity(i);
            // The wide, faint halo is drawn first so the chevron lies on top. An intensity of 0.5
            // gives a halo of 0.15.
            const double halo = unit(0.3 * intensity * pose.fade);
            if (halo > 0.0) {
                p.setPen(QPen(tokens.accent, 22.0 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                p.setOpacity(halo);
                p.drawPath(chevron);
            }
            // A glow replaces the graded resting opacities with a common range from 0.3 to 1; an
            // intensity of 0.5 gives 0.65.
            opacity = (0.3 + 0.7 * intensity) * pose.fade;
        }
        opacity = unit(opacity);
        if (opacity <= 0.0)
            continue;
        p.setPen(QPen(tokens.accent, 9.0 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setOpacity(opacity);
        p.drawPath(chevron);
    }
    p.setOpacity(1.0);
}
